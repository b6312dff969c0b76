// One running copy per user and settings folder: the first start holds the place, a
// later one is answered by it, a killed holder leaves nothing behind, and another
// user's copy is never met. Real processes (fork), real locks and sockets.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::SingleInstance;

namespace {

// The runtime folder of these tests: a fresh one, in place of the user's own.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const fs::path& path) {
        fs::create_directories(path);
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeFolder() { ::unsetenv("XDG_RUNTIME_DIR"); }
};

// Answers the requests of later starts on a thread of its own, as the program's event
// loop does, counting them.
class Answering {
public:
    explicit Answering(SingleInstance& first)
        : thread_([this, &first] {
              while (!stop_) {
                  pollfd p{first.request_descriptor(), POLLIN, 0};
                  if (::poll(&p, 1, 20) > 0) {
                      first.answer_requests([this] { ++answered_; });
                  }
              }
          }) {}
    ~Answering() {
        stop_ = true;
        thread_.join();
    }
    int answered() const { return answered_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

// Files of the folder whose rights let anyone but their owner in.
int files_open_to_others(const fs::path& folder) {
    int open = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
            ++open;
        }
    }
    return open;
}

TEST(SingleInstance, TheFirstStartHoldsAndALaterOneIsAnswered) {
    test_support::TempDir tmp;
    RuntimeFolder runtime(tmp / "run");
    const fs::path settings = tmp / "settings";
    {
        SingleInstance first(settings);
        ASSERT_TRUE(first.is_first());
        ASSERT_GE(first.request_descriptor(), 0);
        Answering answering(first);
        for (const auto& same : {settings, settings / "", settings / "." / ""}) {
            SingleInstance later(same);
            EXPECT_FALSE(later.is_first()) << same;
            EXPECT_EQ(later.request_descriptor(), -1);
            EXPECT_TRUE(later.ask_first_to_come_forward(2s)) << same;
        }
        EXPECT_EQ(answering.answered(), 3);
        // Another settings folder is another program.
        EXPECT_TRUE(SingleInstance(tmp / "other settings").is_first());
        EXPECT_EQ(files_open_to_others(tmp / "run"), 0);
    }
    // Given up with the object: the next start is the first again.
    EXPECT_TRUE(SingleInstance(settings).is_first());
}

TEST(SingleInstance, ALaterStartHandsOverItsArguments) {
    test_support::TempDir tmp;
    RuntimeFolder runtime(tmp / "run");
    SingleInstance first(tmp / "settings");
    ASSERT_TRUE(first.is_first());
    std::mutex mutex;
    std::vector<std::vector<std::string>> received;
    std::atomic<bool> stop{false};
    std::thread serving([&] {
        while (!stop) {
            pollfd p{first.request_descriptor(), POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                first.answer_requests([&](const std::vector<std::string>& arguments) {
                    const std::lock_guard lock(mutex);
                    received.push_back(arguments);
                });
            }
        }
    });
    // Larger than a socket's buffer, so it goes in several writes and reads.
    const std::string big(platform::MAX_HANDED_ARGUMENTS_BYTES - 4, 'x');
    const std::vector<std::vector<std::string>> sent = {
        {},
        {"--login", "orvinta://server/%D1%80%D1%84"},
        {"", "два слова", std::string("a\0b", 3)},
        {big}};
    for (const auto& arguments : sent) {
        SingleInstance later(tmp / "settings");
        EXPECT_TRUE(later.ask_first_to_come_forward(5s, arguments));
    }
    // Too long to hand over: refused before anything is sent.
    SingleInstance later(tmp / "settings");
    EXPECT_THROW(later.ask_first_to_come_forward(1s, {big, "y"}), platform::Error);
    stop = true;
    serving.join();
    EXPECT_EQ(received, sent);
}

