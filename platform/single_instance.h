#pragma once
// One running copy per user, session and settings folder. The first start of the
// program claims the place; a later start sees it taken, asks the running copy to bring
// its window forward and ends.
//
// Windows: a named mutex in the session's Local\ namespace, named from the user's SID
// and a hash of the settings folder's full path, decides which start is first. The first
// copy publishes its window in a named file mapping beside it; a later start allows that
// process to take the foreground (AllowSetForegroundWindow) and sends the window a
// registered message, whose answer says the window came forward.
//
// Elsewhere: a lock file in the runtime folder ($XDG_RUNTIME_DIR, else the settings
// folder), held with flock, decides it; the first copy listens on a local socket beside
// it, owner-only (0600), and checks that whoever connects is the same user. A later
// start connects, sends its request and waits for the answer.
//
// A later start's request carries its arguments (a link, say), so that the running copy
// acts on them: on Windows as WM_COPYDATA, elsewhere after the request's byte; both in
// the bytes of encode_handed_arguments.
//
// The names carry the user's uid or SID, so another user's copy is never seen. The
// system drops a mutex or a flock when its process ends, however it ends, so a copy
// that crashed blocks nothing: its lock is free again and its socket is replaced.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

class SingleInstance {
public:
    // Claims the first place for `settings_dir` (made absolute here) and the current
    // user. Throws platform::Error, with the system's message, when it cannot be set up
    // (no usable runtime folder, a system error): the caller then runs without it.
    explicit SingleInstance(const std::filesystem::path& settings_dir);
    // The same for `user` in place of the current user's uid or SID; for the tests of
    // users who do not meet where no second user can be made.
    SingleInstance(const std::filesystem::path& settings_dir, const std::string& user);
    // The first copy gives up its place; a later start is then the first.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Whether this start holds the place: no other copy of the user runs on this
    // settings folder.
    bool is_first() const { return first_; }

    // A later start (not is_first()): asks the first copy to bring its window forward
    // and waits up to `timeout` for its answer. True when it answered; false when it did
    // not in time (hung, stopped in a debugger, or still starting without a window).
    // `arguments` (UTF-8, at most MAX_HANDED_ARGUMENTS_BYTES once encoded, else an Error)
    // go with the request.
    bool ask_first_to_come_forward(std::chrono::milliseconds timeout,
                                   const std::vector<std::string>& arguments = {});

    // The first copy, off Windows: a descriptor that turns readable when a later start
    // asks; -1 on Windows and in a later start. Watch it from the event loop and call
    // answer_requests() when it is readable.
    int request_descriptor() const;
    // The first copy, off Windows: takes the requests waiting, without blocking for new
    // ones, and for each runs `come_forward` on the calling thread, then answers it.
    // A connection of another user is closed unanswered. Nothing on Windows.
    void answer_requests(const std::function<void()>& come_forward);
    // The same, giving `come_forward` the arguments the later start handed over.
    void answer_requests(
        const std::function<void(const std::vector<std::string>& arguments)>& come_forward);

    // The first copy, on Windows: the window (an HWND) a later start sends its request
    // to; call again when the window's handle changes. The window answers the message
    // (is_come_forward_message) with COME_FORWARD_ANSWER. Nothing elsewhere.
    void publish_window(std::uintptr_t window);

private:
    struct Handles;
    bool first_ = false;
    std::unique_ptr<Handles> handles_;
};

// The part of the names that comes from the settings folder: 16 hex digits of the 64-bit
// FNV-1a hash of its full path's UTF-8 text (on Windows in lower case, as the file system
// ignores case). The same on every system.
std::string settings_folder_hash(std::string_view path_utf8);

// Windows: whether `native_message`, a MSG*, is a later start's request to come
// forward. Always false elsewhere.
bool is_come_forward_message(const void* native_message);
// Windows: the arguments a later start's request carries (none for a bare request), or
// nullopt when `native_message` is no such request, or its arguments cannot be read.
// Read them while the message is handled: the system frees them after it. Always
// nullopt elsewhere.
std::optional<std::vector<std::string>> come_forward_arguments(const void* native_message);

// The bytes that carry a later start's arguments: each argument's length in 4 bytes
// (little-endian), then its bytes. Throws platform::Error past MAX_HANDED_ARGUMENTS_BYTES.
std::string encode_handed_arguments(const std::vector<std::string>& arguments);
// Reads them back; nullopt when the bytes are not such a list (cut short, too long).
std::optional<std::vector<std::string>> decode_handed_arguments(std::string_view bytes);
inline constexpr std::size_t MAX_HANDED_ARGUMENTS_BYTES = 64 * 1024;

// What the first copy's window answers that message with, once it has come forward.
inline constexpr std::intptr_t COME_FORWARD_ANSWER = 0x4f52564e;

}  // namespace platform
