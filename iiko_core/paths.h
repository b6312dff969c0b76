#pragma once
// Where the client keeps its profiles. Fixed once at start from APPDATA
// (set_appdata), before any other thread runs; read-only afterwards.
#include <filesystem>
#include <string>
#include <string_view>

namespace iiko_core {

// The client executable used until the user sets another one.
inline constexpr std::string_view IIKO_EXE_DEFAULT =
    "C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe";

// %APPDATA%\iiko\RMS and %APPDATA%\iiko\RMS\Default\config\backclient.config.xml.
extern std::filesystem::path RMS_DIR;
extern std::filesystem::path DEFAULT_CONFIG;

void set_appdata(const std::filesystem::path& appdata);

// The part of the address before its first "."; an address without "." is its own
// domain.
std::string domain_from_addr(std::string_view addr);

// A domain the program may create, write or remove a folder for: a plain single
// folder name (not empty, not "." or "..", no "/", "\" or ":"), so its folder is
// always a direct child of RMS_DIR. It does not end with a space or a dot, which
// Windows drops from the last name of a path only, so such a folder could not be told
// apart from another one. Nor is it a name that Windows takes for a device
// rather than a folder (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and COM/LPT with a
// superscript 1, 2 or 3, in any letter case, also followed by an extension): such a
// folder cannot be made there, and the client could not use it. Decided alike on every
// system, so a profile behaves the same wherever it is edited.
bool is_usable_domain(std::string_view domain);

// The domain's folder is the Default profile's own folder ("Default") as Windows sees
// it: letter case ignored, trailing dots and spaces dropped. Decided alike on every
// system. Such a folder holds the server list and its backup and is never removed on
// behalf of a domain; a login to such a server signs in with the Default profile.
bool names_default_profile_folder(std::string_view domain);

std::filesystem::path domain_dir(std::string_view domain);  // RMS_DIR/domain
std::filesystem::path domain_config_path(
    std::string_view domain);                   // .../config/backclient.config.xml
std::filesystem::path default_config_backup();  // beside DEFAULT_CONFIG, .bak

}  // namespace iiko_core
