// Command lines through a real Windows program: what we pass with spawn_detached is
// exactly what wmain and CommandLineToArgvW give the started program.
#include "win_support.h"

#include "platform/process.h"

namespace {

using namespace win_test;

// Starts one reporter process per case and only then compares each report with the arguments that
// were meant for it. The copies may run side by side, so each case has a report file of its own,
// and the inherited environment carries that path and the probe value.
TEST(WindowsCommandLine, ArgumentsRoundTripThroughARealProgram) {
    AppdataSandbox box;
    const auto exe = install_reporter(box / "Программы Office", "отчёт 1.exe");
    // Backslashes are literal unless a quote follows. A trailing one in an argument with spaces
    // must be doubled, or it would escape the closing quote.
    const std::vector<std::vector<std::string>> cases = {
        {"/AdditionalTmpFolder=resto", "/password=secret"},
        {"with space", "\ttab first", "tab\tinside", "  "},
        {"say \"hi\"", "\"", "\"\"", "a\\\"b", "a\\\\\"b"},
        {"trail\\", "trail space\\", "C:\\dir with space\\\\", "\\\\server\\share\\"},
        {"", "x", "", ""},
        {"Пароль", "Ёлка зелёная", "😀 emoji"},
        {"/password=p a\"s\\s\\", "/password=\"", "/password=", "/password=\\\\\"\\ Ж\t\""},
        {"/AdditionalTmpFolder=ресторан", "/password= leading and trailing "},
    };
    set_env("ORVINTA_PROBE", "наследуется");
    std::vector<fs::path> reports;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        reports.push_back(box / ("report-" + std::to_string(i) + ".txt"));
        set_env("ORVINTA_REPORT_FILE", path_to_utf8(reports.back()));
        std::vector<std::string> args{path_to_utf8(exe)};
        args.insert(args.end(), cases[i].begin(), cases[i].end());
        platform::spawn_detached(args);
    }
    // The reporter treats an empty value as unset, so copies started later write no report here.
    set_env("ORVINTA_REPORT_FILE", "");
    set_env("ORVINTA_PROBE", "");

    const std::string cwd = path_to_utf8(fs::current_path());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The program's own path is argument zero, so its spaces and Cyrillic letters are checked
        // as well.
        std::vector<std::string> expected{path_to_utf8(exe)};
        expected.insert(expected.end(), cases[i].begin(), cases[i].end());
        const Report report = wait_for_report(reports[i]);
        // Stops before at() is called on an empty report.
        ASSERT_FALSE(report.empty()) << "case " << i << ": the program never reported";
        EXPECT_EQ(report.at("wmain"), expected) << "case " << i;
        EXPECT_EQ(report.at("cmdline"), expected) << "case " << i;
        EXPECT_EQ(report.at("cwd"), std::vector<std::string>{cwd});
        EXPECT_EQ(report.at("probe"), std::vector<std::string>{"наследуется"});
    }
}

}  // namespace
