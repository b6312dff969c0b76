// The settings file: its exact layout, key order, unknown keys and values of an
// unexpected kind kept, corrupt files read as empty and kept aside before a save.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "sandbox.h"
#include "state/settings.h"

using Settings = state::SettingsMap;
using test_support::read_bytes;
using test_support::write_bytes;

namespace {

// Exercises the settings store at two levels: raw maps loaded from and saved to a real file in a
// temporary folder and compared byte for byte, and the typed view, checked mostly in memory
// through the map it would write. The store keeps process-wide state: the paths set by
// init_app_dir, and a note left by a load that could not parse the file, which the next successful
// save acts on and clears. So the file tests call init_app_dir first and load before they save. A
// table with one row per setting runs the same steps over each of them.
class SettingsFile : public ::testing::Test {
protected:
    // A developer run: the settings live beside the program, nothing is created.
    void SetUp() override { state::init_app_dir(dir_ / "appdata", dir_.path()); }

    // Built from dir_ rather than taken from state::SETTINGS_FILE, so that comparing the two
    // proves where the module really looks.
    std::filesystem::path file() const { return dir_ / "settings.json"; }
    // Where a save puts the bytes of a file that could not be parsed: the same folder, the same
    // name with .bad added.
    std::filesystem::path bad() const { return dir_ / "settings.json.bad"; }

    // GoogleTest builds a new fixture object for each test, so no test finds the settings or the
    // .bad copy that another one left.
    test_support::TempDir dir_;
};

// Each pair of backslashes here is one in memory. JSON escapes it once more, so the ordinary
// literals of expected file text below need four for one.
const char* const IIKO_EXE = "C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe";

}  // namespace

TEST_F(SettingsFile, DeveloperRunKeepsSettingsBesideProgram) {
    EXPECT_FALSE(state::is_packaged_build());
    EXPECT_EQ(state::APP_DIR, dir_.path());
    EXPECT_EQ(state::SETTINGS_FILE, file());
    // The first folder given to init_app_dir goes unused in a developer run; even its creation
    // would be a side effect beside the user's program.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "appdata"));
}

TEST_F(SettingsFile, MissingFileGivesEmptyMapAndFirstSaveCreatesIt) {
    const Settings s = state::load_settings();
    // An object and not null, so callers can ask for keys or add them without first checting what
    // the load found.
    EXPECT_TRUE(s.is_object());
    EXPECT_TRUE(s.empty());
    state::save_settings(s);
    // Two bytes, with no line end inside the braces or after them. A missing file is not a corrupt
    // one, so the save has nothing to keep aside.
    EXPECT_EQ(read_bytes(file()), "{}");
    EXPECT_FALSE(std::filesystem::exists(bad()));
}

TEST_F(SettingsFile, FirstLoginLayoutExactly) {
    Settings s = state::load_settings();
    // Keys are written in the order they are first assigned, so the order of these lines is part
    // of what is tested; swapping two of them changes the expected text.
    s["login_mode"] = "unified";
    s["iiko_exe"] = IIKO_EXE;
    s["login"] = "Иван Петров";
    s["last_server"] = "shop.iiko.it";
    s["save_password"] = true;
    s["topmost"] = false;
    s["server_colors"] = Settings::object();
    s["server_logins"] = Settings::object();
    // Indexing by a key that is absent inserts it, so this one line creates the entry for the
    // server and the login inside it.
    s["server_logins"]["cafe.iiko.it"]["login"] = "кассир";
    state::save_settings(s);

    const std::string expected =
        "{\n"
        "  \"login_mode\": \"unified\",\n"
        "  \"iiko_exe\": \"C:\\\\Program Files\\\\iiko\\\\iikoRMS\\\\Office\\\\BackOffice.exe\",\n"
        "  \"login\": \"Иван Петров\",\n"
        "  \"last_server\": \"shop.iiko.it\",\n"
        "  \"save_password\": true,\n"
        "  \"topmost\": false,\n"
        "  \"server_colors\": {},\n"
        "  \"server_logins\": {\n"
        "    \"cafe.iiko.it\": {\n"
        "      \"login\": \"кассир\"\n"
        "    }\n"
        "  }\n"
        "}";
    EXPECT_EQ(read_bytes(file()), expected);

    const Settings back = state::load_settings();
    EXPECT_EQ(back, s);
    // Comparing the dumps as text catches a change of order by itself, whatever the equality of
    // maps takes into account.
    EXPECT_EQ(back.dump(), s.dump());  // same key order
    EXPECT_EQ(back["iiko_exe"], IIKO_EXE);
}

