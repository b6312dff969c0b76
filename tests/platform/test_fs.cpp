// Files and folders: tests, whole-file reads, the crash-safe replace, folder creation
// and removal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "error_of.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

namespace {

using test_support::error_of;

// A set makes the comparison independent of listing order. directory_iterator skips only "." and
// "..", so a leftover temporary file shows up even if its name starts with a dot.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky. stat
// follows links, so a link yields the mode of its target.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// The explicit length carries the string past the zero byte; built from the literal alone it would
// stop after 21 bytes. The mix of \r\n, a lone \n, multi-byte letters and a zero byte exposes any
// text translation or C string handling.
const std::string BINARY("line 1\r\nзапись\n\0tail\r", 23);

TEST(Fs, TellsFilesFromFolders) {
    TempDir tmp;
    write_bytes(tmp / "file", "x");
    fs::create_directory(tmp / "dir");
    fs::create_symlink(tmp / "file", tmp / "link-to-file");
    fs::create_directory_symlink(tmp / "dir", tmp / "link-to-dir");
    struct Case {
        const char* name;
        bool file, dir;
    } cases[] = {{"file", true, false},
                 {"dir", false, true},
                 {"missing", false, false},
                 {"link-to-file", true, false},
                 {"link-to-dir", false, true}};
    // A link answers for what it points to, and a missing name is false for both questions, not an
    // error.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::is_file(tmp / c.name), c.file) << c.name;
        EXPECT_EQ(platform::is_dir(tmp / c.name), c.dir) << c.name;
    }
}

TEST(Fs, ReadsBytesAsStoredAndNamesTheFileOnFailure) {
    TempDir tmp;
    write_bytes(tmp / "data.bin", BINARY);
    write_bytes(tmp / "empty", "");
    EXPECT_EQ(platform::read_file(tmp / "data.bin"), BINARY);
    EXPECT_EQ(platform::read_file(tmp / "empty"), "");

    const auto missing = tmp / "нет файла.xml";
    std::string msg = error_of([&] { platform::read_file(missing); });
    // A Russian sentence, the error named in Russian by its kind.
    EXPECT_EQ(msg, "не удалось открыть \"" + platform::path_to_utf8(missing) + "\": не найдено");
    // Opening a folder for reading may succeed on POSIX and fail only at the read, so just the
    // presence of an error is checked, not its wording.
    EXPECT_NE(error_of([&] { platform::read_file(tmp.path()); }), "");
    // A path that goes through a regular file gives ENOTDIR, not ENOENT, hence the other ending of
    // the message.
    const auto under_a_file = tmp / "data.bin" / "x.xml";
    EXPECT_EQ(error_of([&] { platform::read_file(under_a_file); }),
              "не удалось открыть \"" + platform::path_to_utf8(under_a_file) + "\": не папка");
}

// These words also end the messages of read_file, as the test above shows for ENOENT and ENOTDIR.
TEST(Fs, SystemErrorsAreNamedInRussianByTheirKind) {
    const struct {
        int code;
        const char* words;
    } cases[] = {
        {ENOENT, "не найдено"},
        {EACCES, "доступ запрещён"},
        {EPERM, "доступ запрещён"},
        {ENOTDIR, "не папка"},
        {ENOSPC, "диск заполнен"},
        {EDQUOT, "диск заполнен"},
        {ETXTBSY, "файл занят другой программой"},
        {EBUSY, "файл занят другой программой"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::error_words(c.code), c.words) << c.code;
    }
    // Any other kind keeps the system's own description.
    EXPECT_EQ(platform::error_words(EINVAL), std::strerror(EINVAL));
}

