/*
 * Turns a file into servers of the Default profile, and a server list into a CSV file. Bytes
 * become entries through one of two readers, XML profile or CSV table, and both give the same
 * entry type, so all later steps treat them alike. Planning then settles each entry's server and
 * its fate without writing anything, and the import step writes the rows chosen from that plan by
 * their position in it. A failed read travels as ImportFileError until the preview turns it into a
 * box. Export shares only the path and message helpers with the import.
 */
#include "state/server_import.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <system_error>
#include <utility>

#include "iiko_core/editing.h"
#include "iiko_core/paths.h"
#include "iiko_core/server_identity.h"
#include "iiko_core/server_url.h"
#include "iiko_core/text.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "state/colors.h"
#include "state/profile_backups.h"
#include "state/profile_messages.h"
#include "state/server_csv.h"
#include "state/server_filter.h"
#include "state/server_list_actions.h"

namespace fs = std::filesystem;

namespace state {
namespace {

std::string shown(const fs::path& path) {
    return platform::path_to_utf8(path);
}

// The path as the user knows it: whole, from the root of its drive.
std::string full_path(const fs::path& file) {
    std::error_code ec;
    // The error_code form does not throw for a path the system cannot resolve; the path is then
    // shown as it was given. This matters because the callers build their log line after the
    // profile or the CSV file has already been written.
    const fs::path whole = fs::absolute(file, ec);
    return shown(ec ? file : whole);
}

// ---- What a file holds ----

ImportFileError too_large(const fs::path& file) {
    return {ImportFileError::Kind::TOO_LARGE,
            "Файл " + shown(file) + " больше 20 МБ — это не список серверов. Ничего не изменено."};
}

// A client profile: XML, in whichever encoding its byte-order mark or declaration says.
bool looks_like_xml(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        return true;
    }
    // The UTF-8 mark is not white space to the search below, so it is cut off first; otherwise a
    // profile saved with it would not seem to start with "<". A file of nothing but white space
    // finds no first character and goes to the CSV reader.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

// Control characters other than the line ends, tabs and page breaks of a text file:
// what a spreadsheet's own format, an archive or a picture is full of.
bool looks_binary(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char ch) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the "less than
        // 0x20" test, so every Cyrillic letter would make the file binary. The cast prevents that.
        // A zero byte does count as binary.
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f';
    });
}

std::vector<ImportEntry> read_profile_entries(std::string_view bytes, const fs::path& file) {
    iiko_core::ProfileLayout layout;
    try {
        layout = iiko_core::parse_profile_layout(bytes, file);
    } catch (const iiko_core::ProfileParseError& e) {
        throw ImportFileError(ImportFileError::Kind::NOT_WELL_FORMED,
                              "Файл " + shown(file) +
                                  " не является корректным профилем клиента (XML).\nСтрока " +
                                  std::to_string(e.line()) + ", столбец " +
                                  std::to_string(e.column()) + ": " + e.message());
    }
    // Tested only after the parse has succeeded, so a file that is both malformed and has a
    // DOCTYPE is reported as malformed, with its line and column.
    if (layout.has_doctype) {
        throw ImportFileError(ImportFileError::Kind::DOCTYPE,
                              "Файл " + shown(file) +
                                  " содержит объявление типа документа (DOCTYPE). Профиль "
                                  "клиента его не содержит, а такой файл может быть опасен, "
                                  "поэтому он не читается.");
    }
    std::vector<ImportEntry> entries;
    entries.reserve(layout.entries.size());
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        auto& e = layout.entries[i];
        // Places count from 1, as the user would count the entries. The values are moved out of
        // the layout, which is not used afterwards. The fields after the place are filled by
        // position and are all strings, so a swapped pair would still compile. A profile has no
        // CSV quotes, hence the false.
        entries.push_back({i + 1, std::move(e.name), std::move(e.addr), std::move(e.port),
                           std::move(e.protocol), std::move(e.sub_url), std::move(e.version),
                           false});
    }
    return entries;
}