TEST_F(SettingsFile, NestedEmptyMapsArraysAndEscapesLayout) {
    Settings s = Settings::object();
    s["a"] = Settings::object();
    // The objects for b and c come into being by being indexed. Only the innermost map is empty,
    // and it has to stay on one line as {} at any depth.
    s["b"]["c"]["d"] = Settings::object();
    s["b"]["e"] = Settings::array();
    s["f"] = Settings::array({1, Settings::object(), "x"});
    s["g"] = "quote \" tab \t newline \n bell \x07 slash / backslash \\ emoji 😀";
    s["h"] = nullptr;
    s["i"] = 1.5;
    const std::string expected =
        "{\n"
        "  \"a\": {},\n"
        "  \"b\": {\n"
        "    \"c\": {\n"
        "      \"d\": {}\n"
        "    },\n"
        "    \"e\": []\n"
        "  },\n"
        "  \"f\": [\n"
        "    1,\n"
        "    {},\n"
        "    \"x\"\n"
        "  ],\n"
        "  \"g\": \"quote \\\" tab \\t newline \\n bell \\u0007 slash / backslash \\\\ emoji 😀\",\n"
        "  \"h\": null,\n"
        "  \"i\": 1.5\n"
        "}";
    // Formats in memory with the line end passed in, so the layout is checked without a file being
    // written.
    EXPECT_EQ(state::format_settings(s, "\n"), expected);
}

TEST_F(SettingsFile, CrLfLineEndsAndNoneAfterFinalBrace) {
    Settings s = Settings::object();
    s["login"] = "a\nb";  // an escaped line break inside a value is not a line end
    s["server_colors"]["x.iiko.it"] = "#ff0000";
    // The given line end goes between lines and nowhere else: the text stops at the brace, and the
    // break inside the login remains the two characters \n even when lines end in CRLF.
    EXPECT_EQ(state::format_settings(s, "\r\n"),
              "{\r\n"
              "  \"login\": \"a\\nb\",\r\n"
              "  \"server_colors\": {\r\n"
              "    \"x.iiko.it\": \"#ff0000\"\r\n"
              "  }\r\n"
              "}");
    // A default-made map is JSON null, not an object. It is formatted as an empty map, while an
    // array is refused with an exception, so a caller that never filled its map still gets a valid
    // file.
    EXPECT_EQ(state::format_settings(Settings(), "\r\n"), "{}");
    EXPECT_THROW(state::format_settings(Settings::array(), "\n"), std::invalid_argument);
}

TEST_F(SettingsFile, UnknownKeysAndWrongKindsKeptInPlace) {
    // Known keys stand between unknown ones, and three of them hold a value of the wrong kind, so
    // both the place and the content of each have something to be compared with.
    write_bytes(file(),
                "{\"zeta\": [1, 2], \"login\": \"old\", \"server_colors\": \"red\", "
                "\"topmost\": \"yes\", \"custom\": {\"k\": 1}, \"server_logins\": 5}");
    Settings s = state::load_settings();

    // The typed settings take a value of the wrong kind as absent.
    const state::Settings typed(s);
    // Text where a map belongs reads as an empty map, a number in place of server_logins gives no
    // login, and \"yes\" is not taken for true. One bad value does not spoil its neighbours: login
    // is still read.
    EXPECT_TRUE(typed.get(state::SERVER_COLORS).empty());
    EXPECT_EQ(typed.server_login("a.example"), "");
    EXPECT_FALSE(typed.get(state::TOPMOST));
    EXPECT_EQ(typed.get(state::LOGIN_MODE), "unified");
    EXPECT_EQ(typed.get(state::LOGIN), "old");

    // Assigning to a key that exists replaces the value where it stands, so login and topmost stay
    // put; login_mode is new and goes to the end.
    s["login"] = "new";
    s["topmost"] = true;
    s["login_mode"] = "unified";
    // This saves the raw map, not the typed settings, so the wrong kinds are written back as read
    // and no defaults are added. That is why iiko_exe does not appear in the expected text.
    state::save_settings(s);
    EXPECT_EQ(read_bytes(file()),
              "{\n"
              "  \"zeta\": [\n"
              "    1,\n"
              "    2\n"
              "  ],\n"
              "  \"login\": \"new\",\n"
              "  \"server_colors\": \"red\",\n"
              "  \"topmost\": true,\n"
              "  \"custom\": {\n"
              "    \"k\": 1\n"
              "  },\n"
              "  \"server_logins\": 5,\n"
              "  \"login_mode\": \"unified\"\n"
              "}");
}

TEST_F(SettingsFile, FileWithBomIsRead) {
    // The three bytes in front are the UTF-8 byte order mark, which a JSON parser may reject. The
    // CRLFs are plain whitespace between tokens.
    write_bytes(file(), "\xEF\xBB\xBF{\r\n  \"login\": \"Ёж\",\r\n  \"topmost\": true\r\n}");
    const Settings s = state::load_settings();
    EXPECT_EQ(state::Settings(s).get(state::LOGIN), "Ёж");
    EXPECT_TRUE(state::Settings(s).get(state::TOPMOST));
    state::save_settings(s);
    // A mark at the start does not make the file corrupt, so no copy is kept; the save then writes
    // the same settings without the mark and with LF line ends.
    EXPECT_FALSE(std::filesystem::exists(bad()));
    EXPECT_EQ(read_bytes(file()), "{\n  \"login\": \"Ёж\",\n  \"topmost\": true\n}");
}

