// Logins on a worker thread and adds and deletes on another thread edit the same
// Default profile at once; neither may lose the other's change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "iiko_core/editing.h"
#include "iiko_core/login.h"
#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "iiko_core/text.h"
#include "platform/env.h"
#include "profile_sandbox.h"

namespace fs = std::filesystem;
using namespace iiko_core;

namespace {

// Every login element of a profile's text.
std::vector<std::string> logins_in(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = text.find("<Login>"); at != std::string::npos;
         at = text.find("<Login>", at + 1)) {
        const std::size_t end = text.find("</Login>", at);
        out.push_back(text.substr(at + 7, end - at - 7));
    }
    return out;
}

TEST(ProfileConcurrency, LoginsAddsAndDeletesKeepEachOthersChanges) {
    profile_test::Sandbox box;
    box.write_default();
    const fs::path exe = test_support::install_standin_client(box.path("Office"));
    // The clients it starts record nothing: they may still be exiting when the sandbox goes.
    ::unsetenv("ORVINTA_STANDIN_ARGS_FILE");

    constexpr int LOGINS = 40;
    constexpr int ADDS = 60;
    auto login_of = [](int i) { return "user" + std::to_string(i) + "\\$&"; };

    std::thread worker([&] {
        for (int i = 0; i < LOGINS; ++i) {
            const std::string addr = "srv" + std::to_string(i) + ".example";
            do_login(platform::path_to_utf8(exe), login_of(i), "pw", {"S", addr, "", "", ""},
                     [](const std::string&) {});
        }
    });
    std::set<std::string> kept;
    for (int k = 0; k < ADDS; ++k) {
        const std::string addr = "add" + std::to_string(k) + ".example";
        ASSERT_TRUE(add_server("Added " + std::to_string(k), addr, [](const std::string&) {}));
        kept.insert(addr);
        if (k % 3 == 2) {
            const std::string gone = "add" + std::to_string(k - 1) + ".example";
            ASSERT_TRUE(remove_server(gone, [](const std::string&) {}));
            kept.erase(gone);
        }
    }
    worker.join();

    std::set<std::string> listed;
    for (const auto& server :
         load_servers_from(DEFAULT_CONFIG)) {  // also proves the profile well-formed
        listed.insert(server.addr);
    }
    kept.insert("alpha.example.com");
    EXPECT_EQ(listed, kept);
    const std::string last_login = xml_escape(login_of(LOGINS - 1));
    EXPECT_EQ(logins_in(read_text_file(DEFAULT_CONFIG)), std::vector<std::string>{last_login});
    for (int i = 0; i < LOGINS; ++i) {
        const auto domain_profile = domain_config_path("srv" + std::to_string(i));
        EXPECT_EQ(logins_in(read_text_file(domain_profile)),
                  std::vector<std::string>{xml_escape(login_of(i))});
    }
}

}  // namespace
