// Files and folders on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace platform {

// Several codes share one text, so a caller that must tell EACCES from EPERM, or ENOSPC from
// EDQUOT, has to compare Error::code() and not the words.
std::string error_words(int code) {
    switch (code) {
        case ENOENT:
            return "не найдено";
        case EACCES:
        case EPERM:
            return "доступ запрещён";
        case ENOTDIR:
            return "не папка";
        case ENOSPC:
        case EDQUOT:
            return "диск заполнен";
        case ETXTBSY:
        case EBUSY:
            return "файл занят другой программой";
        default:
            return std::strerror(code);
    }
}

ErrorKind error_kind(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return ErrorKind::NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorKind::ACCESS_DENIED;
        case ETXTBSY:
        case EBUSY:
            return ErrorKind::BUSY;
        case ESTALE:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ETIMEDOUT:
        case ENOTCONN:
        case ECONNABORTED:
        case ECONNRESET:
        case EIO:
            return ErrorKind::UNREACHABLE;
        default:
            return ErrorKind::OTHER;
    }
}

namespace {

// Builds texts such as: не удалось открыть "a.txt": не найдено. The number travels along in the
// Error, and callers rely on the throw to leave the function, so no branch that calls this needs a
// return.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
    throw Error(what + " \"" + path_to_utf8(path) + "\": " + error_words(err), err);
}

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    // Takes over the descriptor; a negative value means there is none, so a failed open() can be
    // wrapped first and tested through get() afterwards.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same number twice, and the second close could hit a descriptor opened
    // in between.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and gives close()'s errno (0 when it succeeded): a delayed write
    // error can show up only here.
    int close_now() {
        // The member is cleared even when close() fails, so the destructor does not try the number
        // again. The assignment leaves errno untouched for the return below.
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Errors name shown_path, the path the caller asked for, because the descriptor belongs to a
// temporary file the user never sees. Empty input makes no write() call at all.
void write_all(int fd, std::string_view bytes, const fs::path& shown_path) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // Interrupted by a signal before anything was written, so the same range is simply
            // tried again.
            if (errno == EINTR) {
                continue;
            }
            fail("не удалось записать", shown_path, errno);
        }
        // write() may take only part of the range: of 10 bytes it may accept 6, after which p
        // stands 6 further on and the next round asks for the remaining 4.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Gives a bare name without a folder, such as ".a.txt.tmp-42-0-1234" for a.txt in process 42. The
// process number separates programs and the atomic counter separates threads. A clash is still
// possible, so the caller must create the file exclusively.
std::string temp_name_for(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 gen{std::random_device{}()};
    return "." + target.filename().native() + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(gen() % 1000000);
}

}  // namespace

// Follows symbolic links, so a link to a regular file counts. Any failure of stat() gives false,
// which makes a missing file and an unreachable one look alike here.
bool is_file(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileStamp file_stamp(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path before the last is no folder, so nothing can exist
        // there either; both cases give the default stamp.
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};
        }
        fail("не удалось получить сведения о файле", path, errno);
    }
    constexpr std::int64_t NS = 1'000'000'000;
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.file_id = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds are widened to 64 bits before the multiplication, so a narrower time_t cannot
    // overflow. 2 s and 5 ns become 2000000005.
    stamp.write_time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * NS + st.st_mtim.tv_nsec;
    stamp.change_time = static_cast<std::int64_t>(st.st_ctim.tv_sec) * NS + st.st_ctim.tv_nsec;
    return stamp;
}

void read_file_into(const fs::path& path, const std::function<std::span<char>(std::size_t)>& room,
                    const std::function<void(std::size_t, bool)>& filled) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail("не удалось открыть", path, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        fail("не удалось прочитать", path, errno);
    }
    // open() accepts a folder for reading, so it is turned away here, before the caller is asked
    // for any storage.
    if (S_ISDIR(st.st_mode)) {
        fail("не удалось прочитать", path, EISDIR);
    }
    // The extra byte lets the end show up in the first round: for 10 bytes the room is 11, one
    // read gives 10 and the next gives 0. Files that report size 0 start with a single byte and go
    // on in blocks.
    std::size_t wanted = (st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0) + 1;
    for (;;) {
        const std::span<char> into = room(wanted);
        std::size_t got = 0;
        bool at_end = false;
        // Fills the room completely before reporting it, since read() may return less than asked;
        // only a read of 0 bytes means the end.
        while (got < into.size()) {
            const ssize_t n = ::read(fd.get(), into.data() + got, into.size() - got);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail("не удалось прочитать", path, errno);
            }
            if (n == 0) {
                at_end = true;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        // Called once for each room() call, with a count of 0 when the end falls exactly on a
        // round's start. After at_end neither callback is called again.
        filled(got, at_end);
        if (at_end) {
            return;
        }
        wanted = 65536;
    }
}

