// Named credentials without a window: which login and password a server takes (the
// user's choice, the team's name, the credentials the user has), the list kept in the
// settings with each password in the store alone, and what a login does with a named
// credential: a change asked about once for all its servers, a team's name created at
// the first login that saves.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "memory_credential_store.h"
#include "platform/error.h"
#include "sandbox.h"
#include "server_records.h"
#include "state/login_session.h"
#include "state/named_credentials.h"
#include "state/settings.h"

namespace {

using json = nlohmann::ordered_json;
using state::NamedCredential;
using state::ResolvedAccess;
using state::TeamAccess;
using Kind = ResolvedAccess::Kind;
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

// Each case passes a choice, a team entry and the two known names to resolve_access. A missing
// choice and an empty one differ: with team «Склад», no choice gives the named login «кладовщик»,
// while an empty choice gives the server's own credentials.
TEST(ResolveAccess, TheUsersChoiceWinsThenTheTeamsName) {
    const std::vector<NamedCredential> have = {{"Склад", "кладовщик"}, {"Бар", "бармен"}};
    const struct {
        const char* what;
        // nullopt means that the user has not chosen, which leaves room for the team's name. An
        // empty string is a choice of the server's own credentials and shuts the team's name out.
        std::optional<std::string> choice;
        std::optional<TeamAccess> team;
        // A default ResolvedAccess stands for the server's own credentials, so the cases that fall
        // back to them expect {}. With TEAM_MISSING the login comes from the team's entry, as the
        // user has none under that name.
        ResolvedAccess expected;
    } cases[] = {
        {"nothing at all", std::nullopt, std::nullopt, {}},
        {"own chosen", "", std::nullopt, {}},
        {"a name chosen", "Бар", std::nullopt, {Kind::NAMED, "Бар", "бармен"}},
        {"a name chosen beats the team",
         "Бар",
         TeamAccess{"Склад", "т"},
         {Kind::NAMED, "Бар", "бармен"}},
        {"own chosen beats the team", "", TeamAccess{"Склад", "т"}, {}},
        {"a deleted name chosen is own, team or not", "Кухня", TeamAccess{"Склад", "т"}, {}},
        {"no choice, the team's name the user has",
         std::nullopt,
         TeamAccess{"Склад", "т"},
         {Kind::NAMED, "Склад", "кладовщик"}},
        {"no choice, the team's name the user lacks",
         std::nullopt,
         TeamAccess{"Кухня", "повар"},
         {Kind::TEAM_MISSING, "Кухня", "повар"}},
        {"no choice, the team names nothing", std::nullopt, TeamAccess{"", "x"}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state::resolve_access(c.choice, c.team, have), c.expected) << c.what;
    }
}

class Named : public ::testing::Test {
protected:
    // Returns the settings by value, so a result kept in a variable is a snapshot that later
    // changes through named_ do not touch.
    json settings_file() const { return settings_.map(); }
    state::Settings settings_;
    test_support::MemoryCredentialStore store_;
    // Must stay below settings_ and store_: members are built in the order of their declaration,
    // and this one is handed both.
    state::NamedCredentials named_{settings_, store_};
};

TEST_F(Named, PasswordsLiveInTheStoreAloneAndFollowARename) {
    // The spaces around the name are trimmed before it is used, both in the list and in the
    // store's key: "  Склад " becomes "set:Склад".
    named_.add("  Склад ", "кладовщик", "тайна-1");
    // An empty password writes no entry, which is why the store is expected to hold one secret for
    // two names.
    named_.add("Бар", "бармен", "");
    EXPECT_EQ(named_.list(),
              (std::vector<NamedCredential>{{"Склад", "кладовщик"}, {"Бар", "бармен"}}));
    EXPECT_EQ(store_.entries(), (Entries{{{"orvinta", "set:Склад"}, "тайна-1"}}));
    named_.assign({"a.example", "b.example"}, "Склад");
    named_.assign({"c.example"}, "Бар");
    EXPECT_EQ(named_.users("Склад"), 2u);

    // A rename has three things to carry along: the secret moves to the new key and leaves the old
    // one, the entry keeps its place in the list, and the servers assigned to the old name now
    // point to the new one.
    named_.rename("Склад", "Кладовая");
    EXPECT_EQ(store_.entries(), (Entries{{{"orvinta", "set:Кладовая"}, "тайна-1"}}));
    EXPECT_EQ(named_.list().front(), (NamedCredential{"Кладовая", "кладовщик"}));  // same place
    EXPECT_EQ(named_.choice("a.example"), "Кладовая");
    EXPECT_EQ(named_.users("Кладовая"), 2u);
    EXPECT_EQ(named_.users("Склад"), 0u);

    named_.set_login("Кладовая", "завхоз");
    named_.set_password("Кладовая", "тайна-2");
    EXPECT_EQ(named_.password("Кладовая").str(), "тайна-2");
    // Clearing removes the store entry itself instead of leaving one with an empty password; the
    // name and its login stay in the settings.
    named_.clear_password("Кладовая");
    EXPECT_TRUE(store_.entries().empty());

    const std::string file = settings_file().dump();
    EXPECT_EQ(settings_file()["named_credentials"],
              json({{"Кладовая", {{"login", "завхоз"}}}, {"Бар", {{"login", "бармен"}}}}));
    // «тайна» is the common stem of both passwords used above, so one search of the whole dump
    // would find either. dump() leaves Cyrillic unescaped by default, so the plain text can be
    // searched for.
    EXPECT_EQ(file.find("тайна"), std::string::npos);
}

TEST_F(Named, BadNamesAndAFailingStoreChangeNothing) {
    named_.add("Склад", "к", "п");
    const json before = settings_file();
    // Two blank names and two duplicates: " Склад " is refused because the comparison is made
    // after trimming.
    for (const char* bad : {"", "  ", "Склад", " Склад "}) {
        EXPECT_THROW(named_.add(bad, "x", "y"), state::NamedCredentialError) << bad;
    }
    named_.add("Бар", "б", "");
    EXPECT_THROW(named_.rename("Бар", "Склад"), state::NamedCredentialError);
    EXPECT_THROW(named_.rename("Бар", " "), state::NamedCredentialError);
    // The new name trims to the current one, so it must not be refused as a duplicate of itself.
    // The password read further down shows that the secret survived as well.
    named_.rename("Склад", " Склад");  // no change at all
    // From here the store fails, so add() cannot save the password. The error has to reach the
    // caller, and the name must not stay in the list without its secret.
    store_.set_failure("хранилище недоступно");
    EXPECT_THROW(named_.add("Кухня", "x", "y"), platform::Error);
    EXPECT_EQ(named_.list().size(), 2u);
    EXPECT_FALSE(named_.find("Кухня"));
    // The store has to work again before the password of «Склад» can be read back.
    store_.set_failure(std::nullopt);
    EXPECT_EQ(named_.password("Склад").str(), "п");
    // The snapshot held one name and «Бар» was added since, so two are expected; the failed
    // «Кухня» would make it three.
    EXPECT_EQ(before["named_credentials"].size() + 1, settings_file()["named_credentials"].size());
}

TEST_F(Named, ADeleteLeavesItsServersOnTheirOwn) {
    named_.add("Склад", "к", "п");
    named_.add("Бар", "б", "п2");
    named_.assign({"a.example", "b.example", "gone.example"}, "Склад");
    named_.assign({"c.example"}, "Бар");
    // remove() returns how many servers used the name, here the three assigned above. They are
    // counted by their assignments, as this test sets up no server records.
    EXPECT_EQ(named_.remove("Склад"), 3u);
    EXPECT_EQ(named_.choice("a.example"), "");  // own, by choice: a team name does not win
    EXPECT_EQ(named_.choice("gone.example"), "");
    EXPECT_EQ(named_.choice("c.example"), "Бар");
    EXPECT_FALSE(named_.find("Склад"));
    // The secret goes with its name, and the one of the other name is left alone.
    EXPECT_EQ(store_.entries(), (Entries{{{"orvinta", "set:Бар"}, "п2"}}));
    // Removing an unknown name is no error: it reports that no server was affected.
    EXPECT_EQ(named_.remove("Склад"), 0u);
}

// A login in the individual mode with named credentials, on a private settings folder.
class NamedLogin : public ::testing::Test {
protected:
    // The two paths are globals, so they are pointed at the temporary folder before a test builds
    // its session. The client is written as a real file for the iiko_exe setting to name.
    void SetUp() override {
        state::APP_DIR = dir_.path();
        state::SETTINGS_FILE = dir_.path() / "settings.json";
        client_ = dir_.path() / "client" / "BackOffice.exe";
        test_support::write_bytes(client_, "a client");
    }
    // Builds new settings and a new session from a base file, in which the top-level keys of
    // `extra` replace those of the same name. A reference returned by an earlier call must not be
    // relied on after the next one.
    state::LoginSession& start(json extra) {
        json file = {{"login_mode", "individual"}, {"iiko_exe", client_.string()}};
        file.update(extra);
        settings_.emplace(file);
        session_.emplace(
            *settings_, store_, [this](const std::string& line) { logged_.push_back(line); },
            [this](const std::string& title, const std::string& text) {
                // Title and text are joined into one string, so a single comparison checks both.
                // answer_ is read when the question is asked, which lets a test change its mind
                // between two logins.
                asked_.push_back(title + "|" + text);
                return answer_;
            });
        return *session_;
    }
    // Needs start() first, as it works on session_. The result is a LoginJob when the login may go
    // ahead and a Box when it is refused.
    std::variant<state::Box, state::LoginJob> login(const std::string& key,
                                                    const std::string& login,
                                                    const std::string& password) {
        return session_->prepare_login({{{key, ""}}, login, platform::SecretString(password)},
                                       test_support::servers_of({{"Сервер", key}}));
    }

