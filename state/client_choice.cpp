/*
 * Picks the client executable for a server from the server's version, and checks or proposes the
 * rows that map version prefixes to executables. Versions are compared as text, part by part, and
 * no number is parsed. A table that passes checked_version_clients has no empty or repeated
 * prefix, so choose_client finds one longest match at most. The functions share no state and save
 * nothing; each hands back a new value.
 */
#include "state/client_choice.h"

#include <algorithm>

#include "iiko_core/text.h"
#include "platform/env.h"

namespace state {

bool version_fits(std::string_view prefix, std::string_view version) {
    if (prefix.empty() || !version.starts_with(prefix)) {
        return false;
    }
    // The prefix has to end where a part ends: "9.1" against "9.12.0" finds '2' at index 3 and
    // fails, against "9.1.5" it finds '.'. The size test comes first, so the index is read only in
    // a longer version.
    return version.size() == prefix.size() || version[prefix.size()] == '.';
}

ClientChoice choose_client(const VersionClients& clients, std::string_view version,
                           const std::string& main_client) {
    const VersionClient* best = nullptr;
    for (const VersionClient& client : clients) {
        // Prefixes that fit one version all begin it, so the longest has the most parts.
        if (version_fits(client.prefix, version) &&
            (!best || client.prefix.size() > best->prefix.size())) {
            // With "8" and "8.4" kept, 8.4.6023.0 ends on "8.4" whatever the order of the rows.
            best = &client;
        }
    }
    if (best) {
        return {best->path, "Клиент для версии " + best->prefix + ": " + best->path};
    }
    ClientChoice choice{main_client, ""};
    if (!clients.empty()) {
        choice.log_line = version.empty()
                              ? "Версия сервера не указана, основной клиент: " + main_client
                              : "Нет клиента для версии " + std::string(version) +
                                    ", основной клиент: " + main_client;
    }
    return choice;
}

std::variant<Box, VersionClients> checked_version_clients(const VersionClients& rows) {
    VersionClients clients;
    for (const VersionClient& row : rows) {
        VersionClient client{iiko_core::trim_unicode_ws(row.prefix),
                             iiko_core::trim_unicode_ws(row.path)};
        if (client.prefix.empty()) {
            return Box{Box::Kind::WARNING, "Клиенты по версиям",
                       "Укажите версию сервера для каждого клиента."};
        }
        // Compares trimmed prefixes, so "8.4" and " 8.4 " collide, while "8.4" and "8.4.0" stay
        // two rows.
        const bool twice = std::any_of(clients.begin(), clients.end(),
                                       [&](const auto& c) { return c.prefix == client.prefix; });
        if (twice) {
            return Box{Box::Kind::WARNING, "Клиенты по версиям",
                       "Версия «" + client.prefix + "» указана дважды."};
        }
        clients.push_back(std::move(client));
    }
    return clients;
}

VersionClients proposed_clients(const VersionClients& listed,
                                const std::vector<platform::InstalledClient>& found) {
    VersionClients proposed;
    // Looks at the rows proposed so far as well, so of two installs with one version only the
    // first found gets a row.
    const auto known = [&](const auto& same) {
        return std::any_of(listed.begin(), listed.end(), same) ||
               std::any_of(proposed.begin(), proposed.end(), same);
    };
    for (const platform::InstalledClient& client : found) {
        const std::string path = platform::path_to_utf8(client.exe);
        if (client.version.empty() ||
            known([&](const VersionClient& c) { return c.path == path; }) ||
            known([&](const VersionClient& c) { return c.prefix == client.version; })) {
            continue;
        }
        proposed.push_back({client.version, path});
    }
    return proposed;
}

}  // namespace state
