/*
 * Turns the outcome of a server check, or the lack of one, into what the user reads: a mark, a
 * version, a tooltip, status and log lines, and the version a login takes. An empty optional means
 * there is no outcome to go by. An answered check supplies the version from its own page; in the
 * other cases the version falls back to the server record's. The functions keep no state between
 * calls; running totals live in the caller's CheckTally, which is fed one outcome at a time and
 * then read for the closing line.
 */
#include "state/check_texts.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/env.h"

namespace state {
namespace {

// "hh:mm:ss" of the local time `at`.
std::string clock_time(std::chrono::system_clock::time_point at) {
    const std::tm local = platform::local_time(std::chrono::system_clock::to_time_t(at));
    // The text takes 8 characters and a terminating null, such as 09:05:07, so 16 bytes leave
    // room.
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string profile_version_line(const std::string& version) {
    return "Версия сервера: " + version + " (из профиля клиента)";
}

// What a not_iiko answer was: what can be said of it, else its HTTP status.
std::string not_iiko_text(const CheckOutcome& outcome) {
    return outcome.why.empty() ? "HTTP " + std::to_string(outcome.http_status) : outcome.why;
}

}  // namespace

// An answer alone does not earn RUNNING: a server that answered but is not running gets the same
// WARNING as an answer of the wrong sort. The switch has no default, so the return after it covers
// a value outside the listed kinds.
CheckMark check_mark(const std::optional<CheckOutcome>& outcome) {
    if (!outcome) {
        return CheckMark::NONE;
    }
    switch (outcome->kind) {
        case CheckOutcome::Kind::ANSWERED:
            return outcome->running() ? CheckMark::RUNNING : CheckMark::WARNING;
        case CheckOutcome::Kind::NOT_IIKO:
            return CheckMark::WARNING;
        case CheckOutcome::Kind::NO_ANSWER:
            return CheckMark::SILENT;
    }
    return CheckMark::NONE;
}

// The flag beside the text says whether it came from the profile. An answer wins even when its
// version is empty: the profile's is not put in its place.
ShownVersion shown_version(const iiko_core::ServerRecordView& server,
                           const std::optional<CheckOutcome>& outcome) {
    if (outcome && outcome->kind == CheckOutcome::Kind::ANSWERED) {
        return {cut_text(outcome->page.version, VERSION_SHOWN_CHARS), false};
    }
    return {cut_text(server.version, VERSION_SHOWN_CHARS), true};
}

std::string version_accessible_name(const ShownVersion& version, CheckMark mark) {
    // Emptiness is tested first, so a missing version never gets the profile suffix. With text
    // "1.2", from_profile true and mark SILENT the name is "1.2 (из профиля клиента), сервер не
    // отвечает".
    std::string name = version.text.empty()   ? std::string("версия не указана")
                       : version.from_profile ? version.text + " (из профиля клиента)"
                                              : version.text;
    switch (mark) {
        case CheckMark::NONE:
            break;
        case CheckMark::RUNNING:
            name += ", сервер работает";
            break;
        case CheckMark::WARNING:
            name += ", сервер ответил в другом состоянии или не как сервер iiko";
            break;
        case CheckMark::SILENT:
            name += ", сервер не отвечает";
            break;
    }
    return name;
}

std::string server_tooltip(const iiko_core::ServerRecordView& server,
                           const std::optional<CheckOutcome>& outcome) {
    std::string tip;
    if (outcome && outcome->kind == CheckOutcome::Kind::ANSWERED) {
        // The version is given whole here, while shown_version cuts it to VERSION_SHOWN_CHARS.
        tip = "Версия сервера: " + outcome->page.version + " (ответ сервера, " +
              clock_time(outcome->at) + ")";
        if (!outcome->running()) {
            tip += "\nСостояние сервера: " + outcome->page.server_state;
        }
        return tip;
    }
    if (outcome && outcome->kind == CheckOutcome::Kind::NO_ANSWER) {
        // The line break at the end puts the profile's version on a second line; with no outcome
        // the tip stays empty and that version is the only line.
        tip = "Сервер не ответил (" + clock_time(outcome->at) + "): " + outcome->why + "\n";
    } else if (outcome) {
        tip = "Сервер ответил не как сервер iiko (" + clock_time(outcome->at) +
              "): " + not_iiko_text(*outcome) + "\n";
    }
    // The version decides which client a login takes.
    return tip + (server.version.empty() ? std::string("Версия сервера не указана")
                                         : profile_version_line(std::string(server.version)));
}

std::string selected_check_line(const std::string& name, const CheckOutcome& outcome) {
    switch (outcome.kind) {
        case CheckOutcome::Kind::ANSWERED:
            if (outcome.running()) {
                return "Сервер «" + name + "» отвечает: версия " +
                       cut_text(outcome.page.version, VERSION_SHOWN_CHARS);
            }
            return "⚠ Сервер «" + name + "»: состояние " + outcome.page.server_state;
        case CheckOutcome::Kind::NOT_IIKO:
            return "⚠ Сервер «" + name + "» ответил не как сервер iiko: " + not_iiko_text(outcome);
        case CheckOutcome::Kind::NO_ANSWER:
            break;
    }
    // NO_ANSWER leaves the switch to arrive here.
    return "⚠ Сервер «" + name + "» не отвечает: " + outcome.why;
}

std::string log_detail(const CheckOutcome& outcome) {
    // The leading space belongs to the result, so it can be appended to a line without testing for
    // an empty detail.
    return outcome.detail.empty() ? std::string() : " (" + outcome.detail + ")";
}

std::string check_count_text(std::size_t done, std::size_t total) {
    return "проверено " + std::to_string(done) + " из " + std::to_string(total);
}

std::string check_started_line(std::size_t total) {
    return "Проверка серверов: " + std::to_string(total);
}

// A server that answered in another state still counts as answering. NO_ANSWER raises only the
// total done.
void CheckTally::count(const CheckOutcome& outcome) {
    ++done;
    if (outcome.kind == CheckOutcome::Kind::ANSWERED) {
        ++answering;
    } else if (outcome.kind == CheckOutcome::Kind::NOT_IIKO) {
        ++not_iiko;
    }
}

// Stopped after 5 of 8, with 3 answering and 1 not_iiko, it begins "Проверка остановлена:
// проверено 5 из 8, отвечают 3, ответили не как сервер iiko 1". The not_iiko part is left out at
// zero.
std::string check_ended_line(const CheckTally& tally) {
    std::string line = tally.stopped
                           ? "Проверка остановлена: проверено " + std::to_string(tally.done) +
                                 " из " + std::to_string(tally.total)
                           : "Проверено: " + std::to_string(tally.done);
    line += ", отвечают " + std::to_string(tally.answering);
    if (tally.not_iiko > 0) {
        line += ", ответили не как сервер iiko " + std::to_string(tally.not_iiko);
    }
    return line + ", не отвечают " + std::to_string(tally.silent());
}

LoginVersion login_version(const iiko_core::ServerRecord& server,
                           const std::optional<CheckOutcome>& outcome) {
    if (outcome && outcome->kind == CheckOutcome::Kind::ANSWERED) {
        // The login gets the whole version; only the line shown is cut.
        return {outcome->page.version,
                {"Версия сервера " + cut_text(outcome->page.version, VERSION_SHOWN_CHARS) +
                 ": ответ сервера"}};
    }
    LoginVersion taken{server.version, {}};
    taken.lines.push_back(server.version.empty()
                              ? std::string("Версия сервера не указана (сервер не ответил за 3 с)")
                              : "Версия сервера " + server.version +
                                    ": из профиля клиента (сервер не ответил за 3 с)");
    // The login goes on: a connection not yet up (a VPN) may be what kept the answer.
    taken.lines.push_back(outcome
                              ? selected_check_line(server.name, *outcome)
                              : "⚠ Сервер «" + server.name + "» не отвечает: нет ответа за 3 с");
    return taken;
}

}  // namespace state
