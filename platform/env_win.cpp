// Environment and paths on Windows: everything through the UTF-16 API, so a Cyrillic
// user name in APPDATA survives whatever the ANSI code page is.
#include <windows.h>
// shellapi.h builds on windows.h
#include <shellapi.h>

#include <vector>

#include "platform/env.h"
#include "platform/win_text.h"

namespace platform {

std::optional<std::string> get_env(const std::string& name) {
    const std::wstring wname = win::to_wide(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // A return of 0 means either missing or empty, and only the last error tells them apart.
        // Without this reset, a stale ERROR_ENVVAR_NOT_FOUND could make an empty variable look
        // missing.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wname.c_str(), buffer.data(),
                                                static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();  // set, and empty
        }
        // On success n leaves out the terminator: 255 characters fit the first buffer and give
        // 255, while 256 give 257 and another round. Looping also covers a value that grows
        // between the calls.
        if (n < buffer.size()) {
            return win::to_utf8(std::wstring_view(buffer.data(), n));
        }
        buffer.resize(n);  // n holds the size needed, terminator included
    }
}

std::optional<std::filesystem::path> appdata_dir() {
    auto value = get_env("APPDATA");
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return path_from_utf8(*value);
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(win::to_wide(utf8));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    // A path made from "Z:/..." (a setting, an environment variable, Qt's file dialog)
    // keeps its forward slashes until shown: the text names it as Windows does.
    std::filesystem::path preferred = path;
    preferred.make_preferred();
    return win::to_utf8(preferred.native());
}

std::filesystem::path executable_dir() {
    return executable_path().parent_path();
}

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) {
        return {};
    }
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) {
        out.push_back(win::to_utf8(arguments[i]));
    }
    // The array and its strings are one block, so this single call releases them all, after the
    // loop has converted them.
    LocalFree(arguments);
    return out;
}

std::filesystem::path executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            // Taken before the message is built, since calls made there could overwrite it.
            const DWORD err = GetLastError();
            throw Error("не удалось найти папку программы: " + win::system_message(err),
                        static_cast<int>(err));
        }
        // A path that doesn't fit is cut and n equals the buffer size, with no hint of the length
        // needed, hence the doubling: 260, 520, 1040.
        if (n < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::tm local_time(std::time_t time) {
    std::tm out{};
    // Microsoft's version takes the destination first, the reverse of the C standard's
    // localtime_s.
    localtime_s(&out, &time);
    return out;
}

std::string user_name() {
    wchar_t name[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(name, &size) || size == 0) {
        return "";
    }
    return win::to_utf8(std::wstring_view(name, size - 1));
}

std::string host_name() {
    // The DNS name, as the other computers of a network know this one; the NetBIOS
    // name where it has none.
    for (const COMPUTER_NAME_FORMAT format : {ComputerNameDnsHostname, ComputerNameNetBIOS}) {
        wchar_t name[256] = {};
        DWORD size = 256;
        if (GetComputerNameExW(format, name, &size) && size > 0) {
            return win::to_utf8(std::wstring_view(name, size));
        }
    }
    return "";
}

std::uint64_t process_id() {
    return GetCurrentProcessId();
}

}  // namespace platform
