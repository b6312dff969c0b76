#include "iiko_core/profile_store.h"

#include <atomic>
#include <stdexcept>

#include "iiko_core/text.h"

namespace iiko_core {
namespace {

// Never destroyed: at exit it stays locked on purpose (hold_profile_edits_for_exit),
// and a detached worker may still be waiting on it while static objects go away.
std::mutex& profile_mutex() {
    static auto* const mutex = new std::mutex;
    return *mutex;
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
