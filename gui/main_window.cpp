#include "gui/main_window.h"

#include <filesystem>
#include <system_error>

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QShortcut>

#include "gui/access_actions.h"
#include "gui/activity_log.h"
#include "gui/check_scheduler.h"
#include "gui/credentials_panel.h"
#include "gui/dialogs/log_window.h"
#include "gui/dialogs/settings_dialog.h"
#include "gui/first_paint.h"
#include "gui/list_actions.h"
#include "gui/login_flow.h"
#include "gui/profile_watcher.h"
#include "gui/prompter.h"
#include "gui/row_menu.h"
#include "gui/server_list_panel.h"
#include "gui/start_requests.h"
#include "gui/style.h"
#include "gui/team_actions.h"
#include "gui/team_watcher.h"
#include "gui/window_footer.h"
#include "gui/window_header.h"
#include "gui/window_support.h"
#include "iiko_core/server_identity.h"
#include "iiko_core/servers.h"
#include "platform/credentials.h"
#include "platform/env.h"
#include "state/check_texts.h"
#include "state/settings.h"

namespace gui {

MainWindow::MainWindow(std::unique_ptr<platform::CredentialStore> credentials,
                       std::unique_ptr<Prompter> prompter,
                       std::unique_ptr<ProfileWatcher::FirstRead> first_read,
                       std::unique_ptr<state::SettingsRead> settings_read,
                       state::ServerChecker::Options checks, QWidget* parent)
    : QMainWindow(parent),
      credentials_(std::move(credentials)),
      prompter_(std::move(prompter)),
      log_(new ActivityLog(this)),
      first_read_(first_read ? std::move(first_read)
                             : std::make_unique<ProfileWatcher::FirstRead>()),
      session_(
          settings_, *credentials_, [this](const std::string& message) { log_->write(message); },
          [this](const std::string& title, const std::string& text) {
              return prompter_->ask_yes_no(this, qs(title), qs(text));
          }) {
    setObjectName(QStringLiteral("orvintaRoot"));
    setWindowTitle(QStringLiteral("Orvinta"));
    resize(900, 650);
    setMinimumSize(760, 560);
    setAttribute(Qt::WA_StyledBackground, true);

    apply_application_style();
    build_layout();
    // The settings are first needed here: a read begun before the window system started
    // has had Qt's start, the style and the layout to end in.
    settings_ = settings_read ? settings_read->take() : state::Settings(state::load_settings());
    const state::Credentials without_password{settings_.get(state::LOGIN), {}};
    credentials_panel_->set_credentials(qs(without_password.login), QString());
    credentials_panel_->set_save_password(settings_.get(state::SAVE_PASSWORD));
    if (settings_.get(state::SAVE_PASSWORD)) {
        // The saved password comes from the system's credential store, which may take a
        // while to answer (on Linux a D-Bus round trip and a key exchange with the
        // keyring): the window is painted first, and the field filled right after. Till
        // then the focus waits in the search, unless the login is to be typed first.
        if (session_.start_field(without_password) == state::StartField::PASSWORD) {
            server_list_->focus_search();
        } else {
            focus_start_field(without_password);
        }
        after_first_paint(*this, [this] { fill_saved_password(); });
    } else {
        focus_start_field(without_password);
    }
    server_list_->set_server_colors(settings_.get(state::SERVER_COLORS));
    // A server of the team's list may name a named credential; the session asks the list.
    session_.set_team_access([this](const state::ServerKeys& keys) {
        return team_access(keys);
    });
    follow_checks(std::move(checks));
    team_watcher_ = new TeamWatcher(this);
    connect(team_watcher_, &TeamWatcher::line, this,
            [this](const QString& line) { log_->write(line); });
    connect(team_watcher_, &TeamWatcher::shown, this, &MainWindow::show_team);
    apply(settings_);
    follow_profile();
    login_ = std::make_unique<LoginFlow>(LoginFlow::Parts{
        *this, *prompter_, *log_, settings_, session_, *credentials_panel_, *server_list_, *footer_,
        *checks_, *profile_watcher_, [this](state::StartField field) { focus_field(field); }});
    list_actions_->show_first_read(*first_read_);
    first_read_.reset();
    // The share may be slow or away: nothing of the team's list before the first frame.
    after_first_paint(*this, [this] { team_watcher_->start(); });
    // The version on a line of its own, so that a log sent with a report names it.
    log_->write(version_text());
    log_->write(QStringLiteral("Готово. Выберите сервер и нажмите «Войти в iiko»"));

    // Enter anywhere in the main window (not in its dialogs, which are windows of their
    // own) asks for a login.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &MainWindow::login);
    }
    auto* check_all = new QShortcut(QKeySequence(Qt::Key_F5), this);
    check_all->setContext(Qt::WindowShortcut);
    // As "Проверить" (which check_all itself refuses while the checks are off), but
    // never "Остановить".
    connect(check_all, &QShortcut::activated, this,
            [this] { checks_->check_all(server_list_->shown_servers()); });
}

