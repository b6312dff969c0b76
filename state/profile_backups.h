#pragma once
// The copies of the client's Default profile that a delete keeps before it writes the
// profile, so that a delete made by mistake, of hundreds of servers at once, can be
// undone by copying one back over the profile.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace state {

// How many copies are kept; older ones are removed.
inline constexpr std::size_t PROFILE_COPIES_KEPT = 20;

// The folder of the copies: "backups" in the settings folder.
std::filesystem::path profile_copies_dir();

// Writes `bytes` as a new copy in `dir` (created when missing):
// Default-YYYYMMDD-HHMMSS.xml after the local time `now`, or -2, -3 … before ".xml"
// when a copy of that second is there. Then removes the oldest copies beyond the
// newest PROFILE_COPIES_KEPT (other files in the folder are left alone; a copy that
// cannot be removed stays). Gives the new copy's path. Throws std::runtime_error, its
// text saying that and why the copy could not be written, and then nothing was written.
std::filesystem::path keep_profile_copy(std::string_view bytes, const std::filesystem::path& dir,
                                        std::chrono::system_clock::time_point now);

// The same for copies of another file, named {prefix}YYYYMMDD-HHMMSS{extension}
// ("Team-", ".csv"), of which the newest PROFILE_COPIES_KEPT of that name are kept.
// Throws std::runtime_error with the system's reason; then nothing was written.
std::filesystem::path keep_file_copy(std::string_view bytes, const std::filesystem::path& dir,
                                     std::chrono::system_clock::time_point now,
                                     std::string_view prefix, std::string_view extension);

// The log line that names a copy.
std::string profile_copy_line(const std::filesystem::path& copy);

}  // namespace state