// These values index the column arrays below, and their order from NAME to PATH is also the order
// assumed for a table without a header. COLUMN_COUNT is 6, the size of those arrays.
enum Column : int { NAME, ADDR, PORT, PROTOCOL, PATH, VERSION, COLUMN_COUNT };

// "Сервер" holds the server's address in some tables and its name in others.
constexpr int NAME_OR_ADDR = COLUMN_COUNT;

// The column a header cell names (case-folded, white space inside it one space), or -1.
int column_named(std::string_view folded) {
    struct Name {
        std::string_view text;
        int column;
    };
    // The texts must be in folded form, since they are compared byte for byte with a folded cell.
    // The size must match the number of entries exactly: a spare element would have an empty text
    // and column 0, so an empty header cell would be taken for NAME.
    static constexpr std::array<Name, 27> names = {{
        {"name", NAME},
        {"имя", NAME},
        {"название", NAME},
        {"restaurant", NAME},
        {"ресторан", NAME},
        {"restaurant name", NAME},
        {"название ресторана", NAME},
        {"address", ADDR},
        {"адрес", ADDR},
        {"server address", ADDR},
        {"адрес сервера", ADDR},
        {"host", ADDR},
        {"хост", ADDR},
        {"ip", ADDR},
        {"ip address", ADDR},
        {"ip-адрес", ADDR},
        {"server", NAME_OR_ADDR},
        {"сервер", NAME_OR_ADDR},
        {"port", PORT},
        {"порт", PORT},
        {"protocol", PROTOCOL},
        {"протокол", PROTOCOL},
        {"path", PATH},
        {"путь", PATH},
        {"serversuburl", PATH},
        {"version", VERSION},
        {"версия", VERSION},
    }};
    for (const auto& n : names) {
        if (n.text == folded) {
            return n.column;
        }
    }
    return -1;
}

// A cell's value: trimmed first, so a guard behind the spaces of a padded cell goes too.
std::string cell_value(std::string_view cell) {
    // The outer trim takes the spaces that stood inside the guard and were out of reach of the
    // first one.
    return iiko_core::trim_unicode_ws(drop_formula_guard(iiko_core::trim_unicode_ws(cell)));
}

// A header value as column_named compares it: a title wrapped onto two lines, or with
// two spaces, is still its column's name.
std::string header_text(std::string_view cell) {
    std::string text;
    // Going byte by byte is fine in UTF-8, because these four ASCII characters never occur inside
    // a longer character. "Server \r\n address" becomes "server address": the first space is kept,
    // and the rest of the run is dropped since the text already ends with one.
    for (const char c : iiko_core::casefold(cell)) {
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (!space) {
            text += c;
        } else if (!text.ends_with(' ')) {
            text += ' ';
        }
    }
    return text;
}

// Where each value stands in a header's cells (-1: nowhere); nothing when no cell names
// a column. The first column of a kind wins.
std::optional<std::array<int, COLUMN_COUNT>> header_columns(const std::vector<std::string>& cells) {
    std::array<int, COLUMN_COUNT> at;
    at.fill(-1);
    // Columns that may be a name or an address wait here until all cells are seen, because what
    // they mean depends on columns that may stand further right.
    std::vector<int> either;
    bool header = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int column = column_named(header_text(cell_value(cells[i])));
        if (column < 0) {
            continue;
        }
        header = true;
        // This test has to come before the array is indexed: NAME_OR_ADDR equals COLUMN_COUNT, one
        // past the last valid index.
        if (column == NAME_OR_ADDR) {
            either.push_back(static_cast<int>(i));
        } else if (at[static_cast<std::size_t>(column)] < 0) {
            at[static_cast<std::size_t>(column)] = static_cast<int>(i);
        }
    }
    if (!header) {
        return std::nullopt;
    }
    // The address is filled first, as a table cannot be read without it. "Имя;Сервер" gives name 0
    // and address 1; "Сервер;Адрес" has its address at 1 already, so column 0 becomes the name.
    // With two such columns and nothing else, the first is the address and the second the name.
    for (const int i : either) {
        if (at[ADDR] < 0) {
            at[ADDR] = i;
        } else if (at[NAME] < 0) {
            at[NAME] = i;
        }
    }
    return at;
}

