// Writes the text on the Windows clipboard to standard output (UTF-8, no newline added),
// so the smoke test can read what orvinta.exe copied: a message box copies its title,
// text and buttons on Ctrl+C. Exit code 1 when the clipboard holds no text, 2 when it
// cannot be opened.
//
//   clip_read.exe
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
    if (!OpenClipboard(nullptr)) {
        std::fputs("the clipboard cannot be opened\n", stderr);
        return 2;
    }
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (!text) {
        CloseClipboard();
        return 1;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
        utf8.pop_back();  // the terminating zero
    }
    GlobalUnlock(data);
    CloseClipboard();
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}