void MainWindow::follow_checks(state::ServerChecker::Options options) {
    checks_ = new CheckScheduler(server_list_->model(), this, std::move(options));
    connect(checks_, &CheckScheduler::selected_checked, this, &MainWindow::show_selected_check);
    connect(checks_, &CheckScheduler::check_started, this,
            [this](std::size_t total) { log_->write(state::check_started_line(total)); });
    connect(checks_, &CheckScheduler::check_progress, server_list_,
            &ServerListPanel::show_check_progress);
    connect(checks_, &CheckScheduler::check_ended, this, [this](const state::CheckTally& tally) {
        server_list_->end_check_progress();
        log_->write(state::check_ended_line(tally));
    });
    connect(server_list_, &ServerListPanel::check_requested, this, [this] {
        if (checks_->checking_all()) {
            checks_->stop_all();
        } else {
            checks_->check_all(server_list_->shown_servers());
        }
    });
}

void MainWindow::show_selected_check(const state::CheckTarget& target, const QString& line,
                                     const QString& detail) {
    // The status line tells the outcome of the user's latest action: anything written
    // since the selection (a login, a second start, the settings saved) stays, and so
    // does the line of a selection since moved to another server or gone with a search.
    // The library's own words go to the log alone.
    const std::vector<iiko_core::ServerRecord> selected = server_list_->selected_servers();
    const bool shown = footer_->shows(selection_status_) && selected.size() == 1 &&
                       state::check_target(selected.front()) == target;
    log_->write_aside(line + detail);
    if (shown) {
        footer_->set_status(line);
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::build_layout() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root_layout = new QVBoxLayout(central);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);

    // Created in the order Tab goes through them: the fields, the list and its actions,
    // the footer, the header.
    QFrame* outer = make_frame(central, "outer");
    credentials_panel_ = new CredentialsPanel(outer);
    server_list_ = new ServerListPanel(outer);
    footer_ = new WindowFooter(central);
    header_ = new WindowHeader(outer);

    auto* outer_layout = new QVBoxLayout(outer);
    outer_layout->setContentsMargins(18, 14, 18, 0);
    outer_layout->setSpacing(0);
    outer_layout->addWidget(header_);
    outer_layout->addSpacing(13);
    outer_layout->addWidget(credentials_panel_);
    outer_layout->addSpacing(12);
    outer_layout->addWidget(server_list_, 1);
    // The footer keeps its height when the window is made low; the list gives way.
    root_layout->addWidget(outer, 1);
    root_layout->addWidget(footer_, 0);

    connect(log_, &ActivityLog::line_added, footer_,
            [this](const QString&, const QString& message, bool aside) {
                if (!aside) {
                    footer_->set_status(message);
                }
            });
    connect(log_, &ActivityLog::line_added, this,
            [this](const QString& line, const QString&, bool) {
                if (log_window_) {
                    log_window_->append_line(line);
                }
            });
    connect(header_, &WindowHeader::settings_requested, this, &MainWindow::open_settings);
    connect(footer_, &WindowFooter::login_requested, this, &MainWindow::login);
    connect(credentials_panel_, &CredentialsPanel::save_password_toggled, this,
            &MainWindow::on_save_password_toggled);
    connect(server_list_, &ServerListPanel::selection_changed, this,
            &MainWindow::on_selection_changed);
    connect(server_list_, &ServerListPanel::login_requested, this, &MainWindow::login);

    // Polish now: sizes taken before the style sheet applies would stay too small.
    ensurePolished();
}

