// The demo sandbox: what a first run seeds, what later runs leave alone, and when the
// program uses it.
#include <cstdlib>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/demo.h"
#include "iiko_core/server_identity.h"
#include "iiko_core/servers.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

namespace {

// Puts one environment variable back as it was when the guard was made, so a test may set or unset
// it freely and even a failed assertion that leaves the test early does not leak the change into
// later tests.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) {
            saved_ = v;
        }
    }
    ~EnvGuard() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            // A variable that was absent is removed again, not set to an empty string; `saved_`
            // stays empty only in that case, as a variable set to "" is saved as "".
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used below
    // do.
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace

TEST(DemoSandbox, FirstRunSeedsAProfileSettingsAndTheClient) {
    TempDir dir;
    const auto sandbox = gui::demo::prepare(dir / "demo", test_support::standin_client());

    // The seeded profile is read back through the program's own loader, so this also proves that
    // the file is where the loader is pointed and can be parsed.
    const auto servers = iiko_core::load_servers_from(sandbox.appdata / "iiko" / "RMS" / "Default" /
                                                      "config" / "backclient.config.xml");
    // Fatal, since `servers.front()` below needs a list that is not empty.
    ASSERT_GE(servers.size(), 10u);
    std::set<std::string> keys;
    // Made-up names that never resolve, and loopback addresses that the demo's stand-in
    // iiko server answers.
    std::size_t on_standin = 0;
    for (const auto& server : servers) {
        EXPECT_FALSE(server.name.empty());
        // `rfind` with position 0 tests only the start of the address, so "127." further on in a
        // name does not count.
        if (server.addr.rfind("127.", 0) == 0) {
            ++on_standin;
            EXPECT_EQ(server.port, std::to_string(gui::demo::STANDIN_IIKO_PORT));
            EXPECT_EQ(server.protocol, "http");
        } else {
            EXPECT_TRUE(server.addr.ends_with(".iiko.example")) << server.addr;
        }
        keys.insert(iiko_core::server_key(server));
    }
    EXPECT_EQ(on_standin, 3u);
    // One host serves two of them, on ports of their own.
    EXPECT_EQ(keys.size(), servers.size()) << "sample servers are unique";
    EXPECT_TRUE(keys.contains("belye-nochi.iiko.example"));
    EXPECT_TRUE(keys.contains("belye-nochi.iiko.example:8081"));
    EXPECT_EQ(servers.front().name, "Кафе «Ромашка»");

    const auto settings =
        nlohmann::ordered_json::parse(read_bytes(sandbox.app_dir / "settings.json"));
    EXPECT_EQ(settings["iiko_exe"], sandbox.client.string());
    EXPECT_EQ(settings["login_mode"], "unified");
    // The two versions the demo's stand-in servers answer each have a client.
    EXPECT_EQ(settings["iiko_exe_by_version"],
              (nlohmann::ordered_json{{"8.4", sandbox.client.string()},
                                      {"9.1", sandbox.client.string()}}));
    EXPECT_EQ(settings["save_password"], false);
    // `settings` is const, so a key that should be absent is asked for with `contains`; indexing a
    // const object with a missing key is undefined.
    EXPECT_FALSE(settings.contains("password"));
    ASSERT_TRUE(settings["server_colors"].is_object());
    EXPECT_GE(settings["server_colors"].size(), 3u);
    // Colours are stored under server keys, so each must match one built above, port included
    // where the key has one.
    for (const auto& [addr, color] : settings["server_colors"].items()) {
        EXPECT_TRUE(keys.count(addr)) << addr;
    }

    EXPECT_EQ(read_bytes(sandbox.client), read_bytes(test_support::standin_client()));
    // Equal bytes are not enough to start the copy: its owner needs the execute bit too.
    EXPECT_NE(fs::status(sandbox.client).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(DemoSandbox, LaterRunsKeepTheUsersChangesAndRefreshTheClient) {
    TempDir dir;
    const auto first = gui::demo::prepare(dir / "demo", test_support::standin_client());
    const fs::path profile =
        first.appdata / "iiko" / "RMS" / "Default" / "config" / "backclient.config.xml";
    // All three files get contents that differ from the seeded ones, so the second run shows which
    // it rewrites: the client, but neither the profile nor the settings.
    write_bytes(profile, "<config></config>");
    write_bytes(first.app_dir / "settings.json", "{\"login\": \"мой\"}");
    write_bytes(first.client, "old copy");

    const auto second = gui::demo::prepare(dir / "demo", test_support::standin_client());
    EXPECT_EQ(read_bytes(profile), "<config></config>");
    EXPECT_EQ(read_bytes(second.app_dir / "settings.json"), "{\"login\": \"мой\"}");
    EXPECT_EQ(read_bytes(second.client), read_bytes(test_support::standin_client()));
    // No partial copy may stay beside the refreshed client.
    EXPECT_FALSE(fs::exists(fs::path(second.client.string() + ".part")));
}

#ifndef _WIN32
// On Windows the program always uses APPDATA; the sandbox is for other systems.
TEST(DemoSandbox, UsedOnlyWithoutAppdata) {
    // All three are guarded before the first change, as each step below builds on the environment
    // the previous one left.
    EnvGuard appdata("APPDATA"), data("XDG_DATA_HOME"), home("HOME");
    setenv("APPDATA", "/somewhere", 1);
    EXPECT_FALSE(gui::demo::wanted_folder().has_value());

    unsetenv("APPDATA");
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(gui::demo::wanted_folder(), fs::path("/data/orvinta-demo"));

    // APPDATA is still unset here, so HOME alone decides, and the folder gains `.local/share`; the
    // Cyrillic name checks that a non-ASCII path comes through unchanged.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/ольга", 1);
    EXPECT_EQ(gui::demo::wanted_folder(), fs::path("/home/ольга/.local/share/orvinta-demo"));
}
#endif