std::vector<ImportEntry> read_csv_entries(std::string_view bytes, const fs::path& file) {
    // One recognised cell is enough to make the first row a header, which then replaces the
    // default places entirely: a column it does not name stays at -1 and is not looked for at its
    // usual position. Without a header there is no place for a version, so that value is always
    // empty.
    const CsvTable table = parse_csv(decode_csv_bytes(bytes));
    // Where each value stands.
    std::array<int, COLUMN_COUNT> at = {0, 1, 2, 3, 4, -1};
    std::size_t first_row = 0;
    if (!table.rows.empty()) {
        if (const auto named = header_columns(table.rows.front().cells)) {
            at = *named;
            first_row = 1;
        }
    }
    // With a header, the address column must be named or settled from an either-column. Without
    // one, a single row of two cells is enough, and shorter rows are left for the plan to skip one
    // by one. A table with no rows passes, so an empty file gives no entries instead of an error.
    const bool has_addr_column =
        first_row == 1 ? at[ADDR] >= 0
                       : table.rows.empty() ||
                             std::any_of(table.rows.begin(), table.rows.end(),
                                         [](const CsvRow& row) { return row.cells.size() >= 2; });
    if (!has_addr_column) {
        throw ImportFileError(
            ImportFileError::Kind::NO_ADDRESS_COLUMN,
            "В файле " + shown(file) +
                " нет столбца с адресом сервера. Назовите столбцы в первой строке (например, "
                "«Имя;Адрес;Порт;Протокол;Путь») или расположите их в порядке: имя, адрес, "
                "порт, протокол, путь.");
    }
    std::vector<ImportEntry> entries;
    // Cannot wrap below zero: first_row is 1 only when the table has a first row.
    entries.reserve(table.rows.size() - first_row);
    for (std::size_t r = first_row; r < table.rows.size(); ++r) {
        const CsvRow& row = table.rows[r];
        // A column without a place and a row too short to reach it both give an empty string. The
        // row "Кафе;srv" therefore has an empty port, protocol and path, which make_server later
        // replaces with defaults.
        const auto value = [&](Column column) {
            const int i = at[static_cast<std::size_t>(column)];
            return i >= 0 && static_cast<std::size_t>(i) < row.cells.size()
                       ? cell_value(row.cells[static_cast<std::size_t>(i)])
                       : std::string();
        };
        // A row with an unclosed quote is still passed on with its flag, so the preview can list
        // it with its line and the reason it is skipped.
        entries.push_back({row.line, value(NAME), value(ADDR), value(PORT), value(PROTOCOL),
                           value(PATH), value(VERSION), row.unclosed_quote});
    }
    return entries;
}

// ---- The plan ----

// A value the profile cannot carry as it is: a control character other than a tab (a
// line break too, which the client's XML reader would change), a non-character XML
// refuses, or bytes that are not UTF-8.
bool has_bad_character(std::string_view text) {
    // Must come first: in valid UTF-8 the byte 0xEF only ever starts a three-byte character, so
    // the byte comparisons below cannot match across two characters. They look for U+FFFE and
    // U+FFFF. At the last byte i + 1 equals the size, which substr accepts.
    if (!iiko_core::is_valid_utf8(text)) {
        return true;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t') {
            return true;
        }
        if (c == 0xEF && text.substr(i + 1, 2) == "\xBF\xBE") {
            return true;
        }
        if (c == 0xEF && text.substr(i + 1, 2) == "\xBF\xBF") {
            return true;
        }
    }
    return false;
}

