#pragma once
// Starting programs and running commands.
#include <string>
#include <vector>

namespace platform {

// Joins arguments into one Windows command line by the Microsoft C runtime convention:
// separated by one space; an argument that is empty or holds a space or a tab is put in
// double quotes; a double quote is written as \" with the backslashes right before it
// doubled; in a quoted argument the trailing backslashes are doubled; every other
// backslash is copied unchanged. Pure; the same on every system. The result never
// grew in place: wiping it (platform/secret.h) leaves no copy of an argument behind.
std::string join_command_line(const std::vector<std::string>& args);

// Starts args[0] with the rest as its arguments, without waiting, keeping no handle,
// inheriting the working folder and the environment. The child is detached so that no
// zombie is left behind. Throws platform::Error (with the system's message) when the
// program cannot be started: missing, not executable, ...
// args[0] names the program exactly; PATH is not searched. Windows: CreateProcessW
// with join_command_line(args). POSIX: posix_spawn in a session of its own, with
// default signal handling; a small detached thread collects its exit status.
// The copies of the arguments made on the way (the joined command line and its UTF-16
// form) are wiped before it returns; `args` themselves are the caller's to wipe.
void spawn_detached(const std::vector<std::string>& args);

// Runs a command, discards its output, waits for it without a time limit and returns
// its exit code. Throws platform::Error when it cannot be run at all. args[0] is looked
// up along PATH. On POSIX a command ended by a signal gives 128 + the signal number.
int run_and_wait(const std::vector<std::string>& args);

// Force-ends every process whose image name is `image_name` ("BackOffice.exe").
// Windows: taskkill /IM <name> /F, from the system folder. Elsewhere an equivalent:
// pkill -KILL -x on the name (the kernel keeps its first 15 bytes), for the current
// user's processes only, as taskkill without elevation.
// Returns 0 when processes were ended, non-zero when none was found. Throws
// platform::Error when the command cannot be run.
int kill_by_image_name(const std::string& image_name);

}  // namespace platform
