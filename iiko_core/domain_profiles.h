#pragma once
// Which domain profile a server's logins use. The client opens on the server that its
// domain profile names, and an existing domain profile keeps the entry it was made
// with, so a folder made for one server must never be handed to the client for
// another. A server uses the folder its address's first label names (the client's own
// convention) while that folder is free or was made for it; a server whose first-label
// folder names another server gets a folder of its own, named from its whole address,
// port and path, and keeps it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "iiko_core/server_record.h"

namespace iiko_core {

// The folder of the server's own, under RMS_DIR: its address in lower case (an IPv6
// literal without brackets, its ":" as "-"), "_{port}" when the port is not the
// protocol's default, "_{path}" (its letters and digits) when the path is not "/resto";
// "_{port}" also when the name would otherwise be the first-label folder itself. Not
// necessarily a usable domain (is_usable_domain).
std::string own_domain_folder(const ServerRecord& server);

// The server the domain profile at `config` names: its first entry with the defaults a
// listed record gets; none when the file is missing, cannot be read or names none.
std::optional<ServerRecord> server_named_by(const std::filesystem::path& config);

struct DomainChoice {
    std::string folder;  // what the client's /AdditionalTmpFolder= gets
    std::filesystem::path config;
    bool exists = false;  // the profile is there already (its login is written); else made
};

// The domain profile a login to `server` uses (see above). Reads the profiles, writes
// nothing; the caller holds lock_profiles(). Throws UnusableDomainError when neither
// folder can name a profile, and ProfileEditError when the server's own folder holds a
// profile made for another server (nothing is then written for the login).
DomainChoice choose_domain_profile_locked(const ServerRecord& server);

// The existing domain folders made for `server` (its first-label folder and its own, when
// their profiles name it), never the Default profile's folder. Reads only; the caller
// holds lock_profiles().
std::vector<std::string> folders_of_server_locked(const ServerRecord& server);

// What a delete of `deleted` does with their domain folders, given the servers left in
// the list: a folder goes only when no server left uses it (a server left with the same
// identity, listed twice); each folder kept names the server left that uses it.
struct FolderFate {
    std::string folder;
    std::optional<ServerRecord> kept_for;  // none: the folder goes
};
std::vector<FolderFate> domain_folders_after_delete(const std::vector<ServerRecord>& deleted,
                                                    const std::vector<ServerRecord>& remaining);

}  // namespace iiko_core
