// The program as the handler of orvinta: links, and desktop shortcuts, on Linux: real
// files in a temporary home, read back as a desktop environment would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/link_handler.h"
#include "platform/shortcut.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

// HOME and the XDG folders pointed into a temporary folder for one test.
class TemporaryHome {
public:
    // Must be alive before the functions under test run, since they find their folders through
    // these variables. With xdg false the data folder is unset and the config folder is a relative
    // path, which the XDG specification says to ignore, so both fall back to places under HOME.
    explicit TemporaryHome(const fs::path& home, bool xdg = true) {
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        if (xdg) {
            ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
            ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
        }
    }
    // Later tests in the same process must not inherit folders that are about to be deleted.
    ~TemporaryHome() {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
};

// The space in the program's path makes quoting in the Exec line necessary.
const platform::LinkHandler HANDLER{"orvinta", "Orvinta", "/opt/my apps/orvinta"};

TEST(LinkHandler, RegisteredAsTheDefaultAndRemovedAgain) {
    test_support::TempDir tmp;
    TemporaryHome home(tmp.path());
    // The user's own associations stay as they are.
    fs::create_directories(tmp / "config");
    // The list already has another handler for the same scheme, a different type and a second
    // section, so replacing, keeping and placing a line are all checked at once.
    platform::write_file_atomic(tmp / "config/mimeapps.list",
                                "[Default Applications]\n"
                                "text/html=firefox.desktop;\n"
                                "x-scheme-handler/orvinta=old.desktop;\n"
                                "\n"
                                "[Added Associations]\n"
                                "image/png=gimp.desktop;\n");
    const std::string place = platform::register_link_handler(HANDLER);
    const fs::path entry = tmp / "data/applications/orvinta-links.desktop";
    EXPECT_EQ(place, entry.string());
    EXPECT_EQ(platform::link_handler_place("orvinta"), place);
    // The %u stays outside the quotes because it is a field code, which the desktop replaces with
    // the link; the specification does not allow field codes inside a quoted argument.
    EXPECT_EQ(platform::read_file(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Orvinta\n"
              "Exec=\"/opt/my apps/orvinta\" %u\n"
              "MimeType=x-scheme-handler/orvinta;\n"
              "NoDisplay=true\n"
              "Terminal=false\n");
    // The old line for the scheme is gone and the new one stands right under the section's
    // heading; the other lines keep their text and order.
    EXPECT_EQ(platform::read_file(tmp / "config/mimeapps.list"),
              "[Default Applications]\n"
              "x-scheme-handler/orvinta=orvinta-links.desktop;\n"
              "text/html=firefox.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "image/png=gimp.desktop;\n");
    // Again: nothing doubled.
    platform::register_link_handler(HANDLER);
    EXPECT_EQ(platform::read_file(tmp / "config/mimeapps.list"),
              "[Default Applications]\n"
              "x-scheme-handler/orvinta=orvinta-links.desktop;\n"
              "text/html=firefox.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "image/png=gimp.desktop;\n");

    // Only the program's own line is taken out. The handler that registration replaced does not
    // come back.
    EXPECT_EQ(platform::unregister_link_handler("orvinta"), place);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(platform::read_file(tmp / "config/mimeapps.list"),
              "[Default Applications]\n"
              "text/html=firefox.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "image/png=gimp.desktop;\n");
    // With nothing registered the result is empty rather than an error, so removing twice is
    // allowed.
    EXPECT_EQ(platform::unregister_link_handler("orvinta"), std::nullopt);
}

TEST(LinkHandler, WithoutXdgFoldersTheHomeHoldsIt) {
    test_support::TempDir tmp;
    TemporaryHome home(tmp.path(), false);
    platform::register_link_handler(HANDLER);
    EXPECT_TRUE(fs::is_regular_file(tmp / ".local/share/applications/orvinta-links.desktop"));
    EXPECT_EQ(platform::read_file(tmp / ".config/mimeapps.list"),
              "[Default Applications]\n"
              "x-scheme-handler/orvinta=orvinta-links.desktop;\n");
    EXPECT_TRUE(platform::unregister_link_handler("orvinta"));
    // The heading stays even when its last entry is removed.
    EXPECT_EQ(platform::read_file(tmp / ".config/mimeapps.list"), "[Default Applications]\n");
}

TEST(LinkHandler, AFolderThatCannotBeWrittenIsAnError) {
    test_support::TempDir tmp;
    TemporaryHome home(tmp.path());
    // A plain file takes the name of the data folder, so the applications folder under it cannot
    // be created.
    platform::write_file_atomic(tmp / "data", "a file where the folder should be");
    EXPECT_THROW(platform::register_link_handler(HANDLER), platform::Error);
    // The failure must come before the list of defaults is touched; otherwise the list would name
    // an entry that does not exist.
    EXPECT_FALSE(fs::exists(tmp / "config/mimeapps.list"));
}

// The name becomes part of the gtest test name, so it must be unique and hold only letters, digits
// and underscores.
struct ExecCase {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::string exec;
};

class DesktopExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExec, QuotesAsTheDesktopEntrySpecificationSays) {
    EXPECT_EQ(platform::desktop_exec_line(GetParam().program, GetParam().arguments),
              GetParam().exec);
}

// Two layers of escaping add up. Quoting puts a backslash before a reserved character, then the
// entry file's string rules double each backslash: $ becomes \\$ and a single backslash becomes
// four. A percent sign is doubled because a single one would start a field code.
INSTANTIATE_TEST_SUITE_P(
    Lines, DesktopExec,
    ::testing::Values(ExecCase{"Plain", "/usr/bin/orvinta", {}, "\"/usr/bin/orvinta\""},
                      ExecCase{"LinkPercentsDoubled",
                               "/usr/bin/orvinta",
                               {"--login", "orvinta://server/%D1%84"},
                               "\"/usr/bin/orvinta\" \"--login\" \"orvinta://server/%%D1%%84\""},
                      ExecCase{"Reserved",
                               "/a $HOME/`x`/\"q\"",
                               {},
                               "\"/a \\\\$HOME/\\\\`x\\\\`/\\\\\"q\\\\\"\""},
                      ExecCase{"Backslash", "/a\\b", {}, "\"/a\\\\\\\\b\""},
                      ExecCase{"Cyrillic",
                               "/home/пользователь/orvinta",
                               {"ж"},
                               "\"/home/пользователь/orvinta\" \"ж\""}),
    [](const auto& info) { return info.param.name; });

// A line break would end the Exec line inside the entry file. The program's path and the arguments
// are both checked.
TEST(DesktopExec, AControlCharacterIsRefused) {
    EXPECT_THROW(platform::desktop_exec_line("/a\nb", {}), platform::Error);
    EXPECT_THROW(platform::desktop_exec_line("/a", {"x\ty"}), platform::Error);
}

namespace {

// The string constructor can repeat only a single char, while these pieces take several bytes in
// UTF-8.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

}  // namespace

struct NameCase {
    const char* name;
    std::string server;
    std::string file;
};

class ShortcutFileName : public ::testing::TestWithParam<NameCase> {};

// Forbidden and control characters turn into one underscore each, and a name with nothing left
// after trimming gets a fixed word. Device names match in any letter case and also before a dot,
// so Com1.txt gets an underscore at its end while CONSOLE stays.
TEST_P(ShortcutFileName, IsAllowedOnEverySystem) {
    EXPECT_EQ(platform::shortcut_file_name(GetParam().server), GetParam().file);
}

// The limit is 100 code points, not bytes: 100 Cyrillic letters take 200 bytes, and 33 groups of
// three plus one letter make 100. The bytes C2 85 are one control character, hence one underscore.
// The literal in Controls is split because a hex escape would swallow the following d or e as
// further digits.
INSTANTIATE_TEST_SUITE_P(
    Names, ShortcutFileName,
    ::testing::Values(NameCase{"Plain", "Кафе «Ёлка»", "Кафе «Ёлка»"},
                      NameCase{"Forbidden", "a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
                      NameCase{"Controls",
                               "a\tb\nc\x7f"
                               "d\xC2\x85"
                               "e",
                               "a_b_c_d_e"},
                      NameCase{"TrailingDotsAndSpaces", "  name. . ", "name"},
                      NameCase{"Empty", "", "Сервер"}, NameCase{"OnlyDots", "...", "Сервер"},
                      NameCase{"Device", "con", "con_"},
                      NameCase{"DeviceWithDot", "Com1.txt", "Com1.txt_"},
                      NameCase{"NotADevice", "CONSOLE", "CONSOLE"},
                      NameCase{"Long", std::string(150, 'x'), std::string(100, 'x')},
                      NameCase{"LongCyrillic", repeated("ж", 150), repeated("ж", 100)},
                      NameCase{"LongMixed", repeated("a€😀", 50), repeated("a€😀", 33) + "a"}),
    [](const auto& info) { return info.param.name; });

TEST(Shortcut, IsAnExecutableDesktopEntryNeverOverwritingAFile) {
    test_support::TempDir tmp;
    const fs::path desktop = tmp / "Рабочий стол";
    fs::create_directories(desktop);
    // Takes the name that the shortcut would get first, since the slash in its title becomes an
    // underscore.
    platform::write_file_atomic(desktop / "Кафе_1.desktop", "someone else's");
    const platform::Shortcut shortcut{desktop,
                                      "Кафе/1",
                                      "/opt/orvinta/orvinta",
                                      {"--login", "orvinta://server/h%3A1"},
                                      "/opt/orvinta/orvinta.png",
                                      "Войти на сервер h:1"};
    const fs::path made = platform::create_shortcut(shortcut);
    EXPECT_EQ(made, desktop / "Кафе_1 (2).desktop");
    EXPECT_EQ(platform::read_file(desktop / "Кафе_1.desktop"), "someone else's");
    // The Name line keeps the slash, because only the file name has to avoid it. The percent sign
    // in the link is doubled as in any Exec line.
    EXPECT_EQ(platform::read_file(made),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Кафе/1\n"
              "Comment=Войти на сервер h:1\n"
              "Exec=\"/opt/orvinta/orvinta\" \"--login\" \"orvinta://server/h%%3A1\"\n"
              "Icon=/opt/orvinta/orvinta.png\n"
              "Terminal=false\n");
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must include execution
    // for everyone.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(platform::create_shortcut(shortcut), desktop / "Кафе_1 (3).desktop");
    // Nothing else is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(desktop)) {
        ++files;
    }
    // The foreign file and the two shortcuts, numbered 2 and 3; a forgotten temporary file would
    // raise the count.
    EXPECT_EQ(files, 3);
}

TEST(Shortcut, AMissingFolderIsAnErrorThatNamesIt) {
    test_support::TempDir tmp;
    try {
        // The three empty values are the arguments, the icon and the comment.
        platform::create_shortcut({tmp / "нет такой", "Кафе", "/bin/true", {}, {}, {}});
        // FAIL records the failure and returns from the test, so the handler below sees only
        // errors from create_shortcut.
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_NE(std::string(e.what()).find("нет такой"), std::string::npos) << e.what();
    }
}

}  // namespace
