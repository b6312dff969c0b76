// A stand-in program for the Windows tests. It reports what it received, so a test can
// compare it with what it meant to pass:
//   wmain     the arguments the C runtime gave wmain
//   cmdline   CommandLineToArgvW(GetCommandLineW()), the split Windows programs use
//   cwd       the working folder
//   probe     the value of ORVINTA_PROBE (to see the environment was inherited)
// Each section is its name, the number of items, then per item its length in bytes and
// its UTF-8 text, each on a line of its own. The report goes to the file that
// ORVINTA_REPORT_FILE names, written under another name and renamed, so a reader never
// sees half of it.
//
// ORVINTA_HOLD_FILE: opens that file without sharing and keeps it open.
// ORVINTA_LINGER_MS: stays alive that long after reporting.
// ORVINTA_EXIT_CODE: the exit code (0 by default).
#include <windows.h>
// shellapi.h builds on windows.h
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string to_utf8(const std::wstring& w) {
    if (w.empty()) {
        return {};
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring env(const wchar_t* name) {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    return n > 0 && n < 32768 ? std::wstring(buf, n) : std::wstring();
}

void section(std::string& out, const char* name, const std::vector<std::wstring>& items) {
    out += name;
    out += '\n' + std::to_string(items.size()) + '\n';
    for (const auto& item : items) {
        const std::string text = to_utf8(item);
        out += std::to_string(text.size()) + '\n' + text + '\n';
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring hold = env(L"ORVINTA_HOLD_FILE");
    HANDLE held = INVALID_HANDLE_VALUE;
    if (!hold.empty()) {
        held = CreateFileW(hold.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            return 90;
        }
    }

    std::string report;
    section(report, "wmain", std::vector<std::wstring>(argv, argv + argc));
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> split_args;
    for (int i = 0; split && i < count; ++i) {
        split_args.emplace_back(split[i]);
    }
    LocalFree(split);
    section(report, "cmdline", split_args);
    wchar_t cwd[MAX_PATH * 4];
    DWORD cwd_len = GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    section(report, "cwd", {std::wstring(cwd, cwd_len)});
    section(report, "probe", {env(L"ORVINTA_PROBE")});

    const std::wstring target = env(L"ORVINTA_REPORT_FILE");
    if (!target.empty()) {
        const std::wstring part = target + L".part";
        HANDLE f = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            return 91;
        }
        DWORD written = 0;
        WriteFile(f, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
        CloseHandle(f);
        if (!MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return 92;
        }
    }
    const std::wstring linger = env(L"ORVINTA_LINGER_MS");
    if (!linger.empty()) {
        Sleep(static_cast<DWORD>(std::wcstoul(linger.c_str(), nullptr, 10)));
    }
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    const std::wstring code = env(L"ORVINTA_EXIT_CODE");
    return code.empty() ? 0 : static_cast<int>(std::wcstol(code.c_str(), nullptr, 10));
}
