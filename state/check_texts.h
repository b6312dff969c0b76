#pragma once
// What the user is told of servers' checks: the line after the check of a selected
// server, the list's tooltip and version column, the count and the log lines of a check
// of every shown server, and the lines a login logs of the version it took. Plain text:
// whatever a server answered is shown as written.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "iiko_core/server_records.h"
#include "state/server_checker.h"

namespace state {

// How the list marks a server: not asked, answered and running, answered otherwise or
// not as an iiko server, no answer.
enum class CheckMark { NONE, RUNNING, WARNING, SILENT };
CheckMark check_mark(const std::optional<CheckOutcome>& outcome);

// The version the list shows: the answered one, else the profile's (`from_profile` then
// true: shown muted); "" when neither is known. At most VERSION_SHOWN_CHARS characters
// (the tooltip holds it whole).
struct ShownVersion {
    std::string text;
    bool from_profile = false;
};
ShownVersion shown_version(const iiko_core::ServerRecordView& server,
                           const std::optional<CheckOutcome>& outcome);

// The version cell as a screen reader names it: the version shown (or "версия не
// указана"), "(из профиля клиента)" after one not answered, and what its mark means
// ("8.4.6023.0, сервер работает").
std::string version_accessible_name(const ShownVersion& version, CheckMark mark);

// The row's tooltip, its lines joined by "\n".
std::string server_tooltip(const iiko_core::ServerRecordView& server,
                           const std::optional<CheckOutcome>& outcome);

// The status and log line after the check of a selected server.
std::string selected_check_line(const std::string& name, const CheckOutcome& outcome);
// What the log line of an outcome adds to it: the library's own words, " (…)"; "" when
// there are none.
std::string log_detail(const CheckOutcome& outcome);

// A check of every shown server: the count beside the list's title while it runs, and
// its two log lines.
std::string check_count_text(std::size_t done, std::size_t total);
std::string check_started_line(std::size_t total);

// What a check of every shown server came to: `done` of `total` ended, so many of them
// answered (as a server's page), answered not as an iiko server's, or gave no answer;
// `stopped` when it was stopped before every one ended.
struct CheckTally {
    std::size_t total = 0;
    std::size_t done = 0;
    std::size_t answering = 0;
    std::size_t not_iiko = 0;
    bool stopped = false;
    std::size_t silent() const { return done - answering - not_iiko; }
    // One more outcome.
    void count(const CheckOutcome& outcome);
};
// "Проверено: N, отвечают K, не отвечают L", or "Проверка остановлена: проверено N из M,
// …"; the answers not as an iiko server's named apart when there are any.
std::string check_ended_line(const CheckTally& tally);

// The version a login takes for `server` where clients by version are kept, with the
// lines that say where it came from, in order: the answered version, or the profile's
// when the server did not answer (then with the line that says so).
struct LoginVersion {
    std::string version;
    std::vector<std::string> lines;
};
LoginVersion login_version(const iiko_core::ServerRecord& server,
                           const std::optional<CheckOutcome>& outcome);

}  // namespace state
