// Environment and paths on Windows: UTF-16 all the way, whatever the ANSI code page.
#include "win_support.h"

namespace {

using namespace win_test;

TEST(WindowsEnv, ACyrillicAppdataComesThroughIntact) {
    // An unset APPDATA is saved as "", so the last line of the test puts it back as set but empty;
    // appdata_dir() gives nullopt for either.
    const std::wstring old = platform::win::to_wide(platform::get_env("APPDATA").value_or(""));
    const std::wstring wide = L"C:\\users\\Пётр Иванов\\AppData\\Roaming";
    SetEnvironmentVariableW(L"APPDATA", wide.c_str());
    EXPECT_EQ(platform::get_env("APPDATA"), "C:\\users\\Пётр Иванов\\AppData\\Roaming");
    ASSERT_TRUE(platform::appdata_dir().has_value());
    EXPECT_EQ(platform::appdata_dir()->native(), wide);

    // Empty and deleted are different states: L"" keeps the variable and get_env returns "", while
    // nullptr deletes it and get_env returns nullopt.
    SetEnvironmentVariableW(L"APPDATA", L"");
    EXPECT_EQ(platform::get_env("APPDATA"), "");
    EXPECT_EQ(platform::appdata_dir(), std::nullopt);
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    EXPECT_EQ(platform::get_env("APPDATA"), std::nullopt);
    EXPECT_EQ(platform::appdata_dir(), std::nullopt);
    SetEnvironmentVariableW(L"APPDATA", old.c_str());
}

TEST(WindowsEnv, Utf8PathsNameTheSameFilesAsTheWideApi) {
    AppdataSandbox box;
    // The emoji lies beyond 16 bits: a surrogate pair in UTF-16, four bytes in UTF-8, so
    // converting unit by unit would spoil it.
    const std::string name = "Профиль Ёлка №1 😀";
    const fs::path file = box.path() / path_from_utf8(name);
    platform::write_file_atomic(file, "x");
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((box.path() / L"*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::wstring listed;
    do {
        // Skips the "." and ".." entries. The last other name wins, so the folder must hold just
        // the one file.
        if (data.cFileName[0] != L'.') {
            listed = data.cFileName;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    EXPECT_EQ(listed, L"Профиль Ёлка №1 😀");
    EXPECT_EQ(path_to_utf8(fs::path(listed)), name);
}

// What the user reads of a path names it as Windows does, however the path was made.
TEST(WindowsEnv, PathsAreWrittenWithWindowsSeparators) {
    // Operator / joins with a backslash, so the second path starts out mixed, as
    // Z:/users/a\iiko\RMS. The share's leading double backslash must survive.
    const std::pair<fs::path, std::string> cases[] = {
        {fs::path(L"Z:/Профиль/backups/Default.xml"), "Z:\\Профиль\\backups\\Default.xml"},
        {fs::path(L"Z:/users/a") / L"iiko" / L"RMS", "Z:\\users\\a\\iiko\\RMS"},
        {fs::path(L"\\\\server\\share/list.csv"), "\\\\server\\share\\list.csv"},
        {fs::path(L"C:\\already\\native"), "C:\\already\\native"},
    };
    for (const auto& [path, text] : cases) {
        EXPECT_EQ(path_to_utf8(path), text);
    }
}

TEST(WindowsEnv, ExecutableDirHoldsTheRunningProgram) {
    // The file name is fixed here, so it must follow the test program's name if that is changed.
    EXPECT_TRUE(platform::is_file(platform::executable_dir() / L"test_win_env.exe"));
}

}  // namespace
