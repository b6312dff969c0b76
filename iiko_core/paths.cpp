#include "iiko_core/paths.h"

#include <stdexcept>

#include "iiko_core/text.h"
#include "platform/env.h"

namespace fs = std::filesystem;

namespace iiko_core {

fs::path RMS_DIR;
fs::path DEFAULT_CONFIG;

namespace {

const fs::path& rms_dir_checked() {
    // An unset RMS_DIR would turn every domain folder into a path relative to the
    // working folder; refuse instead of writing somewhere unexpected.
    if (RMS_DIR.empty()) {
        throw std::logic_error("the client's profile folder is not known yet (set_appdata)");
    }
    return RMS_DIR;
}

// The name as Windows resolves it in a path: trailing dots and spaces dropped.
std::string_view windows_folder_name(std::string_view name) {
    const std::size_t last = name.find_last_not_of(". ");
    return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

// The names Windows reserves for devices, in every folder, also with an extension
// ("CON.example", "nul .x").
bool is_windows_device_name(std::string_view domain) {
    const std::string_view name = windows_folder_name(domain.substr(0, domain.find('.')));
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (equals_ignoring_ascii_case(name, device)) {
            return true;
        }
    }
    for (std::string_view port : {"COM", "LPT"}) {
        if (name.size() < 4 || !equals_ignoring_ascii_case(name.substr(0, 3), port)) {
            continue;
        }
        const std::string_view number = name.substr(3);
        if ((number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\u00B9" ||
            number == "\u00B2" || number == "\u00B3") {
            return true;
        }
    }
    return false;
}

}  // namespace

void set_appdata(const fs::path& appdata) {
    if (appdata.empty()) {
        throw std::invalid_argument("APPDATA is empty");
    }
    RMS_DIR = appdata / "iiko" / "RMS";
    DEFAULT_CONFIG = RMS_DIR / "Default" / "config" / "backclient.config.xml";
}

std::string domain_from_addr(std::string_view addr) {
    return std::string(addr.substr(0, addr.find('.')));
}

bool is_usable_domain(std::string_view domain) {
    if (domain.empty() || domain == "." || domain == "..") {
        return false;
    }
    // A NUL would cut the path short at the system call, so the folder named would be
    // RMS_DIR itself.
    if (domain.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
        return false;
    }
    // Windows drops trailing dots and spaces from the last name of a path but keeps them
    // in the names before it, so "shop " would be removed as "shop" yet created as
    // something else, and a name made only of them ("  ", "...") would name RMS_DIR or
    // its parent.
    if (domain.back() == ' ' || domain.back() == '.') {
        return false;
    }
    return !is_windows_device_name(domain);
}

bool names_default_profile_folder(std::string_view domain) {
    return equals_ignoring_ascii_case(windows_folder_name(domain), "DEFAULT");
}

fs::path domain_dir(std::string_view domain) {
    return rms_dir_checked() / platform::path_from_utf8(domain);
}

fs::path domain_config_path(std::string_view domain) {
    return domain_dir(domain) / "config" / "backclient.config.xml";
}

fs::path default_config_backup() {
    rms_dir_checked();
    return DEFAULT_CONFIG.parent_path() / "backclient.config.xml.bak";
}

}  // namespace iiko_core
