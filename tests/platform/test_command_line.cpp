// Joining arguments into one Windows command line (Microsoft C runtime convention).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

struct JoinCase {
    std::vector<std::string> args;
    std::string line;
};

// Expected lines agree byte for byte with Python's subprocess.list2cmdline.
const JoinCase JOIN_CASES[] = {
    {{R"(C:\Program Files\iiko\iikoRMS\Office\BackOffice.exe)", "/AdditionalTmpFolder=resto",
      "/password=secret"},
     R"("C:\Program Files\iiko\iikoRMS\Office\BackOffice.exe" /AdditionalTmpFolder=resto /password=secret)"},
    {{"a", "", "b"}, R"(a "" b)"},
    {{"tab\there"}, "\"tab\there\""},
    {{R"(say "hi")"}, R"("say \"hi\"")"},
    {{R"(")"}, R"(\")"},
    {{R"(a\"b)"}, R"(a\\\"b)"},
    {{R"(a\\"b)"}, R"(a\\\\\"b)"},
    {{R"(trail\)"}, R"(trail\)"},
    {{R"(trail space\)"}, R"("trail space\\")"},
    {{R"(trail space\\)"}, R"("trail space\\\\")"},
    {{R"(\\server\share\)"}, R"(\\server\share\)"},
    {{"Пароль пользователя", "Ёж"}, "\"Пароль пользователя\" Ёж"},
    {{R"(/password=p a"s\s\)"}, R"("/password=p a\"s\s\\")"},
    {{R"(/password=\")"}, R"(/password=\\\")"},
    {{}, ""},
};

TEST(JoinCommandLine, MatchesTheMicrosoftRuntimeConvention) {
    for (const auto& c : JOIN_CASES) {
        EXPECT_EQ(platform::join_command_line(c.args), c.line)
            << "first argument: " << (c.args.empty() ? "" : c.args[0]);
    }
}

// How the Microsoft C runtime (and CommandLineToArgvW, past the program name) splits a
// command line; written from the runtime's documented rules, independent of the joiner.
std::vector<std::string> split_like_msvcrt(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= n) {
            return args;
        }
        std::string arg;
        bool in_quotes = false;
        while (i < n) {
            char c = line[i];
            if (c == '\\') {
                std::size_t count = 0;
                while (i < n && line[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (in_quotes && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';  // "" inside quotes is one literal quote
                    i += 2;
                    continue;
                }
                in_quotes = !in_quotes;
                ++i;
                continue;
            }
            if (!in_quotes && (c == ' ' || c == '\t')) {
                break;
            }
            arg += c;
            ++i;
        }
        args.push_back(arg);
    }
}

TEST(JoinCommandLine, RandomArgumentsSplitBackUnchanged) {
    // The characters that matter to the convention, plus a Cyrillic letter and an
    // ordinary one; short arguments so that every combination shows up often.
    const std::vector<std::string> pieces = {" ", "\t", "\"", "\\", "a", "Ж", "="};
    std::mt19937 gen(20240611);
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> args;
        const int count = static_cast<int>(gen() % 4) + 1;
        for (int k = 0; k < count; ++k) {
            std::string arg;
            const int len = static_cast<int>(gen() % 7);
            for (int j = 0; j < len; ++j) {
                arg += pieces[gen() % pieces.size()];
            }
            args.push_back(arg);
        }
        const std::string line = platform::join_command_line(args);
        ASSERT_EQ(split_like_msvcrt(line), args) << "line: [" << line << "]";
    }
}

}  // namespace
