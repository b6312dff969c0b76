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
// target's place in one step. No temporary file is left behind on failure (only a
// kill in the middle can leave one, named ".<name>.tmp-...", beside the target).
// The replaced file keeps its permissions (POSIX) or its attributes and security
// (Windows: ReplaceFileW, else a write-through MoveFileExW); a symbolic link keeps
// pointing where it did and the file it names gets the bytes (POSIX). While another
// program holds the file (a virus scanner, say), Windows retries for about a second.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder and any missing parents; an existing folder is no error.
void create_dirs(const std::filesystem::path& path);

// Removes a folder and everything in it. Goes on past entries that cannot be removed
// and then throws for the first failure, with the system's message and that entry's
// path. Symbolic links and junctions inside are removed, never followed; read-only
// files are removed too (Windows). A path that does not exist is no error (nothing to
// do); a path that is a file is one. Windows retries entries held open by another
// program for about a second in all.
void remove_tree(const std::filesystem::path& path);

}  // namespace platform
