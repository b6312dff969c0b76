#pragma once
// Asking servers their state and version, a few at a time, on threads of its own. No Qt:
// the window gives the servers, and the outcomes it is called back with go to the list
// (state::ServerList), which keeps them.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "iiko_core/server_info.h"
#include "iiko_core/server_records.h"
#include "platform/http_get.h"

namespace state {

// What a check of one server came to: the one name, from here up, for a check's result.
struct CheckOutcome {
    enum class Kind {
        ANSWERED,   // the server's page came: `page` holds what it says
        NO_ANSWER,  // nothing usable came: `why` says what happened instead
        NOT_IIKO,   // an answer came, but not a server's page: `http_status` holds its
                    // status, `why` what it was when more can be said (a redirect, a version
                    // no server gives)
    };

    Kind kind = Kind::NO_ANSWER;
    iiko_core::ServerInfo page;  // answered
    std::string why;  // no_answer, not_iiko: a short Russian text ("соединение отклонено")
    // The library's or the system's own words for a failure, for the log alone; may be
    // empty.
    std::string detail;
    long http_status = 0;                      // not_iiko
    std::chrono::system_clock::time_point at;  // when the outcome came

    // Answered, and the server runs (STARTED_SUCCESSFULLY).
    bool running() const {
        return kind == Kind::ANSWERED && page.server_state == iiko_core::SERVER_RUNNING;
    }
};

// What a check asks: a server's protocol, address, port and path. Records that share
// all four are one server to ask and share its outcome; records at one address on
// other ports or paths are asked each on its own.
struct CheckTarget {
    std::string protocol;
    std::string addr;
    std::string port;
    std::string path;
    auto operator<=>(const CheckTarget&) const = default;
};
CheckTarget check_target(const iiko_core::ServerRecordView& record);

// Whether a server's answered version is one: digits and dots at its start ("9.1.1012.7",
// "9.1.1012.7 бета"), and at most VERSION_MAX_CHARS characters. Anything else (markup, a
// page of text) is an answer not as an iiko server's.
inline constexpr std::size_t VERSION_MAX_CHARS = 100;
bool is_server_version(std::string_view version);

// A version as the list and the status line show it: at most this many characters.
inline constexpr std::size_t VERSION_SHOWN_CHARS = 40;
// `text` (UTF-8) cut to at most `max_chars` characters, the last of them "…" when cut;
// control characters become spaces.
std::string cut_text(std::string_view text, std::size_t max_chars);

// The outcome of one request: what `http` gave for a request with time limit `limit`.
// Pure; the checker uses it for every request.
CheckOutcome outcome_of(const platform::HttpResult& http, std::chrono::milliseconds limit,
                        std::chrono::system_clock::time_point at);
// The outcome of a record that gives no address to ask (check_url refused it).
CheckOutcome outcome_of(iiko_core::CheckUrlProblem problem, const iiko_core::ServerRecord& record,
                        std::chrono::system_clock::time_point at);

class ServerChecker {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Called once for each check that ends with an outcome, on one of the checker's
    // threads (never the caller's), without the checker's lock held (so it may call the
    // checker). The destructor waits for a call in progress and makes no new one. It must
    // return quickly: a window posts the outcome to its own thread and returns.
    using Done = std::function<void(const CheckTarget& target, const CheckOutcome& outcome)>;

    static constexpr std::size_t DEFAULT_PARALLEL = 8;
    static constexpr std::chrono::milliseconds DEFAULT_LIMIT{5000};

    // What sends a request: platform::http_get, or a stand-in with its contract.
    using Get = std::function<platform::HttpResult(
        const std::string& url, std::chrono::milliseconds limit, platform::HttpCancel* cancel)>;

    struct Options {
        std::size_t parallel = DEFAULT_PARALLEL;          // requests in flight at most
        std::chrono::milliseconds limit = DEFAULT_LIMIT;  // per request, unless check() says
        Clock clock;                                      // system_clock::now when empty
        Get get;                                          // platform::http_get when empty
    };

    explicit ServerChecker(Done on_done, Options options);
    explicit ServerChecker(Done on_done) : ServerChecker(std::move(on_done), Options{}) {}
    // Drops what is queued, aborts the requests in flight and joins the threads: returns within
    // a second whatever the requests' time limits (no callback is made meanwhile).
    ~ServerChecker();
    ServerChecker(const ServerChecker&) = delete;
    ServerChecker& operator=(const ServerChecker&) = delete;

    // Queues a check of the record's server (its CheckTarget is the key), with the time
    // limit `limit` or the checker's own. Returns false, and does nothing, when a check of
    // that target is already queued or in flight: that one's outcome is reported when it
    // ends. Any thread.
    bool check(const iiko_core::ServerRecord& record,
               std::optional<std::chrono::milliseconds> limit = std::nullopt);

    // Drops the queued checks and aborts those in flight ("Остановить"): none of them is
    // reported. A callback already in progress may still be running when it
    // returns. Later checks run as usual. Any thread.
    void cancel_pending();

    // The time by the checker's clock, which stamps every outcome.
    std::chrono::system_clock::time_point now() const;

private:
    struct Job {
        std::uint64_t id;
        iiko_core::ServerRecord record;
        CheckTarget target;
        std::chrono::milliseconds limit;
    };

    void work();
    CheckOutcome run(const Job& job, platform::HttpCancel& cancel) const;

    const Done on_done_;
    const Options options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint64_t next_id_ = 1;
    std::deque<Job> queue_;
    std::map<CheckTarget, std::uint64_t> busy_;  // target -> its check queued or in flight
    std::map<std::uint64_t, std::shared_ptr<platform::HttpCancel>> in_flight_;
    std::size_t idle_ = 0;  // threads waiting for a job
    std::vector<std::thread> threads_;
};

}  // namespace state
