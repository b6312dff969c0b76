/*
 * Turns arbitrary text into values a desktop entry can hold. An Exec value passes through two
 * layers, quoting each argument and then escaping the joined result, while a plain string value
 * needs only one. Both walk the UTF-8 text byte by byte.
 */
#include "platform/link_handler.h"

#include "platform/env.h"
#include "platform/error.h"

namespace platform {

namespace {

std::string quoted_argument(const std::string& argument) {
    std::string out = "\"";
    for (const char c : argument) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            throw Error("в команде запуска есть управляющий символ: " + argument);
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string desktop_exec_line(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments) {
    std::string quoted = quoted_argument(path_to_utf8(program));
    for (const auto& argument : arguments) {
        quoted += ' ' + quoted_argument(argument);
    }
    // The string value's own escapes are read before the quoting; "%" starts a field code.
    std::string line;
    // Runs over the finished quoting, so a backslash added there is doubled as well: the argument
    // a$b is first "a\$b" and then "a\\$b", while 50% ends as "50%%".
    for (const char c : quoted) {
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '%') {
            line += "%%";
        } else {
            line += c;
        }
    }
    return line;
}

std::string desktop_string_value(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The cast keeps UTF-8 bytes of 0x80 and above, which are negative where char is
                // signed and would otherwise be dropped.
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace platform
