#include "gui/team_actions.h"

#include <utility>

#include "gui/activity_log.h"
#include "gui/dialogs/color_picker.h"
#include "gui/prompter.h"
#include "gui/server_list_panel.h"
#include "gui/window_support.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "state/server_list_actions.h"
#include "state/team_list_edit.h"

namespace gui {

TeamActions::TeamActions(QWidget& window, Prompter& prompter, ServerListPanel& list,
                         ActivityLog& log, std::function<void()> look_again)
    : QObject(&window),
      window_(window),
      prompter_(prompter),
      list_(list),
      log_(log),
      look_again_(std::move(look_again)) {}

void TeamActions::set_file(const QString& file) {
    if (file == file_) {
        return;
    }
    file_ = file;
    ++generation_;
    read_only_why_.clear();
    not_writable_why_.clear();
    list_.set_team(std::nullopt, file_);
}

void TeamActions::show(const state::TeamShown& shown) {
    if (file_.isEmpty()) {
        return;
    }
    read_only_why_ = shown.from_copy || !shown.list ? qs(shown.line) : QString();
    list_.set_team(shown.list, file_);
    if (shown.list && !shown.from_copy) {
        check_writable();
    }
}

void TeamActions::check_writable() {
    const unsigned generation = generation_;
    // Without a thread to ask on, the edits stay offered; an edit then says why it fails.
    off_thread_.run(
        [file = platform::path_from_utf8(u8(file_))] {
            return state::team_list_not_writable(file);
        },
        [this, generation](std::optional<std::string> why) {
            if (generation == generation_) {
                not_writable_why_ = why ? qs(*why) : QString();
            }
        });
}

QString TeamActions::edits_unavailable() const {
    if (file_.isEmpty()) {
        return {};
    }
    if (!read_only_why_.isEmpty()) {
        return read_only_why_;
    }
    if (!not_writable_why_.isEmpty()) {
        return qs(state::team_read_only_tip(u8(not_writable_why_)));
    }
    return {};
}

std::vector<iiko_core::ServerRecord> TeamActions::selected_team_servers() const {
    std::vector<iiko_core::ServerRecord> servers;
    const state::ServerList& list = list_.model().list();
    for (const std::size_t place : list_.selected_places()) {
        if (const state::TeamRow* row = list.team_row(place)) {
            servers.push_back(row->server);
        }
    }
    return servers;
}

void TeamActions::add(const iiko_core::ServerRecord& server) {
    run({state::TeamEditKind::ADD, {server}, ""});
}

void TeamActions::remove_selected() {
    std::vector<iiko_core::ServerRecord> servers = selected_team_servers();
    if (servers.empty() || editing_) {
        run({state::TeamEditKind::REMOVE, std::move(servers), ""});  // says why not
        return;
    }
    if (!prompter_.ask_yes_no(&window_, qs(state::DELETE_QUESTION_TITLE),
                              qs(state::team_delete_question(servers)))) {
        return;
    }
    run({state::TeamEditKind::REMOVE, std::move(servers), ""});
}

void TeamActions::color_selected() {
    if (selected_team_servers().empty()) {
        return;
    }
    new ColorPicker(&window_, [this](const std::string& color) {
        run({state::TeamEditKind::COLOR, selected_team_servers(), color});
    });
}

void TeamActions::run(state::TeamEditRequest request) {
    if (request.servers.empty()) {
        return;
    }
    if (editing_) {
        log_.write(QStringLiteral("Список команды ещё сохраняется — повторите через несколько секунд"));
        return;
    }
    if (const QString why = edits_unavailable(); !why.isEmpty()) {
        show_box(prompter_, &window_,
                 {state::Box::Kind::WARNING, "Список команды", u8(why)});
        return;
    }
    editing_ = true;
    log_.write(QStringLiteral("Сохраняю изменение списка команды…"));
    const unsigned generation = generation_;
    const bool started = off_thread_.run(
        [file = platform::path_from_utf8(u8(file_)), request, options = options_] {
            return state::edit_team_list(file, request, options);
        },
        [this, generation](state::TeamEditReport report) {
            editing_ = false;
            for (const std::string& line : report.lines) {
                log_.write(line);
            }
            if (generation == generation_ && report.list) {
                list_.set_team(std::move(report.list), file_);
                read_only_why_.clear();
            }
            if (report.box) {
                show_box(prompter_, &window_, *report.box);
            }
            if (look_again_) {
                look_again_();
            }
            emit edit_finished();
        });
    if (!started) {
        editing_ = false;
        log_.write(QStringLiteral("Список команды не изменён: не удалось начать запись"));
    }
}

}  // namespace gui
