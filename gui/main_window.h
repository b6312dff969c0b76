#pragma once
// The program's main window. It composes the header, the credential card, the list
// card and the footer, holds the program's settings beside the login session, keeps the
// activity log of the run and hands a login to its flow (gui/login_flow.h), which asks
// the session for every rule of it and shows the answers.
// Everything runs on the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "gui/dialogs/settings_dialog.h"
#include "gui/profile_watcher.h"
#include "state/check_texts.h"
#include "state/login_session.h"
#include "state/named_credentials.h"
#include "state/server_checker.h"
#include "state/server_list.h"
#include "state/settings.h"
#include "state/start_arguments.h"
#include "state/team_list.h"

namespace platform {
class CredentialStore;
}

namespace gui {

class AccessActions;
class ActivityLog;
class CheckScheduler;
class CredentialsPanel;
class ListActions;
class LoginFlow;
class RowMenu;
class TeamActions;
class LogWindow;
class Prompter;
class ServerListPanel;
class TeamWatcher;
class WindowFooter;
class WindowHeader;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Reads the settings, the server list and, once the window has been painted, the
    // shared password (when saving is on); writes nothing. The credential store and the
    // prompter are the system's own in the program and stand-ins in the tests. The
    // server list comes from `first_read` when the caller began it earlier (the
    // program's start does, before the window system is up); otherwise the window
    // begins it. The settings likewise come from `settings_read` when the caller began
    // their read earlier; otherwise the window reads them itself.
    // `checks` are how servers are asked their state and version: the system's own
    // requests by default, stand-ins in the tests.
    MainWindow(std::unique_ptr<platform::CredentialStore> credentials,
               std::unique_ptr<Prompter> prompter,
               std::unique_ptr<ProfileWatcher::FirstRead> first_read = nullptr,
               std::unique_ptr<state::SettingsRead> settings_read = nullptr,
               state::ServerChecker::Options checks = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The log of the run, which the status line and a log window follow.
    ActivityLog& activity_log() { return *log_; }
    const ActivityLog& activity_log() const { return *log_; }

    // Raises the window to the user, as a second instance of the program asks: restored
    // if minimised, raised, activated, the focus in the search field with its text
    // selected; says so in the log. A dialog open over the window stays on top of it.
    void come_forward();

    // Acts on what the program was started with, or a later start handed over: selects
    // a link's server (and signs in to it with --login) or shows why the request was
    // refused (gui/start_requests.h). A --login while another login runs, or while the box
    // of a refused one is open, is dropped with a line in the log.
    void act_on_start(const state::StartRequest& request);

private slots:
    // The header's button. The log window has no button here: the settings dialog
    // opens it. Each is open once at most: asked for again, it is raised.
    void open_settings();
    void open_log();

    // Asked for by the login button, Enter anywhere in the window and a double click.
    void login();
    void on_selection_changed();
    void on_save_password_toggled(bool on);

protected:
    // An activation looks at the team's list at once, for a change made while the user
    // was elsewhere.
    void changeEvent(QEvent* event) override;

private:
    void build_layout();
    void focus_start_field(const state::Credentials& shared);
    void focus_field(state::StartField field);
    void fill_saved_password();
    void follow_profile();
    void follow_checks(state::ServerChecker::Options options);
    // The team's list as the last look at its file found it.
    void show_team(const state::TeamShown& shown);
    // The named credential ("" for none) and the login the team's list gives the server
    // of `keys`; none when the list gives it neither.
    std::optional<state::TeamAccess> team_access(const state::ServerKeys& keys) const;
    // The check of the selected server `target` ended with `line`: on the status line
    // while it still shows that selection and the server is still the one selected, else
    // in the log alone; `detail` follows it in the log.
    void show_selected_check(const state::CheckTarget& target, const QString& line,
                             const QString& detail);
    // Writes the settings, nothing else; a failure is logged.
    void save_settings();
    // Shows the settings the window itself follows: always on top, the checks of the
    // servers, the team's list file. At start and after the settings dialog.
    void apply(const state::Settings& settings);
    // The settings dialog's change: applied, the fields refilled when the login mode
    // changed, saved.
    void save_dialog_settings(const SettingsDialog::Change& change);

    std::unique_ptr<platform::CredentialStore> credentials_;
    std::unique_ptr<Prompter> prompter_;
    ActivityLog* log_;
    // The server list's first read, running while the window is built; gone once taken.
    std::unique_ptr<ProfileWatcher::FirstRead> first_read_;
    // The program's settings, as read at start and changed since; the session, the list's
    // actions and the dialogs read and change them, and every change is saved at once.
    // Empty until the constructor has read them, once the layout is built.
    state::Settings settings_;
    state::LoginSession session_;
    WindowHeader* header_ = nullptr;
    CredentialsPanel* credentials_panel_ = nullptr;
    ServerListPanel* server_list_ = nullptr;
    WindowFooter* footer_ = nullptr;
    // Keeps the list in step with the Default profile as the client changes it.
    ProfileWatcher* profile_watcher_ = nullptr;
    // What the list card's buttons do to the profile.
    ListActions* list_actions_ = nullptr;
    // Asks servers their state and version.
    CheckScheduler* checks_ = nullptr;
    // Follows the team's list file, from the first paint on.
    TeamWatcher* team_watcher_ = nullptr;
    // The menu on the list's rows.
    RowMenu* row_menu_ = nullptr;
    // The team's list shown beside the user's own, and its edits.
    TeamActions* team_actions_ = nullptr;
    // Which named credential the servers use: the card's choice and "Назначить доступ…".
    AccessActions* access_ = nullptr;
    // The status line's writing of the last selection ("Выбран сервер: …"), and the
    // records it named: a selection the list's rebuild only brings back is not written
    // again over the line of what the user did since.
    std::uint64_t selection_status_ = 0;
    std::vector<state::RecordKey> status_selection_;
    // The settings dialog and the log window, each open once at most; null once closed.
    QPointer<SettingsDialog> settings_dialog_;
    QPointer<LogWindow> log_window_;
    // Last, so that it goes first: a worker's late report finds nothing of the window.
    std::unique_ptr<LoginFlow> login_;
};

}  // namespace gui
