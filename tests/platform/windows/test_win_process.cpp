// Starting programs, running commands and ending processes by image name on Windows.
#include "win_support.h"

#include "platform/process.h"

namespace {

using namespace win_test;

TEST(WindowsProcess, AProgramThatCannotStartIsAnErrorWithTheSystemsMessage) {
    AppdataSandbox box;
    platform::create_dirs(box / "папка.exe");
    platform::write_file_atomic(box / "текст.exe", "not a program\r\n");
    // Three different failures in starting: no such file, a folder with a program's name, and a
    // file that is not an executable. Each must give the same form of message.
    for (const auto& name : {"нет такого.exe", "папка.exe", "текст.exe"}) {
        const std::string program = path_to_utf8(box / name);
        const std::string msg = error_of([&] { platform::spawn_detached({program, "/x"}); });
        // "не удалось запустить "<program>": <the system's text>"
        const std::string prefix = "не удалось запустить \"" + program + "\": ";
        EXPECT_EQ(msg.rfind(prefix, 0), 0u) << msg;
        // Requires at least four bytes after the prefix, so a message without the system's text
        // does not pass.
        EXPECT_GT(msg.size(), prefix.size() + 3) << msg;
        EXPECT_EQ(msg.find('\r'), std::string::npos);
    }
}

TEST(WindowsProcess, RunAndWaitGivesTheExitCode) {
    EXPECT_EQ(platform::run_and_wait({"cmd", "/c", "exit", "3"}), 3);
    EXPECT_EQ(platform::run_and_wait({"cmd", "/c", "echo", "discarded"}), 0);
    AppdataSandbox box;
    const auto exe = install_reporter(box.path(), "код выхода.exe");
    set_env("ORVINTA_EXIT_CODE", "42");
    // The path has Cyrillic letters and a space, and so has the argument a space: both must be
    // quoted for the program to start and hand back its code.
    EXPECT_EQ(platform::run_and_wait({path_to_utf8(exe), "a b"}), 42);
    set_env("ORVINTA_EXIT_CODE", "");
    // A program that cannot be started is an error and not an exit code, so the two cannot be
    // confused.
    EXPECT_NE(error_of([] { platform::run_and_wait({"orvinta-no-such-program.exe"}); }), "");
}

TEST(WindowsProcess, TaskkillEndsEveryProcessOfTheImageNameAndOnlyThose) {
    AppdataSandbox box;
    const std::string id = std::to_string(GetCurrentProcessId());
    // The process id keeps the kill away from a real BackOffice.exe and from other test runs.
    const std::string image = "BackOffice" + id + ".exe";
    // Shares the beginning of the first name, so a match by prefix instead of by the whole name
    // would end this one too.
    const std::string other = "BackOffice" + id + "-other.exe";
    EXPECT_NE(platform::kill_by_image_name(image), 0);  // none running

    set_env("ORVINTA_LINGER_MS", "30000");
    int n = 0;
    // Returns once the started program has reported. The counter gives each start its own report
    // file; with a shared one, the second wait would be satisfied by the first program's report.
    auto start = [&](const std::string& name, const std::string& folder) {
        const auto exe = install_reporter(box / folder, name);
        const auto report = box / ("report-" + std::to_string(n++) + ".txt");
        set_env("ORVINTA_REPORT_FILE", path_to_utf8(report));
        platform::spawn_detached({path_to_utf8(exe)});
        ASSERT_FALSE(wait_for_report(report).empty());
    };
    start(image, "Первый");
    start(image, "Второй");
    start(other, "Первый");
    set_env("ORVINTA_LINGER_MS", "");
    set_env("ORVINTA_REPORT_FILE", "");
    // A failed ASSERT inside the lambda leaves only the lambda, so the number of running programs
    // is checked here again before the kill.
    ASSERT_EQ(running_named(image), 2);

    EXPECT_EQ(platform::kill_by_image_name(image), 0);
    EXPECT_TRUE(eventually([&] { return running_named(image) == 0; }));
    EXPECT_EQ(running_named(other), 1);
    // With both processes gone the result is nonzero again, as it was before the first start.
    EXPECT_NE(platform::kill_by_image_name(image), 0);

    EXPECT_EQ(platform::kill_by_image_name(other), 0);
    EXPECT_TRUE(eventually([&] { return running_named(other) == 0; }));
}

}  // namespace