    test_support::TempDir dir_;
    std::filesystem::path client_;
    test_support::MemoryCredentialStore store_;
    std::vector<std::string> logged_;
    std::vector<std::string> asked_;
    bool answer_ = false;
    std::optional<state::Settings> settings_;
    // Declared after settings_ and store_, which it is given, so it is destroyed before them.
    std::optional<state::LoginSession> session_;
};

TEST_F(NamedLogin, TheFieldsShowTheNamedCredentialAndAChangeIsAskedForAll) {
    store_.write("orvinta", "set:Склад", "старый");
    // The server also has a password and a login of its own, so the test can tell that they are
    // neither shown nor overwritten while a name is assigned.
    store_.write("orvinta", "server:a.example", "свой пароль");
    state::LoginSession& session =
        start({{"named_credentials", {{"Склад", {{"login", "кладовщик"}}}}},
               {"server_access", {{"a.example", "Склад"}, {"b.example", "Склад"}}},
               {"server_logins", {{"a.example", {{"login", "свой"}}}}}});
    EXPECT_EQ(session.server_credentials({"a.example", ""}),
              (state::Credentials{"кладовщик", platform::SecretString("старый")}));

    // The same values: nothing asked, nothing stored.
    ASSERT_TRUE(std::holds_alternative<state::LoginJob>(login("a.example", "кладовщик", "старый")));
    EXPECT_TRUE(asked_.empty());

    // No: this login takes what was typed; the credential stays.
    const auto refused = login("a.example", "кладовщик", "новый");
    ASSERT_TRUE(std::holds_alternative<state::LoginJob>(refused));
    EXPECT_EQ(std::get<state::LoginJob>(refused).password.str(), "новый");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_.front(),
              "Изменить доступ?|Доступ «Склад» используют серверов: 2.\n"
              "Изменить его логин и пароль для всех?");
    EXPECT_EQ(store_.read("orvinta", "set:Склад"), "старый");

