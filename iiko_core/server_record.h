#pragma once
#include <string>

namespace iiko_core {

// One server entry of the Default profile. The address is the server's key
// everywhere in the program.
struct ServerRecord {
    std::string name;
    std::string addr;
    std::string port;      // "443" when the profile leaves it empty
    std::string protocol;  // "https" when the profile leaves it empty
    std::string version;
    std::string server_sub_url = "/resto";  // "/resto" when the profile leaves it empty

    bool operator==(const ServerRecord&) const = default;
};

}  // namespace iiko_core
