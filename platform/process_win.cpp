// Starting programs and running commands on Windows, through CreateProcessW.
#include <windows.h>

#include <vector>

#include "platform/env.h"
#include "platform/process.h"
#include "platform/secret.h"
#include "platform/win_text.h"

namespace platform {
namespace {

// CreateProcessW may write into the command line, so it gets a buffer of its own. The
// line may carry a password: the copies made here are wiped, and so must the caller
// wipe the buffer once the process has started.
std::vector<wchar_t> command_line_buffer(const std::vector<std::string>& args) {
    std::string joined = join_command_line(args);
    const WipeOnExit wipe_joined(joined);
    std::wstring line = win::to_wide(joined);
    const WipeOnExit wipe_line(line);
    std::vector<wchar_t> buffer;
    buffer.reserve(line.size() + 1);
    buffer.assign(line.begin(), line.end());
    buffer.push_back(L'\0');
    return buffer;
}

[[noreturn]] void fail_start(const std::string& program, DWORD err) {
    throw Error("не удалось запустить \"" + program + "\": " + error_words(static_cast<int>(err)),
                static_cast<int>(err));
}

}  // namespace

void spawn_detached(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) {
        throw Error("не удалось запустить программу: программа не указана",
                    ERROR_INVALID_PARAMETER);
    }
    // The program is named exactly (no search along PATH or in the current folder);
    // the command line, quoted by the runtime's rules, is what it sees as argv.
    const std::wstring program = win::to_wide(args[0]);
    auto line = command_line_buffer(args);
    const WipeOnExit wipe_line(line);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
        fail_start(args[0], GetLastError());
    }
    // No handle is kept: the program runs on by itself.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

int run_and_wait(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) {
        throw Error("не удалось выполнить команду: программа не указана", ERROR_INVALID_PARAMETER);
    }
    // Output goes to NUL. Only that one handle is inherited, none of ours.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        throw Error("не удалось выполнить \"" + args[0] +
                        "\": не удалось открыть NUL: " + win::system_message(err),
                    static_cast<int>(err));
    }

    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_storage(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    const bool have_list = InitializeProcThreadAttributeList(list, 1, 0, &list_size) &&
                           UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                     &nul, sizeof nul, nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul;
    si.StartupInfo.hStdOutput = nul;
    si.StartupInfo.hStdError = nul;
    si.lpAttributeList = have_list ? list : nullptr;
    PROCESS_INFORMATION pi{};
    auto line = command_line_buffer(args);
    const DWORD flags = CREATE_NO_WINDOW | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                                        nullptr, nullptr, &si.StartupInfo, &pi);
    const DWORD start_error = GetLastError();
    if (have_list) {
        DeleteProcThreadAttributeList(list);
    }
    CloseHandle(nul);
    if (!started) {
        fail_start(args[0], start_error);
    }
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL got = GetExitCodeProcess(pi.hProcess, &code);
    const DWORD err = GetLastError();
    CloseHandle(pi.hProcess);
    if (!got) {
        throw Error(
            "не удалось получить код завершения \"" + args[0] + "\": " + win::system_message(err),
            static_cast<int>(err));
    }
    return static_cast<int>(code);
}

int kill_by_image_name(const std::string& image_name) {
    if (image_name.empty()) {
        throw Error("не удалось завершить процессы: не указано имя программы",
                    ERROR_INVALID_PARAMETER);
    }
    // taskkill from the system folder itself: a search would look in the current folder
    // first, where any taskkill.exe could be lying.
    wchar_t system_dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
    std::string taskkill = "taskkill.exe";
    if (n > 0 && n < MAX_PATH) {
        taskkill = win::to_utf8(std::wstring_view(system_dir, n)) + "\\taskkill.exe";
    }
    return run_and_wait({taskkill, "/IM", image_name, "/F"});
}

}  // namespace platform
