#pragma once
// Which domain profile a server's logins use. The client opens on the server that its
// domain profile names, and an existing domain profile keeps the entry it was made
// with, so a folder made for one server must never be handed to the client for
// another. A server uses the folder its address's first label names (the client's own
// convention) while that folder is free or was made for it; a server whose first-label
// folder names another server gets a folder of its own, named from its whole address,
// port and path, and keeps it.
//
// A server here is compared as the profiles write it: a port, protocol or path left
// empty counts as "443", "https" and "/resto" (record_as_written), since a new domain
// profile is made with those.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "iiko_core/server_record.h"

namespace iiko_core {

// The folder of the server's own, under RMS_DIR: its address in lower case (an IPv6
// literal without brackets, its ":" as "-"; trailing dots and spaces, which Windows
// drops, left out), "_{port}" when the port is not the protocol's default, "_{path}"
// (its letters and digits, in lower case) when the path is not "/resto"; "_{port}" also
// when the name would otherwise be the first-label folder itself, as Windows compares
// names. Not necessarily a usable domain (is_usable_domain).
std::string own_domain_folder(const ServerRecord& server);

// The server the domain profile at `config` names: its first entry with an address, with
// the defaults a listed record gets; none when the file is missing, cannot be read or
// names none.
std::optional<ServerRecord> server_named_by(const std::filesystem::path& config);

// Whether the domain profile at `config` names `server` (server_identity).
bool names_server(const std::filesystem::path& config, const ServerRecord& server);

struct DomainChoice {
    std::string folder;  // what the client's /AdditionalTmpFolder= gets
    std::filesystem::path config;
    bool exists = false;  // the profile is there already (its login is written); else made
};

// The domain profile a login to `server` uses: its own folder when that exists and names
// it; else the first-label folder when it has no profile yet or names it; else its own
// folder, made anew. A first-label folder that is the Default profile's is used as it
// is, since the Default profile lists every server. Reads the profiles, writes nothing;
// the caller holds lock_profiles(). Throws UnusableDomainError when the folder it would
// take cannot name a profile (is_usable_domain), and ProfileEditError when the server's
// own folder holds a profile made for another server or one naming none.
DomainChoice choose_domain_profile_locked(const ServerRecord& server);

// The existing domain folders made for `server` (its first-label folder and its own, when
// their profiles name it), never the Default profile's folder nor one that cannot name a
// profile. Reads only; the caller holds lock_profiles().
std::vector<std::string> folders_of_server_locked(const ServerRecord& server);

// What a delete of `deleted` does with their domain folders, given the servers left in
// the list: a folder goes only when no server left uses it (a server left with the same
// identity, listed twice); each folder kept names the server left that uses it. Each
// folder once, in the order of `deleted` and, for one server, first-label folder first.
struct FolderFate {
    std::string folder;
    std::size_t owner = 0;                 // the first of `deleted` it was made for
    std::optional<ServerRecord> kept_for;  // none: the folder goes
};
std::vector<FolderFate> domain_folders_after_delete_locked(
    const std::vector<ServerRecord>& deleted, const std::vector<ServerRecord>& remaining);
// The same, taking lock_profiles() itself.
std::vector<FolderFate> domain_folders_after_delete(const std::vector<ServerRecord>& deleted,
                                                    const std::vector<ServerRecord>& remaining);

}  // namespace iiko_core
