// The crash-safe replace under fire: a child process replaces a file again and again
// and is killed with SIGKILL at a random moment; the file must then hold exactly the
// old or the new bytes, never a mix, a truncation or nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string content(char fill, std::size_t size) {
    std::string s = "<?xml version=\"1.0\"?>\r\n<config>";
    s.append(size, fill);
    s += "</config>\r\n";
    return s;
}

TEST(AtomicReplace, SigkillAtAnyMomentLeavesOldOrNewContent) {
    test_support::TempDir tmp;
    const fs::path file = tmp / "Default" / "backclient.config.xml";
    fs::create_directories(file.parent_path());
    // Two versions of different sizes, so a mix or a cut shows up in the size alone.
    const std::string a = content('a', 256 * 1024);
    const std::string b = content('b', 384 * 1024);
    platform::write_file_atomic(file, a);

    std::mt19937 gen(4242);
    int runs_with_leftover = 0;
    const int RUNS = 150;
    for (int run = 0; run < RUNS; ++run) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (unsigned i = 0;; ++i) {
                try {
                    platform::write_file_atomic(file, (i % 2 == 0) ? b : a);
                } catch (...) {
                    ::_exit(3);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(gen() % 12000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: a write failed";

        const std::string now = test_support::read_bytes(file);
        ASSERT_TRUE(now == a || now == b)
            << "run " << run << ": " << now.size() << " bytes, neither version";

        // A kill between creating the temporary file and renaming it leaves that file
        // behind (nothing can remove it then); it never takes the target's place.
        for (const auto& e : fs::directory_iterator(file.parent_path())) {
            if (e.path() != file) {
                ++runs_with_leftover;
                fs::remove(e.path());
            }
        }
    }
    std::cout << RUNS << " kills, " << runs_with_leftover
              << " of them in the middle of writing a temporary file\n";
}

}  // namespace
