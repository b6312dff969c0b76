#pragma once
// The main window's state and behaviour. App is built on the top-level window the
// entry point creates and lives as long as the event loop runs. Every member runs on
// the main thread, except write_log, which any thread may call.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "iiko_core/log.h"
#include "iiko_core/server_record.h"
#include "gui/observable.h"
#include "gui/prompter.h"
#include "state/settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class QWidget;

namespace platform {
class CredentialStore;
}

namespace orvinta {

class App;
class FoldCache;
class ServerListModel;

// The login worker's only way back to the main thread. The worker shares it with the
// App and may outlive the App: the App's destructor cuts the link, and from then on
// whatever the worker posts is dropped. A posted call runs on the main thread, after
// every call posted before it, and only while the App exists.
class MainThreadLink {
public:
    MainThreadLink(App& app, QObject& receiver) : app_(&app), receiver_(&receiver) {}
    // Queues `call` for the main thread; false when the App is gone (nothing queued).
    bool post(std::function<void(App&)> call);
    // Called by the App's destructor on the main thread.
    void cut();

private:
    std::mutex mutex_;
    App* app_;
    QObject* receiver_;
};

// Ends the program once the event loop has returned: waits for a profile write in
// progress and keeps later ones from starting, flushes the standard streams, and ends
// the process without running static destructors, since a login worker may still be
// running and use them. A worker never keeps the program alive.
[[noreturn]] void end_program(int exit_code);

inline const QString LOGIN_MODE_UNIFIED = QStringLiteral("unified");
inline const QString LOGIN_MODE_INDIVIDUAL = QStringLiteral("individual");

class App {
public:
    // `root` is the program's only top-level window; it must outlive the App. The
    // credential store and the prompter are the system's own in the program and
    // stand-ins in the tests.
    App(QWidget& root, std::unique_ptr<platform::CredentialStore> credentials,
        std::unique_ptr<Prompter> prompter);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void _setup_style();
    void _build_ui();

    // The credential check boxes (main/app_login.cpp).
    void toggle_show_pwd();
    void on_save_pwd_toggle();

    // One log line: "[HH:MM:SS] msg" into log_lines, the message into the status line,
    // the line into the open log window. From another thread the call is posted onto
    // the event loop; lines posted by one thread keep their order, and each line's
    // time is read when the main thread handles it.
    void write_log(const std::string& msg);
    void write_log(const QString& msg);
    // write_log as the callback the profile-store operations report through.
    iiko_core::LogCallback log_callback();

    void refresh_list();
    // Replaces `servers` with a list read anew (after an add or a delete) and rebuilds
    // the rows; the servers selected before stay selected while they are listed and
    // shown. Every replacement of `servers` after start-up goes through here.
    void set_servers(std::vector<iiko_core::ServerRecord> fresh);
    void on_select();
    // The addresses of the selected server rows, top to bottom; one per selected row.
    std::vector<std::string> _selected_addrs() const;

    void on_credential_mode_change();  // main/app_login.cpp
    void load_server_credentials(const std::string& addr);
    void save_current_credentials(const std::string& addr, const std::string& login,
                                  const std::string& password);

    // The actions of the list card and the header. They arrive with their dialogs;
    // apply_color (the color picker's callback) comes with open_color_picker.
    void open_color_picker();
    void open_settings();
    void add_server_dialog();
    void delete_selected();

    // The login workflow (main/app_login.cpp). run_login and _login_finished run on the
    // main thread. _login_thread is the body of the worker thread: it uses only the
    // values handed to it and reaches the window only through `link`, so it touches no
    // member of the App, which may be gone before the worker ends.
    void run_login();
    static void _login_thread(const std::shared_ptr<MainThreadLink>& link, const std::string& exe,
                              const std::string& login, const std::string& pwd,
                              const iiko_core::ServerRecord& server, bool close_after,
                              bool close_existing);
    void _login_finished();
    // How long after a successful start the window closes when close_after_launch is on.
    static constexpr int CLOSE_AFTER_LAUNCH_MS = 1500;
    // Login workers of this process still running (for the tests, which must not let a
    // worker outlive the test that started it).
    static int login_workers_running();

    // open_log (the activity log window) arrives with that window; write_log already
    // feeds log_text.

    void _save_all();

    // --- Fields, in the order the constructor fills them ---
    QWidget* root;
    state::Settings cfg;
    Observable<QString> iiko_exe_var;
    Observable<QString> login_mode_var;
    // address -> {"login": text}; kept in the settings' key order.
    nlohmann::ordered_json server_logins;
    Observable<QString> login_var;
    Observable<bool> save_pwd_var;
    Observable<QString> password_var;
    Observable<bool> show_pwd_var;
    Observable<QString> search_var;
    Observable<QString> color_filter_var;
    Observable<bool> topmost_var;
    // address (older entries: server name) -> color text; kept in the settings' order.
    nlohmann::ordered_json server_colors;
    std::vector<iiko_core::ServerRecord> servers;
    QStringList log_lines;
    bool _login_running = false;
    Observable<QString> status_var;
    QPushButton* login_button = nullptr;
    QLineEdit* pwd_entry = nullptr;
    QComboBox* color_combo = nullptr;
    QPushButton* color_button = nullptr;
    QTreeView* tree = nullptr;
    QPointer<QPlainTextEdit> log_text;

    // --- Beyond the fields above ---
    // Why the server list could not be read at start-up (a Default profile that is
    // not well-formed, or cannot be read); empty when it was read. The user is shown it
    // once the window is up; the list actions can consult it before editing a profile
    // the program could not read.
    std::optional<std::string> servers_load_error;
    QLineEdit* login_entry = nullptr;
    QLineEdit* search_entry = nullptr;
    QLabel* status_label = nullptr;
    ServerListModel* list_model = nullptr;

    platform::CredentialStore& credentials() { return *credentials_; }
    Prompter& prompter() { return *prompter_; }

private:
    struct SelectionKey;
    std::vector<SelectionKey> selection_keys() const;
    void rebuild_rows(const std::vector<SelectionKey>& remembered);
    void schedule_on_select();
    // Runs a selection report still waiting on the event loop now.
    void flush_pending_select();
    void report_servers_load_error();

    std::unique_ptr<platform::CredentialStore> credentials_;
    std::unique_ptr<Prompter> prompter_;
    // The receiver of every connection and posted call of this App: deleting it with
    // the App drops whatever is still queued for it.
    std::unique_ptr<QObject> context_;
    std::shared_ptr<MainThreadLink> link_;
    bool select_pending_ = false;
    std::unique_ptr<FoldCache> fold_cache_;
};

}  // namespace orvinta
