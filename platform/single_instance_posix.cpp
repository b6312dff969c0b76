#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/env.h"
#include "platform/error.h"

namespace platform {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char REQUEST = 'F';
constexpr char ANSWER = 'A';
// How long the first copy waits for a request's byte once the connection is there.
constexpr int REQUEST_READ_MS = 500;

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
    throw Error(what + " \"" + path_to_utf8(path) + "\": " + std::strerror(err), err);
}

// A file descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

fs::path runtime_folder(const fs::path& settings_dir) {
    if (auto runtime = get_env("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        return path_from_utf8(*runtime);
    }
    return settings_dir;
}

sockaddr_un socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        fail("слишком длинный путь сокета", path, ENAMETOOLONG);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Our own socket: a socket owned by this user. Anything else at that name is never
// connected to.
bool is_own_socket(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

bool wait_readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeout_ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

}  // namespace

struct SingleInstance::Handles {
    fs::path socket_path;
    Fd lock;
    Fd listener;
};

SingleInstance::SingleInstance(const fs::path& settings_dir)
    : SingleInstance(settings_dir, std::to_string(::geteuid())) {}

SingleInstance::SingleInstance(const fs::path& settings_dir, const std::string& user)
    : handles_(std::make_unique<Handles>()) {
    const fs::path folder = runtime_folder(settings_dir);
    fs::path full = fs::absolute(settings_dir).lexically_normal();
    if (!full.has_filename()) {
        full = full.parent_path();  // "dir/" and "dir" are one folder
    }
    const std::string name = "orvinta-" + user + "-" + settings_folder_hash(path_to_utf8(full));
    const fs::path lock_path = folder / (name + ".lock");
    handles_->socket_path = folder / (name + ".sock");
    const sockaddr_un address = socket_address(handles_->socket_path);

    handles_->lock.reset(
        ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (handles_->lock.get() < 0) {
        fail("не удалось открыть файл блокировки", lock_path, errno);
    }
    struct stat st {};
    if (::fstat(handles_->lock.get(), &st) != 0) {
        fail("не удалось получить сведения о файле", lock_path, errno);
    }
    if (st.st_uid != ::geteuid()) {
        fail("файл блокировки принадлежит другому пользователю", lock_path, EPERM);
    }
    if (::flock(handles_->lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            fail("не удалось заблокировать", lock_path, errno);
        }
        // Another copy holds the place. The lock file is not kept open, so that this
        // start never holds anything the next one could trip over.
        handles_->lock.reset();
        return;
    }

    // First. A socket left behind by a copy that crashed is replaced.
    if (::unlink(handles_->socket_path.c_str()) != 0 && errno != ENOENT) {
        fail("не удалось удалить старый сокет", handles_->socket_path, errno);
    }
    handles_->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (handles_->listener.get() < 0) {
        fail("не удалось создать сокет", handles_->socket_path, errno);
    }
    // Until the chmod the socket has the umask's rights; connecting needs the right to
    // write, which the usual umasks give nobody else, and every connection's user is
    // checked anyway.
    if (::bind(handles_->listener.get(), reinterpret_cast<const sockaddr*>(&address),
               sizeof address) != 0) {
        fail("не удалось создать сокет", handles_->socket_path, errno);
    }
    if (::chmod(handles_->socket_path.c_str(), 0600) != 0 ||
        ::listen(handles_->listener.get(), 8) != 0) {
        const int err = errno;
        ::unlink(handles_->socket_path.c_str());
        fail("не удалось открыть сокет", handles_->socket_path, err);
    }
    first_ = true;
}

SingleInstance::~SingleInstance() {
    if (first_) {
        // Removed while the lock is still held, so it never removes a successor's socket.
        handles_->listener.reset();
        ::unlink(handles_->socket_path.c_str());
    }
}

bool SingleInstance::ask_first_to_come_forward(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const sockaddr_un address = socket_address(handles_->socket_path);
    auto left_ms = [&] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    };
    // The first copy may hold the lock without listening yet (it is just starting):
    // connecting is tried again until the time is up.
    while (left_ms() > 0) {
        if (is_own_socket(handles_->socket_path)) {
            Fd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            if (connection.get() < 0) {
                return false;
            }
            if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) == 0) {
                if (::send(connection.get(), &REQUEST, 1, MSG_NOSIGNAL) != 1) {
                    return false;
                }
                char answer = 0;
                return wait_readable(connection.get(), left_ms()) &&
                       ::recv(connection.get(), &answer, 1, 0) == 1 && answer == ANSWER;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int SingleInstance::request_descriptor() const {
    return first_ ? handles_->listener.get() : -1;
}

void SingleInstance::answer_requests(const std::function<void()>& come_forward) {
    if (!first_) {
        return;
    }
    for (;;) {
        Fd connection(
            ::accept4(handles_->listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection.get() < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // EAGAIN: none left
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::geteuid()) {
            continue;
        }
        char request = 0;
        if (!wait_readable(connection.get(), REQUEST_READ_MS) ||
            ::recv(connection.get(), &request, 1, 0) != 1 || request != REQUEST) {
            continue;
        }
        come_forward();
        ::send(connection.get(), &ANSWER, 1, MSG_NOSIGNAL);
    }
}

void SingleInstance::publish_window(std::uintptr_t) {}

bool is_come_forward_message(const void*) {
    return false;
}

}  // namespace platform