// Why an address with this problem is skipped.
SkipReason address_skip(iiko_core::AddressProblem problem) {
    using Problem = iiko_core::AddressProblem;
    // There is no default case, so a compiler can warn when a new problem is not handled here. The
    // return after the switch makes a value outside the list skip the entry instead of letting it
    // through.
    switch (problem) {
        case Problem::NONE:
            return SkipReason::NONE;
        case Problem::USER_OR_PASSWORD:
            return SkipReason::USER_OR_PASSWORD;
        case Problem::QUERY:
            return SkipReason::QUERY;
        case Problem::FRAGMENT:
            return SkipReason::FRAGMENT;
        case Problem::OTHER_SCHEME:
            return SkipReason::BAD_PROTOCOL;
        case Problem::IPV6_WITHOUT_BRACKETS:
            return SkipReason::IPV6_WITHOUT_BRACKETS;
        case Problem::BAD_IPV6:
            return SkipReason::BAD_IPV6;
        case Problem::BAD_HOST:
            return SkipReason::BAD_ADDR;
        case Problem::BAD_PORT:
            return SkipReason::BAD_PORT;
        case Problem::BAD_PATH:
            return SkipReason::BAD_PATH;
    }
    return SkipReason::BAD_ADDR;
}

// The server of an entry, or why it is skipped.
SkipReason make_server(const ImportEntry& e, iiko_core::ServerRecord& server) {
    // Its values are not what the file meant: the quote would have held more of them.
    if (e.unclosed_quote) {
        return SkipReason::UNCLOSED_QUOTE;
    }
    if (e.name.empty()) {
        return SkipReason::EMPTY_NAME;
    }
    if (e.addr.empty()) {
        return SkipReason::EMPTY_ADDR;
    }
    // Every value is checked before the address is taken apart, the version included, because it
    // is copied into the server with no other check.
    for (const std::string* value : {&e.name, &e.addr, &e.port, &e.protocol, &e.path, &e.version}) {
        if (has_bad_character(*value)) {
            return SkipReason::BAD_CHARACTER;
        }
    }
    iiko_core::ServerAddress parts = check_server_address(e.addr);
    if (const SkipReason reason = address_skip(parts.problem); reason != SkipReason::NONE) {
        return reason;
    }
    // The server is filled in step by step from here, so a later refusal leaves it half done. With
    // a bad port, for instance, the name, host and protocol are already set. Its values count only
    // when the function returns NONE.
    server.name = e.name;
    server.addr = std::move(parts.host);
    server.version = e.version;
    std::string protocol = parts.protocol.empty() ? e.protocol : std::move(parts.protocol);
    std::string port = parts.port.empty() ? e.port : std::move(parts.port);
    std::string path = parts.path.empty() ? e.path : std::move(parts.path);
    server.protocol =
        protocol.empty() ? std::string("https") : iiko_core::ascii_lower(std::move(protocol));
    if (server.protocol != "http" && server.protocol != "https") {
        return SkipReason::BAD_PROTOCOL;
    }
    // The default port depends on the protocol, so the protocol has to be settled and lower-cased
    // by now: "HTTP" with no port gives 80, not 443.
    if (port.empty()) {
        server.port = std::string(iiko_core::default_port(server.protocol));
    } else if (auto number = iiko_core::port_number(port)) {
        server.port = std::move(*number);
    } else {
        return SkipReason::BAD_PORT;
    }
    // The slash is added before the trailing one is cut, so "resto/" becomes "/resto/" and then
    // "/resto". An empty path and a lone "/" both end up empty and take the default path. Only one
    // trailing slash is cut; whatever remains must pass is_server_path.
    if (!path.starts_with('/')) {
        path.insert(0, "/");
    }
    if (path.ends_with('/')) {
        path.pop_back();
    }
    if (path.empty()) {
        server.server_sub_url = iiko_core::DEFAULT_SUB_URL;
    } else if (iiko_core::is_server_path(path)) {
        server.server_sub_url = std::move(path);
    } else {
        return SkipReason::BAD_PATH;
    }
    return SkipReason::NONE;
}