// A reader that keeps the bytes in its own buffer: asked first for the whole size plus
// one, it may give less room each time and is then filled round by round; the end is
// reported once, with the last round.
TEST(Fs, ReadsIntoTheCallersRoomRoundByRound) {
    TempDir tmp;
    write_bytes(tmp / "data.bin", BINARY);
    // Three kinds of room for the 23 bytes: 3 forces at least eight rounds (seven full ones make
    // 21), 24 is exactly the first request, and 4096 is more than is asked for.
    for (const std::size_t room_size : {std::size_t{3}, BINARY.size() + 1, std::size_t{4096}}) {
        std::vector<std::size_t> asked;
        std::string got;
        int ends = 0;
        // As large as the biggest room_size, so the span handed out below cannot run past it.
        char room[4096];
        platform::read_file_into(
            tmp / "data.bin",
            [&](std::size_t wanted) {
                asked.push_back(wanted);
                // Each round gets the start of the same buffer, so the bytes must be moved to got
                // in the second callback before the next round overwrites them.
                return std::span<char>(room, std::min(wanted, room_size));
            },
            [&](std::size_t count, bool at_end) {
                EXPECT_EQ(ends, 0) << "a round after the end";
                got.append(room, count);
                ends += at_end ? 1 : 0;
            });
        EXPECT_EQ(got, BINARY) << room_size;
        EXPECT_EQ(ends, 1) << room_size;
        ASSERT_FALSE(asked.empty());
        // 24 in all three cases, because the first request is made before the reader has learned
        // how much room it gets.
        EXPECT_EQ(asked.front(), BINARY.size() + 1) << room_size;
    }
}

TEST(Fs, AStampMovesWithEveryChangeOfTheFileAndOnlyThen) {
    TempDir tmp;
    const auto file = tmp / "profile.xml";
    // Neither a missing file nor a missing parent folder is an error: both give a stamp whose
    // exists is false.
    EXPECT_FALSE(platform::file_stamp(file).exists);
    EXPECT_FALSE(platform::file_stamp(tmp / "no folder" / "profile.xml").exists);
    write_bytes(file, "<config/>");
    const fs::file_time_type when = fs::last_write_time(file);

    // Each change starts from the same bytes and the same write time.
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and get the file and its write
        // time as arguments.
        void (*change)(const fs::path& file, fs::file_time_type when);
        bool moves;
    } cases[] = {
        {"nothing done", [](const fs::path&, fs::file_time_type) {}, false},
        {"read", [](const fs::path& f, fs::file_time_type) { platform::read_file(f); }, false},
        {"appended",
         [](const fs::path& f, fs::file_time_type w) {
             // Ten bytes instead of nine, with the write time put back, so the time cannot give
             // the change away.
             write_bytes(f, "<config/>\n");
             fs::last_write_time(f, w);
         },
         true},
        // One nanosecond: a stamp of whole seconds (or of the coarse times some
        // libraries give) would miss a write of the same size.
        {"written at another time",
         [](const fs::path& f, fs::file_time_type w) {
             fs::last_write_time(f, w + std::chrono::nanoseconds(1));
         },
         true},
        // The same bytes and write time in another file: how a crash-safe replace that
        // changed nothing the eye sees still shows.
        {"replaced by an equal file",
         [](const fs::path& f, fs::file_time_type w) {
             platform::write_file_atomic(f, "<config/>");
             fs::last_write_time(f, w);
         },
         true},
        {"removed", [](const fs::path& f, fs::file_time_type) { fs::remove(f); }, true},
    };
    for (const auto& c : cases) {
        // Recreates or resets the file after the previous row. The time has to be set after the
        // write, since writing moves it.
        write_bytes(file, "<config/>");
        fs::last_write_time(file, when);
        const platform::FileStamp before = platform::file_stamp(file);
        ASSERT_TRUE(before.exists) << c.name;
        // Two stamps of an untouched file must be equal; otherwise the inequality checked after
        // the change would prove nothing.
        EXPECT_EQ(before, platform::file_stamp(file)) << c.name;
        c.change(file, when);
        // In the "removed" row the second stamp is that of a missing file, and it must differ from
        // the earlier one too.
        EXPECT_EQ(platform::file_stamp(file) != before, c.moves) << c.name;
    }
    EXPECT_TRUE(platform::file_stamp(tmp.path()).exists);  // a folder has one too
}

