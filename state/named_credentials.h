#pragma once
// Named credentials ("Доступ"): a login and a password under a name, which any number of
// servers use in the individual login mode instead of their own. The settings keep the
// names, their logins and which server uses which (by the server's key, so a server
// deleted from the list keeps its choice, as its own login does); the password is kept
// in the credential store alone, under "set:{name}", and never enters settings.json.
//
// A team's shared list may name a credential for a server; each user keeps the password
// of that name in their own store. resolve_access is the rule that decides which login
// and password a server's fields take.
//
// Nothing here saves the settings: the caller does, after a change.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret.h"
#include "state/settings.h"

namespace platform {
class CredentialStore;
}

namespace state {

// "set:" followed by the name exactly as it is.
std::string named_credential_user(std::string_view name);

struct NamedCredential {
    std::string name;
    std::string login;
    bool operator==(const NamedCredential&) const = default;
};

// What a team's list says of a server: the name of the credential its users sign in
// with, and the login that goes with it (a login is no secret; the password is each
// user's own).
struct TeamAccess {
    std::string name;
    std::string login;
    bool operator==(const TeamAccess&) const = default;
};

// Which login and password a server's fields take in the individual mode.
struct ResolvedAccess {
    enum class Kind {
        OWN,           // the server's own login and password
        NAMED,         // the named credential `name`, which the user has
        TEAM_MISSING,  // the team's `name`, which the user lacks: the team's `login`, no
                       // password; the first login with saving on creates it
    };
    Kind kind = Kind::OWN;
    std::string name;
    std::string login;  // NAMED: the credential's login; TEAM_MISSING: the team's
    bool operator==(const ResolvedAccess&) const = default;
};

// The rule, in order: the user's own choice wins ("" is their own login and password;
// a name they have is that credential; a name they no longer have counts as their own);
// without a choice, a team name the user has is used; a team name the user lacks gives
// TEAM_MISSING; with neither, the server's own.
ResolvedAccess resolve_access(const std::optional<std::string>& user_choice,
                              const std::optional<TeamAccess>& team,
                              const std::vector<NamedCredential>& have);

// A name refused for a new or renamed credential: the text says why.
class NamedCredentialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The named credentials in `settings`, with their passwords in `store`; both must
// outlive this object.
class NamedCredentials {
public:
    NamedCredentials(Settings& settings, platform::CredentialStore& store);

    // In the order they were added.
    std::vector<NamedCredential> list() const;
    std::optional<NamedCredential> find(std::string_view name) const;
    // "" when none is stored or the store cannot be read.
    platform::SecretString password(std::string_view name) const;

    // A new credential, the name trimmed of white space. Throws NamedCredentialError for
    // an empty name or one already there, platform::Error when the store refuses the
    // password; then nothing is added. An empty password stores nothing.
    void add(const std::string& name, const std::string& login, const std::string& password);
    // The name trimmed; the password moves to the new name's entry and the servers that
    // used the old name use the new one. Throws as add does (a name the credential
    // already has is no change); then everything is as it was.
    void rename(const std::string& name, const std::string& new_name);
    void set_login(const std::string& name, const std::string& login);
    // Throws platform::Error when the store refuses; an empty password clears it.
    void set_password(const std::string& name, const std::string& password);
    void clear_password(const std::string& name);
    // The credential and its password are gone; the servers that used it are on their
    // own login and password. Gives how many servers used it.
    std::size_t remove(const std::string& name);

    // The user's choice for a server's key: none, "" (own), or a name.
    std::optional<std::string> choice(const std::string& key) const;
    // `name` (none: own login and password) chosen for each of `keys`.
    void assign(const std::vector<std::string>& keys, const std::optional<std::string>& name);
    // How many servers have chosen `name`.
    std::size_t users(std::string_view name) const;
    // The keys of the servers that have chosen `name`, in the file's order.
    std::vector<std::string> keys_using(std::string_view name) const;

private:
    static std::string checked_new_name(const SettingsMap& named, const std::string& name);

    Settings& settings_;
    platform::CredentialStore& store_;
};

}  // namespace state