// Worded to follow "пропущен: " in import_status, so each text is a lower-case phrase without a
// full stop.
std::string_view reason_text(SkipReason reason) {
    switch (reason) {
        case SkipReason::UNCLOSED_QUOTE:
            return "незакрытая кавычка";
        case SkipReason::EMPTY_NAME:
            return "нет имени";
        case SkipReason::EMPTY_ADDR:
            return "нет адреса";
        case SkipReason::BAD_CHARACTER:
            return "недопустимый символ";
        case SkipReason::USER_OR_PASSWORD:
            return "в адресе имя пользователя или пароль";
        case SkipReason::QUERY:
            return "в адресе есть параметры после «?»";
        case SkipReason::FRAGMENT:
            return "в адресе есть часть после «#»";
        case SkipReason::IPV6_WITHOUT_BRACKETS:
            return "адрес IPv6 без квадратных скобок";
        case SkipReason::BAD_IPV6:
            return "в квадратных скобках не адрес IPv6";
        case SkipReason::BAD_ADDR:
            return "адрес не может быть именем сервера";
        case SkipReason::BAD_PROTOCOL:
            return "протокол не http и не https";
        case SkipReason::BAD_PORT:
            return "порт не от 1 до 65535";
        case SkipReason::BAD_PATH:
            return "недопустимый путь";
        case SkipReason::REPEATED:
            return "адрес уже был выше в файле";
        case SkipReason::NONE:
            break;
    }
    return "";
}

// ---- The write ----

Box import_error_box(const std::string& text) {
    // The text promises that the profile is unchanged, so this box suits only failures before or
    // instead of the write. A failure after it needs its own box, as at the end of import_servers.
    return Box{Box::Kind::FAILURE, "Серверы не импортированы",
               "Профиль клиента Default не изменён, ни один сервер не добавлен.\n\n" + text};
}

// An empty result means the edit was made; import_servers takes any box to mean that nothing was
// written and stops there.
std::optional<Box> refusal_box(iiko_core::AddServersResult::Outcome outcome) {
    using Outcome = iiko_core::AddServersResult::Outcome;
    const std::string file = shown(iiko_core::DEFAULT_CONFIG);
    switch (outcome) {
        case Outcome::ADDED:
            return std::nullopt;
        case Outcome::NO_PROFILE:
            return import_error_box("Не найден " + file);
        case Outcome::ROOT_END_NOT_SINGLE:
            return import_error_box("Закрывающий тег </config> должен быть в " + file +
                                    " ровно один раз.");
        case Outcome::WOULD_BREAK_DOCUMENT:
            return import_error_box("После правки " + file + " перестал бы быть корректным XML.");
    }
    return std::nullopt;
}

// ---- Export ----

constexpr std::string_view EXPORT_HEADER = "Имя;Адрес;Протокол;Порт;Путь;Версия;Цвет";

// Palette entries with no color or an empty one are passed over, so a server without a color gets
// an empty cell and not the label of such an entry. A color outside the palette is returned as
// stored.
std::string color_name(const std::string& color) {
    for (const auto& filter : COLOR_FILTERS) {
        if (filter.color && !filter.color->empty() && *filter.color == color) {
            return std::string(filter.label);
        }
    }
    return color;
}

}  // namespace

std::vector<ImportEntry> read_import_entries(std::string_view bytes, const fs::path& file) {
    // The limit itself is allowed: a file of exactly 20971520 bytes is read. The test is repeated
    // here although read_import_file asks the size first, since bytes may come straight to this
    // function or the file may have grown in between.
    if (bytes.size() > IMPORT_FILE_LIMIT) {
        throw too_large(file);
    }
    // The XML test must precede the binary one: a UTF-16 profile holds a zero byte in each of its
    // ASCII characters and would be refused as binary.
    if (looks_like_xml(bytes)) {
        return read_profile_entries(bytes, file);
    }
    if (looks_binary(bytes)) {
        throw ImportFileError(ImportFileError::Kind::BINARY,
                              "Файл " + shown(file) +
                                  " не текстовый. Импорт читает таблицу CSV (в Excel: «Сохранить "
                                  "как» → «CSV (разделители — точки с запятой)») или профиль "
                                  "клиента backclient.config.xml.");
    }
    return read_csv_entries(bytes, file);
}

