#include "gui/login_flow.h"

#include <exception>
#include <string>
#include <variant>
#include <vector>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "gui/activity_log.h"
#include "gui/check_scheduler.h"
#include "gui/credentials_panel.h"
#include "gui/profile_watcher.h"
#include "gui/server_list_panel.h"
#include "gui/window_footer.h"
#include "gui/window_support.h"

namespace gui {

LoginFlow::LoginFlow(Parts parts)
    : parts_(std::move(parts)),
      link_(std::make_shared<MainThreadLink>(static_cast<LoginEvents&>(*this), *this)) {}

LoginFlow::~LoginFlow() {
    // A login worker may still be running; what it posts from now on is dropped.
    link_->cut();
}

void LoginFlow::login() {
    // A request while a login runs (Enter, a double click) is dropped without a message.
    if (running_) {
        return;
    }
    // A selection change still waiting to be reported (Enter pressed right after an
    // arrow key) is handled first, so the fields hold the selected server's own values.
    parts_.list.report_selection_now();
    state::LoginRequest request{parts_.list.selected_keys(), u8(parts_.fields.login()),
                                secret_of(parts_.fields.password())};
    const std::vector<std::size_t> places = parts_.list.selected_places();
    // The selected row's own record, known again should the list be read anew meanwhile.
    std::optional<state::RecordKey> row;
    if (places.size() == 1) {
        row = parts_.list.model().list().key_of(places.front());
    }
    // Where clients by version are kept, the version the server answers chooses the
    // client: it is asked first, the window going on meanwhile. A login that cannot run
    // whatever the answer is refused before anything is asked.
    if (row && parts_.checks.enabled() &&
        !parts_.settings.get(state::IIKO_EXE_BY_VERSION).empty()) {
        const iiko_core::ServerRecord server = parts_.list.servers()[places.front()];
        if (const auto refusal = parts_.session.refusal_before_version(request, {server})) {
            refuse(*refusal);
            return;
        }
        set_running(true);
        // The login asks the server itself; the selection's check is not sent as well.
        parts_.checks.drop_selection_check();
        const bool asks = parts_.checks.check_for_login(
            server,
            [this, request, row, server](const std::optional<state::CheckOutcome>& outcome) {
                start_login(request, row, state::login_version(server, outcome));
            });
        // Till the answer comes; the login's own lines replace it once the wait is over.
        if (asks) {
            parts_.footer.set_status(QStringLiteral("Проверяю сервер «") + qs(server.name) +
                                     QStringLiteral("»…"));
        }
        return;
    }
    start_login(request, row, std::nullopt);
}

void LoginFlow::start_login(const state::LoginRequest& request,
                            const std::optional<state::RecordKey>& row,
                            const std::optional<state::LoginVersion>& version) {
    // The server the login takes, with the version the check found; none when nothing or
    // more than one is selected, or the row's record is no longer listed (the session
    // refuses).
    std::vector<iiko_core::ServerRecord> server;
    if (row) {
        const state::ServerList& list = parts_.list.model().list();
        if (const auto places = list.places_of(std::vector<state::RecordKey>{*row});
            !places.empty()) {
            server.push_back(list.login_record(places.front(), version));
        }
    }
    const std::vector<std::string> version_lines =
        version ? version->lines : std::vector<std::string>{};
    const auto outcome = parts_.session.prepare_login(request, server);
    if (const auto* refusal = std::get_if<state::Box>(&outcome)) {
        // The answer that chose a client not found is told before the refusal.
        for (const std::string& line : version_lines) {
            parts_.log.write(line);
        }
        refuse(*refusal);
        return;
    }
    parts_.checks.drop_selection_check();
    const auto& job = std::get<state::LoginJob>(outcome);
    set_running(true);
    parts_.watcher.pause();  // the list stays as the login saw it until it ends
    parts_.log.write("Подключение к серверу «" + job.server.name + "»…");
    for (const std::string& line : version_lines) {
        parts_.log.write(line);
    }
    if (!job.client_line.empty()) {
        parts_.log.write(job.client_line);
    }
    try {
        start_login_worker(link_, job);
    } catch (const std::exception& e) {
        // No thread could be started: no login runs, so the button comes back.
        parts_.log.write(std::string("Ошибка входа: ") + e.what());
        login_finished();
    }
}

void LoginFlow::refuse(const state::Box& refusal) {
    set_running(false);
    // On the status line behind the box, and there still once it is closed.
    parts_.log.write(state::refusal_line(refusal));
    const QPointer<LoginFlow> alive(this);
    box_open_ = true;
    show_box(parts_.prompter, &parts_.window, refusal);
    if (!alive) {
        return;
    }
    box_open_ = false;
    // The field found missing is typed next, not the search.
    if (const auto field = state::field_to_fill(refusal)) {
        parts_.focus(*field);
    }
}

void LoginFlow::set_running(bool on) {
    running_ = on;
    parts_.footer.set_login_enabled(!on);
}

void LoginFlow::login_line(const std::string& message) {
    parts_.log.write(message);
}

void LoginFlow::close_after_launch() {
    // Bound to the window: a close still pending goes with it.
    QTimer::singleShot(CLOSE_AFTER_LAUNCH_MS, &parts_.window, &QWidget::close);
}

void LoginFlow::login_finished() {
    set_running(false);
    parts_.watcher.resume();
}

}  // namespace gui
