// The parts of process handling that are the same on every system.
#include "platform/process.h"

namespace platform {

std::string join_command_line(const std::vector<std::string>& args) {
    // The Microsoft C runtime (and CommandLineToArgvW) split a command line so:
    // backslashes are literal unless they stand before a double quote, where each pair
    // gives one backslash and an odd one escapes the quote. Quoting by the rules below
    // makes every argument come back unchanged.
    //
    // The line is sized once for the longest it can become (every character escaped,
    // quotes and a space around every argument), so it never grows in place and leaves
    // no copy of a password behind in memory it gave back.
    std::size_t longest = 0;
    for (const auto& arg : args) {
        longest += 2 * arg.size() + 3;
    }
    std::string line;
    line.reserve(longest);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i > 0) {
            line += ' ';
        }
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        if (quote) {
            line += '"';
        }
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                line.append(backslashes * 2 + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line += c;
        }
        if (quote) {
            // The closing quote must not be escaped by the argument's own backslashes.
            line.append(backslashes * 2, '\\');
            line += '"';
        } else {
            line.append(backslashes, '\\');
        }
    }
    return line;
}

}  // namespace platform
