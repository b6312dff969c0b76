#pragma once
// A login as the window runs it, from the request (Enter, the login button, a double
// click, the row menu, a link) to the worker's last report: the request read from the
// selection and the fields; the refusals of the login session, at once; where clients
// are kept by version, the server asked its version first, the window going on
// meanwhile; the refusal's box; the worker, one at a time. What the user is told goes to
// the log of the run, which the status line follows: a refusal as well as the login's
// own lines, so that the status line ends on the login's outcome.
// Everything runs on the main thread; only the worker runs beside it, and it reaches the
// flow through a MainThreadLink that the flow cuts when it goes.
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "gui/login_worker.h"
#include "state/box.h"
#include "state/check_texts.h"
#include "state/login_session.h"
#include "state/server_list.h"
#include "state/settings.h"

class QWidget;

namespace gui {

class ActivityLog;
class CheckScheduler;
class CredentialsPanel;
class ProfileWatcher;
class Prompter;
class ServerListPanel;
class WindowFooter;

class LoginFlow : public QObject, private LoginEvents {
    Q_OBJECT

public:
    // What the flow works with; every part must outlive the flow. `window` owns the boxes
    // and closes after a launch when the settings say so; `focus` puts the keyboard focus
    // into a field a refusal found missing.
    struct Parts {
        QWidget& window;
        Prompter& prompter;
        ActivityLog& log;
        const state::Settings& settings;
        state::LoginSession& session;
        CredentialsPanel& fields;
        ServerListPanel& list;
        WindowFooter& footer;
        CheckScheduler& checks;
        ProfileWatcher& watcher;
        std::function<void(state::StartField)> focus;
    };
    explicit LoginFlow(Parts parts);
    // A worker still running reports to nobody from now on.
    ~LoginFlow() override;

    // A login of the selected server with what the fields hold. Asked for while a login
    // runs (waiting for its server's answer as well), it is dropped without a message.
    void login();
    // A login runs, or the box of a refused one is still open: another login asked for by
    // a link would stack on it.
    bool busy() const { return running_ || box_open_; }

private:
    // The login of `request` once the server's version is known: from the server's
    // answer or its profile (`version`, with the lines that say which), or, where
    // clients by version are not kept, the profile's alone. `row` is the selected
    // record, whose own entry (name, protocol, port, path) the login takes.
    void start_login(const state::LoginRequest& request, const std::optional<state::RecordKey>& row,
                     const std::optional<state::LoginVersion>& version);
    // Tells the refusal in the log and in its box; the field found missing is typed next.
    void refuse(const state::Box& refusal);
    // A login in flight (waiting for its server's answer as well): the button is off.
    void set_running(bool on);

    // LoginEvents: the worker's reports, on the main thread.
    void login_line(const std::string& message) override;
    void close_after_launch() override;
    void login_finished() override;

    Parts parts_;
    bool running_ = false;
    bool box_open_ = false;
    std::shared_ptr<MainThreadLink> link_;
};

}  // namespace gui
