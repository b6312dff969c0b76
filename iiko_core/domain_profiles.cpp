/*
 * Decides which domain folder belongs to which server, using both the folder name and the server
 * named by the profile inside it. Each server has two candidate folders, one from the first label
 * of its address and one built from host, port and path. A login picks one of them, and a delete
 * collects those that name the server. Servers are compared by identity after empty fields get
 * their defaults. The functions ending in `_locked` read several files and expect the caller to
 * hold the profile lock throughout.
 */
#include "iiko_core/domain_profiles.h"

#include <exception>
#include <map>
#include <set>

#include "iiko_core/login.h"
#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/server_identity.h"
#include "iiko_core/servers.h"
#include "iiko_core/text.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace iiko_core {
namespace {

std::string unusable_domain_text(const std::string& domain) {
    return "домен '" + domain + "' не может быть именем папки профиля";
}

bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The host part of the folder name: "[fe80::1]" as "fe80--1".
std::string host_part(const std::string& host) {
    // The size check also keeps `size() - 2` below from wrapping around on a lone bracket.
    if (host.size() < 2 || host.front() != '[' || host.back() != ']') {
        return host;
    }
    std::string name = host.substr(1, host.size() - 2);
    for (char& c : name) {
        if (c == ':') {
            c = '-';
        }
    }
    return name;
}

// The profile of `folder` may be used for `server`: it is there and names it.
bool folder_names(const std::string& folder, const ServerRecord& server) {
    return is_usable_domain(folder) && !names_default_profile_folder(folder) &&
           names_server(domain_config_path(folder), server);
}

// Reached before anything is written, so the promise of unchanged files in the message holds.
[[noreturn]] void refuse_own_folder(const fs::path& config, const ServerRecord& server,
                                    const std::optional<ServerRecord>& named) {
    const std::string file = platform::path_to_utf8(config);
    const std::string whose = named ? "сделан для сервера '" + server_key(*named) + "'"
                                    : "не указывает ни на один сервер";
    throw ProfileEditError("профиль домена " + file + " " + whose + ", а вход — на сервер '" +
                           server_key(server) +
                           "': вход не выполнен, файлы оставлены без "
                           "изменений");
}

}  // namespace

// Builds the name from the normalised identity, so an empty port or path gives the same folder as
// its written default. A host "shop.example" with port 8443 and path "/Cafe-2" gives
// "shop.example_8443_cafe2".
std::string own_domain_folder(const ServerRecord& server) {
    const ServerRecord written = record_as_written(server);
    const ServerIdentity id = server_identity(written);
    std::string name = host_part(id.host);
    // Windows would drop them, so "shop.example." is made as "shop.example".
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    const bool default_port_here = id.port == default_port(written.protocol);
    if (!default_port_here) {
        name += "_" + id.port;
    }
    // A path without ASCII letters or digits adds nothing, so two servers can share a name. The
    // name alone therefore proves no ownership, and callers also check the profile inside.
    if (id.path != DEFAULT_SUB_URL) {
        std::string letters;
        for (const char c : id.path) {
            if (is_ascii_alnum(c)) {
                letters += c;
            }
        }
        if (!letters.empty()) {
            // Appended piece by piece: `"_" + std::string&&` trips a false -Wrestrict of
            // mingw-w64's GCC 12 at -O3.
            name += '_';
            name += ascii_lower(std::move(letters));
        }
    }
    // A one-label host such as "shop" on its default port and path would give "shop" for both
    // candidates. The port is added to keep them apart, as in "shop_443".
    if (equals_ignoring_ascii_case(name, domain_from_addr(server.addr))) {
        name += "_" + id.port;
    }
    return name;
}

std::optional<ServerRecord> server_named_by(const fs::path& config) {
    try {
        if (!platform::is_file(config)) {
            return std::nullopt;
        }
        // Takes the first entry with an address and skips those without one.
        for (auto& entry : parse_server_entries(platform::read_file(config), config)) {
            if (!entry.addr.empty()) {
                return record_from_entry(std::move(entry));
            }
        }
    } catch (const std::exception&) {
        // A profile that cannot be read names no server one could sign in to.
    }
    return std::nullopt;
}

