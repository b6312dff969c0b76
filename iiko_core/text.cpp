#include "iiko_core/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include <utf8proc.h>

#include "platform/env.h"
#include "platform/fs.h"

namespace iiko_core {

std::size_t decode_utf8(std::string_view s, std::size_t pos, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t left = s.size() - pos;
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) {
            lo = 0xA0;  // no overlong three-byte forms
        } else if (b0 == 0xED) {
            hi = 0x9F;  // no surrogates
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) {
            lo = 0x90;  // no overlong four-byte forms
        } else if (b0 == 0xF4) {
            hi = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    if (left < len) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return len;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t utf8_boundary_before(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    while (pos > 0 && pos < text.size() && is_utf8_continuation(text[pos])) {
        --pos;
    }
    return pos;
}

std::size_t utf8_boundary_after(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_utf8_continuation(text[pos])) {
        ++pos;
    }
    return std::min(pos, text.size());
}

std::size_t utf8_length(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !is_utf8_continuation(c); }));
}

namespace {

// Offset of the first byte that does not start a valid sequence; npos when all valid.
std::size_t first_invalid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    char32_t cp = 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    while (pos < bytes.size()) {
        const unsigned char b0 = byte(pos);
        if (b0 < 0x80) {
            // Most of a profile is markup: runs of ASCII are skipped eight bytes at a time.
            std::uint64_t word = 0;
            while (pos + sizeof word <= bytes.size()) {
                std::memcpy(&word, bytes.data() + pos, sizeof word);
                if ((word & 0x8080808080808080u) != 0) {
                    break;
                }
                pos += sizeof word;
            }
            while (pos < bytes.size() && byte(pos) < 0x80) {
                ++pos;
            }
            continue;
        }
        // Two-byte sequences (Cyrillic, most of the rest) need no more than this.
        if (b0 >= 0xC2 && b0 <= 0xDF && pos + 1 < bytes.size() &&
            is_utf8_continuation(bytes[pos + 1])) {
            pos += 2;
            continue;
        }
        const std::size_t len = decode_utf8(bytes, pos, cp);
        if (len == 0) {
            return pos;
        }
        pos += len;
    }
    return std::string_view::npos;
}

// CR LF and a lone CR become LF, in place: the text only gets shorter.
void normalize_newlines_in_place(std::string& text) {
    std::size_t from = text.find('\r');
    if (from == std::string::npos) {
        return;
    }
    std::size_t to = from;
    while (from < text.size()) {
        // text[from] is a CR here.
        text[to++] = '\n';
        ++from;
        if (from < text.size() && text[from] == '\n') {
            ++from;
        }
        std::size_t next = text.find('\r', from);
        if (next == std::string::npos) {
            next = text.size();
        }
        std::memmove(text.data() + to, text.data() + from, next - from);
        to += next - from;
        from = next;
    }
    text.resize(to);
}
}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    return first_invalid_utf8(bytes) == std::string_view::npos;
}

std::size_t find_text(std::string_view text, std::string_view what, std::size_t from) {
    if (from > text.size()) {
        return std::string_view::npos;
    }
    const auto at = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                std::boyer_moore_horspool_searcher(what.begin(), what.end()));
    return at == text.end() && !what.empty() ? std::string_view::npos
                                             : static_cast<std::size_t>(at - text.begin());
}

std::size_t count_occurrences(std::string_view text, std::string_view mark) {
    // One searcher for the whole text: building its table for each match cost a list of
    // 10,000 servers more than the count itself.
    const std::boyer_moore_horspool_searcher searcher(mark.begin(), mark.end());
    std::size_t count = 0;
    for (auto at = std::search(text.begin(), text.end(), searcher); at != text.end();
         at = std::search(at + static_cast<std::ptrdiff_t>(mark.size()), text.end(), searcher)) {
        ++count;
    }
    return count;
}

std::string normalize_newlines(std::string_view text) {
    std::string out(text);
    normalize_newlines_in_place(out);
    return out;
}

std::string read_text_file(const std::filesystem::path& path) {
    return decode_text_file(platform::read_file(path), path);
}