TEST_F(SettingsFile, DuplicateKeyKeepsFirstPlaceAndLastValue) {
    // Traced: a enters first with 1, b follows, then the second a overwrites 1 with 3 in the first
    // slot, giving a = 3 before b = 2.
    write_bytes(file(), "{\"a\": 1, \"b\": 2, \"a\": 3}");
    EXPECT_EQ(state::format_settings(state::load_settings(), "\n"),
              "{\n  \"a\": 3,\n  \"b\": 2\n}");
}

TEST_F(SettingsFile, ALargeNestedFileReadsAsTheJsonLibraryReadsIt) {
    // Thousands of members, short and long keys, objects and arrays nested between them
    // and a key that comes again after them, at every level: the same map, in the same
    // order, as nlohmann's own parser gives (a repeated key keeps its first place and
    // takes its last value there too).
    std::string text = "{\"server_colors\": {";
    // Even numbers give short keys such as s12 and odd ones long keys such as
    // long-server-name-13.iiko.it, so both lengths alternate all the way through.
    for (int i = 0; i < 3000; ++i) {
        if (i > 0) {
            text += ", ";
        }
        const std::string key = i % 2 == 0 ? "s" + std::to_string(i)
                                           : "long-server-name-" + std::to_string(i) + ".iiko.it";
        // True for 7, 507 and so on up to 2507, six members in all. Their value is an object
        // holding an array, an empty map and an inner object that repeats its own key x; the
        // others are plain texts, such as #D9F2E2 for 12.
        if (i % 500 == 7) {
            text += "\"" + key + "\": {\"inner\": [1, {\"x\": 2, \"x\": 3}], \"k\": {}}";
        } else {
            text += "\"" + key + "\": \"#D9F2E" + std::to_string(i % 10) + "\"";
        }
    }
    // First s0 comes back after 2999 other members, then server_colors itself comes back at the
    // top level. The later object replaces the earlier one whole, it is not merged with it, and
    // stays in front of login.
    text += ", \"s0\": \"last\"}, \"login\": \"admin\", \"server_colors\": {\"a\": 1, \"b\": [[], {}]}, ";
    // A key s2 was also used inside the first server_colors. Repeats count within one object, so
    // here it is simply a new member.
    text += "\"tail\": {\"s2\": 5}}";
    write_bytes(file(), text);
    // The expected value comes from the library instead of a literal, which makes its parser the
    // definition of a right answer for this input.
    EXPECT_EQ(state::load_settings(), Settings::parse(text));
}

TEST_F(SettingsFile, CorruptFileGivesEmptyMapAndIsKeptAsideOnNextSave) {
    // Four of these are well-formed JSON whose top value is not an object, and they count as
    // corrupt too, since settings can only be a map. The deeply nested one is also well formed:
    // its brackets balance, and the depth of 100000 alone makes it unreadable.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"malformed", "{\"login\": \"ivan\", "},
        {"array", "[1, 2]"},
        {"number", "42"},
        {"quoted text", "\"settings\""},
        {"null", "null"},
        {"empty file", ""},
        {"invalid UTF-8", "{\"login\": \"\xC8\xE2\xE0\xED\"}"},
        {"lone surrogate escape", "{\"login\": \"\\ud800\"}"},
        {"trailing garbage", "{\"login\": \"x\"} {}"},
        {"nesting too deep",
         "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
    };
    for (const auto& [label, bytes] : cases) {
        // Clears the copy left by the previous round; otherwise the check after the load could not
        // tell an old copy from one this load had made.
        std::filesystem::remove(bad());
        write_bytes(file(), bytes);
        Settings s = state::load_settings();
        EXPECT_TRUE(s.is_object()) << label;
        EXPECT_TRUE(s.empty()) << label;
        EXPECT_FALSE(std::filesystem::exists(bad())) << label << ": a load writes nothing";

        // The save must keep the old bytes aside before it replaces the file, or the user would
        // lose whatever could still be rescued from it by hand.
        s["login"] = "new";
        state::save_settings(s);
        // The copy holds the original bytes, not a repaired or re-encoded form, which the cases
        // with broken UTF-8 would reveal.
        EXPECT_EQ(read_bytes(bad()), bytes) << label;
        EXPECT_EQ(read_bytes(file()), "{\n  \"login\": \"new\"\n}") << label;

        // Only the save that replaces the corrupt file keeps a copy.
        write_bytes(bad(), "marker");
        s["login"] = "newer";
        state::save_settings(s);
        EXPECT_EQ(read_bytes(bad()), "marker") << label;
    }
}

TEST_F(SettingsFile, LaterCorruptFileReplacesEarlierCopy) {
    write_bytes(file(), "first broken");
    // Saving what the load gave replaces the broken text with {} and clears the note. The second
    // broken text therefore has to be noticed by a load of its own.
    state::save_settings(state::load_settings());
    write_bytes(file(), "second broken");
    state::save_settings(state::load_settings());
    // There is one .bad file, not a numbered series, so only the latest corrupt text survives.
    EXPECT_EQ(read_bytes(bad()), "second broken");
}

