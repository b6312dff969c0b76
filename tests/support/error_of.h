#pragma once
#include <string>

#include "platform/error.h"

namespace test_support {

// The message of the platform::Error that `fn` throws ("" when it throws none).
template <typename Fn>
std::string error_of(Fn fn) {
    try {
        fn();
    } catch (const platform::Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace test_support
