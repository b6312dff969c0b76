#include "gui/team_watcher.h"

#include <atomic>
#include <stdexcept>
#include <utility>

#include <QStringList>
#include <QTimer>

#include "gui/window_support.h"

namespace gui {

namespace {

std::atomic<int> looks_running{0};

bool same_list(const std::optional<state::TeamList>& a, const std::optional<state::TeamList>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->rows == b->rows && a->skipped == b->skipped &&
                  a->ignored_password_column == b->ignored_password_column);
}

}  // namespace

struct TeamWatcher::Look {
    std::uint64_t generation = 0;
    // What the read of the file showed; none when its stamp said it had not changed.
    std::optional<state::TeamShown> shown;
};

TeamWatcher::TeamWatcher(QObject* parent, TeamFileAccess access)
    : QObject(parent),
      access_(std::move(access)),
      poll_(new QTimer(this)) {
    setObjectName(QStringLiteral("team_watcher"));
    poll_->setInterval(POLL_MS);
    connect(poll_, &QTimer::timeout, this, &TeamWatcher::look);
}

void TeamWatcher::set_file(const std::filesystem::path& file) {
    if (file == file_) {
        return;
    }
    file_ = file;
    ++generation_;
    looking_ = false;
    good_stamp_.reset();
    unavailable_ = false;
    unavailable_lines_.clear();
    password_line_logged_ = false;
    const bool had_list = shown_.list.has_value();
    shown_ = state::TeamShown{};
    if (had_list) {
        emit shown(shown_);
    }
    look();
}

void TeamWatcher::start() {
    if (started_) {
        return;
    }
    started_ = true;
    poll_->start();
    look();
}

void TeamWatcher::look_now() {
    look();
}

void TeamWatcher::set_poll_interval(int ms) {
    poll_->setInterval(ms);
}

int TeamWatcher::reads() const {
    return reads_->load();
}

void TeamWatcher::look() {
    if (!started_ || looking_ || file_.empty()) {
        return;
    }
    std::filesystem::path copy_file;
    try {
        copy_file = state::team_copy_file();
    } catch (const std::logic_error&) {
        // No settings folder (yet): the list is shown without a copy to fall back on.
    }
    looking_ = true;
    ++looks_running;
    // A look that never returns must neither hold the window nor keep the program from
    // ending: its thread is left to itself.
    const bool started = off_thread_.run(
        [access = access_, reads = reads_, file = file_, copy_file = std::move(copy_file),
         good = good_stamp_, generation = generation_] {
            Look look{generation, std::nullopt};
            try {
                const platform::FileStamp stamp = access.stamp(file);
                if (!good || stamp != *good) {
                    ++*reads;
                    look.shown = access.look(file, copy_file);
                }
            } catch (...) {
                // Out of memory, say: the look learnt nothing, and the next one tries again.
                look.shown.reset();
            }
            --looks_running;
            return look;
        },
        [this](const Look& look) { take(look); });
    if (!started) {
        // No thread to be had now: the next poll tries again.
        looking_ = false;
        --looks_running;
    }
}

void TeamWatcher::take(const Look& look) {
    if (look.generation != generation_) {
        return;  // begun for a file no longer followed
    }
    looking_ = false;
    if (!look.shown) {
        emit looked();
        return;
    }
    // The state first, the signals after, so that a receiver that changes the file (or
    // looks again) finds the watcher whole.
    const state::TeamShown& now = *look.shown;
    const bool from_file = now.list && !now.from_copy;
    const bool changed = !same_list(now.list, shown_.list) || now.from_copy != shown_.from_copy;
    QStringList lines;
    good_stamp_ = from_file ? std::optional(now.stamp) : std::nullopt;
    if (from_file) {
        if (unavailable_) {
            lines << QString::fromUtf8(AVAILABLE_AGAIN_LINE);
        }
        unavailable_ = false;
        unavailable_lines_.clear();
    } else {
        unavailable_ = true;
        if (!now.line.empty() && unavailable_lines_.insert(now.line).second) {
            lines << qs(now.line);
        }
    }
    if (now.list && !password_line_logged_) {
        if (const std::string text = state::ignored_password_line(*now.list); !text.empty()) {
            password_line_logged_ = true;
            lines << qs(text);
        }
    }
    shown_ = now;
    const std::uint64_t generation = generation_;
    if (changed) {
        emit shown(now);
    }
    for (const QString& text : lines) {
        if (generation != generation_) {
            return;
        }
        emit line(text);
    }
    emit looked();
}

int team_looks_running() {
    return looks_running.load();
}

}  // namespace gui
