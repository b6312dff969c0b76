// Files and folders on Windows, through the UTF-16 API.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/win_text.h"

namespace fs = std::filesystem;

namespace platform {

// Gives the short text for a system error code; Removal::attempt builds its message with it. A
// missing file and a missing folder share one wording, as do the two disk-full codes. A code not
// listed gets the system's own text.
std::string error_words(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "не найдено";
        case ERROR_ACCESS_DENIED:
            return "доступ запрещён";
        case ERROR_DIRECTORY:
            return "не папка";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "диск заполнен";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "файл занят другой программой";
        default:
            return win::system_message(static_cast<DWORD>(code));
    }
}

// Sorts codes into kinds on its own, not through error_words, so a code added to one switch does
// not reach the other. A full disk, for example, has its own wording there but is OTHER here.
ErrorKind error_kind(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ErrorKind::NOT_FOUND;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_NETWORK_ACCESS_DENIED:
            return ErrorKind::ACCESS_DENIED;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return ErrorKind::BUSY;
        // Kept apart from NOT_FOUND: the path may be right while the share or drive that holds it
        // does not answer.
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NETNAME_DELETED:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_HOST_UNREACHABLE:
        case ERROR_SEM_TIMEOUT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_NOT_READY:
            return ErrorKind::UNREACHABLE;
        default:
            return ErrorKind::OTHER;
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// Antivirus scanners, indexers and backup tools open files for a moment; these errors
// usually pass if we try again shortly.
bool is_transient(DWORD err) {
    // "Access denied" is also what Windows returns for a file whose delete is pending, and "not
    // empty" for a folder whose deleted children are still held open. A lasting denial is
    // therefore retried for the whole of RETRY_FOR before it is reported.
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ||
           err == ERROR_ACCESS_DENIED || err == ERROR_DIR_NOT_EMPTY;
}

// With pauses of 25 ms this allows about 40 tries. The loops look at the deadline after a failed
// try, so at least one try is made however late it is.
constexpr auto RETRY_FOR = std::chrono::milliseconds(1000);
constexpr DWORD RETRY_PAUSE_MS = 25;

// Owns one system handle and closes it when the scope ends, also when an exception leaves it. It
// cannot be copied, as two owners would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid()) {
            CloseHandle(h_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, other Win32 calls as null; both count
    // as holding nothing.
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    // Closes now; false when closing failed.
    bool close_now() {
        const bool ok = CloseHandle(h_) != 0;
        // Forgotten even when closing failed, so that the destructor does not close it a second
        // time.
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

// INVALID_FILE_ATTRIBUTES stands for any failure, not only a missing path; GetLastError tells
// which, if it is read before another system call.
DWORD attributes_of(const fs::path& path) {
    return GetFileAttributesW(path.c_str());
}

// The process id separates running programs, the counter separates calls within this one, and the
// random part guards against leftovers of an earlier process with the same id. For "a.txt",
// process 1234 and the third call the name is ".a.txt.tmp-1234-2-" and a random number below
// 1000000. The generator is one per thread, so it needs no lock.
std::wstring temp_name_for(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 gen{std::random_device{}()};
    return L"." + target.filename().native() + L".tmp-" + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(counter++) + L"-" + std::to_wstring(gen() % 1000000);
}

}  // namespace

bool is_file(const fs::path& path) {
    const DWORD a = attributes_of(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A junction or folder link carries the directory attribute itself and counts as a folder. False
// also covers a path whose attributes cannot be read.
bool is_dir(const fs::path& path) {
    const DWORD a = attributes_of(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileStamp file_stamp(const fs::path& path) {
    // Opened for its attributes only, sharing everything, so that a writer or a
    // replace by another program is never in the way; a folder needs the backup flag.
    Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD err = GetLastError();
        // A missing file is an ordinary answer, a default FileStamp; other errors go to win::fail,
        // on whose not returning the code below relies.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            return {};
        }
        win::fail("не удалось получить сведения о файле", path.native(), err);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) {
        win::fail("не удалось получить сведения о файле", path.native(), GetLastError());
    }
    // Asked for separately because BY_HANDLE_FILE_INFORMATION has no change time. That time also
    // moves when only the metadata changes.
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
        win::fail("не удалось получить сведения о файле", path.native(), GetLastError());
    }
    const auto wide = [](DWORD high, DWORD low) {
        // Widened before the shift, since a 32-bit value cannot be shifted by 32. High 1 and low 5
        // give 4294967301.
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    FileStamp stamp;
    stamp.exists = true;
    // A file index is unique only within its volume, so device and file_id identify a file only
    // together.
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file_id = wide(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.size = wide(info.nFileSizeHigh, info.nFileSizeLow);
    stamp.write_time = basic.LastWriteTime.QuadPart;
    stamp.change_time = basic.ChangeTime.QuadPart;
    return stamp;
}

// The caller owns the memory: room(wanted) hands out a span, which may be smaller or larger than
// asked, and filled(got, at_end) reports what was put there. The two calls alternate until at_end
// is true. room must not keep returning empty spans, because nothing is read into them and the end
// is never reached.
void read_file_into(const fs::path& path, const std::function<std::span<char>(std::size_t)>& room,
                    const std::function<void(std::size_t, bool)>& filled) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        win::fail("не удалось открыть", path.native(), GetLastError());
    }
    LARGE_INTEGER size{};
    // One byte more than the file's size lets the end be seen in the first round. A 10-byte file
    // asks for 11: one read brings 10, the next brings 0, and filled(10, true) finishes without a
    // second buffer.
    std::size_t wanted = 1;
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        wanted += static_cast<std::size_t>(size.QuadPart);
    }
    for (;;) {
        const std::span<char> into = room(wanted);
        std::size_t got = 0;
        bool at_end = false;
        while (got < into.size()) {
            // ReadFile counts in a DWORD, so one request is held to 1 GiB and the loop collects
            // the rest.
            const DWORD ask =
                static_cast<DWORD>(std::min<std::size_t>(into.size() - got, 1u << 30));
            DWORD n = 0;
            if (!ReadFile(file.get(), into.data() + got, ask, &n, nullptr)) {
                win::fail("не удалось прочитать", path.native(), GetLastError());
            }
            // A successful read of zero bytes is how the end of a file shows. The size taken
            // earlier is only a hint, as the file may shrink or grow meanwhile.
            if (n == 0) {
                at_end = true;
                break;
            }
            got += n;
        }
        filled(got, at_end);
        if (at_end) {
            return;
        }
        // Reached when the file grew or the span was too small to show the end.
        wanted = 65536;
    }
}

namespace {

// Whether the file can be renamed over right now: opened as a rename opens it. A
// scanner holding it without sharing makes this fail with a sharing violation.
DWORD replace_blocker(const fs::path& path) {
    HANDLE h =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // A missing target is in nobody's way.
        return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? ERROR_SUCCESS : err;
    }
    // The answer holds only for this moment: another program may open the file right after, so the
    // caller must still handle a failed replace.
    CloseHandle(h);
    return ERROR_SUCCESS;
}

}  // namespace

// The bytes go to a temporary file beside the target, which is flushed, closed and only then put
// in the target's place. A reader finds the old content or the new, not a part, and a failed write
// leaves the target as it was. Errors name the path as it was given, not the absolute one.
void write_file_atomic(const fs::path& given, std::string_view bytes) {
    // An absolute path: ReplaceFileW needs the folder (Wine's fails on a bare name).
    std::error_code ec;
    const fs::path path = given.is_absolute() ? given : fs::absolute(given, ec);
    if (ec) {
        win::fail("не удалось записать", given.native(), ERROR_INVALID_NAME);
    }
    const fs::path dir = path.parent_path();
    const DWORD old_attributes = attributes_of(path);
    const bool existed = old_attributes != INVALID_FILE_ATTRIBUTES;
    if (existed && (old_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        win::fail("не удалось записать", given.native(), ERROR_ACCESS_DENIED);
    }

    fs::path tmp;
    HANDLE raw = INVALID_HANDLE_VALUE;
    // CREATE_NEW refuses a name already taken, so no one's file is overwritten. Only that refusal
    // leads to another name; other errors end the write at once.
    for (int attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        // In the target's own folder, hence on the same volume, where the final move is a rename
        // and not a copy.
        tmp = dir / temp_name_for(path);
        raw = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
        if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            win::fail("не удалось записать", given.native(), GetLastError());
        }
    }
    if (raw == INVALID_HANDLE_VALUE) {
        win::fail("не удалось записать", given.native(), ERROR_FILE_EXISTS);
    }
    Handle file(raw);
    struct Cleanup {
        const fs::path& file;
        bool armed = true;
        ~Cleanup() {
            if (armed) {
                SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(file.c_str());
            }
        }
    } cleanup{tmp};

    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) {
            win::fail("не удалось записать", given.native(), GetLastError());
        }
        done += written;
    }
    // Without the flush, a power cut after the rename could leave the target's name on a file
    // whose data never reached the disk.
    if (!FlushFileBuffers(file.get())) {
        win::fail("не удалось записать", given.native(), GetLastError());
    }
    // Must come before the swap: the file was opened with no sharing, and renaming it while open
    // would fail.
    if (!file.close_now()) {
        win::fail("не удалось записать", given.native(), GetLastError());
    }
    if (existed) {
        // The new file carries the old one's marks (hidden, system ...) whichever way
        // it takes the old one's place below.
        const DWORD keep =
            old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        // With none of these marks on the old file, the new one keeps the attributes it was
        // created with. The result is not checked: a lost mark does not fail the write.
        if (keep != 0) {
            SetFileAttributesW(tmp.c_str(), keep);
        }
    }

    // ReplaceFileW keeps the replaced file's security, streams and creation time. Where
    // it cannot work (no target yet, some network shares, or it gave up halfway, which
    // leaves the new file under its temporary name) a write-through move takes over.
    // While something holds the target, neither is tried: ReplaceFileW can leave a
    // stray file of its own behind when it fails.
    const auto deadline = Clock::now() + RETRY_FOR;
    for (;;) {
        // Probed afresh in each round. A target that did not exist at the start skips both the
        // probe and ReplaceFileW and goes straight to the move.
        DWORD err = existed ? replace_blocker(path) : ERROR_SUCCESS;
        if (err == ERROR_SUCCESS) {
            // Checked again because the target may have vanished since the start, even through a
            // ReplaceFileW that stopped halfway.
            if (existed && is_file(path) &&
                ReplaceFileW(path.c_str(), tmp.c_str(), nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                             nullptr, nullptr)) {
                break;
            }
            if (MoveFileExW(tmp.c_str(), path.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                break;
            }
            // This is the move's error; that of ReplaceFileW is dropped, since the move had its
            // turn after it.
            err = GetLastError();
        }
        if (!is_transient(err) || Clock::now() >= deadline) {
            win::fail("не удалось заменить", given.native(), err);
        }
        Sleep(RETRY_PAUSE_MS);
    }
    // The file now stands under the target's name, so nothing is left under the temporary one to
    // delete.
    cleanup.armed = false;
}