std::vector<ImportEntry> read_import_file(const fs::path& file) {
    std::string bytes;
    try {
        // The size is asked first, so a huge file is refused without being read.
        if (platform::file_stamp(file).size > IMPORT_FILE_LIMIT) {
            throw too_large(file);
        }
        bytes = platform::read_file(file);
    } catch (const ImportFileError&) {
        throw;
    } catch (const std::exception& e) {
        throw ImportFileError(ImportFileError::Kind::UNREADABLE,
                              "Не удалось прочитать файл " + shown(file) + ".\n\n" + e.what());
    }
    return read_import_entries(bytes, file);
}

std::string import_status(const ImportRow& row) {
    switch (row.action) {
        case ImportAction::ADD:
            return "добавить";
        case ImportAction::LISTED:
            return "уже в списке";
        case ImportAction::SKIPPED:
            break;
    }
    return "пропущен: " + std::string(reason_text(row.reason));
}

std::size_t ImportPlan::addable() const {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const ImportRow& r) {
        return r.action == ImportAction::ADD;
    }));
}

ImportPlan plan_import(const std::vector<ImportEntry>& entries,
                       const iiko_core::ServerRecords& listed) {
    // Identities are gathered in a set once, so each entry is a lookup and not a pass over the
    // whole list.
    std::set<iiko_core::ServerIdentity> listed_servers;
    for (const auto& server : listed) {
        listed_servers.insert(duplicate_identity(server));
    }
    std::set<iiko_core::ServerIdentity> added_servers;
    ImportPlan plan;
    plan.rows.reserve(entries.size());
    for (const ImportEntry& entry : entries) {
        // A row starts as skipped, and only the branches below change that, so a refused entry
        // needs no further step. A listed row keeps the reason NONE.
        ImportRow row{entry, {}, ImportAction::SKIPPED, SkipReason::NONE};
        row.reason = make_server(entry, row.server);
        if (row.reason == SkipReason::NONE) {
            iiko_core::ServerIdentity key = duplicate_identity(row.server);
            // The listed servers are asked first, so two entries for a server already in the list
            // both show as listed, not as repeated. The key is moved into the second set only
            // after this lookup. Entries refused by make_server never get here, so a bad row does
            // not make a later good one a repeat.
            if (listed_servers.contains(key)) {
                row.action = ImportAction::LISTED;
            } else if (!added_servers.insert(std::move(key)).second) {
                row.reason = SkipReason::REPEATED;
            } else {
                row.action = ImportAction::ADD;
            }
        }
        plan.rows.push_back(std::move(row));
    }
    return plan;
}

std::string import_foot(std::size_t checked, std::size_t total) {
    return "Будет добавлено: " + std::to_string(checked) + " из " + std::to_string(total);
}

// Each return sets exactly one of the plan and the box. The load error comes first because without
// a list that was read, duplicates could not be told from new servers. A file whose entries are
// all skipped still gets a plan, so the user sees why.
ImportPreview prepare_import(const fs::path& file,
                             const iiko_core::ServerRecords& listed,
                             const std::optional<std::string>& load_error) {
    ImportPreview preview;
    if (load_error) {
        preview.box = unread_list_box(*load_error);
        return preview;
    }
    std::vector<ImportEntry> entries;
    try {
        entries = read_import_file(file);
    } catch (const ImportFileError& e) {
        preview.box = Box{Box::Kind::FAILURE, std::string(IMPORT_TITLE), e.what()};
        return preview;
    }
    if (entries.empty()) {
        preview.box = Box{Box::Kind::INFO, std::string(IMPORT_TITLE),
                          "В файле " + shown(file) + " нет ни одного сервера."};
        return preview;
    }
    preview.plan = plan_import(entries, listed);
    return preview;
}

