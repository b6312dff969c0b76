#pragma once
// One login as the profile store carries it out: the login written into the Default
// profile and into the server's domain profile, running clients ended when asked, and
// the client started with the switches that name the domain profile and carry the
// password. Runs on the login worker thread; every step is one log line.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "iiko_core/log.h"
#include "iiko_core/server_record.h"

namespace iiko_core {

// The image name of the client, as running clients are ended by.
inline constexpr const char* CLIENT_IMAGE_NAME = "BackOffice.exe";

// A profile edit refused because the file's text offers no safe place for it, or a login
// whose domain profile was made for another server; the file is left untouched. what()
// names the file.
class ProfileEditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A server whose domain folder cannot be named (is_usable_domain): neither its address's
// first label nor its own folder name can. Nothing is created or written for it.
class UnusableDomainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `login` into every login element of the profile at `cfg_path`, or adds one
// before "</config>" when it has none. Does nothing when the file does not exist and
// does not rewrite it when nothing changes. Writes no log line. Throws
// ProfileEditError (file untouched) when "</config>" is not there exactly once or the
// edit would break a well-formed profile; file and decoding errors reach the caller.
void update_login_in_file(const std::filesystem::path& cfg_path, const std::string& login);

// Creates the server's domain profile from MINIMAL_TEMPLATE, or writes the login into
// the existing one (which otherwise stays as it is), in the folder
// choose_domain_profile_locked gives (domain_profiles.h). Gives that folder and the path
// of its profile. Throws UnusableDomainError for a server whose folder cannot be named,
// and ProfileEditError, with nothing written, when its own folder holds a profile made
// for another server.
std::pair<std::string, std::filesystem::path> ensure_domain_config(const ServerRecord& server,
                                                                   const std::string& login,
                                                                   const LogCallback& log = {});

// Force-ends every running client and logs whether any was running. Never fails: any
// trouble becomes a "⚠ taskkill: …" line.
void close_all_backoffice(const LogCallback& log = {}) noexcept;

// One login from end to end. The password goes to the client only: no log line and no
// error text holds it. Errors reach the caller; the client is not started when one
// comes before the start. The domain profile is chosen before anything is written: a
// server whose domain folder cannot be named gets a "❌ …" line, an UnusableDomainError
// and no client, since a client started without its prepared profile would sign in to
// the wrong place; one whose own folder holds another server's profile gets a
// ProfileEditError and nothing written.
// Every copy of the password made here (the "/password=" argument, the command line)
// is wiped once the client has started or failed to start; the caller's is its own.
void do_login(const std::string& exe, const std::string& login, std::string_view password,
              const ServerRecord& server, const LogCallback& log = {}, bool close_existing = false);

}  // namespace iiko_core
