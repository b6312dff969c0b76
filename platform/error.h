#pragma once
// The one error type of the platform layer: a UTF-8 message that already holds the
// system's own description of what went wrong (strerror / FormatMessageW).
#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what_utf8, int code = 0)
        : std::runtime_error(what_utf8), code_(code) {}
    // errno on POSIX, GetLastError() on Windows; 0 when there is none.
    int code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace platform
