#pragma once
// Whole-file I/O and folders. Every failure throws platform::Error with the system's
// message and the path concerned.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

bool is_file(const std::filesystem::path& path);  // a regular file (not a folder)
bool is_dir(const std::filesystem::path& path);

// One state of a file as the system describes it, without reading it: which file it is
// (device or volume, and the file's number there), its size, and its times of last
// write and of last change (POSIX: the status change time; Windows: ChangeTime), in the
// full precision the system keeps. A write in place moves a time or the size; a
// replace by another file (a crash-safe write) changes the file's number. Two states
// compare equal only when none of these moved, so a stamp that equals an earlier one
// says the bytes are those of that earlier state, short of two writes of the same
// size within one tick of the file system's clock. A path that does not exist has the
// stamp with `exists` false and nothing else set.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
    std::uint64_t size = 0;
    std::int64_t write_time = 0;   // in the system's own unit (ns, or 100 ns on Windows)
    std::int64_t change_time = 0;  // likewise

    bool operator==(const FileStamp&) const = default;
};

// The stamp of `path` now (symbolic links followed). A missing file or folder on the
// way is no error; anything else that keeps the system from describing it is.
FileStamp file_stamp(const std::filesystem::path& path);

// The whole content, bytes as stored.
std::string read_file(const std::filesystem::path& path);

// The whole content read into storage the caller provides (a parser's own buffer, say),
// so the bytes are held once. `room(wanted)` gives storage for `wanted` bytes (or fewer:
// its size says); `filled(count, at_end)` then says how many of them now hold the
// file's next bytes, and whether the file ends there. The first `wanted` is the file's
// size when it was opened plus one, so a file that stays as it is takes one round; one
// that grows meanwhile is read on in further rounds.
void read_file_into(const std::filesystem::path& path,
                    const std::function<std::span<char>(std::size_t wanted)>& room,
                    const std::function<void(std::size_t count, bool at_end)>& filled);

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

// Creates `path` holding `bytes` only when nothing of that name is there, in one step
// that two processes, also on two computers sharing a network folder, cannot both win
// (O_CREAT|O_EXCL on POSIX, CREATE_NEW on Windows): the way a lock file is taken. True
// when this call made the file; false when something of that name is there (on Windows
// also a file another process is deleting right now). The bytes follow the create (not
// flushed to disk: a lock needs no more), so another process can for a moment find the
// new file empty or short.
// A failure after the create removes the file again. Anything else that keeps the file
// from being made (a missing folder, a read-only share, no rights) throws.
bool create_file_exclusive(const std::filesystem::path& path, std::string_view bytes);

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