TEST(Fs, AtomicWriteCreatesAndReplacesWithExactBytesAndLeavesNothingElse) {
    TempDir tmp;
    const auto target = tmp / "Профиль" / "backclient.config.xml";
    fs::create_directories(target.parent_path());
    // The sizes go from 23 bytes to 0, up to 300000 and back to 23: the first round creates the
    // file, and the later ones would reveal an old tail left after a shorter write.
    for (const std::string& bytes : {BINARY, std::string(), std::string(300000, 'z'), BINARY}) {
        platform::write_file_atomic(target, bytes);
        EXPECT_EQ(read_bytes(target), bytes);
        // Checked after every round, so a temporary file left by any single write is caught.
        EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"backclient.config.xml"});
    }
}

TEST(Fs, AtomicWriteKeepsPermissionsAndSymbolicLinks) {
    TempDir tmp;
    const auto file = tmp / "settings.json";
    write_bytes(file, "old");
    ::chmod(file.c_str(), 0640);
    platform::write_file_atomic(file, "new");
    // 0640 is not what a new file gets under the common umask of 022 (0644), so it shows that the
    // mode was carried over from the old file.
    EXPECT_EQ(mode_of(file), 0640u);

    // A new file gets the mode a plain write would give: 0666 less the umask.
    const mode_t mask = ::umask(022);
    platform::write_file_atomic(tmp / "fresh", "x");
    ::umask(mask);
    EXPECT_EQ(mode_of(tmp / "fresh"), 0644u);

    // Through a link the linked file changes; the link stays a link.
    fs::create_directory(tmp / "real");
    write_bytes(tmp / "real" / "target.txt", "old");
    fs::create_symlink(tmp / "real" / "target.txt", tmp / "link.txt");
    platform::write_file_atomic(tmp / "link.txt", "через ссылку");
    // Renaming a new file over the link itself would turn it into a regular file and leave
    // target.txt with "old".
    EXPECT_TRUE(fs::is_symlink(tmp / "link.txt"));
    EXPECT_EQ(read_bytes(tmp / "real" / "target.txt"), "через ссылку");
    EXPECT_EQ(names_in(tmp / "real"), std::set<std::string>{"target.txt"});
}

TEST(Fs, AtomicWriteFailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
    TempDir tmp;
    const auto file = tmp / "big.xml";
    write_bytes(file, "old content");

    // A write that the system cuts short (file size limit: EFBIG) must not touch the
    // target, and its temporary file must go.
    ::signal(SIGXFSZ, SIG_IGN);
    // By default SIGXFSZ ends the process; with the signal ignored, the write that crosses the
    // limit returns EFBIG instead.
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered, because an unprivileged process could not raise a lowered
    // hard limit again. 4096 is far below the 100000 bytes written, so the failure comes after
    // some data may already be on disk.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is only stored here and checked once the limit is back, so the limit cannot cut
    // short the test's own output.
    std::string msg =
        error_of([&] { platform::write_file_atomic(file, std::string(100000, 'n')); });
    ::setrlimit(RLIMIT_FSIZE, &old_limit);

    EXPECT_NE(msg.find(platform::path_to_utf8(file)), std::string::npos) << msg;
    // EFBIG is not among the kinds named in Russian, so the system's description appears, here in
    // its English form.
    EXPECT_NE(msg.find("File too large"), std::string::npos) << msg;
    EXPECT_EQ(read_bytes(file), "old content");
    EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"big.xml"});

    // A folder in the target's place, and a missing folder.
    fs::create_directory(tmp / "folder");
    EXPECT_NE(error_of([&] { platform::write_file_atomic(tmp / "folder", "x"); }), "");
    EXPECT_NE(error_of([&] { platform::write_file_atomic(tmp / "missing" / "f", "x"); }), "");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. Together with the next check this shows that no temporary file stayed beside the
    // folder or in it.
    EXPECT_EQ(names_in(tmp.path()), (std::set<std::string>{"big.xml", "folder"}));
    EXPECT_TRUE(fs::is_empty(tmp / "folder"));
}

