#include "iiko_core/paths.h"

#include <stdexcept>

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
    // Windows drops trailing dots and spaces from a folder name, so a name made only of
    // them ("  ", "...") would also name RMS_DIR or its parent.
    if (domain.find_first_not_of(". ") == std::string_view::npos) {
        return false;
    }
    return true;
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
