#pragma once
// Whole-file I/O and folders. Every failure throws platform::Error with the system's
// message and the path concerned.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

bool is_file(const std::filesystem::path& path);  // a regular file (not a folder)
bool is_dir(const std::filesystem::path& path);

// The whole content, bytes as stored.
std::string read_file(const std::filesystem::path& path);

// Replaces the content of `path` (or creates it) so that a crash, a kill or a power
// loss at any moment leaves either the old or the new bytes, never a mix: the bytes go
// to a temporary file in the same folder, are flushed to disk, and then take the
// target's place in one step. No temporary file is left behind on failure.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder and any missing parents; an existing folder is no error.
void create_dirs(const std::filesystem::path& path);

// Removes a folder and everything in it. Goes on past entries that cannot be removed
// and then throws for the first failure, with the system's message.
void remove_tree(const std::filesystem::path& path);

}  // namespace platform
