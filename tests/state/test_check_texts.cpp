// What the user is told of a server's check: the version column, the tooltip, the line
// after the check of a selected server, the count and the lines of a check of all, and
// the version a login takes with the lines that say where it came from.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "state/check_texts.h"

namespace {

using state::CheckMark;
using state::CheckOutcome;

// 14:05:09 local time, whatever this machine's zone.
std::chrono::system_clock::time_point at_14_05_09() {
    // Value-initialised, so the members not set below start at 0; mktime works out the day of the
    // week and of the year itself.
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0. The day matters little here, since the expected
    // texts show the time alone.
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 16;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // -1 lets mktime decide whether summer time applies on that day. A fixed 0 or 1 could move the
    // moment by an hour in some zones, and the texts would then show 13:05:09 or 15:05:09.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The page is filled by position: the version, then the state. The cases vary these two, and the
// last two values stay the same throughout.
CheckOutcome answered(const std::string& version, const std::string& state) {
    CheckOutcome outcome;
    outcome.kind = CheckOutcome::Kind::ANSWERED;
    outcome.page = {version, state, "Сервер", "default"};
    outcome.at = at_14_05_09();
    return outcome;
}

// No page is filled in, so a version shown beside this outcome has to come from the profile. The
// reason is quoted after the colon in the tooltip and in the lines.
CheckOutcome silent(const std::string& why) {
    CheckOutcome outcome;
    outcome.kind = CheckOutcome::Kind::NO_ANSWER;
    outcome.why = why;
    outcome.at = at_14_05_09();
    return outcome;
}

// The reason decides what the texts quote: without one they name the status, so 404 gives "HTTP
// 404"; with one, as for a redirect, the reason stands alone and the 302 is not shown.
CheckOutcome not_iiko(long status, const std::string& why = {}) {
    CheckOutcome outcome;
    outcome.kind = CheckOutcome::Kind::NOT_IIKO;
    outcome.http_status = status;
    outcome.why = why;
    outcome.at = at_14_05_09();
    return outcome;
}

// Filled by position; the last value is the version the client's profile holds, which may be
// empty.
iiko_core::ServerRecord record(const std::string& version) {
    return {"Кафе", "cafe.example", "443", "https", version};
}

TEST(CheckTexts, TheListShowsTheAnsweredVersionElseTheProfilesWithAMark) {
    struct Case {
        const char* what;
        std::string profile_version;
        std::optional<CheckOutcome> outcome;
        CheckMark mark;
        std::string shown;
        // Expected value of from_profile. It is true as well when there is no version at all,
        // since then no server's answer supplied one.
        bool muted;
        std::string tooltip;
        std::string accessible;  // the cell's name to a screen reader
    };
    // The state that earns the RUNNING mark in these cases. STARTING comes from a server that
    // answers properly too, yet gives WARNING and a second tooltip line naming the state.
    const std::string running = "STARTED_SUCCESSFULLY";
    const Case cases[] = {
        {"not asked, no version", "", std::nullopt, CheckMark::NONE, "", true,
         "Версия сервера не указана", "версия не указана"},
        {"not asked", "8.4.1.0", std::nullopt, CheckMark::NONE, "8.4.1.0", true,
         "Версия сервера: 8.4.1.0 (из профиля клиента)", "8.4.1.0 (из профиля клиента)"},
        {"answered and running", "8.4.1.0", answered("9.1.2.3", running), CheckMark::RUNNING,
         "9.1.2.3", false, "Версия сервера: 9.1.2.3 (ответ сервера, 14:05:09)",
         "9.1.2.3, сервер работает"},
        {"answered in another state", "", answered("9.1.2.3", "STARTING"), CheckMark::WARNING,
         "9.1.2.3", false,
         "Версия сервера: 9.1.2.3 (ответ сервера, 14:05:09)\nСостояние сервера: STARTING",
         "9.1.2.3, сервер ответил в другом состоянии или не как сервер iiko"},
        {"no answer", "8.4.1.0", silent("соединение отклонено"), CheckMark::SILENT, "8.4.1.0", true,
         "Сервер не ответил (14:05:09): соединение отклонено\n"
         "Версия сервера: 8.4.1.0 (из профиля клиента)",
         "8.4.1.0 (из профиля клиента), сервер не отвечает"},
        {"not an iiko server", "", not_iiko(404), CheckMark::WARNING, "", true,
         "Сервер ответил не как сервер iiko (14:05:09): HTTP 404\nВерсия сервера не указана",
         "версия не указана, сервер ответил в другом состоянии или не как сервер iiko"},
        {"markup in an answer stays text", "", answered("<b>9</b>", running), CheckMark::RUNNING,
         "<b>9</b>", false, "Версия сервера: <b>9</b> (ответ сервера, 14:05:09)",
         "<b>9</b>, сервер работает"},
        {"a redirect", "8.4.1.0", not_iiko(302, "перенаправление на https://sso.example/"),
         CheckMark::WARNING, "8.4.1.0", true,
         "Сервер ответил не как сервер iiko (14:05:09): перенаправление на https://sso.example/\n"
         "Версия сервера: 8.4.1.0 (из профиля клиента)",
         "8.4.1.0 (из профиля клиента), сервер ответил в другом состоянии или не как сервер iiko"},
    };
    for (const Case& c : cases) {
        // The checks below do not stop at a failure, so the trace tells which row each message
        // belongs to.
        SCOPED_TRACE(c.what);
        const auto server = record(c.profile_version);
        EXPECT_EQ(state::check_mark(c.outcome), c.mark);
        EXPECT_EQ(state::shown_version(server, c.outcome).text, c.shown);
        EXPECT_EQ(state::shown_version(server, c.outcome).from_profile, c.muted);
        EXPECT_EQ(state::server_tooltip(server, c.outcome), c.tooltip);
        // The name is built from the two results checked above: the version text with its origin,
        // then the words for the mark. NONE adds no words.
        EXPECT_EQ(state::version_accessible_name(state::shown_version(server, c.outcome),
                                                 state::check_mark(c.outcome)),
                  c.accessible);
    }
}

// A line starts with the warning sign unless the server answered and is running. The state
// replaces the version when the server is in another state.
TEST(CheckTexts, TheLinesOfChecks) {
    EXPECT_EQ(state::selected_check_line("Кафе", answered("9.1.2.3", "STARTED_SUCCESSFULLY")),
              "Сервер «Кафе» отвечает: версия 9.1.2.3");
    EXPECT_EQ(state::selected_check_line("Кафе", answered("9.1.2.3", "STOPPED")),
              "⚠ Сервер «Кафе»: состояние STOPPED");
    EXPECT_EQ(state::selected_check_line("Кафе", silent("нет ответа за 5 с")),
              "⚠ Сервер «Кафе» не отвечает: нет ответа за 5 с");
    EXPECT_EQ(state::selected_check_line("Кафе", not_iiko(302)),
              "⚠ Сервер «Кафе» ответил не как сервер iiko: HTTP 302");
    EXPECT_EQ(state::check_count_text(37, 340), "проверено 37 из 340");
    EXPECT_EQ(state::check_started_line(340), "Проверка серверов: 340");
    EXPECT_EQ(state::selected_check_line("Кафе", not_iiko(302, "перенаправление на /login")),
              "⚠ Сервер «Кафе» ответил не как сервер iiko: перенаправление на /login");
    // A long version is cut to 40 characters with the ellipsis counted: "9.1.1012.7 " takes 11, 28
    // letters of the 50 follow, and "…" is the last.
    EXPECT_EQ(state::selected_check_line(
                  "Кафе", answered("9.1.1012.7 " + std::string(50, 'b'), "STARTED_SUCCESSFULLY")),
              "Сервер «Кафе» отвечает: версия 9.1.1012.7 " + std::string(28, 'b') + "…");
}

TEST(CheckTexts, TheTallyOfACheckOfAll) {
    // The numbers are the total, those checked, those answering and those not iiko; the flag says
    // the check was stopped. The silent ones are derived: 42 checked less 30 answering less 5 not
    // iiko gives 7. The part about non-iiko servers is left out when it is 0.
    const struct {
        state::CheckTally tally;
        const char* line;
    } cases[] = {
        {{340, 340, 331, 0, false}, "Проверено: 340, отвечают 331, не отвечают 9"},
        {{340, 340, 329, 2, false},
         "Проверено: 340, отвечают 329, ответили не как сервер iiko 2, не отвечают 9"},
        {{50, 42, 42, 0, true},
         "Проверка остановлена: проверено 42 из 50, отвечают 42, не отвечают 0"},
        {{50, 42, 30, 5, true},
         "Проверка остановлена: проверено 42 из 50, отвечают 30, ответили не как сервер iiko 5, "
         "не отвечают 7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state::check_ended_line(c.tally), c.line);
    }
    // Only the total is given, and count fills the rest. A STOPPED server still counts as
    // answering, because this tally is about answers and not about states.
    state::CheckTally counted{3};
    counted.count(answered("9.1", "STOPPED"));
    counted.count(not_iiko(302, "перенаправление на /"));
    counted.count(silent("соединение отклонено"));
    EXPECT_EQ(state::check_ended_line(counted),
              "Проверено: 3, отвечают 1, ответили не как сервер iiko 1, не отвечают 1");
}

TEST(CheckTexts, ALoginTakesTheAnsweredVersionElseTheProfilesAndSaysSo) {
    const auto taken = state::login_version(record("8.4.1.0"), answered("9.1.2.3", "STOPPED"));
    EXPECT_EQ(taken.version, "9.1.2.3");
    EXPECT_EQ(taken.lines, std::vector<std::string>{"Версия сервера 9.1.2.3: ответ сервера"});

    // With no answer the profile's version stays, and a second line gives the reason for the
    // silence.
    const auto kept = state::login_version(record("8.4.1.0"), silent("соединение отклонено"));
    EXPECT_EQ(kept.version, "8.4.1.0");
    EXPECT_EQ(kept.lines,
              (std::vector<std::string>{
                  "Версия сервера 8.4.1.0: из профиля клиента (сервер не ответил за 3 с)",
                  "⚠ Сервер «Кафе» не отвечает: соединение отклонено"}));

    // No outcome at all means the wait ran out. The version stays empty and the second line names
    // the 3 second limit as the reason.
    const auto waited = state::login_version(record(""), std::nullopt);
    EXPECT_EQ(waited.version, "");
    EXPECT_EQ(waited.lines,
              (std::vector<std::string>{"Версия сервера не указана (сервер не ответил за 3 с)",
                                        "⚠ Сервер «Кафе» не отвечает: нет ответа за 3 с"}));
}

}  // namespace
