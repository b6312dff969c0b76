#include <windows.h>

#include "platform/notice.h"
#include "platform/win_text.h"

namespace platform {

void tell_user(const std::string& title, const std::string& text, bool failure) {
    // A GUI program has no console of its own; started from one, it writes there.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE out = GetStdHandle(failure ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
        const std::wstring line = L"\r\n" + win::to_wide(text) + L"\r\n";
        DWORD written = 0;
        if (out && out != INVALID_HANDLE_VALUE &&
            WriteConsoleW(out, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr)) {
            FreeConsole();
            return;
        }
        FreeConsole();
    }
    MessageBoxW(nullptr, win::to_wide(text).c_str(), win::to_wide(title).c_str(),
                MB_OK | (failure ? MB_ICONWARNING : MB_ICONINFORMATION));
}

}  // namespace platform
