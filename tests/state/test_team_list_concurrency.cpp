// Eight processes edit one team's list at once while another reads it in a loop, through
// the real edit code; then the same with writers killed at random moments, also while
// they hold the lock. Nothing may be lost or doubled, the reader never meets a file that
// does not parse, and the lock is never held by two writers at once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox.h"
#include "state/team_list.h"
#include "state/team_list_edit.h"

namespace fs = std::filesystem;
using state::TeamEditResult;

namespace {

constexpr int WRITERS = 8;
constexpr int ADDS = 150;
constexpr int DELETES = 50;

iiko_core::ServerRecord server_of(int writer, int i) {
    return {"Сервер " + std::to_string(writer) + "-" + std::to_string(i),
            "s" + std::to_string(i) + ".w" + std::to_string(writer) + ".example.ru",
            "443",
            "https",
            "",
            "/resto"};
}

struct Folder {
    test_support::TempDir dir;
    fs::path file = dir / "team.csv";
    fs::path journal = dir / "holders.log";  // who held the lock, in order
    fs::path stop = dir / "stop";
};

// Appends one line in one write, so lines of several processes never mix.
void journal_line(const fs::path& journal, const std::string& line) {
    const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        const std::string text = line + "\n";
        [[maybe_unused]] const auto n = ::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

// A writer's whole work: its adds, then its deletes, each made until the file has it
// (a refusal means an earlier run of this writer already made it). With `hold_at` > 0,
// it stops for good while it holds the lock for its edit of that number, after telling
// `signal_fd`.
[[noreturn]] void run_writer(const Folder& folder, int writer, int hold_at, int signal_fd) {
    int edits = 0;
    state::TeamEditOptions options;
    options.timing = {std::chrono::milliseconds(1'000), std::chrono::milliseconds(60'000)};
    options.copies_dir = folder.dir / ("backups-" + std::to_string(writer));
    const std::string me = std::to_string(::getpid());
    options.on_stage = [&](state::TeamEditStage stage) {
        if (stage == state::TeamEditStage::LOCKED) {
            journal_line(folder.journal, "E " + me);
            if (hold_at > 0 && edits == hold_at) {
                [[maybe_unused]] const auto n = ::write(signal_fd, "H", 1);
                for (;;) {
                    ::pause();
                }
            }
        } else if (stage == state::TeamEditStage::UNLOCKING) {
            journal_line(folder.journal, "L " + me);
        }
    };
    const auto until_made = [&](auto edit) {
        ++edits;
        for (;;) {
            const TeamEditResult result = edit();
            if (result.outcome != TeamEditResult::Outcome::FAILED) {
                return;
            }
        }
    };
    for (int i = 0; i < ADDS; ++i) {
        until_made([&] {
            return state::add_team_server(folder.file, {server_of(writer, i), "", ""}, options);
        });
    }
    for (int i = 0; i < DELETES; ++i) {
        until_made(
            [&] { return state::remove_team_server(folder.file, server_of(writer, i), options); });
    }
    std::_Exit(0);
}

pid_t start_writer(const Folder& folder, int writer, int hold_at = 0, int signal_fd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        run_writer(folder, writer, hold_at, signal_fd);
    }
    return pid;
}

// Reads the file until told to stop; exits 0 when every read gave a list, else 1.
pid_t start_reader(const Folder& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int bad = 0;
        int reads = 0;
        while (!fs::exists(folder.stop) || reads == 0) {
            const state::TeamRead read = state::read_team_list(folder.file);
            ++reads;
            if (!read.ok()) {
                ++bad;
                journal_line(folder.dir / "reader.log", read.why);
            }
            // A window looks every 15 s; a short pause leaves the writers the processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::_Exit(bad == 0 ? 0 : 1);
    }
    return pid;
}

int exit_code(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lock was never held by two: every "E" is followed by the same process's "L", or
// by another's "E" only when the holder was killed meanwhile.
void expect_one_holder_at_a_time(const fs::path& journal, const std::set<std::string>& killed) {
    std::istringstream lines(test_support::read_bytes(journal));
    std::string kind;
    std::string pid;
    std::string holder;
    int takeovers = 0;
    while (lines >> kind >> pid) {
        if (kind == "E") {
            if (!holder.empty()) {
                ASSERT_TRUE(killed.contains(holder))
                    << pid << " took the lock while " << holder << " held it";
                ++takeovers;
            }
            holder = pid;
        } else {
            ASSERT_EQ(holder, pid) << pid << " dropped a lock it did not hold";
            holder.clear();
        }
    }
    EXPECT_TRUE(holder.empty());
    EXPECT_LE(takeovers, static_cast<int>(killed.size()));
}

void expect_the_rows_of_every_writer(const Folder& folder) {
    const state::TeamRead read = state::read_team_list(folder.file);
    ASSERT_TRUE(read.ok()) << read.why;
    std::set<std::string> expected;
    for (int w = 0; w < WRITERS; ++w) {
        for (int i = DELETES; i < ADDS; ++i) {
            expected.insert(server_of(w, i).addr);
        }
    }
    std::multiset<std::string> listed;
    for (const auto& row : read.list->rows) {
        listed.insert(row.server.addr);
    }
    EXPECT_EQ(read.list->skipped, 0u);  // no row twice
    EXPECT_EQ(read.list->rows.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
    EXPECT_FALSE(fs::exists(state::team_lock_file(folder.file)));
}

// Every file the writers left in the folder read: the list and each copy kept before a
// delete each a whole team list, no writer's half-done new file beside them, no password.
void expect_every_file_left_whole(const Folder& folder) {
    std::size_t copies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.dir.path())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const fs::path& path = entry.path();
        const std::string name = path.filename().string();
        if (path == folder.journal || path == folder.stop) {
            continue;
        }
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "left beside the list: " << path;
        const std::string bytes = test_support::read_bytes(path);
        EXPECT_EQ(bytes.find("арол"), std::string::npos) << path;
        EXPECT_EQ(bytes.find("assword"), std::string::npos) << path;
        if (path.extension() == ".csv") {
            EXPECT_NO_THROW(state::parse_team_list(bytes)) << path;
            copies += path != folder.file;
        }
    }
    EXPECT_GT(copies, 0u);  // the deletes kept theirs
}

TEST(TeamListConcurrency, EightWritersAndAReaderAtOnceLoseAndDoubleNothing) {
    Folder folder;
    ASSERT_TRUE(state::create_team_list(folder.file).done());
    const pid_t reader = start_reader(folder);
    std::vector<pid_t> writers;
    for (int w = 0; w < WRITERS; ++w) {
        writers.push_back(start_writer(folder, w));
    }
    for (const pid_t pid : writers) {
        EXPECT_EQ(exit_code(pid), 0);
    }
    test_support::write_bytes(folder.stop, "");
    EXPECT_EQ(exit_code(reader), 0) << "the reader met a file that did not parse";
    expect_the_rows_of_every_writer(folder);
    expect_every_file_left_whole(folder);
    expect_one_holder_at_a_time(folder.journal, {});
}

TEST(TeamListConcurrency, WritersKilledAtAnyMomentAlsoHoldingTheLockLeaveTheFileWhole) {
    Folder folder;
    ASSERT_TRUE(state::create_team_list(folder.file).done());
    const pid_t reader = start_reader(folder);
    std::map<pid_t, int> writer_of;
    for (int w = 0; w < WRITERS; ++w) {
        writer_of[start_writer(folder, w)] = w;
    }
    std::set<std::string> killed;
    const auto kill_now = [&](pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        killed.insert(std::to_string(pid));
    };
    std::mt19937 random(20240611);
    int held_kills = 0;
    for (int event = 0; event < 6; ++event) {
        // Writers that are done are done.
        for (auto it = writer_of.begin(); it != writer_of.end();) {
            int status = 0;
            if (::waitpid(it->first, &status, WNOHANG) == it->first) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                it = writer_of.erase(it);
            } else {
                ++it;
            }
        }
        if (writer_of.empty()) {
            break;
        }
        auto victim = writer_of.begin();
        std::advance(victim, static_cast<long>(random() % writer_of.size()));
        const int writer = victim->second;
        writer_of.erase(victim->first);
        if (event % 3 == 1) {
            // Killed while it holds the lock: started again to stop at its next edit.
            kill_now(victim->first);
            int pipe_fds[2];
            ASSERT_EQ(::pipe(pipe_fds), 0);
            const pid_t holder = start_writer(folder, writer, 1, pipe_fds[1]);
            pollfd wait_for{pipe_fds[0], POLLIN, 0};
            ASSERT_EQ(::poll(&wait_for, 1, 30'000), 1) << "the writer never took the lock";
            kill_now(holder);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            ++held_kills;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 150));
            kill_now(victim->first);
        }
        writer_of[start_writer(folder, writer)] = writer;
    }
    for (const auto& [pid, writer] : writer_of) {
        EXPECT_EQ(exit_code(pid), 0) << "writer " << writer;
    }
    test_support::write_bytes(folder.stop, "");
    EXPECT_EQ(exit_code(reader), 0) << "the reader met a file that did not parse";
    EXPECT_GT(held_kills, 0);
    expect_the_rows_of_every_writer(folder);
    expect_every_file_left_whole(folder);
    expect_one_holder_at_a_time(folder.journal, killed);
}

}  // namespace