std::string decode_text_file(std::string text, const std::filesystem::path& path) {
    const std::size_t bad = first_invalid_utf8(text);
    if (bad != std::string_view::npos) {
        throw TextDecodeError(platform::path_to_utf8(path) + ": не является текстом UTF-8 (байт " +
                              std::to_string(bad) + ")");
    }
    normalize_newlines_in_place(text);
    return text;
}

void write_text_file(const std::filesystem::path& path, std::string_view text,
                     std::string_view line_end) {
    // Refuse rather than leave a profile the client (and the next read) cannot decode.
    const std::size_t bad = first_invalid_utf8(text);
    if (bad != std::string_view::npos) {
        throw TextDecodeError(platform::path_to_utf8(path) +
                              ": текст для записи не является UTF-8 (байт " + std::to_string(bad) +
                              ")");
    }
    if (line_end == "\n") {
        platform::write_file_atomic(path, text);
        return;
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t from = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string_view::npos;
         lf = text.find('\n', from)) {
        out.append(text.substr(from, lf - from));
        out.append(line_end);
        from = lf + 1;
    }
    out.append(text.substr(from));
    platform::write_file_atomic(path, out);
}

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

bool is_unicode_ws(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool contains_unicode_ws(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(text, pos, cp);
        if (len != 0 && is_unicode_ws(cp)) {
            return true;
        }
        pos += len != 0 ? len : 1;
    }
    return false;
}

namespace {

// The bounds of `text` without its leading and trailing Unicode white space; the whole
// text when it is not valid UTF-8.
std::pair<std::size_t, std::size_t> trimmed_bounds(std::string_view text) {
    if (text.empty()) {
        return {0, 0};
    }
    // Most values start and end with a visible character: nothing to trim, and no need
    // to look at what lies between (invalid UTF-8 there would be left as it is anyway).
    char32_t cp = 0;
    if (decode_utf8(text, 0, cp) != 0 && !is_unicode_ws(cp)) {
        std::size_t last = text.size() - 1;
        while (last > 0 && text.size() - last < 4 && is_utf8_continuation(text[last])) {
            --last;
        }
        if (decode_utf8(text, last, cp) == text.size() - last && !is_unicode_ws(cp)) {
            return {0, text.size()};
        }
    }
    if (!is_valid_utf8(text)) {
        return {0, text.size()};
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = decode_utf8(text, begin, cp);
        if (!is_unicode_ws(cp)) {
            break;
        }
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && is_utf8_continuation(text[start])) {
            --start;
        }
        decode_utf8(text, start, cp);
        if (!is_unicode_ws(cp)) {
            break;
        }
        end = start;
    }
    return {begin, end};
}

}  // namespace

std::string trim_unicode_ws(std::string_view text) {
    const auto [begin, end] = trimmed_bounds(text);
    return std::string(text.substr(begin, end - begin));
}

void trim_unicode_ws_in_place(std::string& text) {
    const auto [begin, end] = trimmed_bounds(text);
    if (begin != 0 || end != text.size()) {
        text = text.substr(begin, end - begin);
    }
}

std::string casefold(std::string_view text) {
    // Addresses, and most searches, are ASCII, whose full case folding is A-Z to a-z and
    // nothing else: no need for the Unicode tables there.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    if (!is_valid_utf8(text)) {
        return std::string(text);
    }
    utf8proc_uint8_t* folded = nullptr;
    // CASEFOLD alone: full case folding without any normalisation, so composed and
    // decomposed forms stay as they are.
    const utf8proc_ssize_t len =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &folded, UTF8PROC_CASEFOLD);
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(folded, &std::free);
    if (len < 0) {
        if (len == UTF8PROC_ERROR_NOMEM) {
            throw std::bad_alloc();
        }
        return std::string(text);
    }
    return std::string(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(len));
}

namespace {

// windows-1251, bytes 0x80-0xFF; -1 marks the one byte the code page leaves undefined.
constexpr std::array<int, 128> CP1251_HIGH = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    -1,     0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
};

}  // namespace

int windows_1251_code_point(unsigned char byte) {
    return byte < 0x80 ? byte : CP1251_HIGH[static_cast<std::size_t>(byte - 0x80)];
}

std::string windows_1251_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const int cp = windows_1251_code_point(static_cast<unsigned char>(ch));
        append_utf8(out, static_cast<char32_t>(cp < 0 ? 0xFFFD : cp));
    }
    return out;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace iiko_core
