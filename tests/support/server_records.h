#pragma once
// Server records for tests that need a list without a profile behind it.
#include <string>
#include <utility>
#include <vector>

#include "iiko_core/server_record.h"

namespace test_support {

// One record per (name, address), port "443", protocol "https", no version.
inline std::vector<iiko_core::ServerRecord> servers_of(
    const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<iiko_core::ServerRecord> servers;
    for (const auto& [name, addr] : entries) {
        servers.push_back({name, addr, "443", "https", ""});
    }
    return servers;
}

}  // namespace test_support
