/*
 * Turns chosen servers into the texts their stored settings are looked up under. When every chosen
 * server is at its plain address, the addresses themselves are the keys and the list is not read.
 * Otherwise the whole list is counted by host in a hash table first, since a server's fallback
 * depends on how many entries share its host.
 */
#include "state/server_keys.h"

#include <algorithm>

#include "iiko_core/server_identity.h"
#include "iiko_core/text.h"

namespace state {

// Lowering has to agree with same_host: spellings that compare equal must start at the same slot,
// or one host would be counted in two.
std::size_t HostCounts::hash_of(std::string_view host) {
    std::size_t hash = 14695981039346656037ULL;  // FNV-1a over the lowered bytes
    for (const char c : host) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        hash = (hash ^ static_cast<unsigned char>(lower)) * 1099511628211ULL;
    }
    return hash;
}

HostCounts::HostCounts(const iiko_core::ServerRecords& listed) : listed_(listed) {
    std::size_t capacity = 8;
    // 10 entries ask for 15 slots and get 16. The slots left free are what ends the probing here
    // and in find for a host that is not there.
    while (capacity < listed.size() + listed.size() / 2) {
        capacity *= 2;
    }
    table_.resize(capacity);
    const std::size_t mask = capacity - 1;
    for (std::size_t place = 0; place < listed.size(); ++place) {
        const std::string_view host = listed.addr(place);
        std::size_t slot = hash_of(host) & mask;
        while (table_[slot].first != 0 &&
               !iiko_core::same_host(listed.addr(table_[slot].first - 1), host)) {
            slot = (slot + 1) & mask;
        }
        if (table_[slot].first == 0) {
            table_[slot].first = static_cast<std::uint32_t>(place + 1);
        }
        ++table_[slot].count;
    }
}

const HostCounts::Slot* HostCounts::find(std::string_view host) const {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t slot = hash_of(host) & mask; table_[slot].first != 0;
         slot = (slot + 1) & mask) {
        if (iiko_core::same_host(listed_.addr(table_[slot].first - 1), host)) {
            return &table_[slot];
        }
    }
    return nullptr;
}

std::size_t HostCounts::at(std::string_view addr) const {
    const Slot* slot = find(addr);
    return slot ? slot->count : 0;
}

ServerKeys HostCounts::keys_of(const iiko_core::ServerRecordView& server) const {
    ServerKeys keys{iiko_core::server_key(server), {}};
    // A count of 1 is the server itself. At 2 the entry under the bare address could belong to
    // either, so no fallback is offered.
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