TEST_F(SettingsFile, GoodLoadAfterCorruptOneNeedsNoCopy) {
    write_bytes(file(), "broken");
    // The result is dropped on purpose: the call is here for the note it leaves that the file is
    // corrupt.
    state::load_settings();
    write_bytes(file(), "{\"login\": \"fixed by hand\"}");
    // A load that succeeds has to withdraw the earlier note. Otherwise this save would put a good
    // file aside as if it were broken, perhaps over a copy worth keeping.
    Settings s = state::load_settings();
    state::save_settings(s);
    EXPECT_FALSE(std::filesystem::exists(bad()));
}

TEST_F(SettingsFile, CopyThatCannotBeWrittenLeavesCorruptFileUntouched) {
    write_bytes(file(), "broken");
    Settings s = state::load_settings();
    // A folder with something in it now holds the name of the copy, so a file can neither be
    // written there nor take its place.
    std::filesystem::create_directories(bad() / "in-the-way");
    s["login"] = "new";
    // The copy comes before the write, so its failure stops the save while the only instance of
    // the old bytes is still in place.
    EXPECT_THROW(state::save_settings(s), platform::Error);
    EXPECT_EQ(read_bytes(file()), "broken");

    // Once the copy can be made, the next save goes through.
    std::filesystem::remove_all(bad());
    // No load happens in between, so this also shows that a failed save keeps the note: the second
    // attempt still knows that it must make the copy first.
    state::save_settings(s);
    EXPECT_EQ(read_bytes(bad()), "broken");
    EXPECT_EQ(read_bytes(file()), "{\n  \"login\": \"new\"\n}");
}

TEST_F(SettingsFile, SaveErrorReachesCaller) {
    // Calling init_app_dir again moves the settings elsewhere, here into a folder that does not
    // exist.
    state::init_app_dir(dir_ / "appdata", dir_ / "no such folder");
    Settings s = Settings::object();
    s["login"] = "x";
    // The overload taking a raw map reports failure by throwing, and it does not create the folder
    // to get round the problem.
    EXPECT_THROW(state::save_settings(s), platform::Error);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "no such folder"));
}

TEST_F(SettingsFile, UnreadableFileGivesEmptyMap) {
    // The path exists but cannot be read as a file, which is neither a missing file nor bad JSON.
    // The load still answers with an empty map and does not throw.
    std::filesystem::create_directories(file());  // a folder where the file belongs
    const Settings s = state::load_settings();
    EXPECT_TRUE(s.is_object());
    EXPECT_TRUE(s.empty());
}

