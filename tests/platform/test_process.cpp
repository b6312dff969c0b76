// Starting a program detached, running a command for its exit code, ending processes
// by image name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "error_of.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::error_of;

// One process as its /proc stat line showed it. The kernel cuts comm to 15 bytes, so longer image
// names appear shortened.
struct ProcInfo {
    int pid;
    int ppid;
    char state;
    std::string comm;
};

// Reads the processes one after another, so the result is not a snapshot of a single moment: a
// process may end between the listing and the reading.
std::vector<ProcInfo> all_processes() {
    std::vector<ProcInfo> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(e.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) {
            continue;  // it ended meanwhile
        }
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const auto open = line.find('(');
        // The last closing parenthesis ends comm, since the name may hold some itself. For "42 (a)
        // b) S 7", open is 3 and close is 8, so comm is "a) b", the state is at 10 and the
        // parent's pid starts at 12.
        const auto close = line.rfind(')');
        // Guarantees that the state at close + 2 lies inside the line and that the parent's pid is
        // read no further than its end.
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) {
            continue;
        }
        ProcInfo p{};
        p.pid = std::stoi(name);
        p.comm = line.substr(open + 1, close - open - 1);
        p.state = line[close + 2];
        p.ppid = std::atoi(line.c_str() + close + 4);
        out.push_back(p);
    }
    return out;
}

// Compares the first 15 bytes, as the kernel keeps no more. A killed process stays listed as a
// zombie until its parent reaps it, so zombies are not counted as running.
int running_named(const std::string& image) {
    int n = 0;
    for (const auto& p : all_processes()) {
        if (p.comm == image.substr(0, 15) && p.state != 'Z') {
            ++n;
        }
    }
    return n;
}

int zombie_children() {
    int n = 0;
    for (const auto& p : all_processes()) {
        if (p.ppid == ::getpid() && p.state == 'Z') {
            ++n;
        }
    }
    return n;
}

// Tries pred before looking at the clock, so a condition that already holds returns at once.
// Otherwise it tries again every 10 ms until the limit has passed.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Points the stand-in client's record at `file` for the programs this test starts.
void record_args_to(const fs::path& file) {
    ::setenv("ORVINTA_STANDIN_ARGS_FILE", file.c_str(), 1);
}

TEST(SpawnDetached, TheProgramReceivesExactlyTheArguments) {
    test_support::TempDir tmp;
    const auto exe = test_support::install_standin_client(tmp / "iiko Office" / "Клиент");
    // No shell may come between: an empty argument must survive, and $HOME, * and quotes must
    // arrive as written and not expanded.
    const std::vector<std::vector<std::string>> cases = {
        {"/AdditionalTmpFolder=resto", "/password=secret"},
        {"/AdditionalTmpFolder=ресторан", "/password=пароль с пробелами"},
        {"", "two  spaces", "\ttab", "quote\"inside", "trailing\\", "\\\\server\\share\\"},
        {"/password=p a\"s\\s\\", "$HOME", "*", "'single'", "a;b|c&d", "😀"},
    };
    int n = 0;
    for (const auto& tail : cases) {
        // A record of its own for each case, so that the wait cannot pick up what an earlier
        // program wrote.
        const auto record = tmp / ("args-" + std::to_string(n++) + ".txt");
        record_args_to(record);
        std::vector<std::string> args{exe.string()};
        args.insert(args.end(), tail.begin(), tail.end());
        platform::spawn_detached(args);
        EXPECT_EQ(test_support::wait_for_recorded_args(record), args);
    }
    ::unsetenv("ORVINTA_STANDIN_ARGS_FILE");
}

