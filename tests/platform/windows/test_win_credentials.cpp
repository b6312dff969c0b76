// The Credential Manager store (under Wine: the prefix's own credential store).
#include "win_support.h"  // windows.h first: wincred.h builds on it

#include <wincred.h>

#include "platform/credentials.h"

namespace {

using namespace win_test;

// Exercises the credential store against the real Credential Manager, both through its own calls
// and through the Windows API that other tools use. Entries outlive the process, so the service
// name is made unique. The tests share that name and the user "default", so each must remove what
// it stored for the next to find nothing there.
const std::string SERVICE = "orvinta-test-" + unique_id();

TEST(WindowsCredentials, WritesReadsReplacesAndDeletes) {
    auto store = platform::make_system_credential_store();
    struct Case {
        std::string user, secret;
    } cases[] = {
        {"default", "secret"},
        {"server:10.0.0.5:8080", "Пароль ёжик"},
        {"server:Ресторан.iiko.it/ ", ""},
        {"server:mixed", "/password=\"a b\\\t😀\\"},
        {"server:longest", std::string(1280, 'x')},  // 2560 bytes as UTF-16
        {"server:longest-cyrillic",
         [] {  // 2560 bytes in UTF-8 too
             std::string s;
             for (int i = 0; i < 1280; ++i)
                 s += "Ж";
             return s;
         }()},
    };
    // Everything is written before anything is read back, so an entry that overwrote another would
    // show up.
    for (const auto& c : cases) {
        EXPECT_EQ(store->read(SERVICE, c.user), std::nullopt) << c.user;
        store->write(SERVICE, c.user, c.secret);
    }
    for (const auto& c : cases) {
        EXPECT_EQ(store->read(SERVICE, c.user), c.secret) << c.user;
    }
    store->write(SERVICE, "default", "second");
    EXPECT_EQ(store->read(SERVICE, "default"), "second");
    store->remove(SERVICE, "default");
    EXPECT_EQ(store->read(SERVICE, "default"), std::nullopt);
    EXPECT_EQ(store->read(SERVICE, "server:10.0.0.5:8080"), "Пароль ёжик");
    store->remove(SERVICE, "default");  // missing: no error
    // Includes "default", which is already gone, so this relies on removing a missing entry being
    // harmless.
    for (const auto& c : cases) {
        store->remove(SERVICE, c.user);
    }
}

TEST(WindowsCredentials, TheEntryIsAGenericCredentialOtherToolsCanRead) {
    auto store = platform::make_system_credential_store();
    store->write(SERVICE, "server:resto", "Пароль");
    // The service, a slash and the user form the name under which other tools find the entry.
    const std::wstring target = platform::win::to_wide(SERVICE + "/server:resto");
    PCREDENTIALW cred = nullptr;
    ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) << GetLastError();
    EXPECT_EQ(std::wstring(cred->UserName), L"server:resto");
    EXPECT_EQ(cred->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    // The blob size is in bytes and nothing marks its end: 12 bytes divided by 2 give the 6
    // letters. The text is copied here because CredFree releases the blob.
    const std::wstring blob(reinterpret_cast<const wchar_t*>(cred->CredentialBlob),
                            cred->CredentialBlobSize / sizeof(wchar_t));
    EXPECT_EQ(blob, L"Пароль");  // UTF-16, no terminator
    CredFree(cred);

    // And what another tool stores as UTF-16 reads back as the same text.
    std::wstring other_target = platform::win::to_wide(SERVICE + "/default");
    std::wstring secret = L"чужой";
    // UserName stays null, so the read has to manage with the target name alone.
    CREDENTIALW c{};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = other_target.data();
    c.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
    c.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;
    ASSERT_TRUE(CredWriteW(&c, 0));
    EXPECT_EQ(store->read(SERVICE, "default"), "чужой");
    store->remove(SERVICE, "default");
    store->remove(SERVICE, "server:resto");
}

TEST(WindowsCredentials, APasswordOverTheLimitOrNotUtf8IsRefusedWithAClearText) {
    auto store = platform::make_system_credential_store();
    std::string emoji;
    for (int i = 0; i < 641; ++i) {
        emoji += "😀";  // 1282 UTF-16 units: 2564 bytes
    }
    // The limit applies to the UTF-16 form: 1281 letters are 1281 bytes in UTF-8 but 2562 once
    // converted.
    for (const std::string& secret : {std::string(1281, 'x'), emoji}) {
        const std::string msg = error_of([&] { store->write(SERVICE, "default", secret); });
        EXPECT_NE(msg.find("слишком длинный"), std::string::npos) << msg;
        EXPECT_NE(msg.find("2560"), std::string::npos) << msg;
    }
    EXPECT_NE(error_of([&] { store->write(SERVICE, "default", "bad \xff byte"); }), "");
    // A refused write must leave no entry behind.
    EXPECT_EQ(store->read(SERVICE, "default"), std::nullopt);
}

}  // namespace