bool names_server(const fs::path& config, const ServerRecord& server) {
    const auto named = server_named_by(config);
    // Only `server` needs its defaults filled in here, since the record read from the profile
    // already has them.
    return named && server_identity(*named) == server_identity(record_as_written(server));
}

// Tries the candidates in a fixed order and returns the first that fits. The answer rests on files
// read here, so the caller must keep the lock until it has acted on the choice.
DomainChoice choose_domain_profile_locked(const ServerRecord& server) {
    const std::string first = domain_from_addr(server.addr);
    const bool first_usable = is_usable_domain(first);
    if (first_usable && names_default_profile_folder(first)) {
        // No check of which server the profile names is made for this folder, and `exists` may
        // still be false.
        const fs::path config = domain_config_path(first);
        return {first, config, platform::is_file(config)};
    }
    const std::string own = own_domain_folder(server);
    const bool own_usable = is_usable_domain(own) && !names_default_profile_folder(own);
    // A server that has had a folder of its own keeps it.
    if (own_usable && names_server(domain_config_path(own), server)) {
        return {own, domain_config_path(own), true};
    }
    if (first_usable) {
        const fs::path config = domain_config_path(first);
        // Only the profile file counts, so a folder without one is treated as free.
        if (!platform::is_file(config)) {
            return {first, config, false};
        }
        if (names_server(config, server)) {
            return {first, config, true};
        }
    }
    // Here the first label is either unusable or taken by another server. The error names the
    // candidate that blocked the choice: `own` when the first label was usable, otherwise the
    // first label.
    if (!own_usable) {
        throw UnusableDomainError(unusable_domain_text(first_usable ? own : first));
    }
    const fs::path config = domain_config_path(own);
    // A profile naming this server was returned earlier, so one found here names another server or
    // none. The call throws, and the return below is reached only when no file exists.
    if (platform::is_file(config)) {
        refuse_own_folder(config, server, server_named_by(config));
    }
    return {own, config, false};
}

std::vector<std::string> folders_of_server_locked(const ServerRecord& server) {
    std::vector<std::string> folders;
    const std::string first = domain_from_addr(server.addr);
    if (folder_names(first, server)) {
        folders.push_back(first);
    }
    const std::string own = own_domain_folder(server);
    // Compared without case so that one folder is not listed twice under two spellings.
    if (!equals_ignoring_ascii_case(own, first) && folder_names(own, server)) {
        folders.push_back(own);
    }
    return folders;
}

std::vector<FolderFate> domain_folders_after_delete_locked(
    const std::vector<ServerRecord>& deleted, const std::vector<ServerRecord>& remaining) {
    std::map<ServerIdentity, const ServerRecord*> left;
    for (const ServerRecord& server : remaining) {
        // For servers listed twice `emplace` keeps the first. The pointers refer into `remaining`,
        // so the map must not outlive this call.
        left.emplace(server_identity(record_as_written(server)), &server);
    }
    std::vector<FolderFate> fates;
    std::set<std::string> seen;  // as Windows compares folder names
    for (std::size_t i = 0; i < deleted.size(); ++i) {
        const auto user = left.find(server_identity(record_as_written(deleted[i])));
        for (std::string& folder : folders_of_server_locked(deleted[i])) {
            // Deleting the same server twice finds the same folder twice, and only the first
            // deleted index becomes its owner. Fates are thus added with owners in rising order,
            // which the walk in remove_entries depends on.
            if (!seen.insert(ascii_lower(folder)).second) {
                continue;
            }
            FolderFate fate{std::move(folder), i, std::nullopt};
            if (user != left.end()) {
                fate.kept_for = *user->second;
            }
            fates.push_back(std::move(fate));
        }
    }
    return fates;
}

std::vector<FolderFate> domain_folders_after_delete(const std::vector<ServerRecord>& deleted,
                                                    const std::vector<ServerRecord>& remaining) {
    const auto lock = lock_profiles();
    return domain_folders_after_delete_locked(deleted, remaining);
}

}  // namespace iiko_core