TEST(SpawnDetached, AProgramThatCannotStartIsAnErrorWithTheSystemsMessage) {
    test_support::TempDir tmp;
    test_support::write_bytes(tmp / "not-executable.exe", "#!/bin/sh\nexit 0\n");
    // Without a single execute bit the system refuses to start the file, even for root. A folder
    // given as the program, the third case below, is refused in the same way.
    fs::permissions(tmp / "not-executable.exe", fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        fs::path program;
        const char* message;
    } cases[] = {
        {tmp / "BackOffice.exe", "не найдено"},
        {tmp / "not-executable.exe", "доступ запрещён"},
        {tmp.path(), "доступ запрещён"},
    };
    for (const auto& c : cases) {
        const std::string msg = error_of([&] { platform::spawn_detached({c.program.string()}); });
        EXPECT_NE(msg.find(c.program.string()), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
    }
    EXPECT_NE(error_of([] { platform::spawn_detached({}); }), "");
}

TEST(SpawnDetached, AnEndedProgramLeavesNoZombie) {
    test_support::TempDir tmp;
    const auto exe = test_support::install_standin_client(tmp.path());
    for (int i = 0; i < 3; ++i) {
        const auto record = tmp / ("args-" + std::to_string(i) + ".txt");
        record_args_to(record);
        platform::spawn_detached({exe.string()});
        // The record proves that the program really ran; without it, a count of no zombies would
        // mean nothing.
        ASSERT_FALSE(test_support::wait_for_recorded_args(record).empty());
    }
    ::unsetenv("ORVINTA_STANDIN_ARGS_FILE");
    // A program may still be ending after it has written its record, so the count is polled and
    // not taken once.
    EXPECT_TRUE(eventually([] { return zombie_children() == 0; }))
        << zombie_children() << " zombie children left";
}

TEST(RunAndWait, GivesTheExitCodeAndDiscardsOutput) {
    test_support::TempDir tmp;
    // Catch anything the command might print on our own standard output and error.
    const auto captured = tmp / "captured.txt";
    const int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Copies of the real output and error, put back before the first check on the results, so that
    // gtest's messages do not land in the captured file.
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    int noisy = platform::run_and_wait({"sh", "-c", "echo out; echo err >&2; exit 5"});
    // read meets the end of input at once. If the command inherited our standard input, it could
    // wait there for a line.
    int zero = platform::run_and_wait({"sh", "-c", "read line; exit 0"});  // stdin: no input
    // The shell kills itself, so there is no exit code to pass on. The check asks only that this
    // does not look like success.
    int killed = platform::run_and_wait({"sh", "-c", "kill -KILL $$"});
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(fd);
    ::close(saved_out);
    ::close(saved_err);

    EXPECT_EQ(noisy, 5);
    EXPECT_EQ(zero, 0);
    EXPECT_NE(killed, 0);
    EXPECT_EQ(test_support::read_bytes(captured), "");

    const std::string msg =
        error_of([] { platform::run_and_wait({"orvinta-no-such-command-here"}); });
    EXPECT_EQ(msg, "не удалось запустить \"orvinta-no-such-command-here\": не найдено");
}

TEST(KillByImageName, EndsEveryProcessOfThatNameAndNoOther) {
    test_support::TempDir tmp;
    // Names of our own, so that nothing else on the machine (other tests starting
    // BackOffice.exe stand-ins) is touched. The decoy differs only where the target has
    // a dot, which a pattern match would take for any character.
    const std::string id = std::to_string(std::random_device{}() % 1000000);
    // With at most six digits this name and the decoy have at most 12 bytes, so /proc shows them
    // whole. The long name has at least 19 and is cut to 15, for example to ok123456-long-c.
    const std::string image = "ok" + id + ".exe";
    const std::string decoy = "ok" + id + "xexe";
    const std::string long_image = "ok" + id + "-long-client.exe";  // over 15 bytes

    ::setenv("ORVINTA_STANDIN_LINGER_MS", "30000", 1);
    int n = 0;
    // The record appears only once the program itself is running, so by then the process carries
    // its new name. ASSERT_FALSE leaves just this lambda; the test goes on after it.
    auto start = [&](const std::string& name, const std::string& folder) {
        const auto exe = test_support::install_standin_client(tmp / folder, name);
        const auto record = tmp / ("args-" + std::to_string(n++) + ".txt");
        record_args_to(record);
        platform::spawn_detached({exe.string()});
        ASSERT_FALSE(test_support::wait_for_recorded_args(record).empty());
    };
    start(image, "one");
    // The same name from another folder: processes are matched by name and not by path.
    start(image, "two");
    start(decoy, "one");
    start(long_image, "one");
    ::unsetenv("ORVINTA_STANDIN_LINGER_MS");
    ::unsetenv("ORVINTA_STANDIN_ARGS_FILE");
    ASSERT_EQ(running_named(image), 2);

    // 0 means that processes were found and ended; the repeated call below finds none and must
    // give something else.
    EXPECT_EQ(platform::kill_by_image_name(image), 0);
    EXPECT_TRUE(eventually([&] { return running_named(image) == 0; }));
    EXPECT_EQ(running_named(decoy), 1);
    EXPECT_NE(platform::kill_by_image_name(image), 0);  // none left

    // The full name must find its process although the kernel shows only the first 15 bytes of it.
    EXPECT_EQ(platform::kill_by_image_name(long_image), 0);
    EXPECT_EQ(platform::kill_by_image_name(decoy), 0);
    EXPECT_TRUE(eventually([&] { return running_named(decoy) + running_named(long_image) == 0; }));
}

}  // namespace
