#include "state/team_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "iiko_core/server_identity.h"
#include "iiko_core/text.h"
#include "platform/env.h"
#include "platform/error.h"
#include "state/colors.h"
#include "state/server_csv.h"
#include "state/server_import.h"
#include "state/settings.h"

namespace fs = std::filesystem;

namespace state {

namespace {

constexpr std::string_view LOGIN_HEADER = "Логин";
constexpr std::string_view ACCESS_HEADER = "Доступ";

constexpr std::string_view EMPTY_FILE = "файл пуст";
constexpr std::string_view CUT_SHORT = "файл записан не полностью";
constexpr std::string_view NOT_A_LIST = "файл не является списком серверов";
constexpr std::string_view TOO_LARGE = "файл больше 20 МБ";

std::string cell_value(std::string_view cell) {
    return iiko_core::trim_unicode_ws(drop_formula_guard(cell));
}

// "ё" read as "е", so "Зеленый" as typed on a keyboard names the palette's "Зелёный".
std::string folded_label(std::string_view text) {
    std::string folded = iiko_core::casefold(text);
    for (std::size_t at = folded.find("ё"); at != std::string::npos; at = folded.find("ё", at)) {
        folded.replace(at, std::string_view("ё").size(), "е");
    }
    return folded;
}

bool is_password_header(std::string_view folded) {
    static constexpr std::array<std::string_view, 5> whole = {"pass", "passwd", "pwd", "пасс",
                                                              "pw"};
    return std::find(whole.begin(), whole.end(), folded) != whole.end() ||
           folded.find("пароль") != std::string_view::npos ||
           folded.find("password") != std::string_view::npos;
}

bool is_login_header(std::string_view folded) {
    static constexpr std::array<std::string_view, 6> names = {"логин", "login",    "пользователь",
                                                              "user",  "username", "user name"};
    return std::find(names.begin(), names.end(), folded) != names.end();
}

bool is_access_header(std::string_view folded) {
    return folded == "доступ" || folded == "access" || folded == "credential";
}

bool is_color_header(std::string_view folded) {
    return folded == "цвет" || folded == "color" || folded == "colour";
}

bool is_hex_color(std::string_view text) {
    if (text.starts_with('#')) {
        text.remove_prefix(1);
    }
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// A color cell as the export writes it: a palette label ("Зелёный", any case), or a
// stored value. Only a "#RRGGBB" value is taken from a file others write; anything
// else is no color.
std::string color_from_cell(const std::string& cell) {
    const std::string folded = folded_label(cell);
    for (const auto& filter : COLOR_FILTERS) {
        if (filter.color && folded_label(filter.label) == folded) {
            return std::string(*filter.color);
        }
    }
    if (!is_hex_color(cell)) {
        return "";
    }
    return normalize_color(cell.starts_with('#') ? cell : "#" + cell);
}

bool has_control_character(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A client profile or other XML (a UTF-16 byte-order mark, or "<" first).
bool looks_like_xml(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        return true;
    }
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

// Whether the text ends inside a quoted cell, as parse_csv reads quotes: one opens only
// at the start of a cell, a doubled one inside stands for one.
bool ends_inside_quotes(std::string_view text, char separator) {
    bool quoted = false;
    bool cell_start = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    ++i;
                } else {
                    quoted = false;
                }
            }
            continue;
        }
        if (c == '"' && cell_start) {
            quoted = true;
            cell_start = false;
        } else {
            cell_start = c == separator || c == '\r' || c == '\n';
        }
    }
    return quoted;
}

std::string reason_of(const platform::Error& e) {
    switch (platform::error_kind(e.code())) {
        case platform::ErrorKind::NOT_FOUND:
            return "файл не найден";
        case platform::ErrorKind::ACCESS_DENIED:
            return "нет доступа к файлу";
        case platform::ErrorKind::BUSY:
            return "файл занят другой программой";
        case platform::ErrorKind::UNREACHABLE:
            return "папка недоступна";
        case platform::ErrorKind::OTHER:
            break;
    }
    return "не удалось прочитать файл: " + platform::error_words(e.code());
}

// Why a file that is not there is not: the file alone, or the folder that held it.
std::string missing_reason(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() || platform::is_dir(folder) ? "файл не найден" : "папка недоступна";
}

}  // namespace

std::string ignored_password_line(const TeamList& list) {
    if (list.ignored_password_column.empty()) {
        return "";
    }
    return "В списке команды столбец «" + list.ignored_password_column +
           "» не прочитан: пароли в общем файле не хранятся";
}

