// Which server an entry names, and the keys its settings and stored password are kept
// under, with the address's entry read only while the server is alone at its host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iiko_core/server_identity.h"
#include "state/server_keys.h"

namespace {

using iiko_core::ServerRecord;

ServerRecord at(std::string addr, std::string port, std::string protocol = "https",
                std::string path = "/resto") {
    return {"Сервер", std::move(addr), std::move(port), std::move(protocol), "", std::move(path)};
}

struct KeyCase {
    const char* what;
    ServerRecord server;
    std::string key;
    iiko_core::ServerIdentity identity;
};

class Key : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Key, NamesTheServerByAddressPortAndPath) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(iiko_core::server_key(c.server), c.key);
    EXPECT_EQ(iiko_core::server_identity(c.server), c.identity);
    EXPECT_EQ(iiko_core::is_plain_address(c.server), c.key == c.server.addr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Key,
    ::testing::Values(
        // The defaults name the address alone, as everything was kept before.
        KeyCase{"https_443", at("Host.Example", "443"), "Host.Example",
                {"host.example", "443", "/resto"}},
        KeyCase{"empty_port_and_path", at("host.example", "", "https", ""), "host.example",
                {"host.example", "443", "/resto"}},
        KeyCase{"http_80", at("host.example", "80", "http"), "host.example",
                {"host.example", "80", "/resto"}},
        KeyCase{"http_empty_port", at("host.example", "", "HTTP"), "host.example",
                {"host.example", "80", "/resto"}},
        // A port that is not its protocol's default is part of the key.
        KeyCase{"https_8081", at("127.0.0.5", "8081"), "127.0.0.5:8081",
                {"127.0.0.5", "8081", "/resto"}},
        KeyCase{"http_443", at("host.example", "443", "http"), "host.example:443",
                {"host.example", "443", "/resto"}},
        KeyCase{"https_80", at("host.example", "80"), "host.example:80",
                {"host.example", "80", "/resto"}},
        // So is a path other than /resto, with the port even when it is the default.
        KeyCase{"path", at("host.example", "8080", "https", "/resto2"), "host.example:8080/resto2",
                {"host.example", "8080", "/resto2"}},
        KeyCase{"path_default_port", at("host.example", "443", "https", "/rms"),
                "host.example:443/rms", {"host.example", "443", "/rms"}},
        KeyCase{"path_without_slash", at("host.example", "443", "https", "rms"),
                "host.example:443/rms", {"host.example", "443", "/rms"}},
        // The host's case is kept in the key (what was stored under it stays found) and
        // dropped from the identity.
        KeyCase{"host_case", at("HOST.example", "8081"), "HOST.example:8081",
                {"host.example", "8081", "/resto"}},
        KeyCase{"ipv6", at("[2001:DB8::1]", "8081"), "[2001:DB8::1]:8081",
                {"[2001:db8::1]", "8081", "/resto"}},
        KeyCase{"ipv6_plain", at("[::1]", "443"), "[::1]", {"[::1]", "443", "/resto"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Identity, SameServerListedTwiceButNotAnotherPortOrPath) {
    const auto id = [](const ServerRecord& s) { return iiko_core::server_identity(s); };
    EXPECT_EQ(id(at("Host.example", "")), id(at("host.EXAMPLE", "443", "https", "")));
    EXPECT_NE(id(at("host.example", "443")), id(at("host.example", "8081")));
    EXPECT_NE(id(at("host.example", "8081")), id(at("host.example", "8081", "https", "/resto2")));
    EXPECT_NE(id(at("host.example", "")), id(at("host.example", "", "http")));
}

TEST(ServerKeys, TheAddressEntryIsAFallbackOnlyForTheOneServerAtItsHost) {
    const std::vector<ServerRecord> listed = {
        at("127.0.0.5", "443"),
        at("127.0.0.5", "8081"),
        at("127.0.0.5", "8081", "https", "/resto2"),
        at("Solo.example", "8080"),
        at("plain.example", "443"),
    };
    const std::vector<state::ServerKeys> expected = {
        {"127.0.0.5", ""},
        {"127.0.0.5:8081", ""},  // three entries at the host: the address is another's
        {"127.0.0.5:8081/resto2", ""},
        {"Solo.example:8080", "Solo.example"},
        {"plain.example", ""},  // its key is the address itself
    };
    EXPECT_EQ(state::server_keys(listed, listed), expected);
    const iiko_core::ServerRecords packed(listed);
    const state::HostCounts counts(packed);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(counts.keys_of(listed[i]), expected[i]) << i;
    }
    // The host counted without regard to case: a second entry takes the fallback away.
    std::vector<ServerRecord> two = listed;
    two.push_back(at("solo.EXAMPLE", "443"));
    EXPECT_EQ(state::server_keys(std::vector<ServerRecord>{two[3]}, two).front(),
              (state::ServerKeys{"Solo.example:8080", ""}));
}

}  // namespace
