#pragma once
// Windows only, internal to the platform layer: UTF-8 <-> UTF-16 and the system's
// error texts. Never through the ANSI code page.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::win {

// UTF-8 -> UTF-16. Invalid bytes become U+FFFD, unless `strict`, when they are an error.
inline std::wstring to_wide(std::string_view utf8, bool strict = false) {
    if (utf8.empty()) {
        return {};
    }
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int n =
        MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        throw Error("текст не является корректным UTF-8", static_cast<int>(GetLastError()));
    }
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// UTF-16 -> UTF-8. Unpaired surrogates become U+FFFD, unless `strict`.
inline std::string to_utf8(std::wstring_view wide, bool strict = false) {
    if (wide.empty()) {
        return {};
    }
    const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
    const int n = WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        throw Error("текст не является корректным UTF-16", static_cast<int>(GetLastError()));
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The system's description of an error code, in the user's language, as UTF-8, without
// the trailing line break.
inline std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (n > 0 && buffer) {
        text.assign(buffer, n);
    }
    if (buffer) {
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "error " + std::to_string(code);
    }
    return to_utf8(text);
}

// An Error whose text is `what`, the path in quotes and the system's message.
[[noreturn]] inline void fail(const std::string& what, const std::wstring& path, DWORD code) {
    throw Error(what + " \"" + to_utf8(path) + "\": " + error_words(static_cast<int>(code)),
                static_cast<int>(code));
}

}  // namespace platform::win
