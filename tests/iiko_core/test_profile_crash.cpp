// A process editing profiles can end at any moment: killed, or exiting while a login
// runs. No profile may ever be left half-written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "iiko_core/editing.h"
#include "iiko_core/login.h"
#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "profile_sandbox.h"

namespace fs = std::filesystem;
using namespace iiko_core;

namespace {

// Interrupts child processes while they edit profiles and checks the files they leave. In the
// first test the child runs a fixed list of edits and reports the index of each through a pipe
// before starting it; the parent kills it after a random delay and compares every tracked file
// with snapshots taken in an uninterrupted run. In the second test a detached thread edits without
// end while the main thread stops the edits and exits, and the exit code carries the result. Both
// start every round from reset_profiles(), so the rounds do not depend on each other.
constexpr int SERVERS = 3;
const LogCallback quiet = [](const std::string&) {};

// Every profile file the edits below touch, by path; nullopt for a missing file.
using Snapshot = std::map<fs::path, std::optional<std::string>>;

std::vector<fs::path> tracked_files() {
    std::vector<fs::path> files{DEFAULT_CONFIG, default_config_backup()};
    for (int i = 0; i < SERVERS; ++i) {
        files.push_back(domain_config_path("d" + std::to_string(i)));
    }
    return files;
}

Snapshot snapshot() {
    Snapshot s;
    for (const auto& f : tracked_files()) {
        // A missing file is recorded as nullopt and so differs from an empty one. An edit that
        // creates a file may leave it missing or complete, but not empty.
        s[f] = fs::exists(f) ? std::optional(test_support::read_bytes(f)) : std::nullopt;
    }
    return s;
}

// A Default profile large enough that writing it takes a while.
void reset_profiles() {
    // Removes the domain profiles and the backup of the previous round as well. Files left over
    // would not match the snapshots, which were taken from this same start.
    fs::remove_all(RMS_DIR);
    std::string text = "<?xml version=\"1.0\"?>\n<config>\n";
    for (int i = 0; i < 300; ++i) {
        text += "  <ServersList>\n    <ServerName>Filler " + std::to_string(i) +
                "</ServerName>\n    <ServerAddr>filler" + std::to_string(i) +
                ".example</ServerAddr>\n  </ServersList>\n";
    }
    text += "  <Login>first</Login>\n</config>\n";
    test_support::write_bytes(DEFAULT_CONFIG, text);
}

// The edits the child makes, in order: each kind of profile write.
std::vector<std::function<void()>> edit_sequence() {
    std::vector<std::function<void()>> ops;
    for (int i = 0; i < SERVERS; ++i) {
        const std::string n = std::to_string(i);
        const ServerRecord server{"Server " + n, "d" + n + ".example", "", "", ""};
        // The lambdas copy what they use, because the loop's variables are gone by the time the
        // edits run.
        ops.emplace_back([=] { add_server(server.name, server.addr, quiet); });
        ops.emplace_back([=] { update_login_in_file(DEFAULT_CONFIG, "user " + n + " & co"); });
        ops.emplace_back([=] { ensure_domain_config(server, "user " + n, quiet); });
        // The profile exists after the step before, so the same call now updates a login instead
        // of creating a file.
        ops.emplace_back([=] { ensure_domain_config(server, "again " + n, quiet); });
        // Removes the server added in the previous pass, so the first pass has none to remove.
        // Three passes give 4 + 5 + 5 = 14 edits.
        if (i > 0) {
            ops.emplace_back(
                [=] { remove_server("d" + std::to_string(i - 1) + ".example", quiet); });
        }
    }
    return ops;
}

TEST(ProfileCrash, KilledAtAnyMomentEveryProfileIsBeforeOrAfterTheEditInProgress) {
    profile_test::Sandbox box;
    const auto ops = edit_sequence();

    // The state after each edit, from a run that is not interrupted.
    reset_profiles();
    // states[0] is the untouched start and states[j + 1] is the result of edit j, so there is one
    // more state than there are edits.
    std::vector<Snapshot> states{snapshot()};
    const auto start = std::chrono::steady_clock::now();
    for (const auto& op : ops) {
        op();
        states.push_back(snapshot());
    }
    const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();

    std::mt19937 random(20240611);
    // The delay can reach 110% of the measured run, so kills are spread over all the edits and
    // some children may finish first. The fixed seed repeats the same series of random numbers.
    std::uniform_int_distribution<long> kill_after(0, run_us + run_us / 10);
    for (int round = 0; round < 40; ++round) {
        reset_profiles();
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        // Output still in the buffers would be copied into the child by fork and could then be
        // printed twice.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            for (int j = 0; j < static_cast<int>(ops.size()); ++j) {
                // Sent before the edit begins, so the last index in the pipe belongs to the edit
                // that was running or about to run when the kill came.
                if (::write(progress[1], &j, sizeof j) != sizeof j) {
                    ::_exit(3);
                }
                ops[j]();
            }
            ::_exit(0);
        }
        ::close(progress[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(kill_after(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        int last = -1;
        // Data stays in the pipe after the child is dead. The read reports the end because the
        // parent closed its own writing end above; with that open, this loop would block.
        for (int j; ::read(progress[0], &j, sizeof j) == sizeof j;) {
            last = j;
        }
        ::close(progress[0]);

        SCOPED_TRACE("round " + std::to_string(round) + ", edit " + std::to_string(last));
        // The child got through the whole list before the signal, so the files must equal the
        // final state exactly.
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(snapshot(), states.back());
            continue;
        }
        // With last = 4 the edit lies between states[4] and states[5]. With last = -1 the child
        // was killed before it reported anything, and both references are the starting state.
        const Snapshot& before = states[static_cast<std::size_t>(last + 1 > 0 ? last : 0)];
        const Snapshot& after = states[static_cast<std::size_t>(last + 1)];
        for (const auto& [file, content] : snapshot()) {
            // Judged file by file, because one edit may write several files and the kill can fall
            // between two of them. Each file must be whole, but they need not all be on the same
            // side of the edit.
            EXPECT_TRUE(content == before.at(file) || content == after.at(file))
                << file << " is neither before nor after the edit";
        }
    }
}

// What a child reports through its exit code.
enum ExitCheck { EXIT_OK = 0, EXIT_WRITE_IN_PROGRESS = 1, EXIT_WRITTEN_AFTER = 2, EXIT_BROKEN = 3 };

// The child stops the edits at a random moment, up to 20 ms after its worker thread started.
TEST(ProfileCrash, ExitWaitsForAWriteInProgressAndLetsNoneStartAfter) {
    profile_test::Sandbox box;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> exit_after_us(0, 20000);
    for (int round = 0; round < 12; ++round) {
        reset_profiles();
        const int delay = exit_after_us(random);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A login's worker, detached as the window's is, editing without a pause.
            std::thread([] {
                for (int i = 0;; ++i) {
                    update_login_in_file(DEFAULT_CONFIG, "user" + std::to_string(i));
                    add_server("Extra", "extra.example", quiet);
                    remove_server("extra.example", quiet);
                }
            }).detach();
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            hold_profile_edits_for_exit();
            // Nothing half-written now: the folder holds the profile and its backup only,
            // with no replacement file on its way in.
            for (const auto& e : fs::directory_iterator(DEFAULT_CONFIG.parent_path())) {
                const auto name = e.path().filename();
                if (name != "backclient.config.xml" && name != "backclient.config.xml.bak") {
                    ::_exit(EXIT_WRITE_IN_PROGRESS);
                }
            }
            // The reference for the second check: from here on the worker must not change a
            // tracked file.
            const Snapshot held = snapshot();
            try {
                load_servers_from(DEFAULT_CONFIG);
            } catch (...) {
                ::_exit(EXIT_BROKEN);
            }
            // Leaves the worker time to try further edits; a write let through in these 30 ms
            // shows up as a difference from the held snapshot.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (snapshot() != held) {
                ::_exit(EXIT_WRITTEN_AFTER);
            }
            // Unlike _exit, this runs the exit handlers and destroys static objects while the
            // other thread still exists, so the ending itself is tested too.
            std::exit(EXIT_OK);  // as the program ends, the worker still waiting
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal has no exit code to read, so a crash during the exit fails
        // here.
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
        EXPECT_EQ(WEXITSTATUS(status), EXIT_OK) << "round " << round;
    }
}

}  // namespace
