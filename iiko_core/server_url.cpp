/*
 * Takes a typed server address apart and judges its pieces. parse_server_address() strips the
 * scheme, refuses credentials, queries and fragments, then splits what is left at the first "/"
 * into host with port and path, handing each to its own check. The first failed check ends the
 * parse, so the order of the steps decides which problem is reported. The checks work on views
 * into the caller's text; strings are made only for the parts returned.
 */
#include "iiko_core/server_url.h"

#include <algorithm>

#include "iiko_core/text.h"

namespace iiko_core {
namespace {

bool is_ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_hex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A path's characters: printable ASCII, none that would start a query or a fragment,
// a Windows separator, or an escape (which the client would not undo).
bool is_path(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#' || c == '\\' || c == '%') {
            return false;
        }
    }
    return true;
}

// The scheme before "://", when there is one: a letter, then letters, digits, "+", "-"
// and "." (RFC 3986), so that a ":" later on ("host/a://b") starts none.
std::optional<std::string_view> scheme_of(std::string_view addr) {
    const std::size_t at = addr.find("://");
    // With nothing before "://" there is no first letter to look at. "://host" thus counts as
    // having no scheme, and the parse ends in BAD_HOST because the text before its ":" is empty.
    if (at == std::string_view::npos || at == 0) {
        return std::nullopt;
    }
    const std::string_view scheme = addr.substr(0, at);
    const auto first = static_cast<unsigned char>(scheme.front());
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) {
        return std::nullopt;
    }
    for (const char ch : scheme) {
        const auto c = static_cast<unsigned char>(ch);
        if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return scheme;
}

// Starts from a fresh ServerAddress, so parts already filled in, such as the protocol, are not
// returned along with a problem.
ServerAddress problem(AddressProblem what) {
    ServerAddress refused;
    refused.problem = what;
    return refused;
}

}  // namespace

bool is_ipv6_literal(std::string_view text) {
    int colons = 0;
    for (const unsigned char c : text) {
        if (c == ':') {
            ++colons;
        } else if (!is_hex(c) && c != '.') {
            return false;
        }
    }
    // The shortest literals, "::" and "::1", have two colons; a single one would be a host and its
    // port. Characters and colons are all that is tested, the grouping is not parsed. Empty text
    // has no colon and is refused, which makes "[]" a BAD_IPV6.
    return colons >= 2 && colons <= 7;
}

bool is_host_name(std::string_view text) {
    // UTF-8 validity comes first because the loop relies on it: in valid text a 0xC2 byte can only
    // open a two-byte character, so the byte after it settles whether this is a control.
    if (text.empty() || !is_valid_utf8(text) || contains_unicode_ws(text)) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // The C1 controls, U+0080-U+009F, are C2 80-C2 9F in UTF-8.
            if (c == 0xC2 && i + 1 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                return false;
            }
            continue;
        }
        if (!is_ascii_alnum(c) && c != '-' && c != '_' && c != '.') {
            return false;
        }
    }
    return true;
}

std::optional<std::string> port_number(std::string_view text) {
    // Five digits at most keep the value at 99999 or below, so the sum below cannot overflow, and
    // the digit test keeps each c - '0' within 0 to 9.
    if (text.empty() || text.size() > 5 || !all_digits(text)) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return std::to_string(value);
}

// Both the empty path and "/" alone fail here, so a caller that accepts them has to handle them
// first, as parse_server_address() does.
bool is_server_path(std::string_view path) {
    return path.starts_with('/') && !path.ends_with('/') && is_path(path) &&
           path.find("//") == std::string_view::npos;
}

std::size_t host_end(std::string_view text) {
    bool in_brackets = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            in_brackets = true;
        } else if (c == ']') {
            in_brackets = false;
        } else if (!in_brackets && (c == ':' || c == '/')) {
            return i;
        }
    }
    return text.size();
}

ServerAddress parse_server_address(std::string_view addr) {
    ServerAddress parts;
    std::string_view rest = addr;
    const std::optional<std::string_view> scheme = scheme_of(addr);
    if (scheme) {
        rest.remove_prefix(scheme->size() + 3);
    }
    // A user or a password is refused before anything else, so that no other message
    // repeats a password back.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Only the part before the first "/", "?" or "#" counts, so the "@" in "host/a@b" belongs to
    // the path, where it is allowed.
    if (authority.find('@') != std::string_view::npos) {
        return problem(AddressProblem::USER_OR_PASSWORD);
    }
    // Looked for before the path is split off, so "host/a?b" is reported as a query and not as a
    // bad path.
    if (const std::size_t mark = rest.find_first_of("?#"); mark != std::string_view::npos) {
        return problem(rest[mark] == '?' ? AddressProblem::QUERY : AddressProblem::FRAGMENT);
    }
    if (scheme) {
        parts.protocol = ascii_lower(std::string(*scheme));
        if (parts.protocol != "http" && parts.protocol != "https") {
            return problem(AddressProblem::OTHER_SCHEME);
        }
    }

    // Without a "/", find() gives npos, and substr() from there would throw; the clamp makes the
    // path empty instead.
    const std::size_t slash = std::min(rest.find('/'), rest.size());
    const std::string_view hostport = rest.substr(0, slash);
    std::string_view path = rest.substr(slash);
    // Will be the index just past the host in hostport: 5 for "[::1]:80", 4 for "host:80".
    // Anything from there on is the ":" and the port.
    std::size_t end = 0;
    if (hostport.starts_with('[')) {
        end = hostport.find(']');
        if (end == std::string_view::npos || !is_ipv6_literal(hostport.substr(1, end - 1))) {
            return problem(AddressProblem::BAD_IPV6);
        }
        ++end;
        if (end < hostport.size() && hostport[end] != ':') {
            return problem(AddressProblem::BAD_HOST);
        }
    } else {
        // A host and a port have one ":" between them; more are an IPv6 literal's.
        if (std::count(hostport.begin(), hostport.end(), ':') >= 2) {
            return problem(AddressProblem::IPV6_WITHOUT_BRACKETS);
        }
        end = std::min(hostport.find(':'), hostport.size());
        // An empty host, as in ":8080" or an empty address, is refused here too.
        if (!is_host_name(hostport.substr(0, end))) {
            return problem(AddressProblem::BAD_HOST);
        }
    }
    parts.host = std::string(hostport.substr(0, end));
    if (end < hostport.size()) {
        // A ":" with nothing after it hands port_number() an empty text, so "host:" is BAD_PORT,
        // not an address without a port.
        auto number = port_number(hostport.substr(end + 1));
        if (!number) {
            return problem(AddressProblem::BAD_PORT);
        }
        parts.port = std::move(*number);
    }

    // Just one "/" is dropped: "/resto/" becomes "/resto" and "/" becomes empty, which is accepted
    // as no path. "//" is left as "/", which is_server_path() refuses.
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    if (!path.empty() && !is_server_path(path)) {
        return problem(AddressProblem::BAD_PATH);
    }
    parts.path = std::string(path);
    return parts;
}

}  // namespace iiko_core
