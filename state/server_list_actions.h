#pragma once
// The rules of the server list's actions (add, delete, color labels), without any
// window: what is checked, what is written, which box the user is shown and what the
// list becomes. The window asks these functions, shows the boxes they return through
// its prompter and redraws the list they give. Everything here runs on the main thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/log.h"
#include "iiko_core/server_identity.h"
#include "iiko_core/server_records.h"
#include "iiko_core/server_url.h"
#include "iiko_core/servers.h"
#include "state/box.h"
#include "state/settings.h"

namespace state {

// ---- Adding a server ----

// An address (trimmed) as the add dialog and the import take it apart
// (iiko_core::parse_server_address), with one rule more: a host needs a "." unless it is
// an IPv6 literal in brackets, so that "localhost" or a name only one network knows is
// refused (as BAD_HOST).
iiko_core::ServerAddress check_server_address(std::string_view addr);

// The add dialog's fields after their check: the name and the address trimmed of
// Unicode white space, or the warning that keeps the dialog open.
struct ServerFields {
    std::string name;
    std::string addr;
    std::optional<Box> refusal;
};
// Both fields must be non-empty after trimming, and check_server_address must find no
// problem in the address; each problem has a warning of its own ("Проверьте адрес").
ServerFields check_server_fields(std::string_view name, std::string_view addr);

// The server the add dialog writes, or the warning that keeps the dialog open. The fields
// are checked by check_server_fields. A bare host (one trailing "/" dropped) is the
// address as typed, with the protocol, port and sub URL left empty: the add writes
// today's entry. Any other address gives the server its host as the address, its
// protocol ("https" without a scheme), its port (the protocol's default when it gives
// none) and its path ("/resto" when it gives none).
struct NewServer {
    iiko_core::ServerRecord server;
    std::optional<Box> refusal;
};
NewServer check_new_server(std::string_view name, std::string_view addr);

// A host as the duplicate checks compare it: trimmed, Unicode full case folding (a name
// in Cyrillic has cases too), every trailing "/" removed, in this order.
std::string normalize_addr(std::string_view addr);

// A server as the duplicate checks compare it: its identity (iiko_core::server_identity:
// the port and the path after their defaults) with the host as normalize_addr gives it.
iiko_core::ServerIdentity duplicate_identity(const iiko_core::ServerRecordView& server);

// The first listed server with the same duplicate_identity as `server`: the same host at
// another port or path is another server. None when none is.
std::optional<iiko_core::ServerRecord> find_listed_server(
    const iiko_core::ServerRecords& servers, const iiko_core::ServerRecord& server);

// The box that refuses a server already listed as `listed`, which it names by its key
// (iiko_core::server_key) and its name.
Box duplicate_server_box(const iiko_core::ServerRecord& listed);

// What an add came to.
struct AddOutcome {
    // True only when the server was added and the list read again: the dialog closes.
    bool close_dialog = false;
    // A box for the dialog (a duplicate, an error); none for a refusal that add_server
    // reported in the log.
    std::optional<Box> box;
    // The list read anew, with the stamp of the profile it was read from; the window
    // replaces its list with it (keeping the selection). Absent when nothing needs
    // redrawing or the profile could not be read again.
    std::optional<iiko_core::ServerListRead> fresh;
};

// The add of a server whose fields passed check_server_fields, against the list the
// window shows (`servers`). Nothing is written when `load_error` is set (the list was
// never read) or the server is listed (find_listed_server); otherwise iiko_core::add_server reports
// through `log` and the list is read again. File and parse errors are caught and become an error
// box; the list is then read again when the profile can be read, as the entry may have been
// written.
AddOutcome add_listed_server(const iiko_core::ServerRecords& servers,
                             const std::optional<std::string>& load_error, const std::string& name,
                             const std::string& addr, const iiko_core::LogCallback& log);
// The same for a server that check_new_server gave: its protocol, port and sub URL are
// written with it when it has them (iiko_core::add_server of the record).
AddOutcome add_listed_server(const iiko_core::ServerRecords& servers,
                             const std::optional<std::string>& load_error,
                             const iiko_core::ServerRecord& server,
                             const iiko_core::LogCallback& log);

// ---- Deleting servers ----

// The box that refuses a delete before the question: a list that was never read
// (error; its rows are empty anyway) or nothing selected (information). None when the
// question may be asked.
std::optional<Box> delete_refusal(const std::vector<std::string>& keys,
                                  const std::optional<std::string>& load_error);

// The question's title and text for a delete of the servers at the places `selected` of
// `servers` (the list as shown), in this order: each named by its key (server_key), and
// "Будут удалены папки доменов в %APPDATA%\iiko\RMS\." only when the delete would
// remove at least one domain folder (iiko_core::domain_folders_after_delete, the
// servers not selected being the ones left). Reads the domain profiles.
inline constexpr std::string_view DELETE_QUESTION_TITLE = "Подтверждение удаления";
std::string delete_question(const iiko_core::ServerRecords& servers,
                            const std::vector<std::size_t>& selected);

// What a delete came to.
struct DeleteOutcome {
    // The keys of the servers (iiko_core::server_key) removed from the Default profile, in
    // order, and of those not found there, or all of them after an error.
    std::vector<std::string> removed;
    std::vector<std::string> not_removed;
    std::optional<Box> box;                          // an error to show after the redraw
    std::optional<iiko_core::ServerListRead> fresh;  // as for an add
};

// Removes the servers at the places `selected` of `servers` (the list as shown, top to
// bottom) in one edit of the Default profile with iiko_core::remove_entries (reporting
// through `log`, each server named by its key): each the very entry its row shows, also
// where an address is listed twice; a domain folder goes only when no server left uses
// it. Before the profile is written, its bytes as read are kept as a copy in
// profile_copies_dir() ("Копия профиля Default: {path}" in the log). A copy that cannot
// be written, or a file or parse error, removes none of them and becomes an error box
// that says so. For each server actually removed, the color entries it was shown from
// go from `server_colors`: under its key, its fallback (state/server_keys.h) and its
// name. Afterwards the list is read again. The window then
// saves the settings and redraws the list, whatever the outcome.
DeleteOutcome delete_servers(const iiko_core::ServerRecords& servers,
                             const std::vector<std::size_t>& selected, SettingsMap& server_colors,
                             const iiko_core::LogCallback& log);

// ---- Color labels ----

// The box shown instead of the picker when nothing is selected.
Box color_refusal_box();

// Sets `color` under the key of each of `chosen` (servers of the list `servers`), or for
// the empty color removes the entries it could be shown from: under its key, under its
// fallback (state/server_keys.h) and under its name. An entry under a name is never
// touched by a color that is set.
void apply_server_color(SettingsMap& server_colors,
                        const iiko_core::ServerRecords& servers,
                        const std::vector<iiko_core::ServerRecord>& chosen,
                        const std::string& color);

// The log line after a color was applied to `count` servers.
std::string color_applied_line(std::size_t count);

}  // namespace state
