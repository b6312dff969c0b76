/*
 * Adds and removes entries in the Default profile by editing its text. Each operation reads,
 * checks, edits and writes under one hold of the profile lock, so a parallel login cannot change
 * the file between read and write. Results are gathered in local values and logged after the lock
 * is released. Removal goes on to the domain folders only after the profile has been written,
 * because deleting a folder takes the same lock again. The single adds write a backup first, while
 * the batch add and the removals leave that to their callback.
 */
#include "iiko_core/editing.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "iiko_core/domain_folder.h"
#include "iiko_core/domain_profiles.h"
#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/server_identity.h"
#include "iiko_core/servers.h"
#include "iiko_core/text.h"
#include "iiko_core/text_edits.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace iiko_core {
namespace {

std::string shown(const fs::path& path) {
    return platform::path_to_utf8(path);
}

// The line for an add that the profile's text refused; nothing was written.
std::string add_refused_line(const std::string& name, EditRefusal why) {
    if (why == EditRefusal::ROOT_END_NOT_SINGLE) {
        return "❌ Сервер '" + name + "' не добавлен: закрывающий тег </config> должен быть в " +
               shown(DEFAULT_CONFIG) + " ровно один раз, файл оставлен без изменений";
    }
    return "❌ Сервер '" + name + "' не добавлен: после правки " + shown(DEFAULT_CONFIG) +
           " перестал бы быть корректным XML, файл оставлен без изменений";
}

// The cuts of a removal, the line of `before_write`, and what becomes of the domain
// folders of the servers cut; the caller holds lock_profiles(). nullopt when there is no
// Default profile.
struct Removal {
    // `outcome` and `cut_entry` in here run parallel to the requested entries, unlike `cut` below,
    // which holds only the successful ones.
    EntryCuts cuts;
    std::vector<ServerRecord> cut;  // the record of each entry cut, in the order given
    std::vector<FolderFate> fates;  // FolderFate::owner is a place in `cut`
    // Stays empty when nothing was cut or no callback was given.
    std::string first_line;
};

std::optional<Removal> cut_from_default_locked(const std::vector<EntryRef>& entries,
                                               const BeforeRemoval& before_write) {
    if (!platform::is_file(DEFAULT_CONFIG)) {
        return std::nullopt;
    }
    // Both forms are kept: the callback gets the raw bytes, the edit works on the decoded text.
    std::string bytes = platform::read_file(DEFAULT_CONFIG);
    const std::string text = decode_text_file(bytes, DEFAULT_CONFIG);
    // One parse serves the question and every cut; an error names the file.
    const ProfileLayout layout = parse_profile_layout(text, DEFAULT_CONFIG);
    Removal removal{cut_server_entries(text, entries, layout), {}, {}, {}};
    std::vector<bool> gone(layout.entries.size(), false);
    // `place` is an index into `layout.entries`, empty for a request that was not cut. Marking it
    // in `gone` lets the loop over the remaining servers tell two entries with equal addresses
    // apart.
    for (const auto& place : removal.cuts.cut_entry) {
        if (place) {
            gone[*place] = true;
            removal.cut.push_back(record_from_entry(layout.entries[*place]));
        }
    }
    // Nothing cut means no callback and no write, but the outcomes are still returned for logging.
    if (removal.cut.empty()) {
        return removal;
    }
    // Must stay ahead of the write: if the callback throws, the profile is still untouched.
    if (before_write) {
        removal.first_line = before_write(bytes);
    }
    write_text_file(DEFAULT_CONFIG, removal.cuts.text, profile_line_end());
    // The servers left are those the list shows after the cut.
    std::vector<ServerRecord> left;
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        if (!gone[i] && !layout.entries[i].name.empty() && !layout.entries[i].addr.empty()) {
            left.push_back(record_from_entry(layout.entries[i]));
        }
    }
    // Runs while the domain profiles are still on disk, since their content shows which server
    // each folder was made for.
    removal.fates = domain_folders_after_delete_locked(removal.cut, left);
    return removal;
}

}  // namespace

