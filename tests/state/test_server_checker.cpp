// Asking servers their state and version: the outcomes as the user reads them, and the
// checker against the stand-in iiko server on the loopback (its parallel limit, one
// request per address, a stop, its end).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "standin_iiko.h"
#include "state/check_texts.h"
#include "state/server_checker.h"

namespace {

using namespace std::chrono_literals;
using platform::HttpFailure;
using platform::HttpResult;
using state::CheckOutcome;
using state::ServerChecker;
using test_support::StandinIiko;
using SteadyClock = std::chrono::steady_clock;
using Table = std::vector<test_support::StandinLine>;

// A fixed time, so the tests can require outcome_of to pass the time it is given into `at`
// unchanged.
const auto AT = std::chrono::system_clock::time_point(std::chrono::hours(480000));

// Builds a failed result by hand, without a request, so that each kind of failure can be tried
// with just the fields it needs.
HttpResult failed(HttpFailure failure, std::string detail = {}, std::string location = {},
                  long status = 0) {
    HttpResult r;
    r.failure = failure;
    r.detail = std::move(detail);
    r.location = std::move(location);
    r.status = status;
    return r;
}

// The limit given to outcome_of is part of the timeout text: 5s reads «5 с» and 1500ms reads «1,5
// с», with a decimal comma. In a redirect's address the CR and the LF each become a space, which
// explains the two spaces in the expected text and keeps it on one line.
TEST(ServerOutcomeOf, ARequestThatFailedSaysWhyInShortRussian) {
    const struct {
        HttpResult http;
        std::chrono::milliseconds limit;
        const char* why;
        // Defaults to NO_ANSWER, so just the redirects have to name their kind.
        CheckOutcome::Kind kind = CheckOutcome::Kind::NO_ANSWER;
    } cases[] = {
        {failed(HttpFailure::TIMEOUT), 5s, "нет ответа за 5 с"},
        {failed(HttpFailure::TIMEOUT), 3s, "нет ответа за 3 с"},
        {failed(HttpFailure::TIMEOUT), 1500ms, "нет ответа за 1,5 с"},
        {failed(HttpFailure::REFUSED), 5s, "соединение отклонено"},
        {failed(HttpFailure::NAME_NOT_FOUND), 5s, "имя не найдено"},
        {failed(HttpFailure::CERTIFICATE, "self-signed"), 5s, "сертификат не принят"},
        {failed(HttpFailure::TLS), 5s, "ошибка TLS"},
        // A redirect is an answer, only not a server's page.
        {failed(HttpFailure::REDIRECT, "", "https://sso.example/login", 302), 5s,
         "перенаправление на https://sso.example/login", CheckOutcome::Kind::NOT_IIKO},
        {failed(HttpFailure::REDIRECT, "", "/x\r\nSet-Cookie: a", 301), 5s,
         "перенаправление на /x  Set-Cookie: a", CheckOutcome::Kind::NOT_IIKO},
        {failed(HttpFailure::REDIRECT, "", "", 304), 5s, "перенаправление (HTTP 304)",
         CheckOutcome::Kind::NOT_IIKO},
        {failed(HttpFailure::EMPTY_REPLY, "Empty reply from server"), 5s, "пустой ответ сервера"},
        // The library's own words stay out of what the user reads; the log gets them.
        {failed(HttpFailure::OTHER, "Network is unreachable"), 5s, "ошибка соединения"},
        {failed(HttpFailure::OTHER), 5s, "ошибка соединения"},
        {failed(HttpFailure::NO_LIBRARY,
                "libcurl.so.4: cannot open shared object file: No such file or directory"),
         5s, "не удалось загрузить libcurl"},
        {failed(HttpFailure::NO_LIBRARY), 5s, "не удалось загрузить libcurl"},
    };
    for (const auto& c : cases) {
        const auto o = state::outcome_of(c.http, c.limit, AT);
        EXPECT_EQ(o.kind, c.kind) << c.why;
        // Russian only: no Latin letter but in a name or a place it quotes.
        if (c.http.failure != HttpFailure::REDIRECT && c.http.failure != HttpFailure::NO_LIBRARY &&
            c.http.failure != HttpFailure::TLS) {
            // A search for ASCII letters is reliable in UTF-8 text, as each byte of a Cyrillic
            // letter is above the ASCII range and cannot be mistaken for one.
            EXPECT_EQ(o.why.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                      std::string::npos)
                << o.why;
        }
        // The library's own words go to the log for these two kinds, and only if there are any.
        // The details given with CERTIFICATE and EMPTY_REPLY are expected to yield an empty
        // log_detail.
        const bool with_words =
            (c.http.failure == HttpFailure::OTHER || c.http.failure == HttpFailure::NO_LIBRARY) &&
            !c.http.detail.empty();
        EXPECT_EQ(state::log_detail(o), with_words ? " (" + c.http.detail + ")" : std::string());
        EXPECT_EQ(o.why, c.why);
        EXPECT_EQ(o.at, AT);
        EXPECT_FALSE(o.running());
    }
}

TEST(ServerOutcomeOf, AnAnswerIsTheServersPageOrNotAnIikoAnswerWithItsStatus) {
    HttpResult page;
    page.status = 200;
    page.body =
        "<r><version>8.4.6023.0</version><serverState>STARTED_SUCCESSFULLY</serverState>"
        "<serverName>Офис</serverName><edition>default</edition></r>";
    const auto answered = state::outcome_of(page, 5s, AT);
    EXPECT_EQ(answered.kind, CheckOutcome::Kind::ANSWERED);
    EXPECT_EQ(answered.page.version, "8.4.6023.0");
    EXPECT_EQ(answered.page.server_name, "Офис");
    EXPECT_TRUE(answered.running());

    // A server that is still starting does answer, but it does not count as running; that takes
    // the state STARTED_SUCCESSFULLY.
    page.body = "<r><version>8.4</version><serverState>STARTING</serverState></r>";
    EXPECT_FALSE(state::outcome_of(page, 5s, AT).running());

    // Status 200 is not enough: a body that is not the server's page gives NOT_IIKO, and the
    // status is kept for the user to see.
    HttpResult html;
    html.status = 200;
    html.body = "<!DOCTYPE html><html></html>";
    const auto not_iiko = state::outcome_of(html, 5s, AT);
    EXPECT_EQ(not_iiko.kind, CheckOutcome::Kind::NOT_IIKO);
    EXPECT_EQ(not_iiko.http_status, 200);

    HttpResult missing;
    missing.status = 404;
    EXPECT_EQ(state::outcome_of(missing, 5s, AT).http_status, 404);
}

// The digits and dots must be followed by the end or a space: "9.1.1012.7 бета" passes, while
// "9.1-beta" is refused although it starts with digits.
TEST(ServerOutcomeOf, OnlyAVersionOfDigitsAndDotsAtItsStartIsAServersAnswer) {
    // A refused version is quoted in `why` cut to 40 characters: "9.1." takes 4, then come 35
    // sevens and the ellipsis. This keeps a huge answer from flooding the text.
    const std::string long_one = "9.1." + std::string(5000, '7');
    const struct {
        std::string version;
        CheckOutcome::Kind kind;
        std::string why;  // not_iiko
    } cases[] = {
        {"9.1.1012.7", CheckOutcome::Kind::ANSWERED, ""},
        {"9.1.1012.7 бета", CheckOutcome::Kind::ANSWERED, ""},
        {"8", CheckOutcome::Kind::ANSWERED, ""},
        {"<b>9.1</b>", CheckOutcome::Kind::NOT_IIKO, "версия «<b>9.1</b>»"},
        {"v9.1", CheckOutcome::Kind::NOT_IIKO, "версия «v9.1»"},
        {"9.1-beta", CheckOutcome::Kind::NOT_IIKO, "версия «9.1-beta»"},
        {long_one, CheckOutcome::Kind::NOT_IIKO, "версия «9.1." + std::string(35, '7') + "…»"},
    };
    for (const auto& c : cases) {
        HttpResult page;
        page.status = 200;
        // The markup goes in as text, so the page carries it as written.
        std::string escaped;
        // Escaping "<" is enough for the versions in this table; a bare ">" may stand in XML text.
        for (const char ch : c.version) {
            escaped += ch == '<' ? std::string("&lt;") : std::string(1, ch);
        }
        page.body = "<r><version>" + escaped +
                    "</version><serverState>STARTED_SUCCESSFULLY</serverState></r>";
        const auto o = state::outcome_of(page, 5s, AT);
        EXPECT_EQ(o.kind, c.kind) << c.version.substr(0, 40);
        EXPECT_EQ(o.why, c.why);
        // The page claims STARTED_SUCCESSFULLY in every case, so running() must also look at the
        // kind and not at the state alone.
        EXPECT_FALSE(o.kind == CheckOutcome::Kind::NOT_IIKO && o.running());
    }
}

// The ellipsis counts towards the maximum: six letters cut to 5 give four letters and "…". Five
// Cyrillic letters take ten bytes and still fit in 5. A tab becomes a space, and a maximum of 0
// still leaves the ellipsis.
TEST(ServerOutcomeOf, ATextIsCutToItsCharactersNotItsBytes) {
    const struct {
        std::string text;
        std::size_t max;
        std::string shown;
    } cases[] = {
        {"9.1.1012.7", 40, "9.1.1012.7"},
        {"абвгд", 5, "абвгд"},
        {"абвгде", 5, "абвг…"},
        {"a\tb", 5, "a b"},
        {"abc", 0, "…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state::cut_text(c.text, c.max), c.shown) << c.text;
    }
}

// The outcomes reported, as the window would receive them.
class Reports {
public:
    // The callback holds a pointer to this object, so a Reports must outlive the checker it is
    // given to; the tests declare it first for that reason.
    ServerChecker::Done callback() {
        return [this](const state::CheckTarget& target, const CheckOutcome& o) {
            std::lock_guard lock(mutex_);
            // emplace keeps the first outcome of an address. A second one would not show here but
            // in calls_, which counts each report.
            got_.emplace(target.addr, o);
            ++calls_;
            changed_.notify_all();
        };
    }
    bool wait_for(std::size_t calls, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before waiting, so reports that came in earlier count too. The
        // result is false if the time runs out first.
        return changed_.wait_for(lock, limit, [&] { return calls_ >= calls; });
    }
    std::size_t calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    CheckOutcome of(const std::string& addr) {
        std::lock_guard lock(mutex_);
        // at() throws for an address without an outcome, so wait_for has to succeed before this is
        // called.
        return got_.at(addr);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, CheckOutcome> got_;
    std::size_t calls_ = 0;
};

iiko_core::ServerRecord server(const std::string& addr, int port) {
    return {"Сервер " + addr, addr, std::to_string(port), "http", "", "/resto"};
}

// Waits until the stand-in has received `n` requests.
bool requests_reach(const StandinIiko& standin, std::size_t n) {
    // The deadline turns a request that does not come into a failed assertion instead of a test
    // that hangs.
    const auto end = SteadyClock::now() + 10s;
    while (standin.requests().size() < n) {
        if (SteadyClock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(ServerChecker, EachServerEndsWithItsOutcome) {
    // The servers share one port and differ by their loopback address, which selects the behaviour
    // in this table.
    StandinIiko standin({{"127.0.0.61", "answer 8.4.6023.0 STARTED_SUCCESSFULLY Главный офис"},
                         {"127.0.0.62", "answer 9.1.1012.7 STARTING Склад"},
                         {"127.0.0.63", "refuse"},
                         {"127.0.0.64", "hold"},
                         {"127.0.0.65", "redirect https://127.0.0.1/login"},
                         {"127.0.0.66", "html"},
                         {"127.0.0.67", "endless"}});
    Reports reports;
    // The limit of one second ends the "hold" server quickly and appears in its text as «1 с».
    // Eight parallel places cover the seven servers and the bad address.
    ServerChecker checker(reports.callback(), {.parallel = 8, .limit = 1s, .clock = {}, .get = {}});
    const auto before = std::chrono::system_clock::now();
    for (int i = 61; i <= 67; ++i) {
        EXPECT_TRUE(checker.check(server("127.0.0." + std::to_string(i), standin.port())));
    }
    // A slash cannot be part of a host name. check() still accepts the record, and the refusal
    // arrives as an outcome through the callback like the others.
    auto bad = server("evil.example/x", standin.port());
    EXPECT_TRUE(checker.check(bad));
    ASSERT_TRUE(reports.wait_for(8));

    const auto running = reports.of("127.0.0.61");
    EXPECT_EQ(running.kind, CheckOutcome::Kind::ANSWERED);
    EXPECT_EQ(running.page.version, "8.4.6023.0");
    EXPECT_EQ(running.page.server_name, "Главный офис");
    EXPECT_TRUE(running.running());
    EXPECT_GE(running.at, before);
    const auto starting = reports.of("127.0.0.62");
    EXPECT_EQ(starting.page.server_state, "STARTING");
    EXPECT_FALSE(starting.running());
    EXPECT_EQ(reports.of("127.0.0.63").why, "соединение отклонено");
    EXPECT_EQ(reports.of("127.0.0.64").why, "нет ответа за 1 с");
    EXPECT_EQ(reports.of("127.0.0.65").why, "перенаправление на https://127.0.0.1/login");
    EXPECT_EQ(reports.of("127.0.0.65").kind, CheckOutcome::Kind::NOT_IIKO);
    EXPECT_EQ(reports.of("127.0.0.66").kind, CheckOutcome::Kind::NOT_IIKO);
    EXPECT_EQ(reports.of("127.0.0.66").http_status, 200);
    EXPECT_EQ(reports.of("127.0.0.67").kind, CheckOutcome::Kind::NOT_IIKO);
    EXPECT_EQ(reports.of("evil.example/x").why, "недопустимый адрес сервера");
    // The address that cannot be a host was never asked: six requests, none of it.
    EXPECT_EQ(standin.requests().size(), 6u);
    for (const auto& line : standin.requests()) {
        EXPECT_NE(line.find(" GET /resto/get_server_info.jsp?encoding=UTF-8 HTTP/1.1"),
                  std::string::npos)
            << line;
    }
}

TEST(ServerChecker, NoMoreRequestsAreOutThanItsLimit) {
    std::vector<test_support::StandinLine> table;
    for (int i = 1; i <= 12; ++i) {
        table.push_back({"127.0.1." + std::to_string(i), "hold"});
    }
    StandinIiko standin(table);
    Reports reports;
    // With 30 seconds as the limit no held request ends during the test, so no place becomes free
    // and a fourth request could only mean that the limit of 3 was broken.
    ServerChecker checker(reports.callback(),
                          {.parallel = 3, .limit = 30s, .clock = {}, .get = {}});
    for (const auto& line : table) {
        checker.check(server(line.addr, standin.port()));
    }
    ASSERT_TRUE(requests_reach(standin, 3));
    // Reaching three requests does not prove that there is no fourth; this pause gives one the
    // time to show up.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(standin.requests().size(), 3u);
    // The last is still queued: a second check of it is refused.
    EXPECT_FALSE(checker.check(server(table.back().addr, standin.port())));
    checker.cancel_pending();
}

TEST(ServerChecker, OneRequestPerAddressAtATime) {
    StandinIiko standin(
        Table{{"127.0.0.71", "hold"}, {"127.0.0.72", "answer 8.4 STARTED_SUCCESSFULLY A"}});
    Reports reports;
    ServerChecker checker(reports.callback(), {.parallel = 8, .limit = 1s, .clock = {}, .get = {}});
    EXPECT_TRUE(checker.check(server("127.0.0.71", standin.port())));
    ASSERT_TRUE(requests_reach(standin, 1));
    EXPECT_FALSE(checker.check(server("127.0.0.71", standin.port())));
    // A different limit does not make it a different check: the address alone decides whether one
    // is already out.
    EXPECT_FALSE(checker.check(server("127.0.0.71", standin.port()), 20s));
    ASSERT_TRUE(reports.wait_for(1));
    // Leaves time for a second outcome to arrive, if one of the refused checks had been queued
    // after all.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reports.calls(), 1u);
    EXPECT_EQ(standin.requests().size(), 1u);
    // Once it ended, the address may be asked again; a limit of its own applies.
    EXPECT_TRUE(checker.check(server("127.0.0.72", standin.port()), 3s));
    ASSERT_TRUE(reports.wait_for(2));
    EXPECT_EQ(reports.of("127.0.0.72").kind, CheckOutcome::Kind::ANSWERED);
}

TEST(ServerChecker, AStopDropsTheQueuedAndAbortsThoseOutWithoutOutcomes) {
    std::vector<test_support::StandinLine> table;
    for (int i = 1; i <= 20; ++i) {
        table.push_back({"127.0.2." + std::to_string(i), "hold"});
    }
    table.push_back({"127.0.2.100", "answer 8.4.6023.0 STARTED_SUCCESSFULLY A"});
    StandinIiko standin(table);
    Reports reports;
    ServerChecker checker(reports.callback(),
                          {.parallel = 8, .limit = 30s, .clock = {}, .get = {}});
    for (int i = 1; i <= 20; ++i) {
        checker.check(server("127.0.2." + std::to_string(i), standin.port()));
    }
    // The stop has to meet both sorts of check: eight are out by now and the other twelve are
    // queued.
    ASSERT_TRUE(requests_reach(standin, 8));
    const auto start = SteadyClock::now();
    checker.cancel_pending();
    // The checker goes on: the next check is answered at once, the aborted ones never.
    EXPECT_TRUE(checker.check(server("127.0.2.100", standin.port())));
    ASSERT_TRUE(reports.wait_for(1));
    // The new check needs a free place, and the held requests would keep all eight for 30 seconds.
    // An answer within 2 seconds shows that the stop aborted them.
    EXPECT_LT(SteadyClock::now() - start, 2s);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(reports.calls(), 1u);
    EXPECT_EQ(reports.of("127.0.2.100").kind, CheckOutcome::Kind::ANSWERED);
    // Eight requests before the stop and one after it: none of the twelve queued checks was sent.
    EXPECT_EQ(standin.requests().size(), 9u);
}

TEST(ServerChecker, ItsEndAbortsRequestsOutAndDoesNotWaitForTheirLimit) {
    StandinIiko standin({{"127.0.0.81", "hold"}, {"127.0.0.82", "hold"}, {"127.0.0.83", "hold"}});
    Reports reports;
    // Held by pointer so that the test can destroy the checker at a chosen moment and time it.
    auto checker = std::make_unique<ServerChecker>(
        reports.callback(),
        ServerChecker::Options{.parallel = 2, .limit = 30s, .clock = {}, .get = {}});
    for (int i = 81; i <= 83; ++i) {
        checker->check(server("127.0.0." + std::to_string(i), standin.port()));
    }
    // Two requests are out and the third check is queued, so the destructor has to deal with both.
    ASSERT_TRUE(requests_reach(standin, 2));
    const auto start = SteadyClock::now();
    checker.reset();
    // A correctness bound, not a benchmark: the limit is 30 s.
    EXPECT_LT(SteadyClock::now() - start, 2s);
    // Neither the aborted requests nor the queued check may report. Reading the count after the
    // destructor has returned also covers anything reported while it ran.
    EXPECT_EQ(reports.calls(), 0u);
}

TEST(ServerChecker, ItsClockStampsEveryOutcome) {
    StandinIiko standin(Table{{"127.0.0.91", "refuse"}});
    // A made-up time that the system clock would not return, so a match shows that the stamp came
    // from the given clock.
    const auto now = std::chrono::system_clock::time_point(std::chrono::hours(500000));
    Reports reports;
    ServerChecker checker(reports.callback(),
                          {.parallel = 8, .limit = 1s, .clock = [now] { return now; }, .get = {}});
    EXPECT_EQ(checker.now(), now);
    checker.check(server("127.0.0.91", standin.port()));
    ASSERT_TRUE(reports.wait_for(1));
    // The connection was refused, so failures are stamped by the given clock as well as answers.
    EXPECT_EQ(reports.of("127.0.0.91").at, now);
}

}  // namespace
