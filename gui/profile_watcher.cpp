#include "gui/profile_watcher.h"

#include <exception>
#include <filesystem>

#include <QFileSystemWatcher>
#include <QTimer>

#include "gui/window_support.h"
#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "platform/env.h"
#include "state/profile_messages.h"

namespace fs = std::filesystem;

namespace gui {

namespace {

QString shown_path(const fs::path& path) {
    return qs(platform::path_to_utf8(path));
}

}  // namespace

ProfileWatcher::ProfileWatcher(QObject* parent)
    : QObject(parent), watcher_(new QFileSystemWatcher(this)), quiet_(new QTimer(this)) {
    setObjectName(QStringLiteral("profile_watcher"));
    quiet_->setSingleShot(true);
    quiet_->setInterval(QUIET_MS);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &ProfileWatcher::on_change);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &ProfileWatcher::on_change);
    connect(quiet_, &QTimer::timeout, this, &ProfileWatcher::check);
    watch();
}

void ProfileWatcher::watch() {
    // The file itself, added again after a replace took the watched one away.
    const QString file = shown_path(iiko_core::DEFAULT_CONFIG);
    if (platform::is_file(iiko_core::DEFAULT_CONFIG) && !watcher_->files().contains(file)) {
        watcher_->addPath(file);
    }
    // Its folder, or while that is missing the nearest folder above it that exists (not
    // above APPDATA), so that the profile's arrival is seen.
    const fs::path top = iiko_core::RMS_DIR.parent_path().parent_path();
    fs::path dir = iiko_core::DEFAULT_CONFIG.parent_path();
    while (!platform::is_dir(dir) && dir != top && dir.has_relative_path()) {
        dir = dir.parent_path();
    }
    const QString folder = platform::is_dir(dir) ? shown_path(dir) : QString();
    for (const QString& watched : watcher_->directories()) {
        if (watched != folder) {
            watcher_->removePath(watched);
        }
    }
    if (!folder.isEmpty() && !watcher_->directories().contains(folder)) {
        watcher_->addPath(folder);
    }
}

ProfileWatcher::FirstRead::FirstRead()
    : result_(std::async(std::launch::async, [] {
          Result result;
          // Taken before the read, like the stamp of a read that succeeds: a change while
          // reading leaves another state, which is then read again.
          try {
              result.before = platform::file_stamp(iiko_core::DEFAULT_CONFIG);
          } catch (const std::exception&) {
              // Not known: the next change is read whatever it is.
          }
          try {
              result.read = iiko_core::read_server_list();
          } catch (...) {
              result.error = std::current_exception();
          }
          return result;
      })) {}

ProfileWatcher::FirstRead::~FirstRead() {
    if (result_.valid()) {
        result_.wait();
    }
}

iiko_core::ServerRecords ProfileWatcher::adopt_first_read(FirstRead& first) {
    FirstRead::Result result = first.result_.get();
    const std::optional<platform::FileStamp> seen =
        result.error ? result.before : std::optional(result.read->stamp);
    // The watch began while the read ran: a change in between has left another state.
    std::optional<platform::FileStamp> now;
    try {
        now = platform::file_stamp(iiko_core::DEFAULT_CONFIG);
    } catch (const std::exception&) {
        // Gone or not describable: the same when it was so for the read.
    }
    if (now != seen) {
        quiet_->start();
    }
    if (result.error) {
        failed_ = result.before;
        std::rethrow_exception(result.error);
    }
    shown_ = result.read->stamp;
    return std::move(result.read->servers);
}

void ProfileWatcher::set_shown(const platform::FileStamp& stamp) {
    shown_ = stamp;
    failed_.reset();
    failed_line_.clear();
}

void ProfileWatcher::pause() {
    ++pauses_;
}

void ProfileWatcher::resume() {
    if (pauses_ > 0 && --pauses_ == 0 && pending_) {
        pending_ = false;
        quiet_->start();
    }
}

void ProfileWatcher::set_quiet_interval(int ms) {
    quiet_->setInterval(ms);
}

void ProfileWatcher::on_change() {
    watch();
    quiet_->start();  // again from the latest change
}

void ProfileWatcher::check() {
    if (pauses_ > 0) {
        pending_ = true;
        return;
    }
    watch();
    std::optional<platform::FileStamp> now;
    try {
        const iiko_core::ServerListCheck disk =
            iiko_core::check_server_list(shown_.value_or(platform::FileStamp{}));
        now = disk.now;
        if (shown_ && disk.unchanged) {
            shown_ = disk.now;
        } else if (!(failed_ && *failed_ == disk.now)) {
            ++reads_;
            iiko_core::ServerListRead read = iiko_core::read_server_list();
            set_shown(read.stamp);
            emit list_read(read.servers);
        }
    } catch (const std::exception& e) {
        // Reported once per state, so a file that stays broken does not fill the log; a
        // state that cannot even be described, once per reason.
        const QString line = qs(state::profile_reread_failed_line(e));
        if (now || line != failed_line_) {
            emit read_failed(line);
        }
        failed_ = now;
        failed_line_ = line;
    }
    emit checked();
}

}  // namespace gui