// The typed settings over the file's map: what a save writes, in which order.
TEST(TypedSettings, ASaveWritesTheHeldValuesAndKeepsWhatItDoesNotUse) {
    // One run in memory: parse file, apply change through the typed settings, compare the
    // resulting map as text. Text is used so that the order of keys counts.
    struct Case {
        const char* label;
        const char* file;
        std::function<void(state::Settings&)> change;
        const char* written;  // the map() as compact JSON
    };
    // Six settings appear in every map even when nothing was read or set: login_mode, iiko_exe,
    // save_password, topmost, server_colors and server_logins. The rest appear if the file had
    // them or a set calls for them. Keys from the file come first in the file's order, then the
    // new ones in the order of the table.
    const std::vector<Case> cases = {
        {"nothing read, nothing set: the values every save holds, with their defaults", "{}",
         [](state::Settings&) {},
         R"({"login_mode":"unified","iiko_exe":"C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe",)"
         R"("save_password":false,"topmost":false,"server_colors":{},"server_logins":{}})"},
        {"keys new to the file come after its own, in their fixed order",
         R"({"zeta":1,"topmost":true})",
         [](state::Settings& s) {
             // Set in an order unlike the written one on purpose: last_server is set first here
             // yet follows login in the result, so the order of the calls has no influence.
             s.set(state::LAST_SERVER, "one.example");
             s.set(state::LOGIN, "ivan");
             s.set(state::CLOSE_EXISTING_BACKOFFICE, true);
             s.set(state::IIKO_EXE, "D:\\c.exe");
         },
         R"({"zeta":1,"topmost":true,"login_mode":"unified","close_existing_backoffice":true,)"
         R"("iiko_exe":"D:\\c.exe","login":"ivan","last_server":"one.example","save_password":false,)"
         R"("server_colors":{},"server_logins":{}})"},
        {"wrong kinds: the held values become their defaults, the others stay as read",
         R"({"close_after_launch":"yes","login":5,"server_colors":"red","login_mode":7,"iiko_exe":[]})",
         [](state::Settings&) {},
         R"({"close_after_launch":"yes","login":5,"server_colors":{},"login_mode":"unified",)"
         R"("iiko_exe":"C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe",)"
         R"("save_password":false,"topmost":false,"server_logins":{}})"},
        {"a server's login replaces only its own entry",
         R"({"server_logins":{"a.x":{"login":"a"},"b.x":5}})",
         [](state::Settings& s) { s.set_server_login("b.x", "б"); },
         R"({"server_logins":{"a.x":{"login":"a"},"b.x":{"login":"б"}},"login_mode":"unified",)"
         R"("iiko_exe":"C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe",)"
         R"("save_password":false,"topmost":false,"server_colors":{}})"},
        {"the clients by version, set on a file without them, come last of all", "{}",
         [](state::Settings& s) {
             // The entries keep the order they are given in, 8.4 before 7, and are not sorted by
             // version.
             s.set(state::IIKO_EXE_BY_VERSION,
                   {{"8.4", "D:\\8.4\\BackOffice.exe"}, {"7", "D:\\7.exe"}});
             // False is also the default, yet the key is written: for this setting, having been
             // set is what counts.
             s.set(state::CLOSE_AFTER_LAUNCH, false);
         },
         R"({"login_mode":"unified","close_after_launch":false,)"
         R"("iiko_exe":"C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe",)"
         R"("save_password":false,"topmost":false,"server_colors":{},"server_logins":{},)"
         R"("iiko_exe_by_version":{"8.4":"D:\\8.4\\BackOffice.exe","7":"D:\\7.exe"}})"},
        {"the clients by version as read keep their place and their order",
         R"({"iiko_exe_by_version":{"9":"b","8.4":"a"},"topmost":true})", [](state::Settings&) {},
         R"({"iiko_exe_by_version":{"9":"b","8.4":"a"},"topmost":true,"login_mode":"unified",)"
         R"("iiko_exe":"C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe",)"
         R"("save_password":false,"server_colors":{},"server_logins":{}})"},
        {"clients by version set anew replace the old ones in their place",
         R"({"iiko_exe_by_version":{"9":"b","8.4":"a"},"topmost":true})",
         [](state::Settings& s) {
             // The new list replaces the old one whole. The entry for 9 is gone and not merged,
             // while the key itself stays in front of topmost.
             s.set(state::IIKO_EXE_BY_VERSION, {{"8.4", "c"}});
         },
         R"({"iiko_exe_by_version":{"8.4":"c"},"topmost":true,"login_mode":"unified",)"
         R"("iiko_exe":"C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe",)"
         R"("save_password":false,"server_colors":{},"server_logins":{}})"},
        {"malformed clients by version are written back unchanged",
         R"({"iiko_exe_by_version":{"8.4":"a","9":5}})", [](state::Settings&) {},
         R"({"iiko_exe_by_version":{"8.4":"a","9":5},"login_mode":"unified",)"
         R"("iiko_exe":"C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe",)"
         R"("save_password":false,"topmost":false,"server_colors":{},"server_logins":{}})"},
    };
    for (const Case& c : cases) {
        state::Settings settings(Settings::parse(c.file));
        c.change(settings);
        // The arguments ask for one line and no escaping of non-ASCII characters, so Cyrillic
        // compares as it stands in the literals.
        EXPECT_EQ(settings.map().dump(-1, ' ', false), c.written) << c.label;
    }
}

TEST(TypedSettings, KeysAddedByOneMapKeepTheirPlaceAtTheNext) {
    state::Settings settings(Settings::parse(R"({"iiko_exe":"D:\\c.exe","zeta":1})"));
    settings.set_server_login("a.x", "ivan");
    // This call does more than supply text to compare: map() remembers the order it gave out, and
    // the next map() builds on it. Without it, the keys set below would take their places from the
    // table.
    const std::string first = settings.map().dump(-1, ' ', false);
    EXPECT_EQ(first,
              R"({"iiko_exe":"D:\\c.exe","zeta":1,"login_mode":"unified","save_password":false,)"
              R"("topmost":false,"server_colors":{},"server_logins":{"a.x":{"login":"ivan"}}})");
    // last_server and close_after_launch come before the keys above in a map of their
    // own; here they follow them, in the order of the second map.
    settings.set(state::LAST_SERVER, "a.x");
    settings.set(state::CLOSE_AFTER_LAUNCH, true);
    settings.set(state::TOPMOST, true);
    // Builds the expectation from the first text: drop the closing brace, replace the 15
    // characters of \"topmost\":false where they stand, then append the two new keys. The position
    // found in first is valid in the shortened string because only its last character was removed.
    EXPECT_EQ(settings.map().dump(-1, ' ', false),
              first.substr(0, first.size() - 1)
                      .replace(first.find(R"("topmost":false)"), 15, R"("topmost":true)") +
                  R"(,"close_after_launch":true,"last_server":"a.x"})");
    // A copy keeps the order too.
    const state::Settings copy = settings;
    EXPECT_EQ(copy.map(), settings.map());
}