void MainWindow::focus_start_field(const state::Credentials& shared) {
    focus_field(session_.start_field(shared));
}

void MainWindow::focus_field(state::StartField field) {
    switch (field) {
        case state::StartField::LOGIN:
            credentials_panel_->focus_login();
            break;
        case state::StartField::PASSWORD:
            credentials_panel_->focus_password();
            break;
        case state::StartField::SEARCH:
            server_list_->focus_search();
            break;
    }
}

void MainWindow::fill_saved_password() {
    const state::Credentials shared = session_.shared_credentials();
    // Fields the user has already changed are left as they are.
    if (!credentials_panel_->password().isEmpty() ||
        credentials_panel_->login() != qs(shared.login)) {
        return;
    }
    credentials_panel_->set_credentials(qs(shared.login), qs(shared.password));
    // The focus moves on only from where the start put it, the search still empty.
    if (server_list_->search_untouched()) {
        focus_start_field(shared);
    }
}

void MainWindow::follow_profile() {
    profile_watcher_ = new ProfileWatcher(this);
    list_actions_ = new ListActions(*this, *prompter_, settings_, *server_list_, *profile_watcher_,
                                    *log_, [this] { save_settings(); });
    team_actions_ = new TeamActions(*this, *prompter_, *server_list_, *log_,
                                    [this] { team_watcher_->look_now(); });
    team_actions_->set_file(qs(settings_.get(state::TEAM_LIST)));
    list_actions_->set_team_actions(team_actions_);
    row_menu_ = new RowMenu(
        *this, *server_list_, *prompter_, *log_,
        {[this] { login(); }, [this] { checks_->check_all(server_list_->selected_servers()); },
         [this] { list_actions_->open_color_picker(); },
         [this] { list_actions_->delete_selected(); }, [this] { access_->open_picker(); },
         [this] { return checks_->enabled(); }, [this] { return team_actions_->has_file(); },
         [this] { return team_actions_->edits_unavailable(); },
         [this] { team_actions_->color_selected(); }, [this] { team_actions_->remove_selected(); }});
    server_list_->set_view(qs(settings_.get(state::LIST_VIEW)));
    connect(server_list_, &ServerListPanel::view_changed, this, [this](const QString& label) {
        settings_.set(state::LIST_VIEW, u8(label));
        save_settings();
    });
    access_ = new AccessActions(*this, session_, *credentials_panel_, *server_list_);
    connect(server_list_, &ServerListPanel::menu_requested, row_menu_, &RowMenu::open);
    // A change the user did not make gets a log line, never a box.
    connect(profile_watcher_, &ProfileWatcher::read_failed, this,
            [this](const QString& line) { log_->write(line); });
}

void MainWindow::show_team(const state::TeamShown& shown) {
    team_actions_->show(shown);
}

std::optional<state::TeamAccess> MainWindow::team_access(const state::ServerKeys& keys) const {
    const state::ServerList& list = server_list_->model().list();
    if (!list.has_team()) {
        return std::nullopt;
    }
    const auto access_of = [](const state::TeamRow& row) -> std::optional<state::TeamAccess> {
        if (row.access.empty() && row.login.empty()) {
            return std::nullopt;
        }
        return state::TeamAccess{row.access, row.login};
    };
    // The session asks of the selected server, almost always: its row is found at once.
    for (const std::size_t place : server_list_->selected_places()) {
        if (iiko_core::server_key(list.view(place)) == keys.own) {
            const state::TeamRow* row = list.team_row(place);
            return row ? access_of(*row) : std::nullopt;
        }
    }
    for (const state::TeamRow& row : list.team()->rows) {
        if (iiko_core::server_key(row.server) == keys.own) {
            return access_of(row);
        }
    }
    return std::nullopt;
}

void MainWindow::save_settings() {
    state::save_settings(settings_, log_->callback());
}

