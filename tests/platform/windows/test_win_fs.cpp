// Files and folders on Windows, on Cyrillic paths under %APPDATA%.
#include "win_support.h"

#include "platform/process.h"

namespace {

using namespace win_test;

const std::string BYTES("<?xml version=\"1.0\"?>\r\n<config>Ёлка</config>\r\n\0end", 48);

// Names of the direct entries only, in UTF-8. They are sorted because directory_iterator promises
// no order, and the tests compare whole lists.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(path_to_utf8(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WindowsFs, FilesFoldersAndReadErrors) {
    AppdataSandbox box;
    const auto dir = box / "iiko\\RMS\\Ресторан\\config";
    platform::create_dirs(dir);
    platform::create_dirs(dir);  // an existing folder is no error
    const auto file = dir / L"backclient.config.xml";
    platform::write_file_atomic(file, BYTES);
    EXPECT_TRUE(platform::is_file(file));
    EXPECT_FALSE(platform::is_dir(file));
    EXPECT_TRUE(platform::is_dir(dir));
    EXPECT_FALSE(platform::is_file(dir));
    EXPECT_FALSE(platform::is_file(dir / L"нет"));
    EXPECT_EQ(platform::read_file(file), BYTES);

    const auto missing = dir / path_from_utf8("нет файла.xml");
    const std::string msg = error_of([&] { platform::read_file(missing); });
    // rfind with position 0 matches only at the start, so a result of 0 means that the message
    // begins with this prefix. The system's text after it depends on the language and is not
    // compared.
    EXPECT_EQ(msg.rfind("не удалось открыть \"" + path_to_utf8(missing) + "\": ", 0), 0u) << msg;
    // System messages usually end in "\r\n"; a carriage return here would mean that the ending was
    // not trimmed.
    EXPECT_EQ(msg.find('\r'), std::string::npos);
    // An existing folder is accepted, but a file standing in the place of the folder, or of one of
    // its parents, must be reported.
    EXPECT_NE(error_of([&] { platform::create_dirs(file); }), "");
    EXPECT_NE(error_of([&] { platform::create_dirs(file / L"sub"); }), "");
}

TEST(WindowsFs, ReplaceGivesTheExactBytesKeepsAttributesAndLeavesNothingElse) {
    AppdataSandbox box;
    const auto file = box / "Default\\backclient.config.xml";
    platform::create_dirs(file.parent_path());
    platform::write_file_atomic(file, "old");
    // Attributes belong to the file and not to its name: simply renaming a new file over the old
    // one would lose the hidden flag. It is set once and must survive all three replacements
    // below.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN);
    // Each round replaces the result of the one before: some text, then nothing at all, then
    // 200000 bytes, so the file both shrinks to empty and grows again.
    for (const std::string& bytes : {BYTES, std::string(), std::string(200000, 'z')}) {
        platform::write_file_atomic(file, bytes);
        EXPECT_EQ(platform::read_file(file), bytes);
        // The listing has to hold the target alone; a temporary file left beside it would appear
        // as a second name.
        EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"backclient.config.xml"});
    }
    EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN)
        << "the replaced file lost its attributes";
}

// The two halves differ only in who lets go of the handle: another thread during the write, or
// this thread after the write has failed.
TEST(WindowsFs, ReplaceWaitsOutABriefLockAndFailsCleanlyOnALastingOne) {
    AppdataSandbox box;
    const auto file = box / "настройки.json";
    platform::write_file_atomic(file, "old");
    // With a share mode of 0, other attempts to open, replace or delete the file fail with a
    // sharing violation until this handle is closed.
    auto lock = [&] {
        // As a scanner opens a file: reading, sharing nothing.
        return CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };

    HANDLE brief = lock();
    ASSERT_NE(brief, INVALID_HANDLE_VALUE);
    // The handle is closed about 200 ms into the write below, so that write succeeds only if it
    // tries again after the first refusal. The handle is captured by value because the thread runs
    // beside this function.
    std::thread release([brief] {
        Sleep(200);
        CloseHandle(brief);
    });
    platform::write_file_atomic(file, "after a brief lock");
    release.join();
    EXPECT_EQ(platform::read_file(file), "after a brief lock");

    HANDLE lasting = lock();
    ASSERT_NE(lasting, INVALID_HANDLE_VALUE);
    // Nobody closes this handle while the call runs, so the retries must come to an end and turn
    // into an error instead of waiting forever.
    const std::string msg = error_of([&] { platform::write_file_atomic(file, "never"); });
    // Close before reading back: the handle shares nothing, so read_file would be refused as well.
    CloseHandle(lasting);
    EXPECT_EQ(msg.rfind("не удалось заменить \"" + path_to_utf8(file) + "\": ", 0), 0u) << msg;
    EXPECT_EQ(platform::read_file(file), "after a brief lock");
    // The failed write must also clear away whatever it had prepared beside the target.
    EXPECT_EQ(names_in(box.path()), std::vector<std::string>{"настройки.json"});
}

