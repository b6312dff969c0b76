#pragma once
// Which server an entry of a list names. Two entries name one server when their
// addresses agree (a host name without regard to case), and so do their ports (the
// protocol's default when empty) and their paths ("/resto" when empty). One host often
// serves several restaurants on ports of its own, so the address alone names none of
// them. Every layer that keeps something per server (colors, logins, stored passwords,
// links, duplicate checks, domain profiles) asks this module, never the address.
#include <compare>
#include <string>
#include <string_view>

#include "iiko_core/server_records.h"

namespace iiko_core {

inline constexpr std::string_view DEFAULT_SUB_URL = "/resto";

// The port a protocol uses when none is given: 80 for http, 443 otherwise.
std::string_view default_port(std::string_view protocol);

struct ServerIdentity {
    std::string host;  // the address, ASCII letters in lower case
    std::string port;  // never empty
    std::string path;  // never empty
    auto operator<=>(const ServerIdentity&) const = default;
};

ServerIdentity server_identity(const ServerRecordView& server);

// Whether the server is reached at its protocol's default port and at "/resto": then
// its address alone names it.
bool is_plain_address(const ServerRecordView& server);

// The text that names the server in the settings (colors, logins), in the credential
// store and in the list's address column: the address exactly as listed for a plain
// address, so that what was kept under the address before keeps working; otherwise
// "{address}:{port}", followed by the path when it is not "/resto" ("127.0.0.5:8081",
// "host:8080/resto2").
std::string server_key(const ServerRecordView& server);

// Two addresses as one host: ASCII letters compared without regard to case.
bool same_host(std::string_view a, std::string_view b);

}  // namespace iiko_core
