// Telling whether the Default profile still holds the list a reader showed: another
// program's change always counts, the program's own writes of the Login never do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iiko_core/editing.h"
#include "iiko_core/login.h"
#include "iiko_core/servers.h"
#include "platform/fs.h"
#include "profile_sandbox.h"

using namespace iiko_core;
using profile_test::DEFAULT_PROFILE;

namespace {

// Another program rewriting the profile through a temporary file and a rename, as the
// client does.
void replaced_by_another_program(const std::string& bytes) {
    platform::write_file_atomic(DEFAULT_CONFIG, bytes);
}

const std::string OTHER_PROFILE =
    "<config><ServersList><ServerName>Beta</ServerName><ServerAddr>beta.example.com"
    "</ServerAddr></ServersList><Login>old</Login></config>";

struct Step {
    const char* name;
    void (*run)();
};

const Step LOGIN{"login written", [] { update_login_in_file(DEFAULT_CONFIG, "ivan"); }};
const Step LOGIN_AGAIN{"another login written",
                       [] { update_login_in_file(DEFAULT_CONFIG, "petr"); }};
const Step SAME_LOGIN{"the same login again", [] { update_login_in_file(DEFAULT_CONFIG, "ivan"); }};
const Step CLIENT{"replaced by the client", [] { replaced_by_another_program(OTHER_PROFILE); }};
const Step ADD{"server added by the program",
               [] { add_server("Gamma", "gamma.example.com", [](const std::string&) {}); }};
const Step REMOVED{"removed", [] { std::filesystem::remove(DEFAULT_CONFIG); }};

TEST(ServerListCheck, OnlyTheProgramsOwnLoginWritesKeepTheListShown) {
    struct Case {
        std::vector<Step> steps;
        bool unchanged;
    } cases[] = {
        {{}, true},
        {{LOGIN}, true},
        {{LOGIN, LOGIN_AGAIN}, true},
        {{LOGIN, SAME_LOGIN}, true},
        {{CLIENT}, false},
        // The login edited the client's list, which the reader never showed.
        {{CLIENT, LOGIN}, false},
        {{LOGIN, CLIENT}, false},
        // The list changed: the add reads it again on its own.
        {{ADD}, false},
        {{REMOVED}, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& step : c.steps) {
            trace += std::string(step.name) + "; ";
        }
        profile_test::Sandbox sandbox;
        // A size of its own per round: no stamp of an earlier round can come back.
        sandbox.write_default(std::string(DEFAULT_PROFILE) + std::string(++round, ' '));
        const ServerListRead read = read_server_list();
        ASSERT_EQ(read.servers.size(), 1u);
        EXPECT_EQ(read.stamp, platform::file_stamp(DEFAULT_CONFIG));
        for (const auto& step : c.steps) {
            step.run();
        }
        const ServerListCheck check = check_server_list(read.stamp);
        EXPECT_EQ(check.unchanged, c.unchanged) << trace;
        EXPECT_EQ(check.now, platform::file_stamp(DEFAULT_CONFIG)) << trace;
        // Once caught up, the same state stays unchanged.
        EXPECT_TRUE(check_server_list(check.now).unchanged) << trace;
    }
}

TEST(ServerListCheck, AMissingProfileReadsAsAnEmptyListAndItsArrivalIsAChange) {
    profile_test::Sandbox sandbox;
    const ServerListRead read = read_server_list();
    EXPECT_TRUE(read.servers.empty());
    EXPECT_FALSE(read.stamp.exists);
    EXPECT_TRUE(check_server_list(read.stamp).unchanged);
    sandbox.write_default();
    EXPECT_FALSE(check_server_list(read.stamp).unchanged);
}

}  // namespace
