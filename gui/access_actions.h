#pragma once
// Which named credential ("Доступ") the servers use, as the window shows and changes it:
// the choice in the credential card for the one selected server (individual mode), and
// "Назначить доступ…" for any number of selected servers (the row menu and "Ещё"). The
// rules and the log's lines are the login session's; this shows them and refills the
// fields after a change. Everything runs on the main thread.
#include <optional>
#include <string>

#include <QObject>

class QWidget;

namespace state {
class LoginSession;
}

namespace gui {

class CredentialsPanel;
class ServerListPanel;

class AccessActions : public QObject {
public:
    // All of them must outlive this object, which `window` owns.
    AccessActions(QWidget& window, state::LoginSession& session, CredentialsPanel& fields,
                  ServerListPanel& list);

    // The card's choice for the selection as it is now: shown in the individual mode with
    // one server selected, hidden otherwise.
    void show_choice();
    // The fields of the one selected server, and its choice, after a change of what it
    // uses (a choice, a named credential edited or deleted).
    void refill();
    // "Назначить доступ…": the picker for the selected servers; nothing with none selected.
    void open_picker();

private:
    void assign(const std::optional<std::string>& name);

    QWidget& window_;
    state::LoginSession& session_;
    CredentialsPanel& fields_;
    ServerListPanel& list_;
};

}  // namespace gui
