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

constexpr char REQUEST = 'F';  // come forward, without arguments
// Come forward and act on the arguments that follow: their bytes' count in 4 bytes
// (little-endian), then encode_handed_arguments' bytes.
constexpr char REQUEST_WITH_ARGUMENTS = 'R';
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

bool wait_for(int fd, short events, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int timeout_ms =
        static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    pollfd p{fd, events, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeout_ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

// All of `bytes` on the (non-blocking) socket before the deadline.
bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Exactly `size` bytes from the (non-blocking) socket before the deadline.
bool receive_exactly(int fd, char* out, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n > 0) {
            out += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLIN, deadline)) {
                return false;
            }
        } else {
            return false;  // closed early, or an error
        }
    }
    return true;
}

// The request on a new connection: its arguments, or nullopt when it is not a request
// or does not come whole in time.
std::optional<std::vector<std::string>> read_request(int fd) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(REQUEST_READ_MS);
    char kind = 0;
    if (!receive_exactly(fd, &kind, 1, deadline)) {
        return std::nullopt;
    }
    if (kind == REQUEST) {
        return std::vector<std::string>{};
    }
    if (kind != REQUEST_WITH_ARGUMENTS) {
        return std::nullopt;
    }
    unsigned char size_bytes[4];
    if (!receive_exactly(fd, reinterpret_cast<char*>(size_bytes), 4, deadline)) {
        return std::nullopt;
    }
    const std::uint32_t size = size_bytes[0] | (size_bytes[1] << 8) | (size_bytes[2] << 16) |
                               (static_cast<std::uint32_t>(size_bytes[3]) << 24);
    if (size > MAX_HANDED_ARGUMENTS_BYTES) {
        return std::nullopt;
    }
    std::string bytes(size, '\0');
    if (!receive_exactly(fd, bytes.data(), size, deadline)) {
        return std::nullopt;
    }
    return decode_handed_arguments(bytes);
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

bool SingleInstance::ask_first_to_come_forward(std::chrono::milliseconds timeout,
                                               const std::vector<std::string>& arguments) {
    const auto deadline = Clock::now() + timeout;
    const std::string payload = encode_handed_arguments(arguments);
    std::string request(1, REQUEST_WITH_ARGUMENTS);
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift = 0; shift < 32; shift += 8) {
        request += static_cast<char>((size >> shift) & 0xFF);
    }
    request += payload;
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
                if (!send_all(connection.get(), request, deadline)) {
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
    answer_requests([&](const std::vector<std::string>&) { come_forward(); });
}

void SingleInstance::answer_requests(
    const std::function<void(const std::vector<std::string>&)>& come_forward) {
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
        const auto arguments = read_request(connection.get());
        if (!arguments) {
            continue;
        }
        come_forward(*arguments);
        ::send(connection.get(), &ANSWER, 1, MSG_NOSIGNAL);
    }
}

void SingleInstance::publish_window(std::uintptr_t) {}

bool is_come_forward_message(const void*) {
    return false;
}

std::optional<std::vector<std::string>> come_forward_arguments(const void*) {
    return std::nullopt;
}

}  // namespace platform
