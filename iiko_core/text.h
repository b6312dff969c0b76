#pragma once
// The conventions for the client's profile files as text, and the small text helpers
// the profile store and the window share.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace iiko_core {

#ifdef _WIN32
inline constexpr std::string_view NATIVE_LINE_END = "\r\n";
#else
inline constexpr std::string_view NATIVE_LINE_END = "\n";
#endif

// Raised when a profile's bytes are not valid UTF-8; names the file and the offset.
class TextDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool is_valid_utf8(std::string_view bytes);

// UTF-8 one character at a time: the one place that knows how its bytes are laid out.
//
// Whether `byte` continues a character (10xxxxxx) rather than starting one.
constexpr bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}
// Decodes the character that starts at `pos` (< text.size()), well-formed as RFC 3629
// has it: no overlong forms, no surrogates, nothing above U+10FFFF. Gives its length in
// bytes and its code point in `cp`, or 0 when the bytes there are not one.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& cp);
// The code point as UTF-8, after `out`.
void append_utf8(std::string& out, char32_t cp);
// The last character boundary at or before `pos` (at most text.size()): where a cut to at
// most `pos` bytes ends without splitting a character.
std::size_t utf8_boundary_before(std::string_view text, std::size_t pos);
// The first character boundary at or after `pos`: where a cut to at least `pos` bytes
// ends without splitting a character.
std::size_t utf8_boundary_after(std::string_view text, std::size_t pos);
// How many characters `text` holds: the bytes that start one.
std::size_t utf8_length(std::string_view text);

// text.find(what, from), made for searches through a whole profile: a plain find stops
// at every "<", the first character of the marks searched for and of every tag.
std::size_t find_text(std::string_view text, std::string_view what, std::size_t from = 0);

// How often `mark` (not empty) occurs in `text`, occurrences not overlapping.
std::size_t count_occurrences(std::string_view text, std::string_view mark);

// CR LF and a lone CR become LF.
std::string normalize_newlines(std::string_view text);

// Reads a whole file as UTF-8 with universal newlines. A leading byte-order mark stays
// the first character. Throws TextDecodeError for bytes that are not UTF-8 and
// platform::Error for a file that cannot be read.
std::string read_text_file(const std::filesystem::path& path);
// The same for bytes already read from `path` (which only names them in the error).
std::string decode_text_file(std::string bytes, const std::filesystem::path& path);

// Writes `text` whole as UTF-8 (no BOM added), every LF written as `line_end`,
// through the crash-safe replace of the platform layer. Text that is not valid UTF-8
// is refused with TextDecodeError and the file is left as it was.
void write_text_file(const std::filesystem::path& path, std::string_view text,
                     std::string_view line_end = NATIVE_LINE_END);

// XML character data: & < > as the predefined entity references; nothing else changes.
std::string xml_escape(std::string_view text);

// Removes leading and trailing Unicode white space: the 29 code points U+0009-000D,
// U+001C-001F, U+0020, U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F,
// U+205F, U+3000. Invalid UTF-8 is left as it is.
std::string trim_unicode_ws(std::string_view text);
// The same trim made on `text` itself, without a copy when there is nothing to trim.
void trim_unicode_ws_in_place(std::string& text);
bool is_unicode_ws(char32_t cp);
// Whether any character of `text` is Unicode white space; bytes that are not valid
// UTF-8 are no white space.
bool contains_unicode_ws(std::string_view text);

// windows-1251, the code page a Russian Windows writes plain text in: the code point
// of a byte, or -1 for 0x98, the one byte it leaves undefined.
int windows_1251_code_point(unsigned char byte);
// Bytes of windows-1251 as UTF-8; the undefined byte becomes U+FFFD.
std::string windows_1251_to_utf8(std::string_view bytes);

// ASCII letters in lower case; every other byte as it is (protocols, host names).
std::string ascii_lower(std::string text);
// Whether `a` and `b` are equal once their ASCII letters are in lower case. Here in the
// header, so that code built without this library's other parts (the Windows checks of
// the profile's folders) has it too.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Unicode full case folding (ß -> ss), no normalisation. Text that is not valid UTF-8
// is returned unchanged.
std::string casefold(std::string_view text);

}  // namespace iiko_core