void MainWindow::on_selection_changed() {
    // These texts go to the status line only; they are no log lines.
    const std::vector<iiko_core::ServerRecord> selected = server_list_->selected_servers();
    std::vector<state::RecordKey> records;
    for (const std::size_t place : server_list_->selected_places()) {
        records.push_back(server_list_->model().list().key_of(place));
    }
    // A rebuild of the list (an import, a re-read) that selects the same records again is
    // no choice of the user's: the status line keeps what it shows.
    const bool chosen = records != status_selection_;
    status_selection_ = std::move(records);
    if (selected.size() == 1) {
        if (chosen) {
            selection_status_ =
                footer_->set_status(QStringLiteral("Выбран сервер: ") + qs(selected.front().name));
        }
        if (auto own = session_.credentials_for_selection(
                state::server_keys(selected, server_list_->servers()))) {
            credentials_panel_->set_credentials(qs(own->login), qs(own->password));
        }
    } else if (selected.size() > 1 && chosen) {
        selection_status_ =
            footer_->set_status(QStringLiteral("Выбрано серверов: %1").arg(selected.size()));
    }
    access_->show_choice();
    checks_->selection_changed(selected);
}

void MainWindow::on_save_password_toggled(bool on) {
    session_.set_save_password(on, secret_of(credentials_panel_->password()).str(),
                               u8(credentials_panel_->login()));
}

void MainWindow::come_forward() {
    show_raised(this);
    server_list_->focus_search();
    raise_dialogs_over(this);
    log_->write(QStringLiteral("Окно уже открыто — показано"));
}

void MainWindow::act_on_start(const state::StartRequest& request) {
    // A second box over the first, or a login changing the selection under it, would
    // leave the user unsure which is which.
    if (request.action == state::StartRequest::Action::LOGIN && login_->busy()) {
        log_->write(state::link_login_dropped_message(request));
        return;
    }
    act_on_start_request(request, *this, *server_list_, *log_, [this] { login(); });
}

void MainWindow::login() {
    login_->login();
}

void MainWindow::open_settings() {
    if (!bring_forward(settings_dialog_)) {
        settings_dialog_ = new SettingsDialog(
            this, *prompter_, settings_,
            [this](const SettingsDialog::Change& change) { save_dialog_settings(change); },
            [this] { open_log(); },
            SettingsDialog::Named{&session_.named(), [this](const std::string& line) {
                                      save_settings();
                                      log_->write(line);
                                      access_->refill();
                                  }});
    }
}

void MainWindow::apply(const state::Settings& settings) {
    gui::set_topmost(this, settings.get(state::TOPMOST));
    const bool checked_before = checks_->enabled();
    checks_->set_enabled(settings.get(state::CHECK_SERVERS));
    if (checks_->enabled() && !checked_before) {
        // Turned on again: the selected server is asked, as a new selection would be.
        checks_->selection_changed(server_list_->selected_servers());
    }
    server_list_->set_checks_available(checks_->enabled());
    const std::string& team_file = settings.get(state::TEAM_LIST);
    if (team_actions_ && qs(team_file) != team_actions_->file()) {
        // The copy kept is the last file's: it must never stand in for another one.
        std::error_code ignored;
        std::filesystem::remove(state::team_copy_file(), ignored);
        team_actions_->set_file(qs(team_file));
    }
    team_watcher_->set_file(platform::path_from_utf8(team_file));
}


void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && team_watcher_) {
        team_watcher_->look_now();
    }
}

void MainWindow::save_dialog_settings(const SettingsDialog::Change& change) {
    const std::string mode_before = settings_.get(state::LOGIN_MODE);
    change(settings_);
    apply(settings_);
    if (settings_.get(state::LOGIN_MODE) != mode_before) {
        const state::ModeChange mode_change =
            session_.fields_for_mode(server_list_->selected_keys());
        credentials_panel_->set_credentials(qs(mode_change.fields.login),
                                            qs(mode_change.fields.password));
        if (mode_change.pick_one_server) {
            footer_->set_status(
                QStringLiteral("Выберите один сервер для его индивидуальных учётных данных"));
        }
    }
    access_->show_choice();
    save_settings();
    log_->write(QStringLiteral("Настройки сохранены"));
}

void MainWindow::open_log() {
    if (!bring_forward(log_window_)) {
        log_window_ = new LogWindow(this, log_->lines());
    }
}

}  // namespace gui
