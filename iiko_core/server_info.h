#pragma once
// Asking a server its state and version: the address of its page and the reading of its
// answer. What sends the request is platform::http_get; what keeps the outcomes is
// state::ServerChecker.
#include <optional>
#include <string>
#include <string_view>

#include "iiko_core/server_record.h"

namespace iiko_core {

// Why a record gives no address to ask.
enum class CheckUrlProblem {
    BAD_ADDRESS,   // empty, or holds what no host name or IP literal does (a space, "/",
                   // "@", "?", "#", "%", a control character, invalid UTF-8, ...)
    BAD_PORT,      // not a number from 1 to 65535
    BAD_PROTOCOL,  // neither http nor https
    BAD_SUB_URL,   // holds what a path may not ("?", "#", "\", a space, a control character,
                   // a non-ASCII character)
};

struct CheckUrl {
    std::string url;                         // empty when `problem` is set
    std::optional<CheckUrlProblem> problem;  // set: no request may be made
};

// "{protocol}://{addr}:{port}{sub_url}/get_server_info.jsp?encoding=UTF-8" for the
// record: the protocol in lower case, an IPv6 address in brackets, the sub URL with one
// leading "/" and no trailing one ("/resto" when empty). An address that cannot be a
// host is refused here, before any request, so nothing in a profile can turn the
// request into another one (credentials, another host, another path).
CheckUrl check_url(const ServerRecord& record);

// What a server's page says: the texts of the root's first `version`, `serverState`,
// `serverName` and `edition` children, trimmed of white space, as plain text (markup in
// them stays as written).
struct ServerInfo {
    std::string version;
    std::string server_state;  // "STARTED_SUCCESSFULLY" when the server runs
    std::string server_name;
    std::string edition;
    bool operator==(const ServerInfo&) const = default;
};

// The server's state when it runs.
inline constexpr std::string_view SERVER_RUNNING = "STARTED_SUCCESSFULLY";

// The page's answer read: `info` when it is an iiko server's page (HTTP 200, a
// well-formed document without a DTD whose root has a non-empty `version` child);
// nothing for anything else (an HTML page, a 404, bytes that are not XML, an empty
// body, a DTD or an entity reference other than the predefined five). The body is read
// as it came, so a body cut at the reading limit is an answer only when what was read
// is a whole document.
std::optional<ServerInfo> read_server_answer(long http_status, std::string_view body);

}  // namespace iiko_core
