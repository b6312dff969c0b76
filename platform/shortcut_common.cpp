/*
 * Turns a display name into a file name in one pass over its UTF-8 characters, replacing forbidden
 * ones, then trims the result and tests it against the Windows device names. Trimming comes before
 * the last two checks because it can leave the name empty or uncover a reserved one.
 */
#include <array>
#include <string_view>

#include "platform/shortcut.h"

namespace platform {

namespace {

constexpr std::size_t MAX_NAME_CHARS = 100;

bool is_reserved_device(const std::string& name) {
    // The part before the first dot is what Windows compares, in any case.
    std::string stem = name.substr(0, name.find('.'));
    // Spaces before the dot go too, so "con .txt" gives the stem "CON" and matches.
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    static constexpr std::array<std::string_view, 4> PLAIN = {"CON", "PRN", "AUX", "NUL"};
    for (const auto reserved : PLAIN) {
        if (stem == reserved) {
            return true;
        }
    }
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string shortcut_file_name(const std::string& name) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size() && chars < MAX_NAME_CHARS;) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // The lead byte gives the character's length, so the limit counts characters, not bytes:
        // 0xD0 starts a 2-byte Cyrillic letter. std::min keeps a character cut short at the end
        // inside the string.
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        const std::string_view piece(name.data() + i, std::min(length, name.size() - i));
        // The control characters U+0080 to U+009F are encoded as 0xC2 and then 0x80 to 0x9F.
        const bool c1 =
            byte == 0xC2 && piece.size() == 2 && static_cast<unsigned char>(piece[1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1 ||
            std::string_view("<>:\"/\\|?*").find(static_cast<char>(byte)) !=
                std::string_view::npos) {
            out += '_';
        } else {
            out += piece;
        }
        i += piece.size();
        ++chars;
    }
    const std::size_t first = out.find_first_not_of(' ');
    out = first == std::string::npos ? std::string() : out.substr(first);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) {
        out.pop_back();
    }
    if (out.empty()) {
        return "Сервер";
    }
    if (is_reserved_device(out)) {
        out += '_';
    }
    return out;
}

}  // namespace platform
