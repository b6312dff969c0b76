/*
 * Takes a typed URL apart and tests the parts that an address may carry. split_server_url goes
 * through scheme, path, host and port, and the first part that does not fit gives nothing for the
 * whole text. The tests for a host name, an IPv6 literal and a port also stand alone, and
 * check_url builds its request from them. They work on bytes and keep no state.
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

// True for an empty text as well, so both callers rule that out by length first.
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

// The scheme before "://" in lower case, when it is http or https.
std::optional<std::string> scheme_of(std::string_view addr) {
    const std::size_t at = addr.find("://");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string scheme(addr.substr(0, at));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    return scheme;
}

}  // namespace

// Tests the characters and the number of colons, not the groups between them. Two is the least, as
// in "::1", so "abc:80", all hex digits but with one colon, is not taken for an address.
bool is_ipv6_literal(std::string_view text) {
    int colons = 0;
    for (const unsigned char c : text) {
        if (c == ':') {
            ++colons;
        } else if (!is_hex(c) && c != '.') {
            return false;
        }
    }
    return colons >= 2 && colons <= 7;
}

bool is_host_name(std::string_view text) {
    // The loop below relies on valid UTF-8: there a C2 byte is followed by exactly one
    // continuation byte, which alone decides whether the character is a C1 control.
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
    if (text.empty() || text.size() > 5 || !all_digits(text)) {
        return std::nullopt;
    }
    // Five digits make at most 99999, so the sum cannot overflow before the range is tested.
    unsigned value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return std::to_string(value);
}

std::optional<ServerUrl> split_server_url(std::string_view addr) {
    auto scheme = scheme_of(addr);
    if (!scheme) {
        return std::nullopt;
    }
    std::string_view rest = addr.substr(scheme->size() + 3);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // A "?" or "#" with no "/" before it is in the authority instead, where the host or port test
    // refuses it.
    if (!is_path(path)) {
        return std::nullopt;
    }
    ServerUrl url{std::move(*scheme), {}, {}, {}};
    // The host ends at the ":" of the port: after the brackets of an IPv6 literal,
    // otherwise at the only ":" there is.
    std::size_t host_end = 0;
    if (authority.starts_with('[')) {
        host_end = authority.find(']');
        if (host_end == std::string_view::npos ||
            !is_ipv6_literal(authority.substr(1, host_end - 1))) {
            return std::nullopt;
        }
        // Steps past the "]", so the brackets stay part of the host: for "[::1]:8080" it goes from
        // 4 to 5, where the port's ":" stands.
        ++host_end;
    } else {
        host_end = std::min(authority.find(':'), authority.size());
        if (!is_host_name(authority.substr(0, host_end))) {
            return std::nullopt;
        }
    }
    url.host = std::string(authority.substr(0, host_end));
    if (host_end < authority.size()) {
        const std::string_view port = authority.substr(host_end);
        // A lone ":" is too short, "[::1]x" lacks the ":", and in "user:pw@host" the part after
        // the ":" is not all digits.
        if (port.size() < 2 || port.front() != ':' || !all_digits(port.substr(1))) {
            return std::nullopt;
        }
        url.port = std::string(port.substr(1));
    }
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    url.path = std::string(path);
    return url;
}

}  // namespace iiko_core
