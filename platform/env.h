#pragma once
// Environment variables and the conversions between UTF-8 text and paths.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The value of an environment variable as UTF-8 (read as UTF-16 on Windows, so a
// Cyrillic user name survives); nullopt when it is not set.
std::optional<std::string> get_env(const std::string& name);

// The folder the program keeps the client's and its own data under: APPDATA. On
// systems other than Windows a missing APPDATA falls back to $XDG_CONFIG_HOME, then
// ~/.config, so the program runs for development. nullopt when nothing applies
// (on Windows: APPDATA not set).
std::optional<std::filesystem::path> appdata_dir();

// UTF-8 text <-> path, never through the ANSI code page on Windows. A path as text is
// written with the system's own separators: on Windows "Z:\a\b" also for a path made
// from "Z:/a/b" (elsewhere the path as it is), so every path the user reads in a line,
// a box or the log looks as the system shows it.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// `time` as the local time of this machine.
std::tm local_time(std::time_t time);

// The folder that holds the running executable.
std::filesystem::path executable_dir();
// The running executable itself.
std::filesystem::path executable_path();

// The program's arguments as UTF-8, without its own name. Windows: read from the
// process's UTF-16 command line (argc and argv are ignored), so Cyrillic survives the
// ANSI code page; elsewhere argv[1..argc).
std::vector<std::string> program_arguments(int argc, char** argv);

// Who runs this program, for the marks it leaves in shared folders: the user's login
// name and this computer's name (UTF-8; "" when the system does not say), and this
// process's id.
std::string user_name();
std::string host_name();
std::uint64_t process_id();

}  // namespace platform
