#pragma once
// Bringing servers in from a file and writing the list out, without any window: what a
// file holds (a CSV table as people make it, or a client profile), what an import of it
// would do to the list, the one edit of the Default profile that makes it, and the CSV
// that the export writes. The window shows the plan, lets the user choose its rows,
// and shows the boxes these functions give. Everything here runs on the main thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/log.h"
#include "iiko_core/server_records.h"
#include "iiko_core/servers.h"
#include "state/box.h"
#include "state/settings.h"

namespace state {

// The largest file an import reads.
inline constexpr std::uintmax_t IMPORT_FILE_LIMIT = std::uintmax_t{20} * 1024 * 1024;

// The title of the preview and of the import's boxes.
inline constexpr std::string_view IMPORT_TITLE = "Импорт серверов";

// A file the import does not read. what() is the Russian text for the box, naming
// the file.
class ImportFileError : public std::runtime_error {
public:
    enum class Kind {
        UNREADABLE,         // the system could not read it (its message follows)
        TOO_LARGE,          // over IMPORT_FILE_LIMIT
        BINARY,             // not text: a spreadsheet's own format, a picture, ...
        NOT_WELL_FORMED,    // looks like XML and is not well-formed
        DOCTYPE,            // XML with a document type declaration
        NO_ADDRESS_COLUMN,  // a CSV table without a column of addresses
    };
    ImportFileError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// One server as a file gives it, each value as written there (trimmed, the
// spreadsheet's formula guard dropped), empty where the file has none.
struct ImportEntry {
    std::size_t place = 0;  // the CSV line its row starts on, or the entry's number in a profile
    std::string name;
    std::string addr;
    std::string port;
    std::string protocol;
    std::string path;
    std::string version;
    bool unclosed_quote = false;  // its CSV row opens a quote nothing closes
    bool operator==(const ImportEntry&) const = default;
};

// The servers of a file's bytes (`file` names it in errors). A file that starts (after
// a byte-order mark and white space) with "<", or with a UTF-16 byte-order mark, is a
// client profile: its ServersList entries, read by the profile's reader. Anything else
// is a CSV table (server_csv.h): its first row is a header when one of its cells is a
// column's name in any case (white space inside it taken as one space):
//   name:     name, имя, название, restaurant, ресторан, restaurant name, название ресторана
//   address:  address, адрес, server address, адрес сервера, host, хост, ip, ip address,
//             ip-адрес
//   either:   server, сервер (the address when no other column is, else the name)
//   port/порт, protocol/протокол, path/путь/ServerSubUrl, version/версия
// (other columns are ignored; of two columns of one kind the first is read); otherwise
// the columns are name, address, port, protocol, path. A value is trimmed, then loses
// the spreadsheet's formula guard (drop_formula_guard). An empty file gives no entries.
// Throws ImportFileError: over IMPORT_FILE_LIMIT, control characters in what would be a
// CSV table, a profile that is not well-formed or declares a document type, a header
// without an address column, or rows none of which has a second column.
std::vector<ImportEntry> read_import_entries(std::string_view bytes,
                                             const std::filesystem::path& file);

// The same for a file on disk; the size is checked before it is read.
std::vector<ImportEntry> read_import_file(const std::filesystem::path& file);

// What an import does with one entry.
enum class ImportAction { ADD, LISTED, SKIPPED };

// Why an entry is skipped.
enum class SkipReason {
    NONE,
    UNCLOSED_QUOTE,  // the CSV row opens a quote that nothing closes
    EMPTY_NAME,
    EMPTY_ADDR,
    BAD_CHARACTER,          // a value holds a control character (a line break, say)
    USER_OR_PASSWORD,       // "user:password@" in the address
    QUERY,                  // "?..." in the address
    FRAGMENT,               // "#..." in the address
    IPV6_WITHOUT_BRACKETS,  // an IPv6 literal not in brackets
    BAD_IPV6,               // brackets that hold no IPv6 literal
    BAD_ADDR,               // the address check of the add dialog refuses its host
    BAD_PROTOCOL,           // not http or https (a scheme in the address included)
    BAD_PORT,               // not a number from 1 to 65535
    BAD_PATH,               // a path that check_server_address would refuse
    REPEATED,               // an earlier entry of the file brings the same server
};

// One row of the preview: the entry as the file gives it, the server it would become,
// and what happens to it.
struct ImportRow {
    ImportEntry entry;
    iiko_core::ServerRecord server;  // filled in for Add and Listed
    ImportAction action = ImportAction::SKIPPED;
    SkipReason reason = SkipReason::NONE;
};

// "добавить", "уже в списке" or "пропущен: {why}".
std::string import_status(const ImportRow& row);

struct ImportPlan {
    std::vector<ImportRow> rows;  // one per entry, in file order
    std::size_t addable() const;  // the rows to add
};

// The server an entry becomes: its address taken apart by check_server_address (the
// add dialog's rules; the address's own protocol, port and path win over the columns');
// then the protocol in lower case ("https" when empty), the port as a number ("443",
// or "80" for http, when empty), the path with a leading "/" and without a trailing one
// ("/resto" when empty). An entry is skipped, for the first of these that holds: its
// CSV row opens a quote that nothing closes, no name, no address, a control character in a value, a
// problem of its address (a user or password, a query, a fragment, an IPv6 literal without brackets
// or bad ones inside, a host that cannot be a server's name, another scheme, a bad port or path), a
// protocol other than http and https, a port that is not a number from 1 to 65535, a path that an
// address could not hold. A server that `listed` holds (find_listed_server: the same host without
// regard to case, at the same port and path) is Listed; of the rows left to add that name one
// server, the first is added and the later ones are skipped as repeated.
ImportPlan plan_import(const std::vector<ImportEntry>& entries,
                       const iiko_core::ServerRecords& listed);

// The foot of the preview.
std::string import_foot(std::size_t checked, std::size_t total);

// The preview of a file for the list the window shows: the plan, or the box that
// says why there is none (the list was never read, the file is refused, it holds no
// server).
struct ImportPreview {
    std::optional<ImportPlan> plan;
    std::optional<Box> box;
};
ImportPreview prepare_import(const std::filesystem::path& file,
                             const iiko_core::ServerRecords& listed,
                             const std::optional<std::string>& load_error);

// What an import came to.
struct ImportOutcome {
    std::size_t added = 0;
    std::optional<Box> box;                          // an error to show after the redraw
    std::optional<iiko_core::ServerListRead> fresh;  // the list read again, as for an add
};

// Adds the rows `chosen` (places in plan.rows; rows that are not to be added are
// passed over) to the Default profile in one edit (iiko_core::add_servers), after
// keeping a copy of the profile as a delete does ("Копия профиля Default: {path}"),
// then logs "Импортировано серверов: N (из {file})" with the file's full path and
// reads the list again. Nothing chosen: nothing written, logged or read. A copy that
// cannot be written, a profile that cannot be read, edited or written: nothing
// written, and an error box that says why.
ImportOutcome import_servers(const ImportPlan& plan, const std::vector<std::size_t>& chosen,
                             const std::filesystem::path& file, const iiko_core::LogCallback& log);

// ---- Export ----

// The CSV of `servers` for a spreadsheet: UTF-8 with a byte-order mark, ";", CR LF,
// the header "Имя;Адрес;Протокол;Порт;Путь;Версия;Цвет", one row per server (its
// color label's name, or its stored value when it is none of the palette's), cells
// as csv_cell writes them. No login or password. `listed`: the whole list that
// `servers` are shown from, when they are only part of it (a color kept under an
// address belongs to a server only while it is alone at its host, state/server_keys.h).
std::string servers_csv(const iiko_core::ServerRecords& servers,
                        const SettingsMap& server_colors,
                        const iiko_core::ServerRecords* listed = nullptr);

// Writes servers_csv to `file` crash-safe and logs "Экспортировано серверов: N (в
// {file})"; an error box when it cannot be written (the file then stays as it was).
std::optional<Box> export_servers(const iiko_core::ServerRecords& servers,
                                  const SettingsMap& server_colors,
                                  const std::filesystem::path& file,
                                  const iiko_core::LogCallback& log,
                                  const iiko_core::ServerRecords* listed = nullptr);

}  // namespace state
