#pragma once
// Follows the team's list file (state/team_list.h) and brings what it shows to the
// window's thread.
//
// The file lives on a share, and a share that is away can take tens of seconds to answer
// one question about a file, or never answer at all (a read that waits for ever): every
// look at the file runs on a thread of its own, and nothing here ever waits for one. At
// most one look is in flight; a poll or a look_now() while it runs asks for nothing more.
// A look that hangs is simply left behind when the file changes or the watcher goes: its
// result, should it ever come, is dropped, and it touches nothing of the watcher. A look
// takes the file's stamp first, and reads the file (renewing or showing the copy) only
// when the stamp differs from that of the last look that gave the file's list, or when
// the last look gave none.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QString>

#include "gui/off_thread.h"
#include "platform/fs.h"
#include "state/team_list.h"

class QTimer;

namespace gui {

// How a look reaches the file: the state layer's own functions; a test's stand-ins
// (which run on the looks' threads) to make a look hang where the file system cannot.
struct TeamFileAccess {
    std::function<platform::FileStamp(const std::filesystem::path& file)> stamp =
        state::team_list_stamp;
    std::function<state::TeamShown(const std::filesystem::path& file,
                                   const std::filesystem::path& copy_file)>
        look = state::look_at_team_list;
};

class TeamWatcher : public QObject {
    Q_OBJECT

public:
    // How often the file is looked at once started.
    static constexpr int POLL_MS = 15000;
    // The line when the file gives its list again after it was unavailable.
    static constexpr const char* AVAILABLE_AGAIN_LINE = "Список команды снова доступен";

    // Its destructor returns at once: a look in flight is abandoned, never waited for.
    explicit TeamWatcher(QObject* parent = nullptr, TeamFileAccess access = {});

    // The team's list file; empty for none. Another file than before drops what was shown
    // (shown() with no list, when there was one), abandons a look in flight, starts the
    // lines afresh and, once started, looks at the new file at once. The same file again
    // changes nothing.
    void set_file(const std::filesystem::path& file);
    // Looks at the file now and then every poll interval. Nothing is looked at before:
    // the window calls this after its first paint.
    void start();
    // Looks at the file now (the window was activated), unless a look is in flight or the
    // watcher was not started yet.
    void look_now();

    // For tests: a shorter poll interval; how many times the file was read (its stamp
    // said it may have changed) since the watcher was made, counted as each read begins;
    // whether a look is in flight.
    void set_poll_interval(int ms);
    int reads() const;
    bool looking() const { return looking_; }

signals:
    // What the window is to show changed: another list from the file, the copy instead
    // of the file or the file instead of the copy, or no list at all. Not sent when a look
    // finds what is shown already.
    void shown(const state::TeamShown& shown);
    // A line for the log: why the file is unavailable (once per reason while it stays
    // so), the ignored password column (once per file), AVAILABLE_AGAIN_LINE.
    void line(const QString& line);
    // A look ended and its result was taken in, whether it read the file or not.
    void looked();

private:
    // What one look found.
    struct Look;
    void look();
    void take(const Look& look);

    TeamFileAccess access_;
    // The reads begun, counted by the looks' threads (which may outlive the watcher).
    std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
    QTimer* poll_;
    std::filesystem::path file_;
    bool started_ = false;
    bool looking_ = false;
    // Counts the changes of file, so that a look begun for an earlier one is dropped.
    std::uint64_t generation_ = 0;
    // The stamp of the last look that gave the file's list; none when the last look gave
    // none.
    std::optional<platform::FileStamp> good_stamp_;
    state::TeamShown shown_;
    // The unavailable lines logged since the file last gave its list.
    std::set<std::string> unavailable_lines_;
    bool unavailable_ = false;
    bool password_line_logged_ = false;
    // Last: a look's result that comes after the watcher began to go finds nothing.
    OffThread off_thread_{this};
};

// Looks of any watcher still running (one that hangs stays counted); for tests.
int team_looks_running();

}  // namespace gui
