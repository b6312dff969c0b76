/*
 * Makes encoded test strings: a code point becomes UTF-8, and UTF-8 is decoded by hand into two
 * bytes per character in the chosen order.
 */
#pragma once
#include <string>

#include "iiko_core/text.h"

namespace test_support {

// UTF-8 for one code point.
inline std::string utf8(char32_t cp) {
    std::string s;
    iiko_core::append_utf8(s, cp);
    return s;
}

// UTF-8 (the Basic Multilingual Plane only) as UTF-16 bytes, without a byte-order mark.
inline std::string utf16(const std::string& in, bool big_endian) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        // Where plain char is signed, a lead byte such as 0xE2 would be negative and pass as ASCII
        // without this cast.
        const auto b = static_cast<unsigned char>(in[i]);
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
            i += 1;
        } else if (b < 0xE0) {
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            // E2 82 AC gives 0x20AC, written as 20 AC big-endian or AC 20 little-endian.
            cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(in[i + 2]) & 0x3Fu);
            i += 3;
        }
        const char hi = static_cast<char>(cp >> 8);
        const char lo = static_cast<char>(cp & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

}  // namespace test_support
