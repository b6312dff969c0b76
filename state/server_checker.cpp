/*
 * Checks servers over HTTP on worker threads and turns a reply, a failure or an unusable address
 * into a CheckOutcome. check() queues a job and marks its target in busy_; a thread in work()
 * takes it, sends the request through run() with the lock released, then clears the mark and hands
 * the outcome to on_done_ unless the check was cancelled. mutex_ guards the queue, both maps,
 * idle_, stopping_ and the thread list; the text and outcome helpers touch no shared state.
 */
#include "state/server_checker.h"

#include <cctype>
#include <cmath>

#include "iiko_core/text.h"

namespace state {

namespace {

using namespace std::chrono_literals;

// "5", "1", "0,5": the time limit as a user reads it.
std::string seconds_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        return std::to_string(limit.count() / 1000);
    }
    // Rounded to the nearest tenth: 1250 ms gives 1300 / 100 = 13 and reads "1,3".
    const long long tenths = (limit.count() + 50) / 100;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

// What came from outside, made fit for one line of text: control characters become
// spaces, and a long text is cut at a character's boundary.
std::string one_line(std::string_view text, std::size_t max_bytes = 200) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        out.push_back(c < 0x20 || c == 0x7F ? ' ' : ch);
    }
    if (out.size() > max_bytes) {
        out.resize(iiko_core::utf8_boundary_before(out, max_bytes));
        out += "…";
    }
    return out;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t max_chars) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only a character's first byte is counted, and the limit is tested before the character
        // is added, so a text of exactly max_chars comes back whole. With a limit of 4, "9.1.10"
        // stops at its fifth character, gives up the second dot and becomes "9.1…".
        if (!iiko_core::is_utf8_continuation(text[i])) {
            if (chars == max_chars) {
                if (out.empty()) {
                    return "…";
                }
                // The last character kept gives way to the mark of the cut.
                out.resize(iiko_core::utf8_boundary_before(out, out.size() - 1));
                return out + "…";
            }
            ++chars;
        }
        out.push_back(c < 0x20 || c == 0x7F ? ' ' : text[i]);
    }
    return out;
}

bool is_server_version(std::string_view version) {
    if (version.empty() || !std::isdigit(static_cast<unsigned char>(version.front()))) {
        return false;
    }
    if (iiko_core::utf8_length(version) > VERSION_MAX_CHARS) {
        return false;
    }
    // The digits and dots, then the end or a space before a word ("бета").
    const std::size_t end = version.find_first_not_of("0123456789.");
    // In "9.1.1012.7 бета" the scan stops at index 10, a space, and what follows is not looked at;
    // "9.1<b>" stops at "<" and is refused.
    return end == std::string_view::npos || version[end] == ' ';
}

CheckTarget check_target(const iiko_core::ServerRecordView& record) {
    return {std::string(record.protocol), std::string(record.addr), std::string(record.port),
            std::string(record.server_sub_url)};
}

CheckOutcome outcome_of(const platform::HttpResult& http, std::chrono::milliseconds limit,
                        std::chrono::system_clock::time_point at) {
    using platform::HttpFailure;
    CheckOutcome o;
    o.at = at;
    switch (http.failure) {
        case HttpFailure::NONE:
            // A body that cannot be read as a server's page leaves `why` empty; one with an odd
            // version gets it quoted there. Both go on to NOT_IIKO below.
            if (auto info = iiko_core::read_server_answer(http.status, http.body)) {
                if (is_server_version(info->version)) {
                    o.kind = CheckOutcome::Kind::ANSWERED;
                    o.page = std::move(*info);
                    return o;
                }
                o.why = "версия «" + cut_text(info->version, VERSION_SHOWN_CHARS) + "»";
            }
            o.kind = CheckOutcome::Kind::NOT_IIKO;
            o.http_status = http.status;
            return o;
        case HttpFailure::TIMEOUT:
            o.why = "нет ответа за " + seconds_text(limit) + " с";
            break;
        case HttpFailure::REFUSED:
            o.why = "соединение отклонено";
            break;
        case HttpFailure::NAME_NOT_FOUND:
            o.why = "имя не найдено";
            break;
        case HttpFailure::CERTIFICATE:
            o.why = "сертификат не принят";
            break;
        case HttpFailure::TLS:
            o.why = "ошибка TLS";
            break;
        case HttpFailure::REDIRECT:
            // Something answered, only not as a server's page does.
            o.kind = CheckOutcome::Kind::NOT_IIKO;
            o.http_status = http.status;
            o.why = http.location.empty()
                        ? "перенаправление (HTTP " + std::to_string(http.status) + ")"
                        : "перенаправление на " + one_line(http.location);
            return o;
        case HttpFailure::EMPTY_REPLY:
            o.why = "пустой ответ сервера";
            break;
        case HttpFailure::CANCELLED:
            o.why = "проверка остановлена";
            break;
        case HttpFailure::NO_LIBRARY:
            o.why = std::string("не удалось загрузить ") + platform::HTTP_LIBRARY;
            o.detail = one_line(http.detail);
            break;
        case HttpFailure::OTHER:
            o.why = "ошибка соединения";
            o.detail = one_line(http.detail);
            break;
    }
    o.kind = CheckOutcome::Kind::NO_ANSWER;
    return o;
}

