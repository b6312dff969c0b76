#pragma once
// The BackOffice clients installed on this machine, found where their installer puts
// them. Only looked at, never started.
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct InstalledClient {
    std::filesystem::path exe;
    std::string version;  // "8.4.6023.0", from the file's version resource; "" without one
};

// True where find_installed_clients can look (Windows).
bool can_find_installed_clients();

// Every BackOffice.exe (name compared without regard to case) at any depth under the
// folder "iiko" of %ProgramFiles% and of %ProgramFiles(x86)%, each file once, in the
// order of those folders and then of their paths. A folder that is missing or cannot be
// read is passed over. Elsewhere than on Windows: none.
std::vector<InstalledClient> find_installed_clients();

// The file version of an executable from its version resource, as four numbers joined
// by dots; "" when it has none or cannot be read. Elsewhere than on Windows: "".
std::string file_version(const std::filesystem::path& exe);

}  // namespace platform
