/*
 * Reads links into address, port and path, writes them for a server, and finds the list entry a
 * link names. Reading splits the text at its raw delimiters before any part is decoded, so an
 * escaped delimiter stays data, and the first problem met ends it with a refusal. Writing encodes
 * the same parts and leaves out those at their defaults. The lookup takes the parts as the reader
 * leaves them and compares them with each entry's identity.
 */
#include "state/server_link.h"

#include "iiko_core/server_identity.h"
#include "iiko_core/server_url.h"
#include "iiko_core/text.h"

namespace state {

namespace {

constexpr std::string_view SERVER_HOST = "server";

// The -1 for anything but a hex digit lets decode_part treat a wrong digit and a missing one
// alike.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// C0 controls, DEL and the C1 controls.
bool is_control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Whether valid UTF-8 text holds a control character (a byte that is not UTF-8 is
// passed over).
bool has_control(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t length = iiko_core::decode_utf8(utf8, i, cp);
        if (length != 0 && is_control(cp)) {
            return true;
        }
        // A length of 0 marks a byte that does not decode; stepping over it by one keeps the loop
        // from standing still.
        i += length != 0 ? length : 1;
    }
    return false;
}

// Starts from a fresh result, so a refusal carries nothing of an address or port that was already
// read.
ParsedLink refuse(LinkProblem problem) {
    ParsedLink out;
    out.problem = problem;
    switch (problem) {
        case LinkProblem::NONE:
            break;
        case LinkProblem::NOT_A_SERVER_LINK:
            out.reason = "ожидается ссылка вида orvinta://server/адрес";
            break;
        case LinkProblem::USER_OR_PASSWORD:
            out.reason = "в ссылке есть имя пользователя или пароль";
            break;
        case LinkProblem::QUERY:
            out.reason = "в ссылке есть параметры после «?»";
            break;
        case LinkProblem::FRAGMENT:
            out.reason = "в ссылке есть часть после «#»";
            break;
        case LinkProblem::EXTRA_PATH:
            out.reason = "после адреса сервера в ссылке есть ещё путь";
            break;
        case LinkProblem::BAD_PORT:
            out.reason = "порт в ссылке должен быть числом от 1 до 65535";
            break;
        case LinkProblem::EMPTY_ADDRESS:
            out.reason = "в ссылке нет адреса сервера";
            break;
        case LinkProblem::BAD_PERCENT:
            out.reason = "за знаком «%» в ссылке нет двух шестнадцатеричных цифр";
            break;
        case LinkProblem::NOT_UTF8:
            out.reason = "адрес в ссылке не является текстом UTF-8";
            break;
        case LinkProblem::CONTROL_CHARACTER:
            out.reason = "в ссылке есть управляющие символы";
            break;
        case LinkProblem::TOO_LONG:
            out.reason = "ссылка длиннее " + std::to_string(MAX_LINK_CHARS) + " знаков";
            break;
    }
    return out;
}

// A part of a link with its escapes undone, or why it cannot be: a "%" without two hex
// digits, bytes that are not UTF-8, a control character.
LinkProblem decode_part(std::string_view encoded, std::string& decoded) {
    // Cleared first because parse_server_link passes one string for the address, the port and the
    // path in turn. After a failure it may hold a part of the text.
    decoded.clear();
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        // "%41" gives 4 * 16 + 1 = 65, the letter "A". A "%4" at the very end has no low digit and
        // fails just as "%4G" does.
        const int high = i + 1 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? hex_value(encoded[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return LinkProblem::BAD_PERCENT;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // The link as written has passed these checks already, but escapes can bring in what it did
    // not show: "%FF" is a byte that is not UTF-8, "%0A" a line feed. Hence they run again on the
    // decoded bytes.
    if (!iiko_core::is_valid_utf8(decoded)) {
        return LinkProblem::NOT_UTF8;
    }
    if (has_control(decoded)) {
        return LinkProblem::CONTROL_CHARACTER;
    }
    return LinkProblem::NONE;
}

void append_encoded(std::string& link, std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xD0 would be negative and the shift below would
        // index outside HEX. As unsigned it gives 13 and 0, written "%D0".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            link += c;
        } else {
            link += '%';
            link += HEX[byte >> 4];
            link += HEX[byte & 0x0F];
        }
    }
}

bool is_bracketed_ipv6(std::string_view addr) {
    // The size is tested before the brackets are cut off, so there is something between them: of
    // "[::1]" the text "::1" is tested.
    return addr.size() > 2 && addr.front() == '[' && addr.back() == ']' &&
           iiko_core::is_ipv6_literal(addr.substr(1, addr.size() - 2));
}

// The port as a link writes it and compares it: its number when it is one.
std::string port_of(const iiko_core::ServerIdentity& id) {
    // A text that yields no number is returned unchanged, so two such ports still compare by their
    // spelling.
    return iiko_core::port_number(id.port).value_or(id.port);
}

bool same_listed_host(std::string_view listed, std::string_view linked) {
    return iiko_core::casefold(listed) == iiko_core::casefold(linked);
}

}  // namespace

bool looks_like_link(std::string_view argument) {
    // The size test comes first because it makes the index of the ":" valid. "ORVINTA:" is already
    // enough, while "orvinta" alone is not.
    return argument.size() > LINK_SCHEME.size() && argument[LINK_SCHEME.size()] == ':' &&
           iiko_core::equals_ignoring_ascii_case(argument.substr(0, LINK_SCHEME.size()),
                                                 LINK_SCHEME);
}

ParsedLink parse_server_link(std::string_view link) {
    // The length is checked first, so that no more of an overlong text is looked at.
    if (link.size() > 4 * MAX_LINK_CHARS) {
        // A UTF-8 character takes at most 4 bytes, so text of more than 8192 bytes cannot fit in
        // 2048 characters. The exact count follows once the text is known to be UTF-8.
        return refuse(LinkProblem::TOO_LONG);
    }
    if (!iiko_core::is_valid_utf8(link)) {
        return refuse(LinkProblem::NOT_UTF8);
    }
    if (iiko_core::utf8_length(link) > MAX_LINK_CHARS) {
        return refuse(LinkProblem::TOO_LONG);
    }
    // Must follow the UTF-8 check, since has_control passes over bytes it cannot decode.
    if (has_control(link)) {
        return refuse(LinkProblem::CONTROL_CHARACTER);
    }
    if (!looks_like_link(link)) {
        return refuse(LinkProblem::NOT_A_SERVER_LINK);
    }
    std::string_view rest = link.substr(LINK_SCHEME.size() + 1);
    if (!rest.starts_with("//")) {
        return refuse(LinkProblem::NOT_A_SERVER_LINK);
    }
    rest.remove_prefix(2);

    // The authority ends at the first "/", "?" or "#".
    const std::size_t authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    // Looked for before the host is compared, so that "user@server" is refused for its own reason.
    // An "@" after the authority is not looked at here.
    if (authority.find('@') != std::string_view::npos) {
        return refuse(LinkProblem::USER_OR_PASSWORD);
    }
    // The authority must be this word and nothing more: "server:80" is refused too, as the
    // server's port belongs after its address.
    if (!iiko_core::equals_ignoring_ascii_case(authority, SERVER_HOST)) {
        return refuse(LinkProblem::NOT_A_SERVER_LINK);
    }
    // The delimiter stays at the front of `rest` for the checks below. The end of the text is
    // handled apart because substr throws when its start is past the end.
    rest =
        authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

    // Whichever of a query and a fragment comes first is what the link has too many of.
    if (const std::size_t mark = rest.find_first_of("?#"); mark != std::string_view::npos) {
        return refuse(rest[mark] == '?' ? LinkProblem::QUERY : LinkProblem::FRAGMENT);
    }
    if (rest.empty()) {
        return refuse(LinkProblem::EMPTY_ADDRESS);
    }
    std::string_view encoded = rest.substr(1);  // after the "/" that ends "server"
    // A single slash goes. A server path that really ends in one survives, because
    // make_server_link writes that slash as "%2F".
    if (encoded.ends_with('/')) {
        encoded.remove_suffix(1);
    }
    // "{address}", "{address}:{port}" or "{address}:{port}/{path}"; the ":" and "/" that
    // part them are those written as they are, so an escaped one belongs to its part.
    const std::size_t address_end = iiko_core::host_end(encoded);
    std::string_view encoded_port;
    std::string_view encoded_path;
    // Tells "host:" from "host": a port written but left empty still goes through port_number and
    // is not taken for an absent one.
    bool has_port = false;
    if (address_end < encoded.size()) {
        if (encoded[address_end] == '/') {
            return refuse(LinkProblem::EXTRA_PATH);
        }
        has_port = true;
        const std::string_view after = encoded.substr(address_end + 1);
        const std::size_t slash = after.find('/');
        encoded_port = after.substr(0, slash);
        if (slash != std::string_view::npos) {
            encoded_path = after.substr(slash + 1);
            // "host:8080//" has lost one slash by now and leaves an empty path here, whereas
            // "host:8080/" has become "host:8080" and has no path at all.
            if (encoded_path.empty() || encoded_path.starts_with('/') ||
                encoded_path.find("//") != std::string_view::npos) {
                return refuse(LinkProblem::EXTRA_PATH);
            }
        }
    }

    ParsedLink out;
    std::string decoded;
    if (const LinkProblem problem = decode_part(encoded.substr(0, address_end), decoded);
        problem != LinkProblem::NONE) {
        return refuse(problem);
    }
    // Trimmed after decoding, so that escaped blanks go as well: an address of "%20" alone ends up
    // empty and is refused below.
    out.address = iiko_core::trim_unicode_ws(decoded);
    if (out.address.empty()) {
        return refuse(LinkProblem::EMPTY_ADDRESS);
    }
    if (has_port) {
        if (const LinkProblem problem = decode_part(encoded_port, decoded);
            problem != LinkProblem::NONE) {
            return refuse(problem);
        }
        out.port = iiko_core::port_number(decoded);
        if (!out.port) {
            return refuse(LinkProblem::BAD_PORT);
        }
    }
    if (!encoded_path.empty()) {
        if (const LinkProblem problem = decode_part(encoded_path, decoded);
            problem != LinkProblem::NONE) {
            return refuse(problem);
        }
        // The split took the leading slash away; it is put back because identities are compared
        // with it. An escaped slash is decoded by now, so "a%2Fb" and "a/b" both give "/a/b".
        out.path = "/" + decoded;
    }
    return out;
}

std::string make_server_link(const iiko_core::ServerRecord& server) {
    std::string link = std::string(LINK_SCHEME) + "://" + std::string(SERVER_HOST) + "/";
    // Encoding would turn "[::1]" into "%5B%3A%3A1%5D", so the literal is copied as it is.
    if (is_bracketed_ipv6(server.addr)) {
        link += server.addr;
    } else {
        append_encoded(link, server.addr);
    }
    if (iiko_core::is_plain_address(server)) {
        return link;
    }
    const iiko_core::ServerIdentity id = iiko_core::server_identity(server);
    link += ':';
    append_encoded(link, port_of(id));
    if (id.path != iiko_core::DEFAULT_SUB_URL) {
        link += '/';
        // Counts on the path starting with "/", which was just written raw. Later slashes are
        // escaped: "/a/b" at port 8080 ends the link with ":8080/a%2Fb", which parses back to
        // "/a/b".
        append_encoded(link, std::string_view(id.path).substr(1));
    }
    return link;
}

std::optional<std::size_t> find_linked_server(const iiko_core::ServerRecords& servers,
                                              std::string_view address,
                                              const std::optional<std::string>& port,
                                              const std::optional<std::string>& path) {
    // Gathered before anything is chosen, because without a port the answer depends on how many
    // entries share the host.
    std::vector<std::size_t> at_host;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (same_listed_host(servers[i].addr, address)) {
            at_host.push_back(i);
        }
    }
    if (port) {
        const std::string_view wanted_path = path ? *path : iiko_core::DEFAULT_SUB_URL;
        for (const std::size_t i : at_host) {
            const iiko_core::ServerIdentity id = iiko_core::server_identity(servers[i]);
            // Ports are compared as text, which works because both are in the form port_number
            // gives: an entry's "08080" equals a link's "8080". `port` must come in that form, as
            // parse_server_link leaves it.
            if (port_of(id) == *port && id.path == wanted_path) {
                return i;
            }
        }
        // A link that names a port does not settle for another entry at the same host.
        return std::nullopt;
    }
    // `path` plays no part from here on; the parser sets one only together with a port.
    if (at_host.size() == 1) {
        return at_host.front();
    }
    for (const std::size_t i : at_host) {
        if (iiko_core::is_plain_address(servers[i])) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace state
