#pragma once
// A link to a server of the list, as web pages, chats and desktop shortcuts hand it to
// the program: orvinta://server/{address}, the address percent-encoded as UTF-8. The
// scheme and the word "server" may be in any case, and one trailing "/" is allowed;
// nothing else belongs to a link. Pure functions, no file or window involved.
#include <string>
#include <string_view>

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
    EXTRA_PATH,         // more path after the address
    EMPTY_ADDRESS,      // nothing after "server/"
    BAD_PERCENT,        // "%" not followed by two hex digits
    NOT_UTF8,           // the link or its decoded address is not UTF-8
    CONTROL_CHARACTER,  // raw or percent-encoded (%00 included)
    TOO_LONG,           // more than MAX_LINK_CHARS characters
};

struct ParsedLink {
    LinkProblem problem = LinkProblem::NONE;
    std::string address;  // the server's address, decoded; empty when refused
    std::string reason;   // why it was refused, in Russian; empty when understood

    bool understood() const { return problem == LinkProblem::NONE; }
};

// Whether `argument` names our scheme ("orvinta:", any case), that is whether it is meant
// as a link, understood or not.
bool looks_like_link(std::string_view argument);

// Reads `link` (UTF-8 as received). Never throws.
ParsedLink parse_server_link(std::string_view link);

// The link to the server at `address` (UTF-8): every byte but the unreserved characters
// (letters, digits, "-", ".", "_", "~") percent-encoded, in upper-case hex.
std::string make_server_link(std::string_view address);

}  // namespace state
