#pragma once
// The program's entries in the credential store and how each use answers a failure.
#include <string>
#include <string_view>

#include "platform/credentials.h"
#include "platform/secret.h"

namespace state {

inline constexpr std::string_view CREDENTIAL_SERVICE = "orvinta";
inline constexpr std::string_view CREDENTIAL_USER = "default";  // the shared entry

// "server:" followed by the server's key (state/server_keys.h) exactly as it is (no
// trimming, no case change).
std::string server_credential_user(std::string_view addr);

// An absent entry and any failure of the store alike give "" (nothing reported). The
// store's own result is wiped; the text returned wipes itself when it goes.
platform::SecretString read_password(platform::CredentialStore& store, std::string_view user);
// Throws platform::Error with a text describing the failure.
void write_password(platform::CredentialStore& store, std::string_view user,
                    const std::string& password);
// Every failure, a missing entry included, is ignored.
void delete_password(platform::CredentialStore& store, std::string_view user) noexcept;

}  // namespace state
