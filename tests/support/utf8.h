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

}  // namespace test_support
