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

// The words a user reads for a system error code (errno on POSIX, GetLastError() on
// Windows): a Russian name for the kinds a user meets ("не найдено", "доступ запрещён",
// "не папка", "диск заполнен", "файл занят другой программой"), else the system's own
// description.
std::string error_words(int code);

// What kind of trouble a system error code is, for a caller that says it in its own
// words: the file or a folder on its way is not there; the system refuses the access
// (rights, a read-only disk or share); another program holds the file; the network
// folder does not answer or went away; anything else.
enum class ErrorKind { NOT_FOUND, ACCESS_DENIED, BUSY, UNREACHABLE, OTHER };
ErrorKind error_kind(int code);

}  // namespace platform
