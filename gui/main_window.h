#pragma once
// The program's main window. It composes the header, the credential card, the list
// card and the footer, asks the login session for every rule of a login and shows the
// answers, keeps the activity log of the run and runs one login worker at a time.
// Everything runs on the main thread; only the login worker runs beside it, and it
// reaches the window through a MainThreadLink that the window cuts when it goes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "gui/login_worker.h"
#include "gui/profile_watcher.h"
#include "state/login_session.h"

namespace platform {
class CredentialStore;
}

namespace orvinta {

class ActivityLog;
class CredentialsPanel;
class LogWindow;
class Prompter;
class ServerListPanel;
struct SettingsValues;
class WindowFooter;
class WindowHeader;

class MainWindow : public QMainWindow, private LoginEvents {
    Q_OBJECT

public:
    // Reads the settings, the server list and, once the window has been painted, the
    // shared password (when saving is on); writes nothing. The credential store and the
    // prompter are the system's own in the program and stand-ins in the tests. The
    // server list comes from `first_read` when the caller began it earlier (the
    // program's start does, before the window system is up); otherwise the window
    // begins it.
    MainWindow(std::unique_ptr<platform::CredentialStore> credentials,
               std::unique_ptr<Prompter> prompter,
               std::unique_ptr<ProfileWatcher::FirstRead> first_read = nullptr,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The log of the run, which the status line and a log window follow.
    ActivityLog& activity_log() { return *log_; }
    const ActivityLog& activity_log() const { return *log_; }

    // The login mode chosen in the settings dialog, when it changed: the fields are
    // filled for the new mode and the settings saved.
    void change_login_mode(const std::string& mode);

    // Brings the window to the user, as a later start of the program asks: restored if
    // minimised, raised, activated, the focus in the search field with its text
    // selected; says so in the log. A dialog open over the window stays on top of it.
    void come_forward();

private slots:
    // The actions of the list card and the header, wired to their buttons. The log
    // window has no button here: the settings dialog opens it.
    void add_server();
    void delete_selected();
    void open_color_picker();
    void open_settings();
    void open_log();

    // Asked for by the login button, Enter anywhere in the window and a double click.
    void login();
    void on_selection_changed();
    void on_save_password_toggled(bool on);

private:
    void build_layout();
    void focus_start_field(const state::Credentials& shared);
    void fill_saved_password();
    void load_servers();
    void report_servers_load_error();
    void follow_profile();
    void show_profile_list(const std::vector<iiko_core::ServerRecord>& servers);
    void save_settings();
    bool add_listed_server(const std::string& name, const std::string& addr, QWidget* dialog);
    void apply_color(const std::string& color);
    void apply_settings(const SettingsValues& values);
    void set_topmost(bool on);

    // LoginEvents: the worker's reports, on the main thread.
    void login_line(const std::string& message) override;
    void close_after_launch() override;
    void login_finished() override;

    std::unique_ptr<platform::CredentialStore> credentials_;
    std::unique_ptr<Prompter> prompter_;
    ActivityLog* log_;
    // The server list's first read, running while the window is built; gone once taken.
    std::unique_ptr<ProfileWatcher::FirstRead> first_read_;
    state::LoginSession session_;
    WindowHeader* header_ = nullptr;
    CredentialsPanel* credentials_panel_ = nullptr;
    ServerListPanel* server_list_ = nullptr;
    WindowFooter* footer_ = nullptr;
    // Keeps the list in step with the Default profile as the client changes it.
    ProfileWatcher* profile_watcher_ = nullptr;
    // Why the server list could not be read at start-up; empty when it was read. The
    // list actions can consult it before editing a profile the program could not read.
    std::optional<std::string> servers_load_error_;
    bool login_running_ = false;
    // The log window opened last; only it receives new lines. Null once it is closed.
    QPointer<LogWindow> newest_log_window_;
    std::shared_ptr<MainThreadLink> link_;
};

}  // namespace orvinta