// CREATE_NEW checks and creates in one step, so of several callers racing for a name only one gets
// true. False means the name is taken; other failures go to win::fail. Others may read the file
// while it is being written, but not write to it.
bool create_file_exclusive(const fs::path& path, std::string_view bytes) {
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) {
            return false;
        }
        // A file whose delete is still pending (another process holds it open) refuses
        // with "access denied" while it is still there: it is taken, not forbidden.
        if (err == ERROR_ACCESS_DENIED && attributes_of(path) != INVALID_FILE_ATTRIBUTES) {
            return false;
        }
        win::fail("не удалось создать", path.native(), err);
    }
    Handle file(raw);
    DWORD err = ERROR_SUCCESS;
    std::size_t done = 0;
    while (err == ERROR_SUCCESS && done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) {
            err = GetLastError();
        }
        done += written;
    }
    // Closing comes first in the condition so that it happens even after a failed write; its own
    // error counts only when there is no earlier one.
    if (!file.close_now() && err == ERROR_SUCCESS) {
        err = GetLastError();
    }
    if (err != ERROR_SUCCESS) {
        // The file was made by this call, and a partial one left behind would make later calls
        // report the name as taken. The error was saved before, as DeleteFileW may overwrite it.
        DeleteFileW(path.c_str());
        win::fail("не удалось записать", path.native(), err);
    }
    return true;
}

