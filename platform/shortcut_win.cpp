/*
 * Builds a shell link through COM, saves it under a temporary name in the target folder and
 * renames that file to the first free name. The COM objects live in an inner block, so they are
 * released before the renaming starts. Failed COM calls there become platform::Error with the path
 * and the system's text, while the desktop folder lookup reports failure as nullopt.
 */
#include <windows.h>
// These build on windows.h
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/process.h"
#include "platform/shortcut.h"
#include "platform/win_text.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// COM on this thread for as long as it lives; a thread that has it already (the window's,
// through Qt) keeps it as it was.
class ComScope {
public:
    ComScope() {
        const HRESULT rc = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE, meaning COM was already set up on this thread in the same mode, counts as
        // success and needs its own CoUninitialize. RPC_E_CHANGED_MODE means the thread has COM in
        // another mode: it can be used, but this scope must not undo it.
        initialized_ = SUCCEEDED(rc);
        if (FAILED(rc) && rc != RPC_E_CHANGED_MODE) {
            throw Error(
                "не удалось подготовить COM: " + win::system_message(static_cast<DWORD>(rc)),
                static_cast<int>(rc));
        }
    }
    ~ComScope() {
        if (initialized_) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialized_ = false;
};

// Owns one COM interface pointer and releases it on destruction. out() hands the raw slot to a
// call that fills it and releases nothing first, so fill each object only once.
template <typename T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (pointer_) {
            pointer_->Release();
        }
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** out() { return &pointer_; }
    T* operator->() const { return pointer_; }

private:
    T* pointer_ = nullptr;
};

[[noreturn]] void fail(const std::string& what, const fs::path& path, HRESULT rc) {
    throw Error(
        what + " \"" + path_to_utf8(path) + "\": " + win::system_message(static_cast<DWORD>(rc)),
        static_cast<int>(rc));
}

void check(HRESULT rc, const fs::path& path) {
    if (FAILED(rc)) {
        fail("не удалось создать ярлык", path, rc);
    }
}

}  // namespace

fs::path create_shortcut(const Shortcut& shortcut) {
    const std::string base = shortcut_file_name(shortcut.name);
    const fs::path temporary =
        shortcut.folder /
        path_from_utf8("." + base + ".tmp-" + std::to_string(GetCurrentProcessId()) + ".lnk");
    {
        // Declared first so that it is destroyed last: the interface pointers below must be
        // released before CoUninitialize runs.
        const ComScope com;
        Com<IShellLinkW> link;
        check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(link.out())),
              temporary);
        check(link->SetPath(shortcut.program.c_str()), temporary);
        check(link->SetArguments(win::to_wide(join_command_line(shortcut.arguments)).c_str()),
              temporary);
        check(link->SetWorkingDirectory(shortcut.program.parent_path().c_str()), temporary);
        const fs::path icon = shortcut.icon.empty() ? shortcut.program : shortcut.icon;
        check(link->SetIconLocation(icon.c_str(), 0), temporary);
        if (!shortcut.description.empty()) {
            check(link->SetDescription(win::to_wide(shortcut.description).c_str()), temporary);
        }
        Com<IPersistFile> file;
        // Asks the same object for its saving interface, so Save writes what the setters above
        // stored.
        check(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out())),
              temporary);
        check(file->Save(temporary.c_str(), TRUE), temporary);
    }
    // Saved whole under a name of its own, then moved to the first free name: the move
    // never replaces a file, so a name taken meanwhile is passed over too.
    for (int n = 1;; ++n) {
        const fs::path target =
            shortcut.folder /
            path_from_utf8(base + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".lnk");
        // Without MOVEFILE_REPLACE_EXISTING the call fails when the target exists, and that
        // failure sends the loop on to the next number.
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return target;
        }
        const DWORD err = GetLastError();
        if ((err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) || n >= 1000) {
            DeleteFileW(temporary.c_str());
            win::fail("не удалось создать ярлык", target.native(), err);
        }
    }
}

std::optional<fs::path> desktop_folder() {
    wchar_t* folder = nullptr;
    const HRESULT rc = SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &folder);
    std::optional<fs::path> out;
    if (SUCCEEDED(rc) && folder) {
        out = fs::path(folder);
    }
    // The path has been copied into `out`, so the buffer can go; a null pointer is accepted here
    // when the lookup failed.
    CoTaskMemFree(folder);
    return out;
}

}  // namespace platform
