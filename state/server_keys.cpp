#include "state/server_keys.h"

#include <algorithm>

#include "iiko_core/server_identity.h"
#include "iiko_core/text.h"

namespace state {

HostCounts::HostCounts(const iiko_core::ServerRecords& listed) {
    counts_.reserve(listed.size());
    for (std::size_t place = 0; place < listed.size(); ++place) {
        ++counts_[iiko_core::ascii_lower(std::string(listed.addr(place)))];
    }
}

std::size_t HostCounts::at(std::string_view addr) const {
    const auto it = counts_.find(iiko_core::ascii_lower(std::string(addr)));
    return it == counts_.end() ? 0 : it->second;
}

ServerKeys HostCounts::keys_of(const iiko_core::ServerRecordView& server) const {
    ServerKeys keys{iiko_core::server_key(server), {}};
    if (keys.own != server.addr && at(server.addr) == 1) {
        keys.fallback = std::string(server.addr);
    }
    return keys;
}

std::vector<ServerKeys> server_keys(const std::vector<iiko_core::ServerRecord>& chosen,
                                    const iiko_core::ServerRecords& listed) {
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
