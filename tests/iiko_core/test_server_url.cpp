// An address as typed: which texts are taken apart and into what, which are refused and
// why; and the port check shared with the server checks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iiko_core/server_url.h"

using iiko_core::AddressProblem;
using iiko_core::parse_server_address;
using iiko_core::ServerAddress;

namespace {

// The arguments follow the order of ServerAddress after its problem field. An empty string stands
// for a part that wasn't typed; no default scheme or port is filled in.
ServerAddress parts(std::string protocol, std::string host, std::string port, std::string path) {
    return {AddressProblem::NONE, std::move(protocol), std::move(host), std::move(port),
            std::move(path)};
}

// Only the problem is set and the other fields keep their defaults, so an expected refusal carries
// no parts of the address that was typed.
ServerAddress refused(AddressProblem problem) {
    ServerAddress address;
    address.problem = problem;
    return address;
}

}  // namespace

// When an address has several faults, the one reported depends on the order of the checks, so
// reordering them changes which message a user gets.
TEST(ServerAddress, IsTakenApartOrGivesItsFirstProblem) {
    struct Case {
        std::string addr;
        ServerAddress address;
    };
    const std::vector<Case> cases = {
        {"http://host.example:8080/resto", parts("http", "host.example", "8080", "/resto")},
        {"HTTPS://Host.Example/resto/", parts("https", "Host.Example", "", "/resto")},
        {"https://a.example", parts("https", "a.example", "", "")},
        {"https://a.example/", parts("https", "a.example", "", "")},
        {"http://a.example:09080", parts("http", "a.example", "9080", "")},
        {"http://a.example/x/y", parts("http", "a.example", "", "/x/y")},
        {"http://кафе.рф:8080/resto", parts("http", "кафе.рф", "8080", "/resto")},
        // Without a scheme: only a host, or a host with a port or a path.
        {"a.example", parts("", "a.example", "", "")},
        {"a.example/", parts("", "a.example", "", "")},
        {"127.0.0.2:8082", parts("", "127.0.0.2", "8082", "")},
        {"host.example:8080/resto2", parts("", "host.example", "8080", "/resto2")},
        {"host.example/resto2/", parts("", "host.example", "", "/resto2")},
        // IPv6 in brackets, which stay part of the host.
        {"[2001:db8::1]", parts("", "[2001:db8::1]", "", "")},
        {"https://[::1]:8081/resto", parts("https", "[::1]", "8081", "/resto")},
        {"[::ffff:10.0.0.1]:8080", parts("", "[::ffff:10.0.0.1]", "8080", "")},
        // Refused, each for its reason.
        {"http://user@a.example/resto", refused(AddressProblem::USER_OR_PASSWORD)},
        {"http://user:pw@a.example:8080/resto", refused(AddressProblem::USER_OR_PASSWORD)},
        {"user:pw@a.example", refused(AddressProblem::USER_OR_PASSWORD)},
        {"ftp://user:pw@a.example", refused(AddressProblem::USER_OR_PASSWORD)},
        {"http://a.example/resto?x=1", refused(AddressProblem::QUERY)},
        {"a.example?x=1#top", refused(AddressProblem::QUERY)},
        {"http://a.example/resto#top", refused(AddressProblem::FRAGMENT)},
        {"a.example#top?x", refused(AddressProblem::FRAGMENT)},
        {"ftp://a.example/resto", refused(AddressProblem::OTHER_SCHEME)},
        {"file:///c:/x", refused(AddressProblem::OTHER_SCHEME)},
        {"2001:db8::1", refused(AddressProblem::IPV6_WITHOUT_BRACKETS)},
        {"https://::1:8081/resto", refused(AddressProblem::IPV6_WITHOUT_BRACKETS)},
        {"http://[::1/resto", refused(AddressProblem::BAD_IPV6)},
        {"http://[zz::1]/resto", refused(AddressProblem::BAD_IPV6)},
        {"[fe80::1%eth0]", refused(AddressProblem::BAD_IPV6)},
        {"[::1]x", refused(AddressProblem::BAD_HOST)},
        {"http://a example/resto", refused(AddressProblem::BAD_HOST)},
        {"http://", refused(AddressProblem::BAD_HOST)},
        {"http:///resto", refused(AddressProblem::BAD_HOST)},
        {":8080", refused(AddressProblem::BAD_HOST)},
        {"a;b.example", refused(AddressProblem::BAD_HOST)},
        {"http://a.example:/resto", refused(AddressProblem::BAD_PORT)},
        {"a.example:80a", refused(AddressProblem::BAD_PORT)},
        {"a.example:-1", refused(AddressProblem::BAD_PORT)},
        {"a.example:0", refused(AddressProblem::BAD_PORT)},
        {"http://a.example:99999/resto", refused(AddressProblem::BAD_PORT)},
        {"[::1]:", refused(AddressProblem::BAD_PORT)},
        {"http://a.example/re sto", refused(AddressProblem::BAD_PATH)},
        {"http://a.example/re%20sto", refused(AddressProblem::BAD_PATH)},
        {"a.example:8080/re\\sto", refused(AddressProblem::BAD_PATH)},
        {"a.example/путь", refused(AddressProblem::BAD_PATH)},
        {"a.example//", refused(AddressProblem::BAD_PATH)},
        {"a.example/x//y", refused(AddressProblem::BAD_PATH)},
        {"a.example/x//", refused(AddressProblem::BAD_PATH)},
    };
    for (const auto& c : cases) {
        // The whole structure is compared, not just the problem, so each accepted row checks all
        // its parts at once.
        EXPECT_EQ(parse_server_address(c.addr), c.address) << c.addr;
    }
}

TEST(ServerAddress, OnlyAHostIsABareHost) {
    // The single trailing slash leaves an empty path, which is why this address still counts as
    // bare.
    EXPECT_TRUE(parse_server_address("a.example/").bare_host());
    EXPECT_TRUE(parse_server_address("[::1]").bare_host());
    // Each address adds one part to the host, in turn a scheme, a port and a path; any one of them
    // is enough.
    for (const char* addr : {"https://a.example", "a.example:443", "a.example/resto"}) {
        EXPECT_FALSE(parse_server_address(addr).bare_host()) << addr;
    }
}

TEST(ServerAddress, TheHostEndsAtAPortOrAPathOutsideBrackets) {
    // The result is the offset just past the host. In "[::1]:80" the colons within the brackets
    // are skipped and the one at offset 5 ends the host. In "host/x:1" the slash comes first, so
    // the later colon has no say. With no end mark, or with a bracket left open, the offset is the
    // length of the text.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"host", 4},    {"host:1", 4}, {"host/x:1", 4}, {"[::1]:80", 5},
        {"[::1]/x", 5}, {"[::1", 4},   {"", 0},
    };
    for (const auto& [text, end] : cases) {
        EXPECT_EQ(iiko_core::host_end(text), end) << text;
    }
}

TEST(ServerUrl, PortNumberIsOneTo65535) {
    // The result is the number as text without leading zeros, so "08080" and "8080" compare equal
    // afterwards. Only digits are taken: a sign, a space or the letter in "8o" refuses the text.
    // The length is limited too: "000443" has six digits and is refused although its value is in
    // range.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"1", "1"},
        {"443", "443"},
        {"65535", "65535"},
        {"08080", "8080"},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"99999", std::nullopt},
        {"", std::nullopt},
        {"+80", std::nullopt},
        {" 80", std::nullopt},
        {"000443", std::nullopt},
        {"8o", std::nullopt},
    };
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(iiko_core::port_number(text), number) << text;
    }
}