// Makes missing parents first, by recursion. With only C:\a present, C:\a\b\c leads to a call for
// C:\a\b and then to c itself. The recursion ends at an existing folder, at a root, which is its
// own parent, or at a bare relative name, whose parent is empty.
void create_dirs(const fs::path& path) {
    if (is_dir(path)) {
        return;
    }
    const fs::path parent = path.parent_path();
    if (!parent.empty() && parent != path && !is_dir(parent)) {
        create_dirs(parent);
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD err = GetLastError();
        // The same code comes back when a file has that name, so is_dir decides between success
        // and failure.
        if (err == ERROR_ALREADY_EXISTS && is_dir(path)) {
            return;  // made meanwhile by someone else
        }
        win::fail("не удалось создать папку", path.native(), err);
    }
}

namespace {

// One deadline serves the whole tree, counted from the object's creation. Once it has passed, each
// remaining item still gets one try but no waiting. A failure does not stop the walk, so as much
// as possible is removed.
struct Removal {
    Clock::time_point deadline = Clock::now() + RETRY_FOR;
    std::optional<Error> first;

    // Runs `op` until it succeeds, fails for good, or the time for retries is used up.
    template <typename Op>
    void attempt(const fs::path& path, Op op) {
        for (;;) {
            if (op()) {
                return;
            }
            const DWORD err = GetLastError();
            // Already gone is as good as removed.
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
                return;
            }
            if (!is_transient(err) || Clock::now() >= deadline) {
                // Later failures often only follow from the first, as when a folder is not empty
                // because a file in it stayed, so the first is the one kept.
                if (!first) {
                    first.emplace("не удалось удалить \"" + path_to_utf8(path) +
                                      "\": " + error_words(static_cast<int>(err)),
                                  static_cast<int>(err));
                }
                return;
            }
            Sleep(RETRY_PAUSE_MS);
        }
    }

