/*
 * Registers a link scheme as one key tree under the current user's classes, so deleting that tree
 * undoes the whole registration. Registering clears the old tree, writes the values one by one and
 * then notifies the shell; a failing registry call throws before the notification. Paths are kept
 * relative to HKEY_CURRENT_USER, whose name is added only for text given to callers.
 */
#include <windows.h>
// shlobj.h builds on windows.h
#include <shlobj.h>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/link_handler.h"
#include "platform/win_text.h"

namespace platform {

namespace {

constexpr wchar_t CLASSES[] = L"Software\\Classes";

class Key {
public:
    Key() = default;
    ~Key() {
        if (key_) {
            RegCloseKey(key_);
        }
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Meant for a Key that is still empty: a handle already held would be overwritten without
    // being closed.
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::wstring key_path(const std::string& scheme) {
    return std::wstring(CLASSES) + L"\\" + win::to_wide(scheme);
}

// The registry functions return their error code directly, so it is passed in rather than read
// from GetLastError.
[[noreturn]] void fail(const std::string& what, const std::wstring& key, LONG code) {
    throw Error(what + " \"HKEY_CURRENT_USER\\" + win::to_utf8(key) +
                    "\": " + win::system_message(static_cast<DWORD>(code)),
                static_cast<int>(code));
}

// Sets the value `name` (nullptr: the key's default value) of the key at `path` under
// HKEY_CURRENT_USER, creating the key.
void set_value(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    Key key;
    // Opens the key if it exists and creates missing parents, so shell\open\command needs no
    // separate calls for shell and open.
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, key.out(), nullptr);
    if (rc != ERROR_SUCCESS) {
        fail("не удалось создать раздел реестра", path, rc);
    }
    // The size is in bytes and counts the terminating null: an empty value takes 2 bytes, "ab"
    // takes 6.
    rc = RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) {
        fail("не удалось записать в реестр", path, rc);
    }
}

// Removes the key tree; false when there was none.
bool delete_tree(const std::wstring& path) {
    const LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    // Nothing to delete is a normal outcome, as on a first registration.
    if (rc == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (rc != ERROR_SUCCESS) {
        fail("не удалось удалить раздел реестра", path, rc);
    }
    return true;
}

void tell_shell() {
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace

std::string link_handler_place(const std::string& scheme) {
    return "HKEY_CURRENT_USER\\" + win::to_utf8(key_path(scheme));
}

std::string register_link_handler(const LinkHandler& handler) {
    const std::wstring path = key_path(handler.scheme);
    const std::wstring program = handler.program.native();
    // What another program left under the key would otherwise stay beside ours.
    delete_tree(path);
    set_value(path, nullptr, L"URL:" + win::to_wide(handler.name));
    // The presence of this value marks the key as a link scheme; its data stays empty.
    set_value(path, L"URL Protocol", L"");
    set_value(path + L"\\DefaultIcon", nullptr, L"\"" + program + L"\",0");
    // The quotes keep a program path with spaces in one piece, and the shell puts the link in
    // place of %1.
    set_value(path + L"\\shell\\open\\command", nullptr, L"\"" + program + L"\" \"%1\"");
    tell_shell();
    return link_handler_place(handler.scheme);
}

std::optional<std::string> unregister_link_handler(const std::string& scheme) {
    if (!delete_tree(key_path(scheme))) {
        return std::nullopt;
    }
    tell_shell();
    return link_handler_place(scheme);
}

}  // namespace platform