TEST(TypedSettings, DefaultsAndValuesOfTheWrongKind) {
    const state::Settings none;
    EXPECT_EQ(none.get(state::IIKO_EXE),
              "C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe");
    EXPECT_EQ(none.get(state::LOGIN_MODE), "unified");
    EXPECT_EQ(none.get(state::LOGIN), "");
    // An absent login and an empty one both read as empty text; has() is what tells them apart.
    EXPECT_FALSE(none.has(state::LOGIN));
    EXPECT_FALSE(none.get(state::CLOSE_AFTER_LAUNCH));
    EXPECT_FALSE(none.get(state::CLOSE_EXISTING_BACKOFFICE));

    const state::Settings odd(Settings::parse(
        R"({"close_after_launch":true,"close_existing_backoffice":"yes","login":null,)"
        R"("login_mode":"by hand","server_logins":{"a.x":{"login":1},"b.x":"b"}})"));
    EXPECT_TRUE(odd.get(state::CLOSE_AFTER_LAUNCH));
    EXPECT_FALSE(odd.get(state::CLOSE_EXISTING_BACKOFFICE));
    // Here has() is true for a null, because it asks whether the key is present and not whether
    // its value is usable. get still falls back to the default.
    EXPECT_TRUE(odd.has(state::LOGIN));
    EXPECT_EQ(odd.get(state::LOGIN), "");
    // Any text is accepted as a login mode; a value outside the usual ones is passed on and not
    // replaced by the default.
    EXPECT_EQ(odd.get(state::LOGIN_MODE), "by hand");
    // Three ways to have no login for a server, all read as empty text: the login is a number, the
    // entry is not a map, or there is no entry.
    EXPECT_EQ(odd.server_login("a.x"), "");
    EXPECT_EQ(odd.server_login("b.x"), "");
    EXPECT_EQ(odd.server_login("c.x"), "");

    EXPECT_TRUE(none.get(state::IIKO_EXE_BY_VERSION).empty());
    // A vector, so the comparison covers order as well: 8.4 comes before 8 as in the file.
    const std::vector<state::VersionClient> two = {{"8.4", "D:\\a.exe"}, {"8", "D:\\б.exe"}};
    EXPECT_EQ(state::Settings(
                  Settings::parse(R"({"iiko_exe_by_version":{"8.4":"D:\\a.exe","8":"D:\\б.exe"}})"))
                  .get(state::IIKO_EXE_BY_VERSION),
              two);
    // A value that is not a map of texts counts as absent, whole.
    for (const char* malformed :
         {R"("8.4")", R"([["8.4","a"]])", R"({"8.4":"a","9":null})", R"({"8.4":{"path":"a"}})"}) {
        const std::string file = std::string(R"({"iiko_exe_by_version":)") + malformed + "}";
        EXPECT_TRUE(state::Settings(Settings::parse(file)).get(state::IIKO_EXE_BY_VERSION).empty())
            << malformed;
    }

    // Even a top value that is not a map gives an object to save, so what is written can be loaded
    // again.
    EXPECT_TRUE(state::Settings(Settings::array({1})).map().is_object());
}

// --- Every row of the table of settings ---

