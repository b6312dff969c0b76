// A stand-in for the iiko BackOffice client, used by the tests and the demo.
//
// It records the arguments it was started with, exactly as received, one per line
// (UTF-8), to the file named by ORVINTA_STANDIN_ARGS_FILE, then exits. With
// ORVINTA_STANDIN_LINGER_MS it stays alive that long afterwards, so that tests can
// end it by its image name. The record is written to a temporary file and renamed,
// so a reader never sees half of it. Linux builds with Qt then show a small window of
// what was received (display_qt.cpp) when a display is there and no record was asked
// for, as in the demo.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef ORVINTA_STANDIN_WITH_QT
#include "display_qt.h"
#endif

#ifdef _WIN32
#include <windows.h>

static std::string to_utf8(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) {
        WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    }
    return out;
}

static std::wstring to_wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) {
        MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
    }
    return out;
}

static std::string env_utf8(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    return v ? to_utf8(v) : std::string();
}

static bool write_record(const std::string& path, const std::string& text) {
    std::wstring target = to_wide(path);
    std::wstring tmp = target + L".part";
    FILE* f = _wfopen(tmp.c_str(), L"wb");
    if (!f) {
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.push_back(to_utf8(wargv[i]));
    }
    std::string out_path = env_utf8(L"ORVINTA_STANDIN_ARGS_FILE");
    std::string linger = env_utf8(L"ORVINTA_STANDIN_LINGER_MS");
#else
#include <unistd.h>

static bool write_record(const std::string& path, const std::string& text) {
    std::string tmp = path + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const char* out_env = std::getenv("ORVINTA_STANDIN_ARGS_FILE");
    const char* linger_env = std::getenv("ORVINTA_STANDIN_LINGER_MS");
    std::string out_path = out_env ? out_env : "";
    std::string linger = linger_env ? linger_env : "";
#endif
    std::string text;
    for (const auto& a : args) {
        text += a;
        text += '\n';
    }
    if (!out_path.empty() && !write_record(out_path, text)) {
        std::fprintf(stderr, "standin client: cannot write %s\n", out_path.c_str());
        return 2;
    }
    if (!linger.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(linger.c_str())));
    }
#ifdef ORVINTA_STANDIN_WITH_QT
    // Only after the record is written, and only when nobody reads a record (the
    // demo): show what was received.
    if (out_path.empty() && standin_has_display()) {
        return standin_show_received(args);
    }
#endif
    return 0;
}
