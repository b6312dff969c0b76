#pragma once
// Which BackOffice.exe signs in to a server: a server is reached with a client of its
// own version, and people who look after servers of several versions keep several
// clients installed side by side. The settings keep one client per version prefix;
// the main client path serves every server none of them fits.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/installed_clients.h"
#include "state/box.h"
#include "state/settings.h"

namespace state {

// True when `prefix` is `version` or its first dot-separated parts, whole: "8.4"
// fits "8.4" and "8.4.6023.0", not "8.40.1". An empty prefix fits nothing.
bool version_fits(std::string_view prefix, std::string_view version);

struct ClientChoice {
    std::string path;
    // The line the log of the run gets, naming the client and why it was chosen;
    // empty when no clients by version are kept, so the main client goes unremarked.
    std::string log_line;
};

// The client for a server of `version`: the one kept for the longest prefix that fits
// it, otherwise (no prefix fits, or the version is empty) `main_client`.
ClientChoice choose_client(const VersionClients& clients, std::string_view version,
                           const std::string& main_client);

// The clients of the settings dialog's table as they are saved: each version prefix
// and path trimmed of Unicode white space, in the table's order. A version left empty
// or given twice is refused with the box to show, and nothing is saved.
std::variant<Box, VersionClients> checked_version_clients(const VersionClients& rows);

// Rows for the clients found installed that the table does not list yet: one per
// client whose path and whose version are both new to it, with its full version as the
// prefix. A client without a version is passed over: no server could choose it.
VersionClients proposed_clients(const VersionClients& listed,
                                const std::vector<platform::InstalledClient>& found);

}  // namespace state
