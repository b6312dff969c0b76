#pragma once
// A server's address typed as a URL ("http://host:8080/resto"), and the parts of an
// address that a request or a profile entry may carry: a host, a port.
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

// The parts of an address typed as a URL. `port` and `path` are empty where the URL
// leaves them out.
struct ServerUrl {
    std::string protocol;  // "http" or "https", in lower case
    std::string host;      // a host name, or an IPv6 literal in its brackets
    std::string port;      // the digits as typed, not checked for their range
    std::string path;      // from its first "/", without trailing "/"; "" for none or "/"
    bool operator==(const ServerUrl&) const = default;
};

// `addr` taken apart when it is exactly "{scheme}://{host}[:{digits}][/{path}]": the
// scheme http or https in any case, the host a host name or an IPv6 literal in
// brackets, the path printable ASCII without "?", "#", "\" or "%". Nothing for any
// other text (a plain address, a user before the host, a query, a fragment, an empty
// port, white space anywhere), which stays the address exactly as typed. A port out of
// 1-65535 is still taken apart, so that the caller can say what is wrong with it.
std::optional<ServerUrl> split_server_url(std::string_view addr);

}  // namespace iiko_core
