// The Secret Service credential store against a real gnome-keyring. Run through
// tests/support/keyring-session.sh: a private D-Bus session and a throwaway keyring.
//
// DISABLED_ suites run on their own, each in a session of its own (see CMakeLists.txt):
// a locked keyring stays locked, and the unreachable cases need a bus without a keyring.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "error_of.h"
#include "platform/credentials.h"
#include "platform/error.h"

namespace {

using test_support::error_of;

const std::string SERVICE = "orvinta";

// What `command` prints on its standard output.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    ::pclose(p);
    return out;
}

std::string secret_tool_lookup(const std::string& user) {
    std::string out = output_of("secret-tool lookup service " + SERVICE + " user '" + user + "'");
    if (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// How many items secret-tool finds for the user (each listing starts with "[/path]").
int items_for(const std::string& user) {
    const std::string out =
        output_of("secret-tool search --all service " + SERVICE + " user '" + user + "' 2>&1");
    int n = 0;
    for (std::size_t pos = 0; pos < out.size(); pos = out.find('\n', pos) + 1) {
        if (out.compare(pos, 2, "[/") == 0) {
            ++n;
        }
        if (out.find('\n', pos) == std::string::npos) {
            break;
        }
    }
    return n;
}

TEST(SecretStore, StoresReadsReplacesAndRemovesEntries) {
    auto store = platform::make_system_credential_store();
    struct Case {
        std::string user, secret;
    } cases[] = {
        {"default", "secret"},
        {"server:10.0.0.5:8080", "пароль с пробелами и \"кавычками\" \\"},
        {"server:Ресторан.iiko.it/ ", ""},  // an empty password is a password
        {"server:long", std::string(5000, 'x') + "ё"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store->read(SERVICE, c.user), std::nullopt) << c.user;
        store->write(SERVICE, c.user, c.secret);
    }
    for (const auto& c : cases) {
        EXPECT_EQ(store->read(SERVICE, c.user), c.secret) << c.user;
    }

    store->write(SERVICE, "default", "second");
    EXPECT_EQ(store->read(SERVICE, "default"), "second");
    EXPECT_EQ(items_for("default"), 1);  // replaced, not added

    store->remove(SERVICE, "default");
    EXPECT_EQ(store->read(SERVICE, "default"), std::nullopt);
    EXPECT_EQ(store->read(SERVICE, "server:10.0.0.5:8080"), cases[1].secret);
    store->remove(SERVICE, "default");  // missing: no error
    store->remove("no-such-service", "nobody");
}

TEST(SecretStore, EntriesAreAddressedByServiceAndUserTogether) {
    auto store = platform::make_system_credential_store();
    store->write("orvinta", "a", "1");
    store->write("orvinta-other", "a", "2");
    store->write("orvinta", "b", "3");
    EXPECT_EQ(store->read("orvinta", "a"), "1");
    EXPECT_EQ(store->read("orvinta-other", "a"), "2");
    EXPECT_EQ(store->read("orvinta", "b"), "3");
    EXPECT_EQ(store->read("orvinta-other", "b"), std::nullopt);
}

TEST(SecretStore, SecretToolFindsWhatTheProgramStored) {
    auto store = platform::make_system_credential_store();
    store->write(SERVICE, "default", "Общий пароль 1");
    store->write(SERVICE, "server:resto.iiko.it", "p'q");
    EXPECT_EQ(secret_tool_lookup("default"), "Общий пароль 1");
    EXPECT_EQ(secret_tool_lookup("server:resto.iiko.it"), "p'q");
}

// `secret-tool store` gives its items a schema of its own; an entry is addressed by the
// service and the user alone, so the program reads it, replaces it and removes it.
TEST(SecretStore, EntriesStoredByAnotherToolAreTheSameEntries) {
    auto store = platform::make_system_credential_store();
    for (const std::string user : {"seeded", "seeded-too"}) {
        output_of("printf %s 'пароль админа' | secret-tool store --label=orvinta service " +
                  SERVICE + " user " + user);
        ASSERT_EQ(items_for(user), 1) << user;
        EXPECT_EQ(store->read(SERVICE, user), "пароль админа") << user;
    }
    store->write(SERVICE, "seeded", "new");
    EXPECT_EQ(items_for("seeded"), 1);  // one entry, now the program's
    EXPECT_EQ(store->read(SERVICE, "seeded"), "new");
    EXPECT_EQ(secret_tool_lookup("seeded"), "new");
    store->remove(SERVICE, "seeded-too");
    EXPECT_EQ(items_for("seeded-too"), 0);
    EXPECT_EQ(store->read(SERVICE, "seeded-too"), std::nullopt);
}

// Locks the default keyring the way a screen lock or a timeout would.
void lock_default_keyring() {
    GError* error = nullptr;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* login = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(login, nullptr);
    GList* objects = g_list_append(nullptr, login);
    gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    ASSERT_TRUE(locked) << (error ? error->message : "");
    ASSERT_TRUE(secret_collection_get_locked(login));
    g_object_unref(login);
    g_object_unref(service);
}

TEST(DISABLED_LockedKeyring, CallsFailAtOnceInsteadOfPrompting) {
    auto store = platform::make_system_credential_store();
    store->write(SERVICE, "default", "before the lock");
    lock_default_keyring();

    // "locked", not a timeout: nothing asked for the keyring's password.
    EXPECT_NE(error_of([&] { store->read(SERVICE, "default"); }).find("заблокирована"),
              std::string::npos);
    EXPECT_NE(error_of([&] { store->write(SERVICE, "default", "x"); }).find("заблокирована"),
              std::string::npos);
    store->remove(SERVICE, "default");  // ignored
    // A locked keyring may hide what it holds: "absent" would be a guess.
    EXPECT_NE(error_of([&] { store->read(SERVICE, "nobody"); }).find("заблокирована"),
              std::string::npos);
}

class ScopedUnset {
public:
    explicit ScopedUnset(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) {
            old_ = v;
        }
        ::unsetenv(name);
    }
    ~ScopedUnset() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        }
    }
    ScopedUnset(const ScopedUnset&) = delete;
    ScopedUnset& operator=(const ScopedUnset&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DISABLED_UnreachableStore, NoSessionBusIsAClearErrorAtOnce) {
    ScopedUnset bus("DBUS_SESSION_BUS_ADDRESS");
    ScopedUnset runtime("XDG_RUNTIME_DIR");
    auto store = platform::make_system_credential_store();
    for (const std::string& msg : {error_of([&] { store->read(SERVICE, "default"); }),
                                   error_of([&] { store->write(SERVICE, "default", "x"); })}) {
        EXPECT_NE(msg.find("D-Bus"), std::string::npos) << msg;
    }
    store->remove(SERVICE, "default");
}

