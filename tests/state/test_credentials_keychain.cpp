// The program's credential entries in a real keyring (private session, throwaway
// keyring: tests/support/keyring-session.sh), as other tools see them.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/credentials.h"
#include "state/credentials.h"

namespace {

// Asks the keyring from outside the program, so the tests compare against something other than the
// code that wrote the entry. Empty text is returned both for a missing entry and for an empty
// password, so it cannot tell these two apart.
std::string secret_tool_lookup(const std::string& user) {
    std::string out;
    const std::string cmd = "secret-tool lookup service orvinta user '" + user + "'";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[1024];
        // fread gives the number of bytes read and 0 at the end of the output. Appending exactly
        // that many lets the text be longer than the buffer and needs no closing zero.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
            out.append(buf, n);
        }
        ::pclose(p);
    }
    // At most one line feed is removed, so the rest of the output is compared as it came.
    if (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

TEST(CredentialsKeychain, OtherToolsFindTheEntriesByServiceAndUser) {
    auto store = platform::make_system_credential_store();
    state::write_password(*store, state::CREDENTIAL_USER, "Общий пароль");
    const std::string server_user = state::server_credential_user("Resto.iiko.it:443/");
    state::write_password(*store, server_user, "p@ss word");
    EXPECT_EQ(secret_tool_lookup("default"), "Общий пароль");
    EXPECT_EQ(secret_tool_lookup("server:Resto.iiko.it:443/"), "p@ss word");
    EXPECT_EQ(secret_tool_lookup("server:resto.iiko.it:443/"), "");  // case matters
}

// An administrator may seed a machine with secret-tool, whose items carry its own
// schema: the program reads them all the same.
TEST(CredentialsKeychain, AnEntryStoredBySecretToolIsReadByTheProgram) {
    auto store = platform::make_system_credential_store();
    state::delete_password(*store, state::CREDENTIAL_USER);  // whatever an earlier test left
    // printf %s adds no line feed, so the piped password is exactly the text between the quotes.
    // The exit code checked is that of secret-tool, the last command of the pipe.
    const int rc = std::system(
        "printf %s 'seeded pass' | secret-tool store --label=orvinta service orvinta user default");
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(state::read_password(*store, state::CREDENTIAL_USER), "seeded pass");
    state::write_password(*store, state::CREDENTIAL_USER, "changed");
    EXPECT_EQ(state::read_password(*store, state::CREDENTIAL_USER), "changed");
    // After the program's write neither way of looking finds the seeded password any more.
    EXPECT_EQ(secret_tool_lookup("default"), "changed");
}

TEST(CredentialsKeychain, EmptyPasswordsAndDeletesBehaveAsInMemory) {
    auto store = platform::make_system_credential_store();
    const std::string user = state::server_credential_user("10.0.0.7");
    state::write_password(*store, user, "");
    // Read from the store itself: state::read_password gives empty text for an absent entry too,
    // while the optional here tells "present and empty" from nullopt.
    EXPECT_EQ(store->read("orvinta", user), "");  // present, and empty
    state::write_password(*store, "default", "x");
    state::delete_password(*store, "default");
    EXPECT_EQ(store->read("orvinta", "default"), std::nullopt);
    state::delete_password(*store, "default");  // missing: no error
    EXPECT_EQ(state::read_password(*store, "default"), "");
}

// One store object is used before, during and after the outage. It must fail while the session bus
// cannot be found and work again afterwards, so a failure may not leave it unusable.
TEST(CredentialsKeychain, AnUnreachableStoreReadsAsEmpty) {
    auto store = platform::make_system_credential_store();
    state::write_password(*store, "default", "stored");
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(state::read_password(*store, "default"), "");
    EXPECT_THROW(state::write_password(*store, "default", "new"), std::exception);
    state::delete_password(*store, "default");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The entry still holds the first password: the failed write and the delete that reported
    // nothing both left it alone.
    EXPECT_EQ(state::read_password(*store, "default"), "stored");
}

}  // namespace
