#pragma once
// Follows the client's Default profile on disk, so that the server list shows what the
// client wrote there (a server added in the client's own login window, say) without a
// restart.
//
// The file and its folder are both watched: a crash-safe replace puts another file in
// the old one's place, which a watch on the file alone loses, and the folder also shows
// a profile that appears after the start. Changes are read once they have been quiet
// for a moment, and only when the file is in a state other than the one the list on
// screen was read from: the program's own writes never cause a second read (an add or
// a delete hands over the state its own read came from; a login's write of the Login
// is recognised by the profile store). A state that cannot be read is reported once and
// read again only when the file changes once more.
#include <exception>
#include <future>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "iiko_core/server_record.h"
#include "iiko_core/servers.h"
#include "platform/fs.h"

class QFileSystemWatcher;
class QTimer;

namespace gui {

class ProfileWatcher : public QObject {
    Q_OBJECT

public:
    // How long the profile must stay quiet before it is read.
    static constexpr int QUIET_MS = 300;

    explicit ProfileWatcher(QObject* parent = nullptr);

    // The first read of the list at start-up, begun on a thread of its own as soon as
    // it is made, so that it runs while the window is being built. Its destructor waits
    // for the read when nobody took it.
    class FirstRead {
    public:
        FirstRead();
        ~FirstRead();
        FirstRead(const FirstRead&) = delete;
        FirstRead& operator=(const FirstRead&) = delete;

    private:
        friend class ProfileWatcher;
        struct Result {
            std::optional<platform::FileStamp> before;  // the file's state before reading
            std::optional<iiko_core::ServerListRead> read;
            std::exception_ptr error;
        };
        std::future<Result> result_;
    };

    // The list of the first read, once it is done. Throws as iiko_core::read_server_list
    // does; either way later changes are measured from the state that read saw. The
    // watch may have begun after the read did, so the file is checked once more after
    // the quiet time.
    iiko_core::ServerRecords adopt_first_read(FirstRead& first);

    // The list on screen was read at `stamp` by someone else (after an add or a delete).
    void set_shown(const platform::FileStamp& stamp);

    // While paused (a login or an edit in progress), changes are only noted; they are
    // read once the last pause has ended. Pauses nest.
    void pause();
    void resume();
    class Pause {
    public:
        explicit Pause(ProfileWatcher& watcher) : watcher_(watcher) { watcher_.pause(); }
        ~Pause() { watcher_.resume(); }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        ProfileWatcher& watcher_;
    };

    // For tests: a shorter quiet time, and how many times the profile was read since
    // the first read.
    void set_quiet_interval(int ms);
    int reads() const { return reads_; }

signals:
    // The profile changed and was read: the list to show.
    void list_read(const iiko_core::ServerRecords& servers);
    // The profile changed and could not be read: one log line saying why.
    void read_failed(const QString& line);
    // A quiet moment after changes was handled, whether it read the profile or not.
    void checked();

private:
    void watch();
    void on_change();
    void check();

    QFileSystemWatcher* watcher_;
    QTimer* quiet_;
    // The state the list on screen was read from; none when the first read failed.
    std::optional<platform::FileStamp> shown_;
    // A state that could not be read and was reported; not read again.
    std::optional<platform::FileStamp> failed_;
    QString failed_line_;
    int pauses_ = 0;
    bool pending_ = false;
    int reads_ = 0;
};

}  // namespace gui
