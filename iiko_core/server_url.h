#pragma once
// A server's address as typed ("host.example", "host:8080/resto2",
// "http://host:8080/resto", "[2001:db8::1]"), and the parts of an address that a request,
// a link or a profile entry may carry: a host, a port. The add dialog, the import and the
// links take addresses apart here, so that they agree on what an address is.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace iiko_core {

// An IPv6 literal without its brackets: hex digits, ":" and the dots of an IPv4 tail.
// A zone ("%eth0") is refused: it would have to be escaped and means nothing to a
// server reached by name.
bool is_ipv6_literal(std::string_view text);

// A host name: ASCII letters, digits, "-", "_" and ".", or characters beyond ASCII (an
// international name, which the system's resolver turns into its ASCII form), never
// white space or a control character.
bool is_host_name(std::string_view text);

// A port of at most five digits as its number from 1 to 65535, in decimal without
// leading zeros ("08080" gives "8080"); nothing for anything else (empty, a sign, white
// space, 0, 65536, "000443", ...).
std::optional<std::string> port_number(std::string_view text);

// A server's path after its host: "/" and then printable ASCII without "?", "#", "\",
// "%" or an empty part ("//"), and no "/" at its end.
bool is_server_path(std::string_view path);

// Where the host of "{host}[:{port}][/{path}]" ends: at its first ":" or "/" outside
// the brackets of an IPv6 literal, or at its end.
std::size_t host_end(std::string_view text);

// What keeps an address as typed from naming a server the client can reach.
enum class AddressProblem {
    NONE,
    USER_OR_PASSWORD,       // "user:password@" before the host
    QUERY,                  // "?..."
    FRAGMENT,               // "#..."
    OTHER_SCHEME,           // a scheme other than http and https ("ftp://")
    IPV6_WITHOUT_BRACKETS,  // "2001:db8::1": its ":" cannot be told from a port's
    BAD_IPV6,               // brackets that are not closed or hold no IPv6 literal
    BAD_HOST,               // no host, or one that is not a host name (white space, say)
    BAD_PORT,               // ":" without a number from 1 to 65535 after it
    BAD_PATH,               // a path with white space, "\", "%", an empty part or non-ASCII
};

// The parts of an address as typed, when it has no problem.
struct ServerAddress {
    AddressProblem problem = AddressProblem::NONE;
    std::string protocol;  // "http" or "https", in lower case; empty without a scheme
    std::string host;      // as typed; an IPv6 literal in its brackets
    std::string port;      // its number ("08080" gives "8080"); empty when none is given
    std::string path;      // from its "/", one trailing "/" dropped; empty for none or "/"
    bool operator==(const ServerAddress&) const = default;

    // Only a host (and perhaps one "/" after it): the address written as it is, today's
    // entry with no protocol, port or path of its own.
    bool bare_host() const { return protocol.empty() && port.empty() && path.empty(); }
};

// `addr` (trimmed by the caller) taken apart as "[{scheme}://]{host}[:{port}][/{path}]":
// the scheme http or https in any case, or none; the host a host name (is_host_name) or
// an IPv6 literal in brackets; the port a number from 1 to 65535; the path printable
// ASCII without "\", "%" or an empty part ("//"), one trailing "/" dropped. Anything
// else is its first problem, in this order: a user or password, a query or a fragment
// (whichever comes first), another scheme, then the host, the port and the path.
ServerAddress parse_server_address(std::string_view addr);

}  // namespace iiko_core
