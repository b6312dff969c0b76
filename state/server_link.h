#pragma once
// A link to a server of the list, as web pages, chats and desktop shortcuts hand it to
// the program: orvinta://server/{address} for a server at its protocol's default port
// and at "/resto", otherwise orvinta://server/{address}:{port}, followed by
// "/{path}" when the path is not "/resto" (one host often serves several restaurants,
// each at a port or path of its own). The address and the path are percent-encoded as
// UTF-8; an IPv6 literal stays in its brackets. The scheme and the word "server" may be
// in any case, and one trailing "/" is allowed; nothing else belongs to a link. Pure
// functions, no file or window involved.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/server_records.h"

namespace state {

// The scheme of our links, as the link handler is registered under.
inline constexpr std::string_view LINK_SCHEME = "orvinta";
// What a link may hold at most, in characters of the link as written.
inline constexpr std::size_t MAX_LINK_CHARS = 2048;

// Why a link is not understood.
enum class LinkProblem {
    NONE,
    NOT_A_SERVER_LINK,  // another scheme, or not "//server/" after it
    USER_OR_PASSWORD,   // "user:password@" before the host
    QUERY,              // "?…"
    FRAGMENT,           // "#…"
    EXTRA_PATH,         // a path after an address without a port, or an empty part
    BAD_PORT,           // a port that is not a number from 1 to 65535
    EMPTY_ADDRESS,      // nothing after "server/"
    BAD_PERCENT,        // "%" not followed by two hex digits
    NOT_UTF8,           // the link or its decoded address is not UTF-8
    CONTROL_CHARACTER,  // raw or percent-encoded (%00 included)
    TOO_LONG,           // more than MAX_LINK_CHARS characters
};

struct ParsedLink {
    LinkProblem problem = LinkProblem::NONE;
    std::string address;              // the server's address, decoded, blanks around it trimmed;
                                      // empty when refused
    std::optional<std::string> port;  // its number ("08080" gives "8080"), when given
    std::optional<std::string> path;  // with its leading "/", when given after a port
    std::string reason;               // why it was refused, in Russian; empty when understood

    bool understood() const { return problem == LinkProblem::NONE; }
};

// Whether `argument` names our scheme ("orvinta:", any case), that is whether it is meant
// as a link, understood or not.
bool looks_like_link(std::string_view argument);

// Reads `link` (UTF-8 as received). Never throws.
ParsedLink parse_server_link(std::string_view link);

// The link to `server` (its address and path UTF-8): every byte of them but the
// unreserved characters (letters, digits, "-", ".", "_", "~") percent-encoded, in
// upper-case hex; an address that is an IPv6 literal in brackets as it is. A server at
// its protocol's default port and at "/resto" is named by its address alone (the links
// made before ports were written keep naming it).
std::string make_server_link(const iiko_core::ServerRecord& server);

// The place in `servers` of the server a link names, the host compared without regard
// to case. With a port: the first entry at that host, port and path ("/resto" when the
// link gives none), the defaults of an entry's port and path counted. Without one: the
// only entry at that host, whatever its port and path; when there are several, the first
// of them at the default port and "/resto"; otherwise none.
std::optional<std::size_t> find_linked_server(const iiko_core::ServerRecords& servers,
                                              std::string_view address,
                                              const std::optional<std::string>& port,
                                              const std::optional<std::string>& path);

}  // namespace state