TEST(SingleInstance, HandedArgumentsReadBackOnlyWhenWhole) {
    using platform::decode_handed_arguments;
    using platform::encode_handed_arguments;
    const std::vector<std::string> arguments = {"", "orvinta://server/h", "ж"};
    const std::string bytes = encode_handed_arguments(arguments);
    EXPECT_EQ(bytes.size(), 3 * 4 + 18 + 2u);
    EXPECT_EQ(decode_handed_arguments(bytes), arguments);
    EXPECT_EQ(decode_handed_arguments(""), std::vector<std::string>{});
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        const auto decoded = decode_handed_arguments(bytes.substr(0, bytes.size() - cut));
        // Cut on an argument's end it is a shorter list; anywhere else it is refused.
        if (decoded) {
            EXPECT_LT(decoded->size(), arguments.size()) << cut;
        }
    }
    EXPECT_EQ(decode_handed_arguments(std::string("\x05\0\0\0abc", 7)), std::nullopt);
    EXPECT_EQ(decode_handed_arguments(std::string("\xff\xff\xff\xff", 4)), std::nullopt);
    EXPECT_EQ(decode_handed_arguments(std::string(platform::MAX_HANDED_ARGUMENTS_BYTES + 1, '\0')),
              std::nullopt);
}

TEST(SingleInstance, AFirstCopyThatDoesNotAnswerIsReportedSo) {
    test_support::TempDir tmp;
    RuntimeFolder runtime(tmp / "run");
    SingleInstance first(tmp / "settings");
    ASSERT_TRUE(first.is_first());
    SingleInstance later(tmp / "settings");
    ASSERT_FALSE(later.is_first());
    // Nobody serves the requests: it is connected but never answered.
    EXPECT_FALSE(later.ask_first_to_come_forward(300ms));
}

TEST(SingleInstance, WithoutARuntimeFolderTheSettingsFolderHoldsTheLock) {
    test_support::TempDir tmp;
    ::unsetenv("XDG_RUNTIME_DIR");
    const fs::path settings = tmp / "settings";
    fs::create_directories(settings);
    SingleInstance first(settings);
    ASSERT_TRUE(first.is_first());
    EXPECT_FALSE(SingleInstance(settings).is_first());
    EXPECT_FALSE(fs::is_empty(settings));
    // A folder that cannot hold it is an error the program can report.
    EXPECT_THROW(SingleInstance(tmp / "missing"), platform::Error);
}

TEST(SingleInstance, ALockLeftByAKilledCopyIsTakenOver) {
    test_support::TempDir tmp;
    RuntimeFolder runtime(tmp / "run");
    const fs::path settings = tmp / "settings";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SingleInstance held(settings);
        const char byte = held.is_first() ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, '1');
    EXPECT_FALSE(SingleInstance(settings).is_first());

    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Its lock file and socket are still there; the next start takes them over and is
    // reached by the one after it.
    SingleInstance next(settings);
    ASSERT_TRUE(next.is_first());
    Answering answering(next);
    SingleInstance later(settings);
    ASSERT_FALSE(later.is_first());
    EXPECT_TRUE(later.ask_first_to_come_forward(2s));
}

TEST(SingleInstance, AnotherUsersCopyIsNeverMet) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a copy as another user";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    test_support::TempDir tmp;
    // One runtime folder and one settings folder, shared and open to both users: only
    // the names keep them apart.
    fs::permissions(tmp.path(), fs::perms::all);
    RuntimeFolder runtime(tmp / "run");
    fs::permissions(tmp / "run", fs::perms::all | fs::perms::sticky_bit);
    const fs::path settings = tmp / "settings";

    SingleInstance ours(settings);
    ASSERT_TRUE(ours.is_first());
    Answering answering(ours);
    // Exit code: 0 when the other user's start is first and reaches only itself.
    auto as_nobody = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
                ::_exit(10);
            }
            try {
                SingleInstance theirs(settings);
                if (!theirs.is_first()) {
                    ::_exit(1);
                }
                SingleInstance again(settings);
                ::_exit(again.is_first() ? 2 : 0);
            } catch (...) {
                ::_exit(3);
            }
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(as_nobody(), 0);
    EXPECT_EQ(answering.answered(), 0);
    // Our own copy is still the one this user meets.
    SingleInstance later(settings);
    EXPECT_FALSE(later.is_first());
    EXPECT_TRUE(later.ask_first_to_come_forward(2s));
    EXPECT_EQ(files_open_to_others(tmp / "run"), 0);
}

}  // namespace