namespace {

// When a key the file did not have gets written: with every save, after any set even to the same
// value, or after a set that changes the value. A key that was read from the file is kept in all
// three cases.
enum class Written { ALWAYS, ONCE_SET, ONCE_CHANGED };

// A setting's value as the file holds it, and back.
Settings as_json(const bool& v) {
    return v;
}
Settings as_json(const std::string& v) {
    return v;
}
Settings as_json(const Settings& v) {
    return v;
}
// Members are added in list order, so the order of the clients survives. If a prefix came twice,
// the later path would replace the earlier one in its place.
Settings as_json(const state::VersionClients& clients) {
    Settings map = Settings::object();
    for (const auto& client : clients) {
        map[client.prefix] = client.path;
    }
    return map;
}
// The inverse of as_json, with T naming the type of the setting. The branch is chosen at compile
// time because the return types differ. A value of the wrong kind makes get throw, so rows must
// hold values that fit their setting.
template <class T>
T from_json(const Settings& v) {
    if constexpr (std::is_same_v<T, state::VersionClients>) {
        state::VersionClients clients;
        for (const auto& [prefix, path] : v.items()) {
            clients.push_back({prefix, path.template get<std::string>()});
        }
        return clients;
    } else if constexpr (std::is_same_v<T, Settings>) {
        return v;
    } else {
        return v.template get<T>();
    }
}

// One setting: its key, its default, a value other than its default, when a save writes
// it, and its typed get and set seen as JSON.
struct SettingRow {
    const char* key;
    Settings default_value;
    // Must differ from the default, or the checks that set it could pass without the set having
    // done anything.
    Settings value;
    Written written;
    // The functions hide the type of the setting, so that rows for flags, texts and maps fit in
    // one vector and one loop can run them all.
    std::function<Settings(const state::Settings&)> get;
    std::function<void(state::Settings&, const Settings&)> set;
};

// T is deduced from the setting passed in and picks both conversions. The lambdas capture the
// setting by value, since the parameter is gone by the time a test calls them.
template <class T>
SettingRow row(state::Setting<T> setting, const char* key, Settings default_value, Settings value,
               Written written) {
    return {key,
            std::move(default_value),
            std::move(value),
            written,
            [setting](const state::Settings& s) { return as_json(s.get(setting)); },
            [setting](state::Settings& s, const Settings& v) { s.set(setting, from_json<T>(v)); }};
}

const std::string DEFAULT_CLIENT = "C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe";

// In the order of the table.
const std::vector<SettingRow>& setting_rows() {
    // Built at the first call, by which time DEFAULT_CLIENT has its value. The map values list
    // b.example before a.example and 9 before 8.4, so code that sorted keys or compared them as
    // numbers would be noticed where order is compared.
    static const std::vector<SettingRow> rows = {
        row(state::LOGIN_MODE, "login_mode", "unified", "individual", Written::ALWAYS),
        row(state::CLOSE_AFTER_LAUNCH, "close_after_launch", false, true, Written::ONCE_SET),
        row(state::CLOSE_EXISTING_BACKOFFICE, "close_existing_backoffice", false, true,
            Written::ONCE_SET),
        row(state::IIKO_EXE, "iiko_exe", DEFAULT_CLIENT, "D:\\Б\\BackOffice.exe", Written::ALWAYS),
        row(state::LOGIN, "login", "", "Иван", Written::ONCE_SET),
        row(state::LAST_SERVER, "last_server", "", "a.example", Written::ONCE_SET),
        row(state::SAVE_PASSWORD, "save_password", false, true, Written::ALWAYS),
        row(state::TOPMOST, "topmost", false, true, Written::ALWAYS),
        row(state::SERVER_COLORS, "server_colors", Settings::object(),
            Settings{{"b.example", "#D9F2E2"}, {"a.example", "#FDE2E2"}}, Written::ALWAYS),
        row(state::SERVER_LOGINS, "server_logins", Settings::object(),
            Settings{{"b.example", {{"login", "пётр"}}}, {"a.example", {{"login", "анна"}}}},
            Written::ALWAYS),
        row(state::IIKO_EXE_BY_VERSION, "iiko_exe_by_version", Settings::object(),
            Settings{{"9", "D:\\9.exe"}, {"8.4", "D:\\8.4.exe"}}, Written::ONCE_CHANGED),
        row(state::CHECK_SERVERS, "check_servers", true, false, Written::ONCE_CHANGED),
        row(state::LAST_IMPORT_DIR, "last_import_dir", "", "\\\\nas\\Общие\\iiko",
            Written::ONCE_CHANGED),
        row(state::NAMED_CREDENTIALS, "named_credentials", Settings::object(),
            Settings{{"Склад", {{"login", "кладовщик"}}}, {"Бар", {{"login", "бармен"}}}},
            Written::ONCE_CHANGED),
        row(state::SERVER_ACCESS, "server_access", Settings::object(),
            Settings{{"b.example", "Склад"}, {"a.example", ""}}, Written::ONCE_CHANGED),
        row(state::LIST_VIEW, "list_view", "Все", "Команда", Written::ONCE_CHANGED),
        row(state::TEAM_LIST, "team_list", "", "\\\\nas\\Общие\\servers.csv",
            Written::ONCE_CHANGED),
    };
    return rows;
}

// Reads the keys in the order the map holds them, which lets a test check places without looking
// at values.
std::vector<std::string> keys_of(const Settings& map) {
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

}  // namespace

TEST(SettingsTable, HasATestRowForEverySettingInItsOrder) {
    std::vector<std::string_view> keys;
    for (const SettingRow& r : setting_rows()) {
        keys.emplace_back(r.key);
    }
    // A setting added to the module without a row here, or put in another position, fails this
    // check, so the tests that loop over the rows cannot silently pass one by.
    EXPECT_EQ(keys, state::setting_keys());
}

TEST(SettingsTable, EachSettingIsReadWrittenAndKeepsItsPlace) {
    for (const SettingRow& r : setting_rows()) {
        SCOPED_TRACE(r.key);
        // Absent: the default, written by every save or not at all.
        {
            const state::Settings s;
            EXPECT_EQ(r.get(s), r.default_value);
            const Settings written = s.map();
            // Only the settings written by every save may appear in a map made from nothing; for
            // the others a default in the file would look like a choice of the user.
            EXPECT_EQ(written.contains(r.key), r.written == Written::ALWAYS);
            if (r.written == Written::ALWAYS) {
                // The map is const, and indexing a const map by an absent key is not allowed,
                // hence the condition around this line.
                EXPECT_EQ(written[r.key], r.default_value);
            }
        }
        // Read, and written back as read.
        {
            // The library reads a braced pair that starts with a text as a member, so this is an
            // object with one key and not a nested array.
            const state::Settings s(Settings{{r.key, r.value}});
            EXPECT_EQ(r.get(s), r.value);
            EXPECT_EQ(s.map()[r.key], r.value);
        }
        // Of the wrong kind: the default; a save writes the default or leaves the value.
        {
            // An array suits none of the rows, which expect a flag, a text or a map, so one wrong
            // value serves them all.
            const Settings wrong = Settings::array({"x"});
            const state::Settings s(Settings{{r.key, wrong}});
            EXPECT_EQ(r.get(s), r.default_value);
            // For example, topmost holding [\"x\"] is written as false, while login holding it
            // keeps [\"x\"].
            EXPECT_EQ(s.map()[r.key], r.written == Written::ALWAYS ? r.default_value : wrong);
        }
        // Set: written, and read back the same.
        {
            state::Settings s;
            r.set(s, r.value);
            EXPECT_EQ(r.get(s), r.value);
            EXPECT_EQ(s.map()[r.key], r.value);
            // The map goes through a second settings object, so a value that is written in a form
            // the reader does not accept would fail here.
            EXPECT_EQ(r.get(state::Settings(s.map())), r.value);
        }
        // Set to the value it has: a key new to the file only where a set counts.
        {
            state::Settings s;
            r.set(s, r.default_value);
            // For example, login set to empty text is written as an empty text, while
            // check_servers set to true, its default, leaves no key behind.
            EXPECT_EQ(s.map().contains(r.key), r.written != Written::ONCE_CHANGED);
        }
        // The key keeps its place in the file, also when set, and at the next save.
        {
            // Unknown keys on both sides pin the place: a key that was removed and added again
            // when set would end up after omega.
            state::Settings s(Settings{{"zeta", 1}, {r.key, r.default_value}, {"omega", 2}});
            r.set(s, r.value);
            const std::vector<std::string> keys = keys_of(s.map());
            // Stops the test before the iterator arithmetic below, which would run past the end of
            // a shorter list.
            ASSERT_GE(keys.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
                      (std::vector<std::string>{"zeta", r.key, "omega"}));
            // Asking for the map a second time must not move anything, since each save asks again.
            EXPECT_EQ(keys_of(s.map()), keys);
        }
    }
}

TEST(SettingsTable, AMapSetToAnythingButAMapIsEmpty) {
    state::Settings s;
    // A text is no map of colours, so the getter must hand back an empty object; code that walks
    // over the members then needs no check of the kind.
    s.set(state::SERVER_COLORS, Settings("red"));
    EXPECT_EQ(s.get(state::SERVER_COLORS), Settings::object());
}

TEST_F(SettingsFile, AFailedSaveOfTheSettingsIsLoggedAndTheNextOneWritesThem) {
    state::Settings settings;
    settings.set(state::TOPMOST, true);
    // The folder makes the write fail in a way that can be undone further down.
    std::filesystem::create_directories(file());  // a folder where the file belongs
    std::vector<std::string> logged;
    const auto log = [&](const std::string& line) { logged.push_back(line); };
    // The overload for typed settings passes the failure to the log callback as a line of text;
    // nothing is thrown to the caller.
    state::save_settings(settings, log);
    // Fatal when it fails, because the lines below index the first entry.
    ASSERT_EQ(logged.size(), 1u);
    const std::string prefix = "Не удалось сохранить настройки: ";
    EXPECT_EQ(logged[0].rfind(prefix, 0), 0u) << logged[0];
    // Longer than the fixed opening, so some reason for the failure must follow it.
    EXPECT_GT(logged[0].size(), prefix.size());

    // The folder is empty, so remove is enough. The settings object still holds topmost, and the
    // same call now succeeds without adding a line to the log.
    std::filesystem::remove(file());
    state::save_settings(settings, log);
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_EQ(Settings::parse(read_bytes(file()))["topmost"], true);
}

// The read begun early on a thread of its own gives what the window's own read would,
// and a file it could not parse is still kept aside by the next save.
TEST_F(SettingsFile, EarlyReadGivesWhatLoadGives) {
    // The good file also carries an unknown key and a flag of the wrong kind, so the early read
    // has to agree with the plain load on those as well.
    const struct {
        const char* label;
        std::optional<std::string> bytes;  // none: no file
        bool kept_aside;
    } cases[] = {
        {"no file", std::nullopt, false},
        {"good file",
         "{\"login\": \"Иван\", \"zzz\": 1, \"topmost\": \"yes\", "
         "\"server_colors\": {\"a.example\": \"#ff0000\"}}",
         false},
        {"broken file", "{\"login\": ", true},
    };
    for (const auto& c : cases) {
        // Removing a file that is not there is no error, so both lines also work in the first
        // round.
        std::filesystem::remove(file());
        std::filesystem::remove(bad());
        if (c.bytes) {
            write_bytes(file(), *c.bytes);
        }
        // Goes through the typed settings as the early read does, so both sides have the same
        // defaults filled in and can be compared as text.
        const std::string expected =
            state::format_settings(state::Settings(state::load_settings()).map(), "\n");
        // The window's own read above left its note of a broken file: cleared, so that
        // only the early read can set it again.
        state::init_app_dir(dir_ / "appdata", dir_.path());

        // Starts the read and takes its result in one go. The note of a broken file must reach the
        // later save although the read ran on another thread.
        state::Settings read = state::SettingsRead().take();
        EXPECT_EQ(state::format_settings(read.map(), "\n"), expected) << c.label;
        read.set(state::LOGIN, "new");
        // This save reports through the log and does not throw, so any logged line is turned into
        // a test failure.
        state::save_settings(read, [&](const std::string& line) { ADD_FAILURE() << line; });
        EXPECT_EQ(std::filesystem::exists(bad()), c.kept_aside) << c.label;
        if (c.kept_aside) {
            EXPECT_EQ(read_bytes(bad()), *c.bytes) << c.label;
        }
    }
}
