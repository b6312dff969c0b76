#pragma once
// Housekeeping shared by every edit of the client's profiles: the one lock they run
// under, the wait for a write in progress when the program exits, and the line ends
// profile writes use.
#include <mutex>
#include <string_view>

#include "platform/fs.h"

namespace iiko_core {

// Held for every read-modify-write of a profile file and for the creation and removal
// of domain folders, so that a login on its worker thread and an add or a delete on the
// main thread never lose each other's change. Not recursive. Code that holds it calls
// no LogCallback, so a log sink can never wait on a thread that waits for the lock.
[[nodiscard]] std::unique_lock<std::mutex> lock_profiles();

// For the program's exit, called by the entry point as its last step: waits until a
// profile edit in progress has ended, and from then on keeps every later one from
// starting (a thread that tries waits until the process is gone). So the end of the
// process never cuts a profile write short, while a login that is still running (for
// example waiting for running clients to end) does not hold the exit up. Later calls
// return at once. The calling thread must not hold lock_profiles().
void hold_profile_edits_for_exit();

// The program's own writes of the Default profile that leave its server list as it was
// (a login writing its Login), each as the file's stamp just before the edit read it
// and just after its write. A reader that shows the list read at the "before" state may
// take the "after" state for its own without reading the file again. The last few
// writes are kept. The caller holds lock_profiles().
void note_list_kept_write(const platform::FileStamp& before, const platform::FileStamp& after);

// `shown` carried on through the writes noted since, as far as they reach. The caller
// holds lock_profiles().
platform::FileStamp follow_list_kept_writes(platform::FileStamp shown);

// The line end profile writes use: the platform's own unless a test chose another.
std::string_view profile_line_end();

// "\n" or "\r\n"; lets tests check Windows line ends on any system.
void set_profile_line_end(std::string_view line_end);

}  // namespace iiko_core