namespace {

// An add of one entry, `edit` making the profile's new text from its old one.
bool add_entry(const ServerRecord& server,
               const std::function<TextEditResult(std::string_view)>& edit_text,
               const LogCallback& log) {
    const std::string& name = server.name;
    const std::string& addr = server.addr;
    const LogCallback out = log_or_stdout(log);
    // Doubles as the flag that blocks the write and as the line logged after the lock is released.
    std::optional<std::string> refusal_line;
    {
        const auto lock = lock_profiles();
        if (!platform::is_file(DEFAULT_CONFIG)) {
            refusal_line = "❌ Не найден " + shown(DEFAULT_CONFIG);
        } else {
            const std::string text = read_text_file(DEFAULT_CONFIG);
            TextEditResult edit;
            // When the server is already held, `edit` stays empty, and the refusal line keeps that
            // empty text from being written.
            if (holds_server(text, server)) {
                refusal_line = "❌ Сервер с адресом '" + server_key(server) + "' уже есть";
            } else {
                edit = edit_text(text);
                if (!edit.ok()) {
                    refusal_line = add_refused_line(name, edit.refusal);
                }
            }
            if (!refusal_line) {
                // The backup goes first, so if it fails the profile is untouched, and if the
                // profile write fails the old text is already saved.
                write_text_file(default_config_backup(), text, profile_line_end());
                write_text_file(DEFAULT_CONFIG, edit.text, profile_line_end());
            }
        }
    }
    if (refusal_line) {
        out(*refusal_line);
        return false;
    }
    out("✅ Сервер '" + name + "' добавлен (" + addr + ")");
    return true;
}

}  // namespace

bool add_server(const std::string& name, const std::string& addr, const LogCallback& log) {
    // The record with empty fields serves the duplicate check and the messages, while the entry
    // itself is built from name and address alone.
    return add_entry(
        ServerRecord{name, addr, "", "", "", ""},
        [&](std::string_view text) { return append_server_entry(text, name, addr); }, log);
}

bool add_server(const ServerRecord& server, const LogCallback& log) {
    return add_entry(
        server, [&](std::string_view text) { return append_server_entries(text, {server}); }, log);
}

// Gives each address as a reference without a position and uses it as the key too, then leaves the
// work to remove_entries.
std::vector<std::string> remove_servers(const std::vector<std::string>& addrs,
                                        const LogCallback& log) {
    std::vector<EntryToRemove> entries;
    entries.reserve(addrs.size());
    for (const std::string& addr : addrs) {
        // Filled member by member: a braced temporary trips a false -Wmaybe-uninitialized
        // of mingw-w64's GCC 12.
        EntryToRemove& entry = entries.emplace_back();
        entry.entry.addr = addr;
        entry.key = addr;
    }
    return remove_entries(entries, log);
}

