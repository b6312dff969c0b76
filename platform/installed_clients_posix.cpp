// No Windows install folders or version resources here: nothing is found.
#include "platform/installed_clients.h"

namespace platform {

bool can_find_installed_clients() {
    return false;
}

std::vector<InstalledClient> find_installed_clients() {
    return {};
}

std::string file_version(const std::filesystem::path& /*exe*/) {
    return "";
}

}  // namespace platform
