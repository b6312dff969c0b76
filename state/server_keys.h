#pragma once
// The texts under which the settings (colors, logins) and the credential store keep
// what belongs to a server: its own key (iiko_core::server_key), and for a server not at
// its plain address the address alone, which it may still find there. Before servers
// were told apart by port and path, everything was kept under the address; a user whose
// only server at a host runs on port 8080 has its password under "host". That entry is
// the server's as long as nothing else is listed at that host, and is read only where
// the own key holds nothing; a write always goes to the own key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
// It reads the addresses where `listed` keeps them, so the list must outlive it.
class HostCounts {
public:
    explicit HostCounts(const iiko_core::ServerRecords& listed);
    explicit HostCounts(iiko_core::ServerRecords&& listed) = delete;
    std::size_t at(std::string_view addr) const;
    ServerKeys keys_of(const iiko_core::ServerRecordView& server) const;

private:
    // An open-addressing table of the hosts as the list holds them, compared without
    // regard to ASCII case: nothing copied, nothing allocated per server. It is counted
    // for a whole list the first time one colored server is not at its plain address;
    // at 10,000 servers a map of lowered copies was most of the start's first filter.
    struct Slot {
        std::uint32_t first = 0;  // the place + 1 of the first server at the host; 0: free
        std::uint32_t count = 0;
    };
    static std::size_t hash_of(std::string_view host);
    const Slot* find(std::string_view host) const;
    const iiko_core::ServerRecords& listed_;
    std::vector<Slot> table_;  // a power of two, at most two thirds full
};

// The keys of each of `chosen` (servers of `listed`), in order. The list is counted only
// when one of them is not at its plain address.
std::vector<ServerKeys> server_keys(const std::vector<iiko_core::ServerRecord>& chosen,
                                    const iiko_core::ServerRecords& listed);

}  // namespace state
