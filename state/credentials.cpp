/*
 * Reads, writes and deletes passwords in the credential store under one service name; of the
 * three, only the write lets an exception through to its caller.
 */
#include "state/credentials.h"

namespace state {

// A server listed as "default" becomes "server:default", so it never meets the shared entry
// "default".
std::string server_credential_user(std::string_view addr) {
    return "server:" + std::string(addr);
}

platform::SecretString read_password(platform::CredentialStore& store, std::string_view user) {
    try {
        auto found = store.read(std::string(CREDENTIAL_SERVICE), std::string(user));
        if (!found) {
            return {};
        }
        platform::SecretString password(*found);
        // Comes after `password` is built from the same text, which would be gone the other way
        // round.
        platform::wipe(*found);
        return password;
    } catch (...) {
        // A store that cannot answer is treated like an absent entry.
        return {};
    }
}

void write_password(platform::CredentialStore& store, std::string_view user,
                    const std::string& password) {
    store.write(std::string(CREDENTIAL_SERVICE), std::string(user), password);
}

void delete_password(platform::CredentialStore& store, std::string_view user) noexcept {
    try {
        store.remove(std::string(CREDENTIAL_SERVICE), std::string(user));
    } catch (...) {
    }
}

}  // namespace state