TEST(Fs, CreateDirsMakesParentsAndAcceptsAnExistingFolder) {
    TempDir tmp;
    const auto deep = tmp / "iiko" / "RMS" / "ресторан" / "config";
    platform::create_dirs(deep);
    EXPECT_TRUE(fs::is_directory(deep));
    platform::create_dirs(deep);  // no error the second time

    write_bytes(tmp / "file", "x");
    // Only a folder counts as already there: a regular file of that name is an error, and so is
    // one in the place of a parent.
    std::string msg = error_of([&] { platform::create_dirs(tmp / "file"); });
    EXPECT_NE(msg.find(platform::path_to_utf8(tmp / "file")), std::string::npos) << msg;
    EXPECT_NE(error_of([&] { platform::create_dirs(tmp / "file" / "sub"); }), "");
}

TEST(Fs, RemoveTreeRemovesEverythingButWhatLinksPointTo) {
    TempDir tmp;
    const auto root = tmp / "домен";
    write_bytes(root / "config" / "backclient.config.xml", "x");
    write_bytes(root / ".hidden", "x");
    write_bytes(root / "a" / "b" / "c" / "d.txt", "x");
    write_bytes(tmp / "outside" / "keep.txt", "keep");
    // A removal that followed this link would delete keep.txt; the link itself has to go, its
    // target has to stay.
    fs::create_directory_symlink(tmp / "outside", root / "link-to-outside");
    // An existence test that follows links calls this one missing; skipping it for that reason
    // would leave root non-empty and impossible to remove.
    fs::create_symlink(tmp / "nowhere", root / "dangling");

    platform::remove_tree(root);
    // symlink_status looks at the name itself, so even a link left in root's place would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_EQ(read_bytes(tmp / "outside" / "keep.txt"), "keep");

    platform::remove_tree(root);  // already gone: nothing to do
    write_bytes(tmp / "plain", "x");
    // A plain file is refused and kept, unlike a missing path, which is silently accepted.
    EXPECT_NE(error_of([&] { platform::remove_tree(tmp / "plain"); }), "");
    EXPECT_TRUE(fs::exists(tmp / "plain"));
}

TEST(Fs, RemoveTreeGoesOnPastFailuresAndReportsTheFirst) {
    // Root is not bound by permission bits, so the locked folder below would not cause a failure.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may remove anything; the Windows suite covers an open file";
    }
    TempDir tmp;
    const auto root = tmp / "tree";
    write_bytes(root / "locked" / "inner.txt", "x");
    write_bytes(root / "other" / "f.txt", "x");
    ::chmod((root / "locked").c_str(), 0500);
    // Mode 0500 lets the folder be listed and entered but not changed, so inner.txt cannot be
    // deleted. The mode is restored right after the call, before any check, so that the temporary
    // folder can be cleaned up.
    std::string msg = error_of([&] { platform::remove_tree(root); });
    ::chmod((root / "locked").c_str(), 0700);
    // The folders above inner.txt cannot be removed either, as they are not empty; the message
    // must name the first cause, not these consequences.
    EXPECT_NE(msg.find("inner.txt"), std::string::npos) << msg;
    EXPECT_NE(msg.find("доступ запрещён"), std::string::npos) << msg;
    // Gone whichever of the two folders was visited first, which shows that the failure did not
    // stop the walk.
    EXPECT_FALSE(fs::exists(root / "other"));
    EXPECT_TRUE(fs::exists(root / "locked" / "inner.txt"));
}

}  // namespace
