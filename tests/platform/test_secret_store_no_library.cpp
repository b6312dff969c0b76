// The credential store when libsecret cannot be opened: this test's copy of the store is
// built to open a library that does not exist, and links no libsecret nor GLib (so a
// call left outside the looked-up functions would not even link). Every call, from any
// thread, says the store is unavailable for that reason, even with no session bus (the
// test runs without one): the missing library is the reason, not the bus.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "error_of.h"
#include "platform/credentials.h"

namespace {

using test_support::error_of;

TEST(SecretStoreWithoutLibrary, ReadsAndWritesSayTheLibraryCouldNotBeLoaded) {
    auto store = platform::make_system_credential_store();
    std::vector<std::string> messages(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        threads.emplace_back([&store, &messages, i] {
            messages[i] = i % 2 == 0 ? error_of([&] { store->read("orvinta", "default"); })
                                     : error_of([&] { store->write("orvinta", "default", "x"); });
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A later call, and another store, get the same answer: the failed load is not tried
    // again and again.
    messages.push_back(error_of([&] { store->read("orvinta", "server:10.0.0.5"); }));
    messages.push_back(error_of(
        [] { platform::make_system_credential_store()->write("orvinta", "default", "y"); }));
    for (const auto& message : messages) {
        EXPECT_NE(message.find("недоступно"), std::string::npos) << message;
        EXPECT_NE(message.find("libsecret"), std::string::npos) << message;
        EXPECT_NE(message.find(ORVINTA_SECRET_SONAME), std::string::npos) << message;
        EXPECT_EQ(message.find("D-Bus"), std::string::npos) << message;
    }
}

TEST(SecretStoreWithoutLibrary, RemoveIsQuiet) {
    auto store = platform::make_system_credential_store();
    store->remove("orvinta", "default");
    EXPECT_NE(error_of([&] { store->read("orvinta", "default"); }), "");
}

}  // namespace
