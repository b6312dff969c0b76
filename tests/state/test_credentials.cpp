// The program's credential entries over the in-memory store: addressing, and how each
// use answers an absent entry or a failing store.
#include <gtest/gtest.h>

#include <string>

#include "memory_credential_store.h"
#include "platform/error.h"
#include "state/credentials.h"

namespace {

using Entries = std::map<std::pair<std::string, std::string>, std::string>;

// The name is "server:" and the address, with no trimming and no change of case, so two spellings
// of one address are two entries. Changing this rule would leave passwords stored earlier out of
// reach.
TEST(Credentials, PerServerUserNameIsTheAddressUnchanged) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.5", "server:10.0.0.5"},
        {"Resto.IIKO.it:443/", "server:Resto.IIKO.it:443/"},
        {" spaced ", "server: spaced "},
        {"ресторан.рф", "server:ресторан.рф"},
        {"", "server:"},
    };
    for (const auto& [addr, user] : cases) {
        EXPECT_EQ(state::server_credential_user(addr), user);
    }
}

// Comparing the whole map shows the service and user of each entry and also that nothing else was
// written.
TEST(Credentials, EntriesLiveUnderTheProgramsServiceName) {
    test_support::MemoryCredentialStore store;
    state::write_password(store, state::CREDENTIAL_USER, "shared");
    state::write_password(store, state::server_credential_user("resto.iiko.it"), "");
    EXPECT_EQ(store.entries(), (Entries{{{"orvinta", "default"}, "shared"},
                                        {{"orvinta", "server:resto.iiko.it"}, ""}}));
    EXPECT_EQ(state::read_password(store, "default"), "shared");
    // An empty password is stored and read back as empty text.
    EXPECT_EQ(state::read_password(store, "server:resto.iiko.it"), "");

    state::write_password(store, "default", "  kept as typed  ");
    EXPECT_EQ(state::read_password(store, "default"), "  kept as typed  ");
}

// A failing store is hidden from readers, who get empty text, and from deletes. A write lets the
// error through, since its caller has to tell the user that the password was not kept.
TEST(Credentials, AbsentEntriesAndFailuresReadAsEmptyAndDeletesNeverFail) {
    test_support::MemoryCredentialStore store;
    EXPECT_EQ(state::read_password(store, "server:nowhere"), "");
    state::delete_password(store, "default");  // missing: no error

    state::write_password(store, "default", "secret");
    store.set_failure("the keyring is locked");
    EXPECT_EQ(state::read_password(store, "default"), "");
    state::delete_password(store, "default");
    try {
        state::write_password(store, "default", "new");
        // Reached just when the write did not throw; without it the test would pass with no
        // exception at all.
        ADD_FAILURE() << "a failing store must make the write fail";
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), "the keyring is locked");
    }

    store.set_failure(std::nullopt);
    // The old value is still there, so neither the delete nor the write tried during the failure
    // changed the entry.
    EXPECT_EQ(state::read_password(store, "default"), "secret");
    state::delete_password(store, "default");
    EXPECT_TRUE(store.entries().empty());
}

}  // namespace
