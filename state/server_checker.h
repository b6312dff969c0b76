#pragma once
// Asking servers their state and version, a few at a time, on threads of its own, and
// keeping what each answered for the run. No Qt: the window gives the servers and shows
// the outcomes it is called back with.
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
#include <thread>
#include <vector>

#include "iiko_core/server_info.h"
#include "iiko_core/server_record.h"
#include "platform/http_get.h"

namespace state {

enum class CheckResult {
    answered,   // the server's page came: `info` holds it
    no_answer,  // nothing usable came: `why` says what happened instead
    not_iiko,   // an answer came, but not a server's page: `http_status` holds its status
};

struct ServerOutcome {
    CheckResult result = CheckResult::no_answer;
    iiko_core::ServerInfo info;  // answered
    std::string why;  // no_answer: a short Russian text ("соединение отклонено")
    long http_status = 0;                      // not_iiko
    std::chrono::system_clock::time_point at;  // when the outcome came

    // Answered, and the server runs (STARTED_SUCCESSFULLY).
    bool running() const {
        return result == CheckResult::answered && info.server_state == iiko_core::SERVER_RUNNING;
    }
};

// The outcome of one request: what `http` gave for a request with time limit `limit`.
// Pure; the checker uses it for every request.
ServerOutcome outcome_of(const platform::HttpResult& http, std::chrono::milliseconds limit,
                         std::chrono::system_clock::time_point at);
// The outcome of a record that gives no address to ask (check_url refused it).
ServerOutcome outcome_of(iiko_core::CheckUrlProblem problem, const iiko_core::ServerRecord& record,
                         std::chrono::system_clock::time_point at);

class ServerChecker {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Called once for each check that ends with an outcome, on one of the checker's
    // threads (never the caller's), without the checker's lock held (so it may ask
    // outcome()). The destructor waits for a call under way and makes no new one. It
    // must return quickly: a window posts the outcome to its own thread and returns.
    using Done = std::function<void(const std::string& addr, const ServerOutcome& outcome)>;

    static constexpr std::size_t DEFAULT_PARALLEL = 8;
    static constexpr std::chrono::milliseconds DEFAULT_LIMIT{5000};
    // How long an outcome spares a server another request.
    static constexpr std::chrono::minutes FRESH_FOR{5};

    // What sends a request: platform::http_get, or a stand-in with its contract.
    using Get = std::function<platform::HttpResult(
        const std::string& url, std::chrono::milliseconds limit, platform::HttpCancel* cancel)>;

    struct Options {
        std::size_t parallel = DEFAULT_PARALLEL;          // requests out at most at once
        std::chrono::milliseconds limit = DEFAULT_LIMIT;  // per request, unless check() says
        Clock clock;                                      // system_clock::now when empty
        Get get;                                          // platform::http_get when empty
    };

    explicit ServerChecker(Done on_done, Options options);
    explicit ServerChecker(Done on_done) : ServerChecker(std::move(on_done), Options{}) {}
    // Drops what is queued, aborts the requests out and joins the threads: returns within
    // a second whatever the requests' time limits (no callback is made meanwhile).
    ~ServerChecker();
    ServerChecker(const ServerChecker&) = delete;
    ServerChecker& operator=(const ServerChecker&) = delete;

    // Queues a check of the record's server (its address is the key), with the time
    // limit `limit` or the checker's own. Returns false, and does nothing, when a check of
    // that address is already queued or out: that one's outcome is reported when it
    // ends. Any thread.
    bool check(const iiko_core::ServerRecord& record,
               std::optional<std::chrono::milliseconds> limit = std::nullopt);

    // Drops the queued checks and aborts those out ("Остановить"): none of them leaves an
    // outcome or is reported. A callback already under way may still be running when it
    // returns. Later checks run as usual. Any thread.
    void cancel_pending();

    // The last outcome of the run for an address; nothing when it was never checked to
    // the end.
    std::optional<ServerOutcome> outcome(const std::string& addr) const;
    // Whether the run has an outcome for the address younger than `max_age` by the
    // checker's clock.
    bool has_fresh_outcome(const std::string& addr,
                           std::chrono::system_clock::duration max_age = FRESH_FOR) const;
    // Whether a check of the address is queued or out.
    bool is_checking(const std::string& addr) const;
    // Checks queued or out.
    std::size_t pending() const;

private:
    struct Job {
        std::uint64_t id;
        iiko_core::ServerRecord record;
        std::chrono::milliseconds limit;
    };

    void work();
    ServerOutcome run(const Job& job, platform::HttpCancel& cancel) const;
    std::chrono::system_clock::time_point now() const;

    const Done on_done_;
    const Options options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint64_t next_id_ = 1;
    std::deque<Job> queue_;
    std::map<std::string, std::uint64_t> busy_;  // address -> its check queued or out
    std::map<std::uint64_t, std::shared_ptr<platform::HttpCancel>> out_;
    std::map<std::string, ServerOutcome> outcomes_;
    std::size_t idle_ = 0;  // threads waiting for a job
    std::vector<std::thread> threads_;
};

}  // namespace state