ImportOutcome import_servers(const ImportPlan& plan, const std::vector<std::size_t>& chosen,
                             const fs::path& file, const iiko_core::LogCallback& log) {
    ImportOutcome outcome;
    std::vector<iiko_core::ServerRecord> servers;
    for (const std::size_t place : chosen) {
        // at() throws std::out_of_range for a place outside the plan; this happens before the
        // profile is touched. The places must therefore come from this same plan.
        const ImportRow& row = plan.rows.at(place);
        if (row.action == ImportAction::ADD) {
            servers.push_back(row.server);
        }
    }
    if (servers.empty()) {
        return outcome;
    }
    // The time is taken when the callback runs, so the copy is stamped with the moment of the
    // edit.
    const auto keep_copy = [](std::string_view bytes) {
        return profile_copy_line(
            keep_profile_copy(bytes, profile_copies_dir(), std::chrono::system_clock::now()));
    };
    const iiko_core::LogCallback out = iiko_core::log_or_stdout(log);
    try {
        const auto result = iiko_core::add_servers(servers, out, keep_copy);
        outcome.box = refusal_box(result.outcome);
        outcome.added = result.added.size();
    } catch (const std::exception& e) {
        outcome.box = import_error_box(describe_profile_error(e));
    }
    if (outcome.box) {
        return outcome;  // nothing was written: the list stays as it is
    }
    out("Импортировано серверов: " + std::to_string(outcome.added) + " (из " + full_path(file) +
        ")");
    try {
        // The write has succeeded by now, so a failure here must not look like a failed import:
        // the added count stays set, fresh stays empty and the box says that only the list on
        // screen is old.
        outcome.fresh = iiko_core::read_server_list();
    } catch (const std::exception& e) {
        outcome.box = Box{Box::Kind::FAILURE, "Список серверов не обновлён",
                          "Серверы импортированы. Профиль клиента Default не удалось прочитать "
                          "заново, в списке показано прежнее содержимое.\n\n" +
                              describe_profile_error(e)};
    }
    return outcome;
}

std::string servers_csv(const iiko_core::ServerRecords& servers,
                        const SettingsMap& server_colors,
                        const iiko_core::ServerRecords* listed) {
    // Both arms are existing lists, so the reference binds without a copy, and the list outlives
    // the index as ColorIndex requires. Passing only the visible part as the whole list could make
    // a server look alone at its host and give it a color that is not its own.
    const ColorIndex colors(server_colors, listed ? *listed : servers);
    // The byte-order mark lets Excel recognise the file as UTF-8; without it Cyrillic text may be
    // shown in a legacy code page.
    std::string csv = "\xEF\xBB\xBF";
    csv += EXPORT_HEADER;
    csv += "\r\n";
    for (const auto& server : servers) {
        // The order must match EXPORT_HEADER cell for cell. It differs from the order of a table
        // without a header, with the protocol before the port, so reading the file back relies on
        // its header row. The color column is not one the import knows and is ignored there.
        const std::string cells[] = {server.name,
                                     server.addr,
                                     server.protocol,
                                     server.port,
                                     server.server_sub_url,
                                     server.version,
                                     color_name(colors.color_of(server))};
        bool first = true;
        for (const auto& cell : cells) {
            if (!first) {
                csv += ';';
            }
            first = false;
            csv += csv_cell(cell, ';');
        }
        csv += "\r\n";
    }
    return csv;
}

std::optional<Box> export_servers(const iiko_core::ServerRecords& servers,
                                  const SettingsMap& server_colors, const fs::path& file,
                                  const iiko_core::LogCallback& log,
                                  const iiko_core::ServerRecords* listed) {
    // The CSV is built inside the try as well, so a failure while building it also ends in the
    // box. The log line comes after the write and so appears only for a finished export.
    try {
        platform::write_file_atomic(file, servers_csv(servers, server_colors, listed));
    } catch (const std::exception& e) {
        return Box{Box::Kind::FAILURE, "Список не экспортирован",
                   "Не удалось записать файл " + shown(file) + ".\n\n" + e.what()};
    }
    iiko_core::log_or_stdout(log)("Экспортировано серверов: " + std::to_string(servers.size()) +
                                  " (в " + full_path(file) + ")");
    return std::nullopt;
}

}  // namespace state
