#include "iiko_core/profile_store.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <stdexcept>
#include <utility>

#include "iiko_core/text.h"

namespace iiko_core {
namespace {

// Never destroyed: at exit it stays locked on purpose (hold_profile_edits_for_exit),
// and a detached worker may still be waiting on it while static objects go away.
std::mutex& profile_mutex() {
    static auto* const mutex = new std::mutex;
    return *mutex;
}

// Guarded by the profile lock. A handful is plenty: a reader catches up after every
// login, and one that missed older writes only reads the list once more.
constexpr std::size_t KEPT_WRITES = 16;
std::deque<std::pair<platform::FileStamp, platform::FileStamp>>& list_kept_writes() {
    static auto* const writes = new std::deque<std::pair<platform::FileStamp, platform::FileStamp>>;
    return *writes;
}

std::atomic<bool> held_for_exit{false};
std::atomic<bool> crlf{NATIVE_LINE_END == "\r\n"};

}  // namespace

std::unique_lock<std::mutex> lock_profiles() {
    return std::unique_lock(profile_mutex());
}

void hold_profile_edits_for_exit() {
    if (held_for_exit.exchange(true)) {
        return;
    }
    profile_mutex().lock();  // released only by the end of the process
}

void note_list_kept_write(const platform::FileStamp& before, const platform::FileStamp& after) {
    if (before == after) {
        return;
    }
    auto& writes = list_kept_writes();
    writes.emplace_back(before, after);
    if (writes.size() > KEPT_WRITES) {
        writes.pop_front();
    }
}

platform::FileStamp follow_list_kept_writes(platform::FileStamp shown) {
    // In the order they were written; each step starts from where the last one ended.
    for (const auto& [before, after] : list_kept_writes()) {
        if (before == shown) {
            shown = after;
        }
    }
    return shown;
}

std::string_view profile_line_end() {
    return crlf ? "\r\n" : "\n";
}

void set_profile_line_end(std::string_view line_end) {
    if (line_end != "\n" && line_end != "\r\n") {
        throw std::invalid_argument("a profile line end is \"\\n\" or \"\\r\\n\"");
    }
    crlf = line_end == "\r\n";
}

}  // namespace iiko_core
