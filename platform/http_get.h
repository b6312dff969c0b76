#pragma once
// One HTTP(S) GET with limits: the only request the program sends on its own (asking a
// server its state and version). Nothing is sent but the request itself: no cookies, no
// credentials (none taken from the URL, the system or a netrc file), no body. Redirects
// are not followed: a 3xx answer is an outcome of its own, with its Location.
// Certificates are verified against the system's store; a certificate that is not
// accepted is its own outcome and is never ignored. Proxies are the system's
// (Windows: WinHTTP's automatic proxy; elsewhere libcurl's http_proxy/https_proxy/
// no_proxy variables).
//
// Windows: WinHTTP. Elsewhere: libcurl. Neither is linked: the library is loaded by the
// first request (WinHTTP from the system folder only), so a start that sends nothing
// maps none of it. When it cannot be loaded, every request fails with `no_library`.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// The most of an answer's body that is read; the rest is left unread, and what was read
// is the answer's body (a server's page is far shorter; a longer page is not its).
inline constexpr std::size_t HTTP_BODY_LIMIT = 64 * 1024;

// The name of the library that sends the requests, for a text that says it is missing.
#ifdef _WIN32
inline constexpr const char* HTTP_LIBRARY = "WinHTTP";
#else
inline constexpr const char* HTTP_LIBRARY = "libcurl";
#endif

enum class HttpFailure {
    NONE,            // an answer came: `status` and `body` hold it
    TIMEOUT,         // no whole answer within the time limit
    REFUSED,         // the connection was refused (nothing listens there)
    NAME_NOT_FOUND,  // the host name does not resolve
    CERTIFICATE,     // the server's certificate was not accepted
    TLS,             // the TLS handshake failed otherwise
    REDIRECT,        // a 3xx answer: `status` and `location` hold it
    EMPTY_REPLY,     // the server closed the connection without an answer
    CANCELLED,       // HttpCancel::cancel() stopped it
    NO_LIBRARY,      // the HTTP library (HTTP_LIBRARY) could not be loaded: `detail` says why
    OTHER,           // anything else: `detail` says what
};

struct HttpResult {
    HttpFailure failure = HttpFailure::NONE;
    long status = 0;       // the HTTP status when an answer came (also for a redirect)
    std::string body;      // at most HTTP_BODY_LIMIT bytes, as received
    std::string location;  // a redirect's Location header as sent (may be empty)
    std::string detail;    // a short text of the system's for the failure; may be empty
};

// Stops one request from another thread. cancel() may come before the request starts
// (it then fails at once), while it runs (it returns promptly, well within a second,
// whatever its time limit) or after it ended (nothing happens). One handle per request;
// it must outlive the http_get call it is given to.
class HttpCancel {
public:
    HttpCancel() = default;
    HttpCancel(const HttpCancel&) = delete;
    HttpCancel& operator=(const HttpCancel&) = delete;

    // Thread-safe; may be called any number of times.
    void cancel();
    bool is_cancelled() const;

    // For the implementations: `wake` is run by cancel() (once, under the handle's
    // lock) to interrupt the request in flight. Returns false when already cancelled,
    // when `wake` is not kept.
    bool set_wake(std::function<void()> wake);
    // Drops the wake function: after it returns, cancel() no longer runs it.
    void clear_wake();

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> wake_;
};

// GETs `url` (http:// or https://), taking at most `limit` in all (resolving, connecting,
// the handshake, the answer and its body). Blocks the calling thread; safe to call from
// several threads at once. Never throws for a failure of the request: the result says
// what happened. Throws std::bad_alloc only.
HttpResult http_get(const std::string& url, std::chrono::milliseconds limit,
                    HttpCancel* cancel = nullptr);

}  // namespace platform