void write_file_atomic(const fs::path& path, std::string_view bytes) {
    // A symbolic link keeps pointing where it did: the file it names gets the new bytes,
    // as a write in place would give.
    fs::path target = path;
    {
        std::error_code ec;
        if (fs::is_symlink(path, ec)) {
            fs::path resolved = fs::weakly_canonical(path, ec);
            if (!ec) {
                target = resolved;
            }
        }
    }
    // A bare name such as "a.txt" has an empty parent, which open() could not open for the folder
    // sync at the end.
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");

    // Taken before anything is written: the mode and owner in `old` are applied to the temporary
    // file later, and mean something only when `existed` is true.
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) {
        fail("не удалось записать", path, EISDIR);
    }

    fs::path tmp;
    int raw = -1;
    // Only a name that is already taken leads to another try with a new name. O_EXCL makes open()
    // fail then, so a file of somebody else's is never opened or emptied.
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        tmp = dir / temp_name_for(target);
        // 0666 before the umask: a new file gets the same mode a plain write would give.
        raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) {
            fail("не удалось записать", path, errno);
        }
    }
    if (raw < 0) {
        fail("не удалось записать", path, EEXIST);
    }
    Fd fd(raw);
    // Declared after fd, so it is destroyed first and unlinks the name while the descriptor may
    // still be open, which POSIX allows. It covers every throw from here up to the rename.
    struct Cleanup {
        const fs::path& file;
        bool armed = true;
        ~Cleanup() {
            if (armed) {
                ::unlink(file.c_str());
            }
        }
    } cleanup{tmp};

    if (existed) {
        // The replaced file keeps its permissions (and its owner, where that is allowed).
        ::fchmod(fd.get(), old.st_mode & 07777);
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            // Only the owner's own group or root may keep another owner; not an error.
        }
    }
    // The order from here on carries the guarantee: write, flush, close, then rename. Renaming
    // before the flush could, after a power loss, leave the target's name on a file whose bytes
    // never reached the disk.
    write_all(fd.get(), bytes, path);
    if (::fsync(fd.get()) != 0) {
        fail("не удалось записать", path, errno);
    }
    if (int err = fd.close_now(); err != 0) {
        fail("не удалось записать", path, err);
    }
    // rename() swaps the name in one step, but only within one file system, which is why the
    // temporary file was made in the target's own folder.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        fail("не удалось заменить", path, errno);
    }
    cleanup.armed = false;

    // Make the new directory entry itself durable. A file system that cannot sync a
    // folder (EINVAL) has nothing more to do.
    Fd dirfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new content is already in place, so a folder that cannot be opened or synced is not
    // reported as a failed write.
    if (dirfd.get() >= 0) {
        ::fsync(dirfd.get());
    }
}

bool create_file_exclusive(const fs::path& path, std::string_view bytes) {
    int raw = -1;
    do {
        raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) {
        if (errno == EEXIST) {
            return false;
        }
        fail("не удалось создать", path, errno);
    }
    Fd file(raw);
    try {
        write_all(file.get(), bytes, path);
        if (const int err = file.close_now(); err != 0) {
            fail("не удалось записать", path, err);
        }
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
    return true;
}

void create_dirs(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        fail("не удалось создать папку", path, ec.value());
    }
    // Catches a path occupied by something other than a folder. is_dir follows links, so a link to
    // a folder is accepted.
    if (!is_dir(path)) {
        fail("не удалось создать папку", path, EEXIST);
    }
}

namespace {

// Removes `path` (not following symbolic links); records the first failure and goes on.
void remove_entry(const fs::path& path, std::optional<Error>& first) {
    // lstat() describes a link itself, so a link to a folder is not S_ISDIR here and goes to
    // unlink() below instead of being entered.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && !first) {
            first.emplace(
                "не удалось удалить \"" + path_to_utf8(path) + "\": " + error_words(errno), errno);
        }
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        // Children go first, since rmdir() takes only an empty folder. A failed child does not
        // stop the loop; an error of the listing itself does.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            remove_entry(it->path(), first);
        }
        if (ec && !first) {
            first.emplace("не удалось удалить \"" + path_to_utf8(path) + "\": " + ec.message(),
                          ec.value());
        }
        // If a child stayed behind, this fails too, but `first` already names that child, which is
        // the real cause, and is not overwritten.
        if (::rmdir(path.c_str()) != 0 && errno != ENOENT && !first) {
            first.emplace(
                "не удалось удалить \"" + path_to_utf8(path) + "\": " + error_words(errno), errno);
        }
        return;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && !first) {
        first.emplace("не удалось удалить \"" + path_to_utf8(path) + "\": " + std::strerror(errno),
                      errno);
    }
}

}  // namespace

// Checks the top path strictly, then leaves the work to remove_entry. A symbolic link given as the
// top path is refused with ENOTDIR, even if it points to a folder.
void remove_tree(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return;  // nothing to remove
        }
        fail("не удалось удалить", path, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        fail("не удалось удалить", path, ENOTDIR);
    }
    std::optional<Error> first;
    remove_entry(path, first);
    if (first) {
        throw *first;
    }
}

}  // namespace platform