TeamList parse_team_list(std::string_view bytes) {
    if (bytes.size() > IMPORT_FILE_LIMIT) {
        throw NotTeamListError(std::string(TOO_LARGE));
    }
    std::string_view body = bytes;
    if (body.starts_with("\xEF\xBB\xBF")) {
        body.remove_prefix(3);
    }
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw NotTeamListError(std::string(EMPTY_FILE));
    }
    if (looks_like_xml(body)) {
        throw NotTeamListError(std::string(NOT_A_LIST));
    }
    std::vector<ImportEntry> entries;
    try {
        entries = read_import_entries(bytes, "team");
    } catch (const ImportFileError&) {
        throw NotTeamListError(std::string(NOT_A_LIST));
    }
    const std::string text = decode_csv_bytes(bytes);
    const CsvTable table = parse_csv(text);
    if (ends_inside_quotes(text, table.separator)) {
        throw NotTeamListError(std::string(CUT_SHORT));
    }
    // The import takes the first row as a header exactly when it gives no entry of it.
    const bool header = !table.rows.empty() && entries.size() + 1 == table.rows.size();
    if (!text.ends_with('\n') && !text.ends_with('\r') && table.rows.size() > 1 &&
        table.rows.back().cells.size() < table.rows.front().cells.size()) {
        throw NotTeamListError(std::string(CUT_SHORT));
    }

    TeamList list;
    int color_at = -1;
    int login_at = -1;
    int access_at = -1;
    if (header) {
        const auto& cells = table.rows.front().cells;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string name = cell_value(cells[i]);
            const std::string folded = iiko_core::casefold(name);
            if (is_password_header(folded)) {
                if (list.ignored_password_column.empty()) {
                    list.ignored_password_column = name;
                }
            } else if (color_at < 0 && is_color_header(folded)) {
                color_at = static_cast<int>(i);
            } else if (login_at < 0 && is_login_header(folded)) {
                login_at = static_cast<int>(i);
            } else if (access_at < 0 && is_access_header(folded)) {
                access_at = static_cast<int>(i);
            }
        }
    }
    std::map<std::size_t, const CsvRow*> by_line;
    for (const CsvRow& row : table.rows) {
        by_line.emplace(row.line, &row);
    }
    const auto cell_at = [](const CsvRow* row, int at) {
        return row && at >= 0 && static_cast<std::size_t>(at) < row->cells.size()
                   ? cell_value(row->cells[static_cast<std::size_t>(at)])
                   : std::string();
    };
    const ImportPlan plan = plan_import(entries, {});
    for (const ImportRow& row : plan.rows) {
        if (row.action != ImportAction::ADD) {
            ++list.skipped;
            continue;
        }
        const auto found = by_line.find(row.entry.place);
        const CsvRow* cells = found == by_line.end() ? nullptr : found->second;
        std::string login = cell_at(cells, login_at);
        if (has_control_character(login) || !iiko_core::is_valid_utf8(login)) {
            login.clear();
        }
        std::string access = cell_at(cells, access_at);
        if (has_control_character(access) || !iiko_core::is_valid_utf8(access)) {
            access.clear();
        }
        list.rows.push_back(
            {row.server, color_from_cell(cell_at(cells, color_at)), login, access});
    }
    if (list.rows.empty() && list.skipped > 0) {
        throw NotTeamListError(std::string(NOT_A_LIST));
    }
    return list;
}

std::string team_list_csv(const std::vector<TeamRow>& rows) {
    std::vector<iiko_core::ServerRecord> servers;
    servers.reserve(rows.size());
    // The colors by server key, a later row's winning as an assignment by key would: the
    // object's own lookup by key is a pass over its entries, so at tens of thousands of
    // rows the entries are found through a hash index instead.
    SettingsMap colors = SettingsMap::object();
    auto& entries = colors.get_ref<SettingsMap::object_t&>();
    entries.reserve(rows.size());
    std::unordered_map<std::string, std::size_t> entry_of;
    entry_of.reserve(rows.size());
    bool logins = false;
    bool access = false;
    for (const TeamRow& row : rows) {
        servers.push_back(row.server);
        std::string key = iiko_core::server_key(row.server);
        if (const auto [at, fresh] = entry_of.try_emplace(key, entries.size()); fresh) {
            entries.emplace_back(std::move(key), row.color);
        } else {
            (entries.begin() + static_cast<std::ptrdiff_t>(at->second))->second = row.color;
        }
        logins = logins || !row.login.empty();
        access = access || !row.access.empty();
    }
    std::string csv = servers_csv(servers, colors);
    if (!logins && !access) {
        return csv;
    }
    // The export's rows, read back and written again with a cell or two more each.
    const CsvTable table = parse_csv(decode_csv_bytes(csv));
    if (table.rows.size() != rows.size() + 1) {
        throw std::logic_error("the export wrote another number of rows than it was given");
    }
    std::string out = "\xEF\xBB\xBF";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (const std::string& cell : table.rows[r].cells) {
            out += csv_cell(drop_formula_guard(cell), ';');
            out += ';';
        }
        if (logins) {
            out += csv_cell(r == 0 ? LOGIN_HEADER : std::string_view(rows[r - 1].login), ';');
        }
        if (access) {
            if (logins) {
                out += ';';
            }
            out += csv_cell(r == 0 ? ACCESS_HEADER : std::string_view(rows[r - 1].access), ';');
        }
        out += "\r\n";
    }
    return out;
}

