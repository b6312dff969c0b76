#pragma once
// What the list card's buttons do to the client's Default profile: add a server,
// delete the selected ones (with a copy of the profile kept first), set their color
// labels, bring servers in from a file and write the list out to one; and the list they
// work on: the first read of the profile, the reads the
// watcher makes when the client changes it, and whether it could be read at all. The
// rules are in state/server_list_actions.h; this shows their questions, boxes and
// lists. Everything runs on the main thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "gui/profile_watcher.h"
#include "iiko_core/servers.h"
#include "state/server_import.h"
#include "state/settings.h"

class QWidget;

namespace gui {

class ActivityLog;
class Prompter;
class ServerListPanel;

class ListActions : public QObject {
    Q_OBJECT

public:
    // Works on `window`'s list card `list`, its `watcher` and its `log`, with the
    // program's `settings`; `save_settings` writes them as the window does. All of them
    // must outlive this object, which `window` owns.
    ListActions(QWidget& window, Prompter& prompter, state::Settings& settings,
                ServerListPanel& list, ProfileWatcher& watcher, ActivityLog& log,
                std::function<void()> save_settings);

    // The team's edits, which the add dialog and a delete of the team's rows alone hand
    // over to; none: no team's list is offered.
    void set_team_actions(class TeamActions* team) { team_ = team; }

    // Shows the list of the first read. A profile that cannot be read leaves the list
    // empty and the file untouched; the user is told once the window is up.
    void show_first_read(ProfileWatcher::FirstRead& first);

    // The list card's buttons.
    void add_server();
    void delete_selected();
    void open_color_picker();
    // "Ещё": the file dialog in the folder of the last import, then the preview of the
    // file; its "Добавить" writes the rows checked and remembers the folder.
    void import_servers();
    // "Ещё": the servers shown (all of them when no search or color filter is on) to a
    // CSV file the save dialog names.
    void export_list();

private:
    void show_read_list(const iiko_core::ServerRecords& servers);
    void report_load_error();
    bool add_listed_server(const iiko_core::ServerRecord& server, QWidget* dialog);
    bool add_team_server(const iiko_core::ServerRecord& server, QWidget* dialog);
    // A list an edit read anew replaces the one shown; the watcher takes its stamp.
    void show_fresh_list(std::optional<iiko_core::ServerListRead>& fresh);
    bool import_chosen(const state::ImportPlan& plan, const std::vector<std::size_t>& chosen,
                       const QString& file, QWidget* dialog);
    // Where the import's and the export's file dialogs open.
    QString import_folder() const;
    void apply_color(const std::string& color);
    // `change` edits a copy of the color labels, which then replaces them, is saved and
    // shown.
    void change_server_colors(const std::function<void(state::SettingsMap&)>& change);

    QWidget& window_;
    Prompter& prompter_;
    state::Settings& settings_;
    ServerListPanel& list_;
    ProfileWatcher& watcher_;
    ActivityLog& log_;
    std::function<void()> save_settings_;
    TeamActions* team_ = nullptr;
    // Why the list could not be read at start-up; empty once a read succeeded. No edit
    // touches a profile the program could not read.
    std::optional<std::string> load_error_;
};

}  // namespace gui
