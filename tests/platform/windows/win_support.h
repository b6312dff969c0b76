#pragma once
// Helpers of the Windows tests (run under Wine): a sandbox folder under %APPDATA% with
// a Cyrillic name, the reporting stand-in program, and process counting.
#include <gtest/gtest.h>
#include <windows.h>
// tlhelp32.h builds on windows.h
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "error_of.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/win_text.h"

namespace win_test {

namespace fs = std::filesystem;
using platform::path_from_utf8;
using platform::path_to_utf8;

inline std::string unique_id() {
    std::random_device rd;
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(rd() % 1000000);
}

// A fresh folder under %APPDATA% whose name holds Cyrillic letters and a space,
// removed (as far as possible) when the object goes away.
class AppdataSandbox {
public:
    AppdataSandbox() {
        auto appdata = platform::appdata_dir();
        if (!appdata) {
            throw std::runtime_error("APPDATA is not set");
        }
        path_ = *appdata / path_from_utf8("orvinta тест " + unique_id());
        platform::create_dirs(path_);
    }
    ~AppdataSandbox() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    AppdataSandbox(const AppdataSandbox&) = delete;
    AppdataSandbox& operator=(const AppdataSandbox&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& utf8) const { return path_ / path_from_utf8(utf8); }

private:
    fs::path path_;
};

inline void set_env(const char* name, const std::string& utf8) {
    SetEnvironmentVariableW(platform::win::to_wide(name).c_str(),
                            utf8.empty() ? nullptr : platform::win::to_wide(utf8).c_str());
}

// The reporting stand-in, copied to `dir`/`name`.
inline fs::path install_reporter(const fs::path& dir, const std::string& name) {
    platform::create_dirs(dir);
    const fs::path target = dir / path_from_utf8(name);
    const fs::path source = platform::executable_dir() / L"orvinta_reporter.exe";
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
        throw std::runtime_error("cannot copy the reporter to " + path_to_utf8(target));
    }
    return target;
}

using Report = std::map<std::string, std::vector<std::string>>;

// Waits (up to 10 s) for the reporter's file and reads its sections.
inline Report wait_for_report(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!platform::is_file(file)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return {};
        }
        Sleep(10);
    }
    const std::string text = platform::read_file(file);
    Report report;
    std::size_t pos = 0;
    auto line = [&] {
        const std::size_t end = text.find('\n', pos);
        std::string s = text.substr(pos, end - pos);
        pos = end + 1;
        return s;
    };
    while (pos < text.size()) {
        const std::string name = line();
        const std::size_t count = std::stoul(line());
        auto& items = report[name];
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t len = std::stoul(line());
            items.push_back(text.substr(pos, len));
            pos += len + 1;
        }
    }
    return report;
}

// How many running processes have this image name (as taskkill /IM compares it).
inline int running_named(const std::string& image) {
    const std::wstring wanted = platform::win::to_wide(image);
    int n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        return -1;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
        if (CompareStringOrdinal(entry.szExeFile, -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL) {
            ++n;
        }
    }
    CloseHandle(snap);
    return n;
}

template <typename Pred>
bool eventually(Pred pred, int limit_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

using test_support::error_of;

}  // namespace win_test
