#pragma once
// The operating system's credential store, addressed by a service name and a user
// name; each entry holds one secret text (UTF-8).
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored text; nullopt when there is no such entry. Throws platform::Error
    // when the store cannot be reached or refuses.
    virtual std::optional<std::string> read(const std::string& service,
                                            const std::string& user) = 0;
    // Creates or replaces the entry. Throws platform::Error with a text describing
    // the failure.
    virtual void write(const std::string& service, const std::string& user,
                       const std::string& secret) = 0;
    // Removes the entry. Every failure, a missing entry included, is ignored.
    virtual void remove(const std::string& service, const std::string& user) noexcept = 0;
};

// The system's store: Credential Manager on Windows, the Secret Service elsewhere.
// Calls fail quickly with a clear text when no store is reachable; they never wait on
// a prompt nobody can see.
//
// Windows: generic credentials in the Credential Manager, persisted for the user
// (CRED_PERSIST_LOCAL_MACHINE). The target name is "<service>/<user>", for example
// "orvinta/default" or "orvinta/server:10.0.0.5"; the entry's user name field holds
// <user>; the secret is stored as UTF-16LE without a terminator, as other Windows
// tools store and show passwords, so it may be at most 2560 bytes (1280 UTF-16 code
// units) long; a longer one is refused with an error.
//
// Elsewhere: Secret Service items (schema "org.orvinta.Credential") with the
// attributes `service` and `user`, the secret as UTF-8 text/plain, so that
// `secret-tool lookup service orvinta user default` shows what was stored. A missing
// session bus, a service that is absent or a locked keyring give an error at once
// (nothing is ever unlocked, which would prompt), and each call is cancelled after
// `call_timeout`. libsecret is opened at the first call, not at the start; where it
// cannot be, every call says the store is unavailable and why.
std::unique_ptr<CredentialStore> make_system_credential_store();
std::unique_ptr<CredentialStore> make_system_credential_store(
    std::chrono::milliseconds call_timeout);

}  // namespace platform