    // With a yes, login and password change together in the named credential, so b.example shows
    // the new login although the login was made on a.example.
    answer_ = true;
    ASSERT_TRUE(std::holds_alternative<state::LoginJob>(login("a.example", "завхоз", "новый")));
    EXPECT_EQ(store_.read("orvinta", "set:Склад"), "новый");
    EXPECT_EQ(session.server_credentials({"b.example", ""}).login, "завхоз");
    // The server's own stays as it was, for "Свой".
    EXPECT_EQ(store_.read("orvinta", "server:a.example"), "свой пароль");
    EXPECT_EQ(settings_->server_login("a.example"), "свой");
    EXPECT_NE(std::find(logged_.begin(), logged_.end(), "Доступ «Склад» изменён для серверов: 2"),
              logged_.end());

    // An empty password is refused and empties nothing.
    asked_.clear();
    // The refusal comes before the question: asked_ stays empty even though answer_ is still true
    // and the password differs from the stored one.
    EXPECT_TRUE(std::holds_alternative<state::Box>(login("a.example", "завхоз", "")));
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(store_.read("orvinta", "set:Склад"), "новый");
}

TEST_F(NamedLogin, ATeamsNameTheUserLacksIsCreatedAtTheFirstLoginThatSaves) {
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        // start() renews the settings and the session but not the store, so secrets left by the
        // previous pass are removed here.
        for (const auto& [entry, secret] : store_.entries()) {
            store_.remove(entry.first, entry.second);
        }
        logged_.clear();
        state::LoginSession& session = start({{"save_password", save}});
        // Stands for the team's list: it names «Кухня» for t.example and nothing for other
        // servers.
        session.set_team_access([](const state::ServerKeys& keys) -> std::optional<TeamAccess> {
            if (keys.own == "t.example") {
                return TeamAccess{"Кухня", "повар"};
            }
            return std::nullopt;
        });
        EXPECT_EQ(session.access_of({"t.example", ""}),
                  (ResolvedAccess{Kind::TEAM_MISSING, "Кухня", "повар"}));
        // The team supplies a login but no password, so the login is filled in and the password is
        // empty.
        EXPECT_EQ(session.server_credentials({"t.example", ""}),
                  (state::Credentials{"повар", platform::SecretString()}));

        ASSERT_TRUE(std::holds_alternative<state::LoginJob>(login("t.example", "повар", "щи")));
        const bool created = session.named().find("Кухня").has_value();
        EXPECT_EQ(created, save);
        EXPECT_EQ(store_.entries().count({"orvinta", "set:Кухня"}), save ? 1u : 0u);
        // Never stored as the server's own, and the server makes no choice of its own.
        EXPECT_EQ(store_.entries().count({"orvinta", "server:t.example"}), 0u);
        // No choice is recorded for the server. After a saving login the access becomes NAMED
        // because the team's name now exists among the user's credentials, so a later change of
        // the team's name can still take effect.
        EXPECT_FALSE(session.named().choice("t.example"));
        const bool said =
            std::find(logged_.begin(), logged_.end(),
                      "Доступ «Кухня» создан из введённых логина и пароля") != logged_.end();
        EXPECT_EQ(said, save);
        if (save) {
            EXPECT_EQ(session.access_of({"t.example", ""}),
                      (ResolvedAccess{Kind::NAMED, "Кухня", "повар"}));
            EXPECT_EQ(session.server_credentials({"t.example", ""}).password.str(), "щи");
        }
    }
}

// nullopt stands for the server's own credentials and gets a wording of its own, without a quoted
// name.
TEST(AccessAssignedLine, SaysHowManyServersGotWhich) {
    EXPECT_EQ(state::access_assigned_line(std::string("Склад"), 30),
              "Доступ «Склад» назначен серверам: 30");
    EXPECT_EQ(state::access_assigned_line(std::nullopt, 2), "Свой доступ назначен серверам: 2");
}

}  // namespace
