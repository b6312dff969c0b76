#pragma once
// The team's list in the window: what the watcher last found of it shown in the list
// card, and the edits the user makes to it (a server added from the add dialog, the
// rows' menu's color and delete). Every edit runs off the window's thread, for the share
// may take seconds to answer; the list follows the file as the edit left it, and the
// watcher looks at the file again. Edits are unavailable, with the reason as a tooltip,
// while the list shown is the copy (the file cannot be read) or the user may not change
// the file. Everything here runs on the window's thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "gui/off_thread.h"
#include "iiko_core/server_record.h"
#include "state/team_edits.h"
#include "state/team_list.h"

class QWidget;

namespace gui {

class ActivityLog;
class Prompter;
class ServerListPanel;

class TeamActions : public QObject {
    Q_OBJECT

public:
    // `look_again` asks the watcher to look at the file now (after an edit). All of them
    // must outlive this object, which `window` owns.
    TeamActions(QWidget& window, Prompter& prompter, ServerListPanel& list, ActivityLog& log,
                std::function<void()> look_again);

    // The file as the user typed it ("" for none): the team's rows go until it is read.
    void set_file(const QString& file);
    bool has_file() const { return !file_.isEmpty(); }
    const QString& file() const { return file_; }
    // What the watcher found: the list (the file's or the copy's) joins the user's own.
    void show(const state::TeamShown& shown);

    // Why the user cannot edit the list now, as a tooltip says it; empty when they can
    // (and when no list is set, where the team's items are not offered).
    QString edits_unavailable() const;
    bool editing() const { return editing_; }

    // The selected rows that the team's list holds, as the list holds them.
    std::vector<iiko_core::ServerRecord> selected_team_servers() const;

    // The edits. Each one at a time: a second one while one runs is told to wait.
    void add(const iiko_core::ServerRecord& server);
    void remove_selected();
    void color_selected();

    // For tests: the edits' lock and copies' timing.
    void set_edit_options(state::TeamEditOptions options) { options_ = std::move(options); }

signals:
    // An edit ended (whatever it came to), its lines logged and its box shown.
    void edit_finished();

private:
    void run(state::TeamEditRequest request);
    void check_writable();

    QWidget& window_;
    Prompter& prompter_;
    ServerListPanel& list_;
    ActivityLog& log_;
    std::function<void()> look_again_;
    state::TeamEditOptions options_;
    QString file_;
    // Why edits are unavailable: the copy's line while the copy is shown, else what the
    // last check of the file found; empty when they are available.
    QString read_only_why_;
    QString not_writable_why_;
    bool editing_ = false;
    // Which setting of the file a result belongs to: one for a file since changed is
    // dropped.
    unsigned generation_ = 0;
    OffThread off_thread_{this};
};

}  // namespace gui