// Works in two phases: all cuts in one locked edit, then one pass over the requests for log lines
// and folders. An exception in the first phase leaves before any line is logged or any folder
// removed.
std::vector<std::string> remove_entries(const std::vector<EntryToRemove>& entries,
                                        const LogCallback& log, const BeforeRemoval& before_write) {
    if (entries.empty()) {
        return {};
    }
    const LogCallback out = log_or_stdout(log);
    std::vector<EntryRef> refs;
    refs.reserve(entries.size());
    for (const EntryToRemove& entry : entries) {
        refs.push_back(entry.entry);
    }
    std::optional<Removal> removal;
    {
        // This block must end before the loop below, because remove_domain_folder takes the lock
        // itself.
        const auto lock = lock_profiles();
        removal = cut_from_default_locked(refs, before_write);
    }
    std::vector<std::string> removed;
    if (!removal) {
        return removed;
    }
    if (!removal->first_line.empty()) {
        out(removal->first_line);
    }
    // Three positions advance together: `i` over the requests, `cut` over the successful cuts and
    // `fate` over the folders. With A not listed and B and C cut, B is cut 0 and C is cut 1. Fates
    // with owners 0, 0, 1 then give B two folders and C one.
    std::size_t cut = 0;  // the entries cut so far
    auto fate = removal->fates.begin();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& key = entries[i].key;
        switch (removal->cuts.outcome[i]) {
            case EntryCut::NOT_LISTED:
                out("❌ Сервер с адресом '" + key + "' не найден");
                break;
            case EntryCut::NO_BLOCK:
            case EntryCut::WOULD_BREAK_DOCUMENT:
                out("❌ Не удалось найти отдельный блок для '" + key + "'");
                break;
            case EntryCut::CUT:
                out("✅ Сервер '" + server_key(removal->cut[cut]) + "' удалён из конфига");
                // Such a first-label folder is never among the fates, as folder_names rejects it,
                // so this call cannot repeat a line from the loop below.
                if (const std::string first = domain_from_addr(removal->cut[cut].addr);
                    names_default_profile_folder(first) || !is_usable_domain(first)) {
                    // Never removed; the user is told why, as before folders were per server.
                    remove_domain_folder(first, out);
                }
                // Relies on fates being sorted by owner. A second cut of the same server owns no
                // fate, so the loop passes it by.
                for (; fate != removal->fates.end() && fate->owner == cut; ++fate) {
                    if (fate->kept_for) {
                        keep_domain_folder(fate->folder, server_key(*fate->kept_for), out);
                    } else {
                        remove_domain_folder(fate->folder, out);
                    }
                }
                // Returns the address as requested, not the key shown in the log.
                removed.push_back(entries[i].entry.addr);
                ++cut;
                break;
        }
    }
    return removed;
}

// Sorts the given places into `added` and `held`, then writes all new entries in one edit or none
// of them.
AddServersResult add_servers(const std::vector<ServerRecord>& servers, const LogCallback& log,
                             const BeforeWrite& before_write) {
    using Outcome = AddServersResult::Outcome;
    AddServersResult result;
    std::string first_line;
    {
        const auto lock = lock_profiles();
        if (!platform::is_file(DEFAULT_CONFIG)) {
            result.outcome = Outcome::NO_PROFILE;
            return result;
        }
        const std::string bytes = platform::read_file(DEFAULT_CONFIG);
        const std::string text = decode_text_file(bytes, DEFAULT_CONFIG);
        // Starts with the servers in the profile and grows with each accepted one, so repeats
        // within the list are caught too. If the profile holds A and the list is A, B, B, then
        // `added` is {1} and `held` is {0, 2}.
        std::set<ServerIdentity> held;
        for (const ServerRecord& server : held_servers(text)) {
            held.insert(server_identity(server));
        }
        std::vector<ServerRecord> fresh;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            if (held.insert(server_identity(record_as_written(servers[i]))).second) {
                result.added.push_back(i);
                fresh.push_back(servers[i]);
            } else {
                result.held.push_back(i);
            }
        }
        // The outcome remains ADDED with an empty `added`, and the callback is not run.
        if (fresh.empty()) {
            return result;
        }
        const TextEditResult edit = append_server_entries(text, fresh);
        if (!edit.ok()) {
            result.outcome = edit.refusal == EditRefusal::ROOT_END_NOT_SINGLE
                                 ? Outcome::ROOT_END_NOT_SINGLE
                                 : Outcome::WOULD_BREAK_DOCUMENT;
            // Nothing was written, so places sorted before the refusal must not be reported as
            // added.
            result.added.clear();
            result.held.clear();
            return result;
        }
        // Runs only once the edit is known to be good, and before the write, so that an exception
        // leaves the profile as it was.
        if (before_write) {
            first_line = before_write(bytes);
        }
        write_text_file(DEFAULT_CONFIG, edit.text, profile_line_end());
    }
    if (!first_line.empty()) {
        log_or_stdout(log)(first_line);
    }
    return result;
}

bool remove_server(const std::string& addr, const LogCallback& log) {
    // The list holds an address only for an entry really cut, so non-empty means success even if
    // the folder stayed.
    return !remove_servers({addr}, log).empty();
}

}  // namespace iiko_core
