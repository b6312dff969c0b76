#include "iiko_core/server_identity.h"

#include "iiko_core/text.h"

namespace iiko_core {

std::string_view default_port(std::string_view protocol) {
    return equals_ignoring_ascii_case(protocol, "http") ? "80" : "443";
}

namespace {

// The path with its leading "/": "/resto" for none.
std::string path_of(const ServerRecordView& server) {
    if (server.server_sub_url.empty()) {
        return std::string(DEFAULT_SUB_URL);
    }
    return server.server_sub_url.front() == '/' ? std::string(server.server_sub_url)
                                                : "/" + std::string(server.server_sub_url);
}

}  // namespace

ServerIdentity server_identity(const ServerRecordView& server) {
    return {ascii_lower(std::string(server.addr)),
            std::string(server.port.empty() ? default_port(server.protocol) : server.port),
            path_of(server)};
}

bool is_plain_address(const ServerRecordView& server) {
    // Asked of every row at every keystroke of a search: compared in place, nothing built.
    const bool default_port_here =
        server.port.empty() || server.port == default_port(server.protocol);
    const std::string_view path = server.server_sub_url;
    const bool default_path =
        path.empty() || path == DEFAULT_SUB_URL || path == DEFAULT_SUB_URL.substr(1);
    return default_port_here && default_path;
}

std::string server_key(const ServerRecordView& server) {
    if (is_plain_address(server)) {
        return std::string(server.addr);
    }
    const ServerIdentity id = server_identity(server);
    std::string key = std::string(server.addr) + ":" + id.port;
    if (id.path != DEFAULT_SUB_URL) {
        key += id.path;
    }
    return key;
}

bool same_host(std::string_view a, std::string_view b) {
    return equals_ignoring_ascii_case(a, b);
}

}  // namespace iiko_core