    void remove_folder(const fs::path& dir) {
        WIN32_FIND_DATAW data{};
        HANDLE find = FindFirstFileW((dir / L"*").c_str(), &data);
        // A failed listing is not reported here; removing the folder below then succeeds or
        // records the reason.
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                // Following these two would lead back into this folder and up into its parent.
                if (name == L"." || name == L"..") {
                    continue;
                }
                const fs::path child = dir / name;
                const DWORD a = data.dwFileAttributes;
                if (a & FILE_ATTRIBUTE_READONLY) {
                    // A read-only mark does not protect against removing the whole folder.
                    SetFileAttributesW(child.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
                }
                // Only a real folder is entered. The reparse mark tells links apart, which also
                // keeps a link to a parent from causing endless recursion.
                if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    remove_folder(child);
                } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
                    // A junction or folder link: remove the link, never what it points to.
                    attempt(child, [&] { return RemoveDirectoryW(child.c_str()) != 0; });
                } else {
                    attempt(child, [&] { return DeleteFileW(child.c_str()) != 0; });
                }
            } while (FindNextFileW(find, &data));
            // Closed before the folder is removed, since an open search handle keeps the folder in
            // use.
            FindClose(find);
        }
        // Comes last because RemoveDirectoryW wants an empty folder. Children whose delete is
        // still pending make it fail with "not empty", which attempt retries.
        attempt(dir, [&] { return RemoveDirectoryW(dir.c_str()) != 0; });
    }
};

}  // namespace

// A missing path is success, and a plain file is refused as not a folder. If the path is itself a
// link, only the link goes.
void remove_tree(const fs::path& path) {
    const DWORD a = attributes_of(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            return;  // nothing to remove
        }
        win::fail("не удалось удалить", path.native(), err);
    }
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        win::fail("не удалось удалить", path.native(), ERROR_DIRECTORY);
    }
    Removal removal;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        removal.attempt(path, [&] { return RemoveDirectoryW(path.c_str()) != 0; });
    } else {
        removal.remove_folder(path);
    }
    if (removal.first) {
        // Thrown only after the whole walk, so an error does not mean the tree is intact: part of
        // it may be gone.
        throw *removal.first;
    }
}

}  // namespace platform
