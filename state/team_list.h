#pragma once
// The team's list: one CSV file in a folder the team shares (a UNC path, a mapped drive,
// a synced folder) that every engineer's window shows beside their own list. The file
// is in the form the export writes (servers_csv: UTF-8 with a byte-order mark, ";",
// CR LF, its header), with a "Логин" column after the others when a row has a login;
// it is read as an import reads any CSV (windows-1251 or UTF-8, ";", "," or a tab, a
// header in Russian or English). It never holds a password: a column that looks like
// one is ignored, and an edit writes the file without it.
//
// Everything here is plain file work and may block for as long as the share takes to
// answer: call it off the window's thread. Nothing here throws unless it says so.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/server_record.h"
#include "platform/fs.h"

namespace state {

// One server of the team's list.
struct TeamRow {
    iiko_core::ServerRecord server;
    std::string color;  // "#RRGGBB" in upper case (a palette color or another), "" for none
    std::string login;  // "" when the file gives none
    // The named credential the team gives the server (column "Доступ"): its name, which
    // each user's own credential store holds the password of; "" for none.
    std::string access = {};
    bool operator==(const TeamRow&) const = default;
};

struct TeamList {
    std::vector<TeamRow> rows;  // in file order, one per server (by server_identity)
    // Rows of the file that give no server (no name or address, an address the import
    // refuses, the same server again): left out here, and left out of the file by the
    // next edit.
    std::size_t skipped = 0;
    // The header of a column that looks like a password's ("Пароль", "Password", "pass"
    // ...) as the file spells it, whose values were not read; "" when there is none.
    std::string ignored_password_column;
};

// The log line for a list whose password column was ignored; "" when there was none.
std::string ignored_password_line(const TeamList& list);

// A file that is not a team's list. what() is the reason in Russian, in lower case,
// for the {why} of team_unavailable_line: "файл пуст", "файл записан не полностью",
// "файл не является списком серверов", "файл больше 20 МБ".
class NotTeamListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The list in `bytes`. Not a team's list, and so NotTeamListError: an empty file, a
// client profile or other XML, a binary file, a table without an address column (all
// as the import refuses them), a quote never closed or a last line cut short of the
// header's columns (a file still being copied in), rows none of which gives a server.
// A header alone is an empty list.
TeamList parse_team_list(std::string_view bytes);

// The file's bytes for `rows`: servers_csv's text (the servers with their colors), a
// "Логин" column when any row has a login and a "Доступ" column when any names a
// credential.
std::string team_list_csv(const std::vector<TeamRow>& rows);

// What one read of the file gave: the list and the bytes it was read from, or why
// there is none.
struct TeamRead {
    std::optional<TeamList> list;
    std::string bytes;  // as read, when `list` is there
    // The reason in Russian, for team_unavailable_line, when `list` is not there: "файл
    // не найден", "папка недоступна", "нет доступа к файлу", "файл занят другой
    // программой", "не удалось прочитать файл: …", or a NotTeamListError's reason.
    std::string why;
    bool ok() const { return list.has_value(); }
};

// Reads the file as it is now. Never throws.
TeamRead read_team_list(const std::filesystem::path& file);

// The file's stamp (platform::file_stamp), for a caller that polls: a stamp equal to the
// one of its last read says the file did not change since. A file that cannot be
// described has the stamp of a missing one. Never throws.
platform::FileStamp team_list_stamp(const std::filesystem::path& file);

// ---- The copy of the last good read, in the settings folder ----

// APP_DIR / "team-list.csv". Throws std::logic_error before init_app_dir.
std::filesystem::path team_copy_file();

// Keeps `bytes` (of a good read) as the copy, crash-safe; the same bytes again only
// move the copy's time to now. Throws std::runtime_error when it cannot be written.
void keep_team_copy(std::string_view bytes, const std::filesystem::path& copy_file);

struct TeamCopy {
    TeamList list;
    std::chrono::system_clock::time_point when;  // of the good read it was kept from
};

// The copy, or nullopt when there is none or it cannot be read. Never throws.
std::optional<TeamCopy> read_team_copy(const std::filesystem::path& copy_file);

// "Список команды недоступен ({why}) — показана копия от {DD.MM.YYYY HH:MM}" (local
// time), or "Список команды недоступен ({why})" without a copy.
std::string team_unavailable_line(std::string_view why,
                                  std::optional<std::chrono::system_clock::time_point> copy_time);

// What the window shows of the team's list after one look at the file.
struct TeamShown {
    std::optional<TeamList> list;  // the file's, else the copy's, else none
    platform::FileStamp stamp;     // of the file, taken before the read
    bool from_copy = false;
    std::string line;  // team_unavailable_line when the file gave no list, else ""
};

// Reads the file; a good read renews the copy (a copy that cannot be written is no
// reason not to show the list), a bad one never touches it and shows the copy instead.
// Never throws.
TeamShown look_at_team_list(const std::filesystem::path& file,
                            const std::filesystem::path& copy_file);

}  // namespace state
