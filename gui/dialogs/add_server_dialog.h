#pragma once
// The modal dialog that asks for a new server's name and address. It checks its two
// fields itself (state::check_new_server: an address typed as a URL gives the server its
// protocol, port and path) and hands a server that passes to `on_add`, which decides
// whether the server was added; the dialog closes only then.
#include <functional>

#include <QDialog>

#include "gui/prompter.h"
#include "iiko_core/server_record.h"

class QLineEdit;
class QPushButton;

namespace gui {

class AddServerDialog : public QDialog {
    Q_OBJECT

public:
    // Gets the server to add and the dialog (the owner of any box it shows); true when the
    // server was added.
    using OnAdd = std::function<bool(const iiko_core::ServerRecord& server, QWidget* dialog)>;

    // The host name the address label offers as an example.
    static constexpr const char* EXAMPLE_HOST = "my-restaurant.iiko.it";

    // Builds the dialog on `parent`, shows it and returns at once; the dialog takes the
    // program's input while it is open and is deleted once closed. `prompter` must
    // outlive it.
    AddServerDialog(QWidget* parent, Prompter& prompter, OnAdd on_add);

    // "Сохранить": the field checks, then on_add.
    void submit();

private:
    Prompter& prompter_;
    OnAdd on_add_;
    QLineEdit* name_entry_ = nullptr;
    QLineEdit* addr_entry_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace gui
