#pragma once
// Adding and removing servers in the client's Default profile, which holds the server
// list. Both edit the file as text, leaving everything else in it as it was, and report
// every outcome as one log line. Called on the main thread; a login may edit the same
// profile meanwhile, and the profile lock keeps both changes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/log.h"
#include "iiko_core/server_record.h"
#include "iiko_core/text_edits.h"

namespace iiko_core {

// Appends a server entry for `name` and `addr` (both trimmed by the caller) as the last
// one of the Default profile, after writing the profile as it was to its backup. False,
// with a "❌ …" line and nothing written, when there is no Default profile, when it
// already holds this server (holds_server: the same address, host letters in any case,
// port and path; another port or path is another server), or when it offers no safe
// place for the entry ("</config>" not there exactly once, or an edit that would break
// it). The line for a server held names it by its key (server_key). File, decoding and
// write errors reach the caller.
bool add_server(const std::string& name, const std::string& addr, const LogCallback& log = {});
// The same for a whole server: its entry written by server_entry_block, with its own
// protocol, port, sub URL and version (those left empty as the entry above writes them).
bool add_server(const ServerRecord& server, const LogCallback& log = {});

// An entry to remove: where it stands (see EntryRef) and the key its lines name it by
// when it is not cut (server_key of the row's record; the address for one given by its
// address alone).
struct EntryToRemove {
    EntryRef entry;
    std::string key;
};

// Cuts the entries of `addrs` out of the Default profile in one edit: one read, one
// parse and, when anything was cut, one write of the file, under the profile lock; no
// backup. The entries go as successive single removals would cut them: for each
// address the first entry with it in text order, so an address given twice takes the
// first two. Gives the addresses cut, in the order given (twice for one cut twice).
// After the write, for each address in the order given, its lines as a single removal
// logs them:
// - cut: "✅ Сервер '{key}' удалён из конфига" (server_key of the entry cut), then the
//   fate of each domain folder made for that server (domain_folders_after_delete, the
//   servers left in the profile's list deciding): a folder that a server still listed
//   uses stays ("Папка домена … оставлена: …"), any other goes (remove_domain_folder:
//   a "🗑 …" or "⚠ …" line). A folder whose profile names another server is not this
//   server's and stays without a line;
// - no list entry with it left: "❌ Сервер с адресом '{key}' не найден";
// - listed, but not as a block of its own that can be cut out: "❌ Не удалось найти
//   отдельный блок для '{key}'" (for remove_servers the key is the address given).
// An address not cut stops none of the others. An empty list, or no Default profile:
// nothing read, written or logged. File, decoding, XML and write errors reach the
// caller before any line is logged; the profile then stays as it was and no domain
// folder is removed. No line is logged while the profile lock is held.
std::vector<std::string> remove_servers(const std::vector<std::string>& addrs,
                                        const LogCallback& log = {});

// Called under the profile lock, once an edit knows it will write the profile, with
// the profile's bytes as read; gives a line logged before every other line of the
// edit. What it throws stops the edit before anything is written, and reaches the
// caller.
using BeforeWrite = std::function<std::string(std::string_view bytes)>;
using BeforeRemoval = BeforeWrite;

// remove_servers for entries given with their places (see EntryRef): each cuts the
// entry a row of the list shows, also where the list holds an address twice; the lines
// of an entry not cut name it by its `key`. `before_write`, when given, runs before the
// write.
std::vector<std::string> remove_entries(const std::vector<EntryToRemove>& entries,
                                        const LogCallback& log = {},
                                        const BeforeRemoval& before_write = {});

// remove_servers for one address: true when its entry was cut, whatever became of its
// domain folder; false (profile unchanged) when there is no Default profile or no
// such entry, or the entry cannot be cut out as a block of its own.
bool remove_server(const std::string& addr, const LogCallback& log = {});

// What add_servers came to.
struct AddServersResult {
    enum class Outcome {
        ADDED,                 // the entries not held already were written (none: nothing written)
        NO_PROFILE,            // there is no Default profile; nothing written
        ROOT_END_NOT_SINGLE,   // "</config>" is not in it exactly once; nothing written
        WOULD_BREAK_DOCUMENT,  // the edit would break it; nothing written
    };
    Outcome outcome = Outcome::ADDED;
    std::vector<std::size_t> added;  // places in the list given of the entries written
    std::vector<std::size_t> held;   // of those left out: the profile holds the server
};

// Appends entries for `servers` (names and addresses trimmed by the caller; each
// written by server_entry_block, with its own protocol, port, sub URL and version) as
// the last ones of the Default profile, in this order, in one edit under the profile
// lock: one read, one write. A server the profile already holds (as add_server refuses
// it), or that an earlier one of the list brings (the same server_identity), is left
// out. `before_write`, when given, runs before the write and its line
// is the one logged, after the lock is let go; nothing else is logged, as the caller
// reports the whole. File, decoding and write errors reach the caller, and then the
// profile stays as it was.
AddServersResult add_servers(const std::vector<ServerRecord>& servers, const LogCallback& log = {},
                             const BeforeWrite& before_write = {});

}  // namespace iiko_core
