// The credential store on Windows: generic credentials in the Credential Manager.
//
// Target name "<service>/<user>" (for example "orvinta/default",
// "orvinta/server:10.0.0.5"), the entry's user name field <user>, the secret as UTF-16LE
// without a terminator, as Windows' own tools store passwords and show them, persisted
// for the user on this machine.
#include <windows.h>
// wincred.h builds on windows.h
#include <wincred.h>

#include "platform/credentials.h"
#include "platform/secret.h"
#include "platform/win_text.h"

namespace platform {
namespace {

const char* const STORE_NAME = "диспетчер учётных данных Windows";

// The largest secret since Windows 7 (CRED_MAX_CREDENTIAL_BLOB_SIZE, 5 * 512 bytes).
// mingw-w64's header still holds the older 512, and Wine enforces no limit at all, so
// the number is ours to check.
constexpr std::size_t MAX_SECRET_BYTES = 5 * 512;

std::wstring target_name(const std::string& service, const std::string& user) {
    return win::to_wide(service + "/" + user);
}

[[noreturn]] void fail(const std::string& doing, DWORD err) {
    throw Error(std::string(STORE_NAME) + ": " + doing + " — ошибка: " + win::system_message(err),
                static_cast<int>(err));
}

class CredentialManagerStore : public CredentialStore {
public:
    std::optional<std::string> read(const std::string& service, const std::string& user) override {
        const std::wstring target = target_name(service, user);
        PCREDENTIALW cred = nullptr;
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
            const DWORD err = GetLastError();
            if (err == ERROR_NOT_FOUND) {
                return std::nullopt;
            }
            fail("чтение пароля", err);
        }
        std::wstring secret;
        const WipeOnExit wipe(secret);
        const DWORD size = cred->CredentialBlobSize;
        bool odd = size % 2 != 0;
        if (!odd && size > 0) {
            secret.assign(reinterpret_cast<const wchar_t*>(cred->CredentialBlob), size / 2);
        }
        if (size > 0) {
            SecureZeroMemory(cred->CredentialBlob, size);
        }
        CredFree(cred);
        if (odd) {
            throw Error(std::string(STORE_NAME) +
                        ": сохранённый пароль не является текстом UTF-16");
        }
        try {
            return win::to_utf8(secret, true);
        } catch (const Error&) {
            throw Error(std::string(STORE_NAME) +
                        ": сохранённый пароль не является текстом UTF-16");
        }
    }

    void write(const std::string& service, const std::string& user,
               const std::string& secret) override {
        std::wstring wide;
        const WipeOnExit wipe(wide);
        try {
            wide = win::to_wide(secret, true);
        } catch (const Error&) {
            throw Error(std::string(STORE_NAME) + ": пароль не является корректным текстом UTF-8");
        }
        const std::size_t bytes = wide.size() * sizeof(wchar_t);
        if (bytes > MAX_SECRET_BYTES) {
            throw Error(std::string(STORE_NAME) + ": пароль слишком длинный (" +
                        std::to_string(wide.size()) + " знаков UTF-16, " + std::to_string(bytes) +
                        " байт; сохранить можно не более " + std::to_string(MAX_SECRET_BYTES) +
                        " байт)");
        }
        std::wstring target = target_name(service, user);
        std::wstring user_name = win::to_wide(user);
        CREDENTIALW cred{};
        cred.Type = CRED_TYPE_GENERIC;
        cred.TargetName = target.data();
        cred.UserName = user_name.data();
        cred.CredentialBlobSize = static_cast<DWORD>(bytes);
        cred.CredentialBlob = bytes ? reinterpret_cast<LPBYTE>(wide.data()) : nullptr;
        cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
        if (!CredWriteW(&cred, 0)) {
            fail("сохранение пароля", GetLastError());
        }
    }

    void remove(const std::string& service, const std::string& user) noexcept override {
        try {
            CredDeleteW(target_name(service, user).c_str(), CRED_TYPE_GENERIC, 0);
        } catch (...) {
            // Failures, a missing entry included, are of no concern here.
        }
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_system_credential_store() {
    return std::make_unique<CredentialManagerStore>();
}

// The Credential Manager answers locally and at once; there is nothing to bound.
std::unique_ptr<CredentialStore> make_system_credential_store(std::chrono::milliseconds) {
    return make_system_credential_store();
}

}  // namespace platform