TEST(DISABLED_UnreachableStore, NoSecretServiceOnTheBusIsAnErrorNotAWait) {
    // A long limit: the error must come from the bus, not from the deadline.
    auto store = platform::make_system_credential_store(std::chrono::seconds(30));
    for (const std::string& msg : {error_of([&] { store->read(SERVICE, "default"); }),
                                   error_of([&] { store->write(SERVICE, "default", "x"); })}) {
        EXPECT_NE(msg, "");
        EXPECT_EQ(msg.find("не ответило"), std::string::npos) << msg;
    }
    store->remove(SERVICE, "default");
}

// Swallows every method call that reaches this connection, like a service that hangs.
GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

TEST(DISABLED_UnreachableStore, AServiceThatNeverAnswersIsCutOffByTheDeadline) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(address, nullptr);
    GDBusConnection* hanging = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    ASSERT_NE(hanging, nullptr) << (error ? error->message : "");
    g_dbus_connection_add_filter(hanging, drop_calls, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        hanging, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(reply, nullptr) << (error ? error->message : "");
    g_variant_unref(reply);

    auto store = platform::make_system_credential_store(std::chrono::milliseconds(300));
    for (const std::string& msg : {error_of([&] { store->read(SERVICE, "default"); }),
                                   error_of([&] { store->write(SERVICE, "default", "x"); })}) {
        EXPECT_NE(msg.find("не ответило за 300 мс"), std::string::npos) << msg;
    }
    store->remove(SERVICE, "default");  // also bounded, and silent
    g_dbus_connection_close_sync(hanging, nullptr, nullptr);
    g_object_unref(hanging);
}

}  // namespace