CheckOutcome outcome_of(iiko_core::CheckUrlProblem problem, const iiko_core::ServerRecord& record,
                        std::chrono::system_clock::time_point at) {
    using iiko_core::CheckUrlProblem;
    CheckOutcome o;
    o.at = at;
    o.kind = CheckOutcome::Kind::NO_ANSWER;
    switch (problem) {
        case CheckUrlProblem::BAD_ADDRESS:
            o.why = "недопустимый адрес сервера";
            break;
        case CheckUrlProblem::BAD_PORT:
            o.why = "недопустимый порт «" + one_line(record.port, 40) + "»";
            break;
        case CheckUrlProblem::BAD_PROTOCOL:
            o.why = "неизвестный протокол «" + one_line(record.protocol, 40) + "»";
            break;
        case CheckUrlProblem::BAD_SUB_URL:
            o.why = "недопустимый путь сервера «" + one_line(record.server_sub_url, 80) + "»";
            break;
    }
    return o;
}

ServerChecker::ServerChecker(Done on_done, Options options)
    : on_done_(std::move(on_done)), options_(std::move(options)) {}

ServerChecker::~ServerChecker() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a worker cannot miss it between testing its wait condition
        // and going to sleep.
        stopping_ = true;
        queue_.clear();
        for (auto& [id, cancel] : in_flight_) {
            cancel->cancel();
        }
        // The threads are moved out and joined with the lock released: each needs mutex_ to
        // finish, so joining under it would deadlock.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& t : threads) {
        t.join();
    }
}

std::chrono::system_clock::time_point ServerChecker::now() const {
    // Takes no lock, and the workers call it through run(), so a clock given in the options must
    // bear calls from several threads at once.
    return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

bool ServerChecker::check(const iiko_core::ServerRecord& record,
                          std::optional<std::chrono::milliseconds> limit) {
    {
        std::lock_guard lock(mutex_);
        CheckTarget target = check_target(record);
        if (stopping_ || busy_.contains(target)) {
            return false;
        }
        const std::uint64_t id = next_id_++;
        busy_.emplace(target, id);
        queue_.push_back(Job{id, record, std::move(target), limit.value_or(options_.limit)});
        // Threads are made as the queue needs them, up to the limit, and kept.
        if (idle_ < queue_.size() &&
            threads_.size() < std::max<std::size_t>(1, options_.parallel)) {
            // idle_ falls only when a woken thread gets the lock, so it is weighed against the
            // whole queue: one idle thread and two queued jobs call for another thread. A
            // `parallel` of 0 still allows one.
            threads_.emplace_back([this] { work(); });
        }
    }
    wake_.notify_one();
    return true;
}

void ServerChecker::cancel_pending() {
    std::lock_guard lock(mutex_);
    queue_.clear();
    // Frees the targets at once, so a new check of one is accepted while its cancelled request is
    // still winding down. The in_flight_ entries are left for their workers to erase.
    busy_.clear();
    for (auto& [id, cancel] : in_flight_) {
        cancel->cancel();
    }
}

CheckOutcome ServerChecker::run(const Job& job, platform::HttpCancel& cancel) const {
    const auto url = iiko_core::check_url(job.record);
    if (url.problem) {
        return outcome_of(*url.problem, job.record, now());
    }
    const auto http = options_.get ? options_.get(url.url, job.limit, &cancel)
                                   : platform::http_get(url.url, job.limit, &cancel);
    return outcome_of(http, job.limit, now());
}

void ServerChecker::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        // Tested before the queue is read: the destructor empties it, and front() on an empty
        // deque is undefined.
        if (stopping_) {
            return;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        auto cancel = std::make_shared<platform::HttpCancel>();
        // Registered under the same lock that took the job, so cancel_pending() finds a check
        // either queued or in flight, with no gap between.
        in_flight_.emplace(job.id, cancel);
        lock.unlock();

        std::optional<CheckOutcome> got;
        try {
            got = run(job, *cancel);
        } catch (const std::exception&) {
            // Out of memory, say: the check ends without an outcome rather than the
            // program.
        }

        lock.lock();
        in_flight_.erase(job.id);
        const auto busy = busy_.find(job.target);
        // After cancel_pending() the target may already belong to a newer check. If check 1 was
        // cancelled and check 2 queued for the same server, busy_ holds 2, and the worker of 1
        // must leave it there.
        if (busy != busy_.end() && busy->second == job.id) {
            busy_.erase(busy);
        }
        if (stopping_ || cancel->is_cancelled() || !got) {
            continue;
        }
        // Released so that on_done_ may call the checker; the busy_ mark is already gone, so it
        // can even queue the same target again. The lock is taken back for the top of the loop.
        lock.unlock();
        if (on_done_) {
            on_done_(job.target, *got);
        }
        lock.lock();
    }
}

}  // namespace state
