#include "state/server_keys.h"

#include <algorithm>

#include "iiko_core/server_identity.h"
#include "iiko_core/text.h"

namespace state {

HostCounts::HostCounts(const std::vector<iiko_core::ServerRecord>& listed) {
    counts_.reserve(listed.size());
    for (const auto& server : listed) {
        ++counts_[iiko_core::ascii_lower(server.addr)];
    }
}

std::size_t HostCounts::at(std::string_view addr) const {
    const auto it = counts_.find(iiko_core::ascii_lower(std::string(addr)));
    return it == counts_.end() ? 0 : it->second;
}

ServerKeys HostCounts::keys_of(const iiko_core::ServerRecord& server) const {
    ServerKeys keys{iiko_core::server_key(server), {}};
    if (keys.own != server.addr && at(server.addr) == 1) {
        keys.fallback = server.addr;
    }
    return keys;
}

std::vector<ServerKeys> server_keys(const std::vector<iiko_core::ServerRecord>& chosen,
                                    const std::vector<iiko_core::ServerRecord>& listed) {
    std::vector<ServerKeys> keys;
    keys.reserve(chosen.size());
    const bool all_plain = std::all_of(chosen.begin(), chosen.end(), [](const auto& server) {
        return iiko_core::is_plain_address(server);
    });
    if (all_plain) {
        for (const auto& server : chosen) {
            keys.push_back({server.addr, {}});
        }
        return keys;
    }
    const HostCounts counts(listed);
    for (const auto& server : chosen) {
        keys.push_back(counts.keys_of(server));
    }
    return keys;
}

}  // namespace state