// The write time as the system keeps it, moved by `ticks` of 100 ns.
void shift_write_time(const fs::path& file, LONGLONG ticks) {
    // Access to the attributes is enough to get and set the times; the contents are not opened for
    // writing, so nothing but the time changes.
    HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME written{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    // The two halves are joined into one 64-bit number so that a carry passes between them: a low
    // part of 0xFFFFFFFF plus 1 tick becomes 0, and the high part grows by 1.
    ULARGE_INTEGER t{};
    t.LowPart = written.dwLowDateTime;
    t.HighPart = written.dwHighDateTime;
    // A negative shift works too: -1 becomes 2^64 - 1 as unsigned, and adding that modulo 2^64
    // takes one tick away.
    t.QuadPart += static_cast<ULONGLONG>(ticks);
    written.dwLowDateTime = t.LowPart;
    written.dwHighDateTime = t.HighPart;
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
}

TEST(WindowsFs, AStampMovesWithEveryChangeOfTheFile) {
    AppdataSandbox box;
    const auto file = box / "iiko\\RMS\\Default\\config\\backclient.config.xml";
    EXPECT_FALSE(platform::file_stamp(file).exists);  // its folders missing too
    platform::create_dirs(file.parent_path());
    platform::write_file_atomic(file, "<config/>");
    const platform::FileStamp first = platform::file_stamp(file);
    ASSERT_TRUE(first.exists);
    // Reading must leave the stamp alone, otherwise a caller that reads the file after taking a
    // stamp would see a change that nobody made.
    platform::read_file(file);
    EXPECT_EQ(platform::file_stamp(file), first);

    // One tick of 100 ns: a stamp of whole seconds would miss a write of the same size.
    shift_write_time(file, 1);
    const platform::FileStamp shifted = platform::file_stamp(file);
    EXPECT_NE(shifted, first);
    // The size is unchanged, so the inequality above can only come from another part of the stamp.
    EXPECT_EQ(shifted.size, first.size);

    platform::write_file_atomic(file, "<config/>");  // the same bytes, another file
    const platform::FileStamp replaced = platform::file_stamp(file);
    EXPECT_NE(replaced, shifted);
    EXPECT_EQ(replaced.size, first.size);

    // 17 bytes instead of 9, so this time the size alone tells the two apart.
    platform::write_file_atomic(file, "<config></config>");
    EXPECT_NE(platform::file_stamp(file).size, replaced.size);
    EXPECT_TRUE(platform::file_stamp(file.parent_path()).exists);  // a folder has one too
}

TEST(WindowsFs, RemoveTreeRemovesEverythingAndGoesPastAFileHeldOpen) {
    AppdataSandbox box;
    const auto root = box / "домен";
    platform::create_dirs(root);
    platform::write_file_atomic(root / L"config.xml", "x");
    platform::create_dirs(root / path_from_utf8("глубоко\\ещё глубже"));
    platform::write_file_atomic(root / path_from_utf8("глубоко\\ещё глубже\\файл.txt"), "x");
    const auto read_only = root / path_from_utf8("только чтение.txt");
    platform::write_file_atomic(read_only, "x");
    // Windows refuses to delete a read-only file, so remove_tree has to deal with the attribute
    // before the folder can go.
    SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY);
    platform::remove_tree(root);
    EXPECT_FALSE(platform::is_dir(root));
    platform::remove_tree(root);  // gone already: nothing to do
    platform::write_file_atomic(box / "файл", "x");
    // A missing folder is accepted, but a path that names a file is an error: remove_tree does not
    // delete a single file given as its root.
    EXPECT_NE(error_of([&] { platform::remove_tree(box / "файл"); }), "");

    // Another process keeps one file open: that file and its folders stay, the rest
    // goes, and the error names the file with the system's text.
    const auto tree = box / "занято";
    const auto held = tree / path_from_utf8("a\\открыт.log");
    platform::create_dirs(held.parent_path());
    platform::write_file_atomic(held, "x");
    platform::create_dirs(tree / L"b");
    platform::write_file_atomic(tree / path_from_utf8("b\\свободен.txt"), "x");
    // The process id makes the image name unique to this run, so the kill by name below cannot hit
    // the helper of another test run.
    const std::string holder = "holder" + std::to_string(GetCurrentProcessId()) + ".exe";
    const auto exe = install_reporter(box.path(), holder);
    const auto report = box / "report.txt";
    // The child takes a copy of the environment when it starts. The variables are therefore set
    // before spawn_detached and emptied right after it, so that programs started later do not pick
    // them up.
    set_env("ORVINTA_HOLD_FILE", path_to_utf8(held));
    set_env("ORVINTA_LINGER_MS", "30000");
    set_env("ORVINTA_REPORT_FILE", path_to_utf8(report));
    platform::spawn_detached({path_to_utf8(exe)});
    set_env("ORVINTA_HOLD_FILE", "");
    set_env("ORVINTA_LINGER_MS", "");
    set_env("ORVINTA_REPORT_FILE", "");
    // The removal must not begin before the helper has reported, or the tree could be gone before
    // anything holds the file.
    ASSERT_FALSE(wait_for_report(report).empty());

    const std::string msg = error_of([&] { platform::remove_tree(tree); });
    EXPECT_EQ(msg.rfind("не удалось удалить \"" + path_to_utf8(held) + "\": ", 0), 0u) << msg;
    EXPECT_EQ(msg.find('\r'), std::string::npos);
    EXPECT_TRUE(platform::is_file(held));
    // Folder b goes although the removal failed in a: an error is kept for the end and does not
    // stop the work.
    EXPECT_FALSE(platform::is_dir(tree / L"b"));

    EXPECT_EQ(platform::kill_by_image_name(holder), 0);
    // A successful kill does not mean that the process has already left the process list, so its
    // end is polled for.
    EXPECT_TRUE(eventually([&] { return running_named(holder) == 0; }));
    // The handle goes with the process, perhaps a moment later.
    EXPECT_TRUE(eventually([&] { return error_of([&] { platform::remove_tree(tree); }).empty(); }));
    EXPECT_FALSE(platform::is_dir(tree));
}

}  // namespace
