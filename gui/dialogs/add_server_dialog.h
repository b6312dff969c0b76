#pragma once
// The modal dialog that asks for a new server's name and address, and with a team's list
// set, where it goes: "В мой список" (the Default profile, the default) or "В список
// команды". It checks its two
// fields itself (state::check_new_server: an address typed as a URL gives the server its
// protocol, port and path) and hands a server that passes to `on_add`, which decides
// whether the server was added; the dialog closes only then.
#include <functional>

#include <QDialog>

#include "gui/prompter.h"
#include "iiko_core/server_record.h"

class QLineEdit;
class QRadioButton;
class QPushButton;

namespace gui {

// Whether the add dialog asks where the server goes, and why the team's list cannot take
// it (its choice is then disabled with this tooltip); empty when it can.
struct AddServerTargets {
    bool ask = false;
    QString team_unavailable;
};

class AddServerDialog : public QDialog {
    Q_OBJECT

public:
    enum class Target { OWN, TEAM };
    // Gets the server to add, where it goes and the dialog (the owner of any box it
    // shows); true when the server was added (or its add to the team's list is under way).
    using OnAdd = std::function<bool(const iiko_core::ServerRecord& server, Target target,
                                     QWidget* dialog)>;
    using Targets = AddServerTargets;

    // The host name the address label offers as an example.
    static constexpr const char* EXAMPLE_HOST = "my-restaurant.iiko.it";

    // Builds the dialog on `parent`, shows it and returns at once; the dialog takes the
    // program's input while it is open and is deleted once closed. `prompter` must
    // outlive it.
    AddServerDialog(QWidget* parent, Prompter& prompter, OnAdd on_add, Targets targets = {});

    // "Сохранить": the field checks, then on_add.
    void submit();

private:
    Prompter& prompter_;
    OnAdd on_add_;
    QLineEdit* name_entry_ = nullptr;
    QLineEdit* addr_entry_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QRadioButton* to_team_ = nullptr;  // null when the dialog does not ask
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace gui
