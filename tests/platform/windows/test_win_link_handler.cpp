// The link handler in the registry and shortcuts as .lnk files, on Windows: registered
// and removed in the test's own Wine prefix and read back through the registry and
// IShellLinkW.
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/link_handler.h"
#include "platform/process.h"
#include "platform/shortcut.h"
#include "win_support.h"

namespace {

using namespace win_test;

// Relative to HKEY_CURRENT_USER, while register_link_handler and unregister_link_handler return
// the full name with that root in front.
const std::wstring KEY = L"Software\\Classes\\orvinta-test";

// The default value (name nullptr) or a named value of a key under HKEY_CURRENT_USER;
// nullopt when the key or the value is missing.
std::optional<std::wstring> registry_value(const std::wstring& key, const wchar_t* name) {
    wchar_t buffer[2048];
    // RegGetValueW counts in bytes, not characters: 2048 wide characters are 4096 bytes.
    DWORD size = sizeof buffer;
    // Only plain strings are accepted: a value of another type, or one too long for the buffer,
    // also ends as nullopt. On success RegGetValueW makes sure of the closing zero, so the buffer
    // can be read as a C string.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

TEST(WindowsLinkHandler, RegisteredForTheUserAndRemovedAgain) {
    AppdataSandbox box;
    const fs::path program = box / "Программы/orvinta.exe";
    const platform::LinkHandler handler{"orvinta-test", "Orvinta", program};
    // Something another program left under the key goes.
    RegSetKeyValueW(HKEY_CURRENT_USER, (KEY + L"\\shell\\edit\\command").c_str(), nullptr, REG_SZ,
                    L"x", 4);

    EXPECT_EQ(platform::register_link_handler(handler),
              "HKEY_CURRENT_USER\\Software\\Classes\\orvinta-test");
    EXPECT_EQ(registry_value(KEY, nullptr), L"URL:Orvinta");
    // The shell takes a key as a link scheme when this value exists, even empty. L"" therefore
    // means present, which differs from the nullopt of a missing value.
    EXPECT_EQ(registry_value(KEY, L"URL Protocol"), L"");
    // The path is quoted because it may hold spaces; the 0 after the comma picks the first icon of
    // the program.
    EXPECT_EQ(registry_value(KEY + L"\\DefaultIcon", nullptr), L"\"" + program.native() + L"\",0");
    // The shell puts the clicked link in place of %1, and the quotes keep it a single argument.
    EXPECT_EQ(registry_value(KEY + L"\\shell\\open\\command", nullptr),
              L"\"" + program.native() + L"\" \"%1\"");
    // The edit command was planted before registering, so its absence shows that the old key is
    // cleared and not merely written over.
    EXPECT_EQ(registry_value(KEY + L"\\shell\\edit\\command", nullptr), std::nullopt);

    EXPECT_EQ(platform::unregister_link_handler("orvinta-test"),
              "HKEY_CURRENT_USER\\Software\\Classes\\orvinta-test");
    HKEY key = nullptr;
    // The key itself must be gone, not only its values, or the scheme would still be found under
    // the user's classes.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, KEY.c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // A second removal finds nothing and says so with nullopt; it is not an error.
    EXPECT_EQ(platform::unregister_link_handler("orvinta-test"), std::nullopt);
}

// What a shortcut file says when the shell loads it. A part that cannot be read stays empty, so a
// failed load shows up as a failed comparison in the test.
struct ReadBack {
    std::wstring path;
    std::wstring arguments;
    std::wstring icon;
};

// Reads the file through the shell's own objects and not through the code under test, so an error
// in writing cannot be hidden by the same error in reading.
ReadBack read_shortcut(const fs::path& file) {
    ReadBack out;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    IPersistFile* persist = nullptr;
    // The steps depend on each other and && stops at the first failure; the pointers not reached
    // stay null, which the releases below rely on.
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        wchar_t text[4096] = {};
        // The raw path is the one stored in the file, without environment variables being
        // expanded.
        if (SUCCEEDED(link->GetPath(text, 4096, nullptr, SLGP_RAWPATH))) {
            out.path = text;
        }
        if (SUCCEEDED(link->GetArguments(text, 4096))) {
            out.arguments = text;
        }
        int index = -1;
        if (SUCCEEDED(link->GetIconLocation(text, 4096, &index))) {
            out.icon = text;
        }
    }
    // Both interfaces must be released before CoUninitialize, which may unload the library that
    // implements them.
    if (persist) {
        persist->Release();
    }
    if (link) {
        link->Release();
    }
    CoUninitialize();
    return out;
}

TEST(WindowsShortcut, RunsTheProgramWithItsArgumentsAndNeverOverwritesAFile) {
    AppdataSandbox box;
    const fs::path desktop = box / "Рабочий стол";
    platform::create_dirs(desktop);
    // Wine keeps a shortcut's target in the ANSI code page (Windows in UTF-16), so the
    // program lies in a folder of Latin letters here.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const fs::path programs = fs::path(temp) / path_from_utf8("orvinta-" + unique_id());
    const fs::path program = install_reporter(programs, "orvinta.exe");
    const auto in_desktop = [&](const std::string& name) { return desktop / path_from_utf8(name); };
    // A colon is not allowed in a file name, so "Кафе: Ёлка" becomes "Кафе_ Ёлка". That name is
    // taken here in advance, which forces the first shortcut to "(2)" and the next to "(3)".
    platform::write_file_atomic(in_desktop("Кафе_ Ёлка.lnk"), "someone else's");
    const std::vector<std::string> arguments = {"--login", "orvinta://server/%D1%84%3A1"};
    const platform::Shortcut shortcut{desktop, "Кафе: Ёлка", program, arguments, {}, "Войти"};

    const fs::path made = platform::create_shortcut(shortcut);
    EXPECT_EQ(made, in_desktop("Кафе_ Ёлка (2).lnk"));
    EXPECT_EQ(platform::read_file(in_desktop("Кафе_ Ёлка.lnk")), "someone else's");
    const ReadBack back = read_shortcut(made);
    EXPECT_EQ(back.path, program.native());
    // A shortcut stores its arguments as one string, so they are compared with the same quoting
    // that join_command_line applies to a command line.
    EXPECT_EQ(platform::win::to_utf8(back.arguments), platform::join_command_line(arguments));
    EXPECT_EQ(back.icon, program.native());
    EXPECT_EQ(platform::create_shortcut(shortcut), in_desktop("Кафе_ Ёлка (3).lnk"));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(desktop)) {
        ++files;
    }
    // The foreign file and the two shortcuts; a half-written leftover would make four.
    EXPECT_EQ(files, 3);
    // This folder lies outside the sandbox and has to be removed here. The overload with an error
    // code does not throw, so a file still in use cannot fail the test.
    std::error_code ec;
    fs::remove_all(programs, ec);
}

TEST(WindowsShortcut, AMissingFolderIsAnError) {
    AppdataSandbox box;
    // The folder is not created on demand: a shortcut for a desktop that does not exist is
    // refused.
    EXPECT_THROW(platform::create_shortcut({box / "нет такой", "Кафе", box / "x.exe", {}, {}, {}}),
                 platform::Error);
}

TEST(WindowsShortcut, TheDesktopFolderIsKnown) {
    const auto desktop = platform::desktop_folder();
    ASSERT_TRUE(desktop.has_value());
    EXPECT_TRUE(desktop->is_absolute());
}

TEST(WindowsArguments, AreReadFromTheUtf16CommandLine) {
    // Started by CTest without arguments; the reporter shows the other direction.
    EXPECT_EQ(platform::program_arguments(0, nullptr), std::vector<std::string>{});
}

}  // namespace