TeamRead read_team_list(const fs::path& file) {
    TeamRead read;
    try {
        const platform::FileStamp stamp = platform::file_stamp(file);
        if (!stamp.exists) {
            read.why = missing_reason(file);
            return read;
        }
        if (!platform::is_file(file)) {
            read.why = std::string(NOT_A_LIST);
            return read;
        }
        if (stamp.size > IMPORT_FILE_LIMIT) {
            read.why = std::string(TOO_LARGE);
            return read;
        }
        read.bytes = platform::read_file(file);
    } catch (const platform::Error& e) {
        read.why = platform::error_kind(e.code()) == platform::ErrorKind::NOT_FOUND
                       ? missing_reason(file)
                       : reason_of(e);
        return read;
    } catch (const std::exception& e) {
        read.why = std::string("не удалось прочитать файл: ") + e.what();
        return read;
    }
    try {
        read.list = parse_team_list(read.bytes);
    } catch (const NotTeamListError& e) {
        read.why = e.what();
        read.bytes.clear();
    } catch (const std::exception&) {
        read.why = std::string(NOT_A_LIST);
        read.bytes.clear();
    }
    return read;
}

platform::FileStamp team_list_stamp(const fs::path& file) {
    try {
        return platform::file_stamp(file);
    } catch (const std::exception&) {
        return {};
    }
}

fs::path team_copy_file() {
    if (APP_DIR.empty()) {
        throw std::logic_error("the settings folder is not known yet (init_app_dir)");
    }
    return APP_DIR / "team-list.csv";
}

void keep_team_copy(std::string_view bytes, const fs::path& copy_file) {
    try {
        bool same = false;
        try {
            same = platform::is_file(copy_file) && platform::read_file(copy_file) == bytes;
        } catch (const std::exception&) {
            same = false;  // an unreadable copy is written anew
        }
        if (same) {
            fs::last_write_time(copy_file, fs::file_time_type::clock::now());
        } else {
            platform::create_dirs(copy_file.parent_path());
            platform::write_file_atomic(copy_file, bytes);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("Не удалось сохранить копию списка команды в " +
                                 platform::path_to_utf8(copy_file) + ": " + e.what());
    }
}

std::optional<TeamCopy> read_team_copy(const fs::path& copy_file) {
    try {
        if (!platform::is_file(copy_file)) {
            return std::nullopt;
        }
        const auto written = fs::last_write_time(copy_file);
        TeamCopy copy{parse_team_list(platform::read_file(copy_file)),
                      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                          fs::file_time_type::clock::to_sys(written))};
        return copy;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string team_unavailable_line(std::string_view why,
                                  std::optional<std::chrono::system_clock::time_point> copy_time) {
    std::string line = "Список команды недоступен (" + std::string(why) + ")";
    if (copy_time) {
        const std::tm local =
            platform::local_time(std::chrono::system_clock::to_time_t(*copy_time));
        char when[32];
        std::strftime(when, sizeof when, "%d.%m.%Y %H:%M", &local);
        line += " — показана копия от ";
        line += when;
    }
    return line;
}

TeamShown look_at_team_list(const fs::path& file, const fs::path& copy_file) {
    TeamShown shown;
    shown.stamp = team_list_stamp(file);
    TeamRead read = read_team_list(file);
    if (read.ok()) {
        try {
            keep_team_copy(read.bytes, copy_file);
        } catch (const std::exception&) {
            // The list is shown all the same; the copy stays the one of an earlier read.
        }
        shown.list = std::move(read.list);
        return shown;
    }
    std::optional<TeamCopy> copy = read_team_copy(copy_file);
    shown.line = team_unavailable_line(read.why, copy ? std::optional(copy->when) : std::nullopt);
    if (copy) {
        shown.list = std::move(copy->list);
        shown.from_copy = true;
    }
    return shown;
}

}  // namespace state
