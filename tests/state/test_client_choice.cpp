// The client a login takes for a server's version: the longest prefix that fits the
// version by whole dot-separated parts, else the main client; and the log line naming it.
// The settings dialog's table as saved, and the rows proposed for installed clients.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "state/client_choice.h"

namespace {

// Handed to choose_client as the fallback; the tests here compare paths as plain text.
const std::string MAIN = "C:\\iiko\\BackOffice.exe";

// One call of choose_client with the path and the log line it must give. An empty line means there
// is nothing to log.
struct Case {
    const char* label;
    state::VersionClients clients;
    const char* version;
    std::string path;
    std::string line;
};

// The order matters: for 8.4.6023.0 the first entry that fits is 8 and the last is 8.4, so a
// search that took either would miss the longest, 8.4.6023.
const state::VersionClients SEVERAL = {{"8", "D:\\8\\BackOffice.exe"},
                                       {"8.4.6023", "D:\\8.4.6023\\BackOffice.exe"},
                                       {"8.4", "D:\\8.4\\BackOffice.exe"},
                                       {"9.1", "D:\\9.1\\BackOffice.exe"}};

// Versions are compared part by part and not as text. 8.40.1 splits into 8, 40 and 1, so 8.4 fails
// on its second part although the text begins with it, and 8 is taken.
TEST(ClientChoice, TheLongestPrefixOfWholePartsElseTheMainClient) {
    const std::vector<Case> cases = {
        {"the longest of three that fit, whatever their order", SEVERAL, "8.4.6023.0",
         "D:\\8.4.6023\\BackOffice.exe",
         "Клиент для версии 8.4.6023: D:\\8.4.6023\\BackOffice.exe"},
        {"a shorter one when the longer does not fit", SEVERAL, "8.4.7000.1",
         "D:\\8.4\\BackOffice.exe", "Клиент для версии 8.4: D:\\8.4\\BackOffice.exe"},
        {"a prefix equal to the whole version", SEVERAL, "9.1", "D:\\9.1\\BackOffice.exe",
         "Клиент для версии 9.1: D:\\9.1\\BackOffice.exe"},
        {"parts compare whole: 8.4 is no prefix of 8.40.1, 8 is", SEVERAL, "8.40.1",
         "D:\\8\\BackOffice.exe", "Клиент для версии 8: D:\\8\\BackOffice.exe"},
        {"parts compare whole: 9.1 is no prefix of 9.12", SEVERAL, "9.12", MAIN,
         "Нет клиента для версии 9.12, основной клиент: " + MAIN},
        {"a longer prefix than the version does not fit",
         {{"8.4.6023", "D:\\x.exe"}},
         "8.4",
         MAIN,
         "Нет клиента для версии 8.4, основной клиент: " + MAIN},
        {"no prefix fits", SEVERAL, "7.9.1", MAIN,
         "Нет клиента для версии 7.9.1, основной клиент: " + MAIN},
        {"an empty version", SEVERAL, "", MAIN,
         "Версия сервера не указана, основной клиент: " + MAIN},
        {"an empty prefix fits nothing",
         {{"", "D:\\any.exe"}},
         "8.4",
         MAIN,
         "Нет клиента для версии 8.4, основной клиент: " + MAIN},
        {"no clients kept: the main client, nothing to log", {}, "8.4.6023.0", MAIN, ""},
        {"no clients kept, an empty version", {}, "", MAIN, ""},
    };
    for (const Case& c : cases) {
        const state::ClientChoice choice = state::choose_client(c.clients, c.version, MAIN);
        EXPECT_EQ(choice.path, c.path) << c.label;
        EXPECT_EQ(choice.log_line, c.line) << c.label;
    }
}

TEST(VersionClientsTable, SavedTrimmedOrRefusedWithTheBoxToShow) {
    // Both columns are trimmed, the no-break space included, and the rows keep their order. A
    // version with an empty path is accepted.
    const auto saved = state::checked_version_clients(
        {{" 8.4 ", "  D:\\8.4\\BackOffice.exe\u00a0"}, {"9", ""}, {"8", "D:\\8.exe"}});
    ASSERT_TRUE(std::holds_alternative<state::VersionClients>(saved));
    EXPECT_EQ(
        std::get<state::VersionClients>(saved),
        (state::VersionClients{{"8.4", "D:\\8.4\\BackOffice.exe"}, {"9", ""}, {"8", "D:\\8.exe"}}));
    // An empty table is a valid result. std::get throws if a box came back instead, which fails
    // the test.
    EXPECT_TRUE(std::get<state::VersionClients>(state::checked_version_clients({})).empty());

    struct Refused {
        state::VersionClients rows;
        std::string text;
    };
    // The first table has a version of blanks alone, which is empty once trimmed. In the second
    // "8.4 " equals "8.4" after trimming, so it counts as given twice.
    for (const Refused& c : {
             Refused{{{"8.4", "a"}, {"  ", "b"}}, "Укажите версию сервера для каждого клиента."},
             Refused{{{"8.4", "a"}, {"9", "b"}, {"8.4 ", "c"}}, "Версия «8.4» указана дважды."},
         }) {
        const auto outcome = state::checked_version_clients(c.rows);
        // std::get below needs the box to be there, so a table that was accepted ends the test
        // here.
        ASSERT_TRUE(std::holds_alternative<state::Box>(outcome)) << c.text;
        EXPECT_EQ(std::get<state::Box>(outcome),
                  (state::Box{state::Box::Kind::WARNING, "Клиенты по версиям", c.text}));
    }
}

// A find is proposed when neither its path nor its version is in the table or among those already
// proposed.
TEST(VersionClientsTable, InstalledClientsProposedOnlyWhenNewToTheTable) {
    // Versions are compared here as whole text and not as prefixes: the listed 9 does not keep
    // 9.1.1012.0 from being proposed.
    const state::VersionClients listed = {{"8.4.6023.0", "C:\\a\\BackOffice.exe"},
                                          {"9", "C:\\b\\BackOffice.exe"}};
    const std::vector<platform::InstalledClient> found = {
        {"C:\\a\\BackOffice.exe", "8.4.7000.0"},   // its path is listed
        {"C:\\c\\BackOffice.exe", "8.4.6023.0"},   // its version is listed
        {"C:\\d\\BackOffice.exe", "9.1.1012.0"},   // new
        {"C:\\e\\BackOffice.exe", ""},             // no version: nothing could choose it
        {"C:\\f\\BackOffice.exe", "9.1.1012.0"},   // the same version as one proposed
        {"C:\\g\\BackOffice.exe", "7.9.3005.0"}};  // new
    // The proposals keep the order of the finds, and of two clients with the version 9.1.1012.0
    // the first one wins.
    EXPECT_EQ(state::proposed_clients(listed, found),
              (state::VersionClients{{"9.1.1012.0", "C:\\d\\BackOffice.exe"},
                                     {"7.9.3005.0", "C:\\g\\BackOffice.exe"}}));
    EXPECT_TRUE(state::proposed_clients(listed, {}).empty());
}

}  // namespace
