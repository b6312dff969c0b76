#include "gui/list_actions.h"

#include <exception>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "gui/activity_log.h"
#include "gui/dialogs/add_server_dialog.h"
#include "gui/dialogs/color_picker.h"
#include "gui/dialogs/import_dialog.h"
#include "gui/prompter.h"
#include "gui/server_list_panel.h"
#include "gui/team_actions.h"
#include "gui/window_support.h"
#include "iiko_core/server_identity.h"
#include "platform/env.h"
#include "state/profile_messages.h"
#include "state/server_list_actions.h"

namespace gui {

// `save_settings` is called without a check for emptiness, so it must hold a callable.
ListActions::ListActions(QWidget& window, Prompter& prompter, state::Settings& settings,
                         ServerListPanel& list, ProfileWatcher& watcher, ActivityLog& log,
                         std::function<void()> save_settings)
    : QObject(&window),
      window_(window),
      prompter_(prompter),
      settings_(settings),
      list_(list),
      watcher_(watcher),
      log_(log),
      save_settings_(std::move(save_settings)) {
    connect(&watcher_, &ProfileWatcher::list_read, this, &ListActions::show_read_list);
    connect(&list_, &ServerListPanel::add_requested, this, &ListActions::add_server);
    connect(&list_, &ServerListPanel::color_requested, this, &ListActions::open_color_picker);
    connect(&list_, &ServerListPanel::delete_requested, this, &ListActions::delete_selected);
    connect(&list_, &ServerListPanel::import_requested, this, &ListActions::import_servers);
    connect(&list_, &ServerListPanel::export_requested, this, &ListActions::export_list);
}

// Must run after construction, since the first list arrives by this call and not through the
// `list_read` signal.
void ListActions::show_first_read(ProfileWatcher::FirstRead& first) {
    try {
        list_.set_servers(watcher_.adopt_first_read(first));
    } catch (const std::exception& e) {
        load_error_ = state::describe_profile_error(e);
        // Queued, so the box opens from the event loop and does not hold up the caller while the
        // window is still being set up.
        QMetaObject::invokeMethod(this, &ListActions::report_load_error, Qt::QueuedConnection);
    }
}

void ListActions::report_load_error() {
    // Checked again because a good read may have cleared the error between the queuing and this
    // call.
    if (load_error_) {
        show_box(prompter_, &window_, state::unread_at_start_box(*load_error_));
    }
}

void ListActions::show_read_list(const iiko_core::ServerRecords& servers) {
    // A list read well makes a profile unreadable at start-up editable again.
    load_error_.reset();
    list_.set_servers(servers);
    log_.write(state::profile_reread_line(servers.size()));
}

void ListActions::add_server() {
    // A list that was never read cannot be added to: the file stays as it is.
    if (load_error_) {
        show_box(prompter_, &window_, state::unread_list_box(*load_error_));
        return;
    }
    AddServerDialog::Targets targets;
    if (team_ && team_->has_file()) {
        targets.ask = true;
        targets.team_unavailable = team_->edits_unavailable();
    }
    new AddServerDialog(
        &window_, prompter_,
        [this](const iiko_core::ServerRecord& server, AddServerDialog::Target target,
               QWidget* dialog) {
            return target == AddServerDialog::Target::TEAM ? add_team_server(server, dialog)
                                                           : add_listed_server(server, dialog);
        },
        targets);
}

bool ListActions::add_team_server(const iiko_core::ServerRecord& server, QWidget* dialog) {
    // The list as shown says at once what the file most likely holds; the edit itself
    // decides on the file as it is then.
    std::vector<iiko_core::ServerRecord> team;
    if (const auto& list = list_.model().list().team()) {
        for (const auto& row : list->rows) {
            team.push_back(row.server);
        }
    }
    if (const auto listed = state::find_listed_server(team, server)) {
        show_box(prompter_, dialog, state::duplicate_server_box(*listed));
        return false;
    }
    team_->add(server);
    return true;
}

bool ListActions::add_listed_server(const iiko_core::ServerRecord& server, QWidget* dialog) {
    const ProfileWatcher::Pause pause(watcher_);
    auto outcome =
        state::add_listed_server(list_.own_servers(), load_error_, server, log_.callback());
    show_fresh_list(outcome.fresh);
    if (outcome.box) {
        show_box(prompter_, dialog ? dialog : &window_, *outcome.box);
    }
    return outcome.close_dialog;
}

// Does nothing when the edit read no list. Otherwise the servers are moved out of `fresh`, so
// callers must not use them afterwards. List and stamp are set together so that the watcher's
// stamp belongs to the list on screen.
void ListActions::show_fresh_list(std::optional<iiko_core::ServerListRead>& fresh) {
    if (fresh) {
        list_.set_servers(std::move(fresh->servers));
        watcher_.set_shown(fresh->stamp);
    }
}

void ListActions::delete_selected() {
    // The profile's own rows are deleted from it; a selection of the team's rows alone is
    // a delete from the team's list, with its own question.
    const state::ServerList& list = list_.model().list();
    std::vector<std::size_t> places;
    bool team_rows = false;
    for (const std::size_t place : list_.selected_places()) {
        if (list.is_own(place)) {
            places.push_back(place);
        } else {
            team_rows = true;
        }
    }
    if (places.empty() && team_rows && team_) {
        team_->remove_selected();
        return;
    }
    // The question and the boxes wait for the user: the list stays as it was asked about.
    const ProfileWatcher::Pause pause(watcher_);
    std::vector<std::string> keys;
    for (const std::size_t place : places) {
        keys.push_back(iiko_core::server_key(list.view(place)));
    }
    if (auto refusal = state::delete_refusal(keys, load_error_)) {
        show_box(prompter_, &window_, *refusal);
        return;
    }
    if (!prompter_.ask_yes_no(
            &window_, qs(state::DELETE_QUESTION_TITLE),
            qs(state::delete_question(list_.servers(), places)))) {
        return;
    }
    state::DeleteOutcome outcome;
    // The team's servers count among those left: a domain folder one of them still uses
    // stays.
    change_server_colors([&](state::SettingsMap& colors) {
        outcome = state::delete_servers(list_.servers(), places, colors, log_.callback());
    });
    show_fresh_list(outcome.fresh);
    if (outcome.box) {
        show_box(prompter_, &window_, *outcome.box);
    }
}

QString ListActions::import_folder() const {
    // A start that is not a folder is taken by the file dialog as a folder and a file
    // name: a missing "Documents" (no such folder on many Linux desktops), or the last
    // import's folder since moved, would open one level up with that name typed in. So
    // the start is the nearest folder that is there: the last import's folder or the
    // nearest one above it, else the documents, else the home folder.
    const auto nearest_folder = [](const QString& start) {
        if (start.isEmpty()) {
            return QString();
        }
        // Never up to a root: a share or a drive that is gone gives way to the documents.
        QString path = QDir::cleanPath(QDir(start).absolutePath());
        for (bool first = true;; first = false) {
            const QFileInfo info(path);
            if (!first && (info.isRoot() || QDir(path).isRoot())) {
                return QString();
            }
            if (info.isDir()) {
                return QDir::toNativeSeparators(path);
            }
            const QString up = info.path();
            if (up == path) {
                return QString();
            }
            path = up;
        }
    };
    for (const QString& start :
         {qs(settings_.get(state::LAST_IMPORT_DIR)),
          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        if (const QString folder = nearest_folder(start); !folder.isEmpty()) {
            return folder;
        }
    }
    return QDir::toNativeSeparators(QDir::homePath());
}

void ListActions::import_servers() {
    // A list that was never read cannot be added to: said before a file is asked for.
    if (load_error_) {
        show_box(prompter_, &window_, state::unread_list_box(*load_error_));
        return;
    }
    const QString file =
        prompter_.open_file(&window_, qs(state::IMPORT_TITLE), import_folder(),
                            QStringLiteral("Списки серверов (*.csv *.txt *.xml);;Все файлы (*)"));
    if (file.isEmpty()) {
        return;
    }
    state::ImportPreview preview =
        state::prepare_import(platform::path_from_utf8(u8(file)), list_.own_servers(), load_error_);
    if (preview.box) {
        show_box(prompter_, &window_, *preview.box);
        return;
    }
    new ImportDialog(
        &window_, std::move(*preview.plan), QDir::toNativeSeparators(file),
        [this, file](const state::ImportPlan& plan, const std::vector<std::size_t>& chosen,
                     QWidget* dialog) { return import_chosen(plan, chosen, file, dialog); });
}

bool ListActions::import_chosen(const state::ImportPlan& plan,
                                const std::vector<std::size_t>& chosen, const QString& file,
                                QWidget* dialog) {
    // The folder is remembered once an import was asked for, whatever it comes to.
    settings_.set(state::LAST_IMPORT_DIR,
                  u8(QDir::toNativeSeparators(QFileInfo(file).absolutePath())));
    save_settings_();
    const ProfileWatcher::Pause pause(watcher_);
    auto outcome =
        state::import_servers(plan, chosen, platform::path_from_utf8(u8(file)), log_.callback());
    show_fresh_list(outcome.fresh);
    // A write that failed keeps the preview open over its box; one that was made closes it.
    const bool written = outcome.added > 0 || !outcome.box;
    if (outcome.box) {
        // With 3 servers added and a box, `written` is true and the box sits on the window, as the
        // preview is about to close. With 0 added and a box it is false, and the box sits on the
        // preview.
        show_box(prompter_, written ? &window_ : dialog, *outcome.box);
    }
    return written;
}

void ListActions::export_list() {
    // An empty list written over an earlier export would lose it: a list that was never
    // read is not written out.
    if (load_error_) {
        show_box(prompter_, &window_, state::unread_list_box(*load_error_));
        return;
    }
    const std::vector<iiko_core::ServerRecord> shown = list_.shown_servers();
    const QString file =
        prompter_.save_file(&window_, QStringLiteral("Экспорт списка серверов"),
                            QDir(import_folder()).filePath(QStringLiteral("Серверы iiko.csv")),
                            QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("csv"));
    if (file.isEmpty()) {
        return;
    }
    if (auto box = state::export_servers(shown, settings_.get(state::SERVER_COLORS),
                                         platform::path_from_utf8(u8(file)), log_.callback(),
                                         &list_.servers())) {
        show_box(prompter_, &window_, *box);
    }
}

void ListActions::open_color_picker() {
    if (list_.selected_places().empty()) {
        show_box(prompter_, &window_, state::color_refusal_box());
        return;
    }
    new ColorPicker(&window_, [this](const std::string& color) { apply_color(color); });
}

void ListActions::apply_color(const std::string& color) {
    const std::vector<iiko_core::ServerRecord> chosen = list_.selected_servers();
    change_server_colors([&](state::SettingsMap& colors) {
        state::apply_server_color(colors, list_.servers(), chosen, color);
    });
    log_.write(state::color_applied_line(chosen.size()));
}

// If `change` throws, the stored labels stay untouched, because the copy is put back only after it
// returns.
void ListActions::change_server_colors(const std::function<void(state::SettingsMap&)>& change) {
    state::SettingsMap colors = settings_.get(state::SERVER_COLORS);
    change(colors);
    settings_.set(state::SERVER_COLORS, std::move(colors));
    save_settings_();
    list_.set_server_colors(settings_.get(state::SERVER_COLORS));
}

}  // namespace gui
