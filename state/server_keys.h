#pragma once
// The texts under which the settings (colors, logins) and the credential store keep
// what belongs to a server: its own key (iiko_core::server_key), and for a server not at
// its plain address the address alone, which it may still find there. Before servers
// were told apart by port and path, everything was kept under the address; a user whose
// only server at a host runs on port 8080 has its password under "host". That entry is
// the server's as long as nothing else is listed at that host, and is read only where
// the own key holds nothing; a write always goes to the own key.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "iiko_core/server_records.h"

namespace state {

struct ServerKeys {
    std::string own;
    // The address as listed, for a server whose key is not its address while it is the
    // only entry listed at its host; "" otherwise.
    std::string fallback;
    bool operator==(const ServerKeys&) const = default;
};

// The number of entries listed at each host (its address without regard to ASCII
// case), for the keys of many servers of one list.
class HostCounts {
public:
    explicit HostCounts(const iiko_core::ServerRecords& listed);
    std::size_t at(std::string_view addr) const;
    ServerKeys keys_of(const iiko_core::ServerRecordView& server) const;

private:
    std::unordered_map<std::string, std::size_t> counts_;
};

// The keys of each of `chosen` (servers of `listed`), in order. The list is counted only
// when one of them is not at its plain address.
std::vector<ServerKeys> server_keys(const std::vector<iiko_core::ServerRecord>& chosen,
                                    const iiko_core::ServerRecords& listed);

}  // namespace state
