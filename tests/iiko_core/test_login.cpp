// One login on real files in a temporary APPDATA, with the stand-in client installed as
// BackOffice.exe: the profiles it prepares, the lines it logs, what the client receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "iiko_core/domain_profiles.h"
#include "iiko_core/editing.h"
#include "iiko_core/login.h"
#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "iiko_core/text_edits.h"
#include "platform/env.h"
#include "platform/process.h"
#include "profile_sandbox.h"

namespace fs = std::filesystem;
using namespace iiko_core;
using profile_test::DEFAULT_PROFILE;
using profile_test::LogLines;
using profile_test::Sandbox;

namespace {

const ServerRecord ALPHA{"Alpha", "alpha.example.com", "8080", "", ""};

// The Default profile with its login element holding `escaped`.
std::string default_with_login(const std::string& escaped) {
    std::string text(DEFAULT_PROFILE);
    // 18 is the length of "<Login>old</Login>" (7 + 3 + 8). The argument goes in as it stands, so
    // the caller passes text already escaped for XML, such as "&amp;" for "&".
    text.replace(text.find("<Login>old</Login>"), 18, "<Login>" + escaped + "</Login>");
    return text;
}

// pgrep exits with 0 when at least one process matches, and -x asks for the exact name. The search
// covers the whole machine, so clients left by an earlier test count too.
bool client_running() {
    return platform::run_and_wait({"pgrep", "-x", CLIENT_IMAGE_NAME}) == 0;
}

// Checks first and sleeps after, so a condition that already holds costs no wait. 500 rounds of 10
// ms give up after about five seconds.
bool eventually(const auto& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class Login : public ::testing::Test {
protected:
    // The started client inherits this environment, which is how it learns where to write its
    // record. The linger variable is cleared so that a value left in the environment does not keep
    // clients alive.
    Login()
        : exe_(test_support::install_standin_client(box_.path("Office"))),
          record_(box_.path("args.txt")) {
        ::setenv("ORVINTA_STANDIN_ARGS_FILE", record_.c_str(), 1);
        ::unsetenv("ORVINTA_STANDIN_LINGER_MS");
    }
    // This body runs before the members are destroyed, so the sandbox folder still exists while it
    // waits. It looks at log_, so a client whose login was logged to a test's own LogLines is not
    // noticed here.
    ~Login() override {
        // A client started and not yet looked at may still be writing its record: let it
        // finish before the sandbox goes, so nothing is left behind in it.
        if (!awaited_ && started_a_client()) {
            test_support::wait_for_recorded_args(record_);
        }
        ::unsetenv("ORVINTA_STANDIN_ARGS_FILE");
    }

    std::string exe() const { return platform::path_to_utf8(exe_); }
    // Removing the file makes the next call wait for the next client's record instead of reading
    // this one again. Element 0 is the executable path and the arguments follow it. The flag tells
    // the destructor that it has nothing to wait for.
    std::vector<std::string> recorded() {
        auto args = test_support::wait_for_recorded_args(record_);
        fs::remove(record_);
        awaited_ = true;
        return args;
    }
    bool started_a_client() const {
        for (const auto& line : log_.lines()) {
            // rfind with position 0 can match only at the start of the line, so this is a prefix
            // test. The line is logged after the launch line, and a login whose client cannot
            // start ends without it.
            if (line.rfind("✅ Готово.", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // Members are built in the order of declaration, and exe_ and record_ take their paths from
    // box_, so box_ has to stay first. It is then also destroyed last of these.
    Sandbox box_;
    fs::path exe_;
    fs::path record_;
    LogLines log_;
    bool awaited_ = false;
};

TEST_F(Login, PreparesBothProfilesStartsTheClientAndLogsEveryStep) {
    box_.write_default();
    // The backslash, "$1", "$0" and "&" have a meaning in regular expression replacements. If the
    // login were used as such a pattern, the profile would get other text than the user typed.
    const std::string login = "dom\\ivan$1&$0";
    const std::string password = "S3cr&t $pw\\";
    do_login(exe(), login, password, ALPHA, log_.callback());

    const fs::path domain_profile = domain_config_path("alpha");
    // The whole list is compared, so an additional line or a changed order fails the test. The
    // login is logged as typed, without XML escapes, and the password appears as ***.
    EXPECT_EQ(log_.lines(), (std::vector<std::string>{
                                "Сервер: Alpha (alpha.example.com)",
                                "Обновлён <Login> в Default-конфиге: dom\\ivan$1&$0",
                                "Создан конфиг домена: " + platform::path_to_utf8(domain_profile),
                                "Домен: alpha",
                                "Оставляю уже открытые окна BackOffice без изменений",
                                "Запуск: " + exe() + " /AdditionalTmpFolder=alpha /password=***",
                                "✅ Готово. iiko запускается на сервере: Alpha",
                            }));
    EXPECT_EQ(box_.read_default(), default_with_login("dom\\ivan$1&amp;$0"));
    // Compared byte for byte, so element order, indentation and line ends are all fixed here. In
    // the login only "&" changes, to "&amp;"; the backslash and the dollar signs stay as they are.
    EXPECT_EQ(test_support::read_bytes(domain_profile),
              "<?xml version=\"1.0\"?>\n"
              "<config xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "  <ServersList>\n"
              "    <ServerName>Alpha</ServerName>\n"
              "    <Edition>default</Edition>\n"
              "    <Protocol>https</Protocol>\n"
              "    <ServerAddr>alpha.example.com</ServerAddr>\n"
              "    <ServerSubUrl>/resto</ServerSubUrl>\n"
              "    <Port>8080</Port>\n"
              "  </ServersList>\n"
              "  <serverChooserIsOpened>true</serverChooserIsOpened>\n"
              "  <Login>dom\\ivan$1&amp;$0</Login>\n"
              "  <UICultureName>ru-RU</UICultureName>\n"
              "</config>\n");
    // The client gets the real password as one argument, though the launch line in the log masks
    // it.
    EXPECT_EQ(recorded(), (std::vector<std::string>{exe(), "/AdditionalTmpFolder=alpha",
                                                    "/password=" + password}));
}

TEST_F(Login, PasswordReachesTheClientUnchangedAndNeverTheLog) {
    // Values that quoting or a shell could alter: spaces at the start and in a row, quotation
    // marks, trailing backslashes, variables, backquotes and text outside ASCII.
    const std::string passwords[] = {
        "with two  spaces",       "quo\"te\"", "trailing\\\\", "\"", " lead",
        "$HOME & %PATH% `x` 'y'", "пароль ☕"};
    for (const auto& password : passwords) {
        SCOPED_TRACE(password);
        // A fresh log for each password keeps the search below to the lines of this login. For the
        // password that is a single quotation mark it means that no line may contain that
        // character at all.
        LogLines log;
        do_login(exe(), "ivan", password, ALPHA, log.callback());
        EXPECT_EQ(recorded(), (std::vector<std::string>{exe(), "/AdditionalTmpFolder=alpha",
                                                        "/password=" + password}));
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.find(password), std::string::npos) << line;
        }
    }
}

TEST_F(Login, ExistingDomainProfileKeepsEverythingButItsLogin) {
    const std::string before =
        "<?xml version=\"1.0\"?>\r\n<config>\r\n  <ServersList>\r\n"
        "    <ServerName>First name</ServerName>\r\n    "
        "<ServerAddr>alpha.example.com</ServerAddr>\r\n"
        "    <Port>443</Port>\r\n  </ServersList>\r\n  <Login>old</Login>\r\n  <Extra a=\"1\"/>\r\n"
        "</config>\r\n";
    test_support::write_bytes(domain_config_path("alpha"), before);
    // The server it names, under another name and with capitals past its first label.
    const ServerRecord renamed{"Renamed", "alpha.EXAMPLE.com", "443", "https", ""};
    do_login(exe(), "petr", "pw", renamed, log_.callback());

    std::string expected = before;
    for (std::string::size_type at; (at = expected.find("\r\n")) != std::string::npos;) {
        expected.replace(at, 2, "\n");
    }
    expected.replace(expected.find("<Login>old"), 10, "<Login>petr");
    EXPECT_EQ(test_support::read_bytes(domain_config_path("alpha")), expected);
    const auto lines = log_.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Конфиг домена 'alpha' уже есть — обновляю логин");  // no Default profile
    EXPECT_EQ(lines[2], "Домен: alpha");
    EXPECT_EQ(lines[3], "Оставляю уже открытые окна BackOffice без изменений");
    EXPECT_EQ(recorded().at(1), "/AdditionalTmpFolder=alpha");
}

// Every 10.x server shares the first-label folder "10": the first one signed in to keeps
// it, and every other gets a folder of its own, the profile of "10" never touched.
TEST_F(Login, AServerWhoseFirstLabelFolderNamesAnotherGetsItsOwn) {
    box_.write_default();
    const ServerRecord first{"Первый", "10.0.0.5", "443", "https", ""};
    const ServerRecord second{"Второй", "10.0.0.6", "443", "https", ""};
    do_login(exe(), "ivan", "pw", first, log_.callback());
    EXPECT_EQ(recorded().at(1), "/AdditionalTmpFolder=10");
    const std::string shared = test_support::read_bytes(domain_config_path("10"));

    LogLines log;
    do_login(exe(), "petr", "pw", second, log.callback());
    const fs::path own = domain_config_path("10.0.0.6");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Сервер: Второй (10.0.0.6)",
                               "Обновлён <Login> в Default-конфиге: petr",
                               "Создан конфиг домена: " + platform::path_to_utf8(own),
                               "Домен: 10.0.0.6",
                               "Оставляю уже открытые окна BackOffice без изменений",
                               "Запуск: " + exe() + " /AdditionalTmpFolder=10.0.0.6 /password=***",
                               "✅ Готово. iiko запускается на сервере: Второй",
                           }));
    EXPECT_EQ(recorded().at(1), "/AdditionalTmpFolder=10.0.0.6");
    EXPECT_EQ(load_servers_from(own).at(0).addr, "10.0.0.6");
    EXPECT_EQ(test_support::read_bytes(domain_config_path("10")), shared);

    // Each keeps its own from now on.
    LogLines again;
    do_login(exe(), "sidr", "pw", second, again.callback());
    EXPECT_EQ(again.lines().at(2), "Конфиг домена '10.0.0.6' уже есть — обновляю логин");
    EXPECT_EQ(recorded().at(1), "/AdditionalTmpFolder=10.0.0.6");
    EXPECT_NE(test_support::read_bytes(own).find("<Login>sidr</Login>"), std::string::npos);
    do_login(exe(), "sidr", "pw", first, log_.callback());
    EXPECT_EQ(recorded().at(1), "/AdditionalTmpFolder=10");
    EXPECT_EQ(load_servers_from(domain_config_path("10")).at(0).addr, "10.0.0.5");
    EXPECT_EQ(fs::exists(domain_dir("10.0.0.5")), false);
}

// The folders the logins made go with their servers and with nobody else's: "10" is
// 10.0.0.5's, kept while 10.0.0.5 is listed a second time.
TEST_F(Login, ADeleteRemovesOnlyTheFoldersMadeForTheServerAndNoLongerUsed) {
    for (const bool listed_twice : {false, true}) {
        SCOPED_TRACE(listed_twice ? "10.0.0.5 listed twice" : "each listed once");
        fs::remove_all(RMS_DIR);
        std::vector<std::pair<std::string, std::string>> entries = {{"Первый", "10.0.0.5"},
                                                                    {"Второй", "10.0.0.6"}};
        if (listed_twice) {
            entries.push_back({"Первый снова", "10.0.0.5"});
        }
        box_.write_profile(entries);
        const ServerRecord first{"Первый", "10.0.0.5", "443", "https", ""};
        const ServerRecord second{"Второй", "10.0.0.6", "443", "https", ""};
        do_login(exe(), "ivan", "pw", first, log_.callback());
        recorded();
        do_login(exe(), "ivan", "pw", second, log_.callback());
        recorded();
        const std::string shared = test_support::read_bytes(domain_config_path("10"));

        LogLines log;
        EXPECT_EQ(remove_entries({{{"10.0.0.6", 0}, "10.0.0.6"}}, log.callback()),
                  std::vector<std::string>{"10.0.0.6"});
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "✅ Сервер '10.0.0.6' удалён из конфига",
                                   "🗑 Удалена папка домена: " +
                                       platform::path_to_utf8(domain_dir("10.0.0.6")),
                               }));
        EXPECT_EQ(test_support::read_bytes(domain_config_path("10")), shared);

        LogLines again;
        remove_entries({{{"10.0.0.5", 0}, "10.0.0.5"}}, again.callback());
        const std::string folder = platform::path_to_utf8(domain_dir("10"));
        EXPECT_EQ(again.lines(),
                  (std::vector<std::string>{
                      "✅ Сервер '10.0.0.5' удалён из конфига",
                      listed_twice
                          ? "Папка домена " + folder + " оставлена: её использует сервер '10.0.0.5'"
                          : "🗑 Удалена папка домена: " + folder,
                  }));
        EXPECT_EQ(fs::exists(domain_config_path("10")), listed_twice);
    }
}

// One host, several servers on other ports and paths: each signs in with a profile that
// names it, the folder of the first-label profile only for the one it was made for.
TEST_F(Login, ServersOfOneHostAtOtherPortsAndPathsEachGetTheirOwn) {
    const struct {
        ServerRecord server;
        std::string folder;
    } cases[] = {
        {{"Основной", "127.0.0.5", "443", "https", ""}, "127"},
        {{"Порт", "127.0.0.5", "8081", "https", "", "/resto"}, "127.0.0.5_8081"},
        {{"Порт и путь", "127.0.0.5", "8081", "https", "", "/resto2"}, "127.0.0.5_8081_resto2"},
        {{"Путь", "127.0.0.5", "443", "https", "", "/resto2"}, "127.0.0.5_resto2"},
        {{"Без точки", "localhost", "443", "https", ""}, "localhost"},
        {{"Без точки, порт", "localhost", "8080", "http", ""}, "localhost_8080"},
        {{"Без точки, по умолчанию", "localhost", "80", "http", ""}, "localhost_80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server.name);
        do_login(exe(), "ivan", "pw", c.server, log_.callback());
        EXPECT_EQ(recorded().at(1), "/AdditionalTmpFolder=" + c.folder);
        const auto named = load_servers_from(domain_config_path(c.folder)).at(0);
        EXPECT_EQ(named.name, c.server.name);
        EXPECT_EQ(named.port, c.server.port);
        EXPECT_EQ(named.server_sub_url, c.server.server_sub_url);
    }
    // All of them again: each finds its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server.name);
        LogLines log;
        do_login(exe(), "petr", "pw", c.server, log.callback());
        EXPECT_EQ(log.lines().at(1), "Конфиг домена '" + c.folder + "' уже есть — обновляю логин");
        EXPECT_EQ(recorded().at(1), "/AdditionalTmpFolder=" + c.folder);
    }
}

TEST(OwnDomainFolder, NamedFromTheWholeAddressPortAndPath) {
    const struct {
        ServerRecord server;
        std::string folder;
    } cases[] = {
        {{"", "10.0.0.6", "", "", ""}, "10.0.0.6"},
        {{"", "Shop.Example.COM", "443", "https", ""}, "shop.example.com"},
        {{"", "shop.example", "8443", "https", ""}, "shop.example_8443"},
        {{"", "shop.example", "80", "http", ""}, "shop.example"},
        {{"", "shop.example", "443", "http", ""}, "shop.example_443"},
        {{"", "shop.example", "443", "https", "", "/Resto-2/x"}, "shop.example_resto2x"},
        {{"", "shop.example", "443", "https", "", "resto"}, "shop.example"},
        {{"", "shop.example.", "443", "https", ""}, "shop.example"},
        {{"", "[FE80::1]", "443", "https", ""}, "fe80--1"},
        {{"", "[fe80::1]", "8443", "https", "", "/r"}, "fe80--1_8443_r"},
        {{"", "localhost", "", "", ""}, "localhost_443"},
        {{"", "Kassa", "8080", "http", ""}, "kassa_8080"},
        {{"", "Kassa", "", "", ""}, "kassa_443"},  // "Kassa" itself, as Windows compares names
    };
    for (const auto& c : cases) {
        EXPECT_EQ(own_domain_folder(c.server), c.folder) << c.server.addr;
    }
}

// The server's own folder holds a profile that names another server (or none): the client
// would open on that one, so the login is refused and nothing at all is written.
TEST_F(Login, OwnFolderMadeForAnotherServerRefusesTheLoginAndWritesNothing) {
    box_.write_default();
    const ServerRecord server{"Кафе", "10.0.0.6", "443", "https", ""};
    const std::string shared =
        profile_test::write_domain_profile("10", {"Первый", "10.0.0.5", "443", "https", ""});
    const std::string own_profiles[] = {
        fill_minimal_template({"Другой", "10.0.0.7", "443", "https", ""}, "u"),
        fill_minimal_template({"Другой порт", "10.0.0.6", "8443", "https", ""}, "u"),
        "<config><Login>u</Login></config>",
    };
    for (const auto& own : own_profiles) {
        SCOPED_TRACE(own);
        test_support::write_bytes(domain_config_path("10.0.0.6"), own);
        LogLines log;
        try {
            do_login(exe(), "ivan", "pw", server, log.callback());
            ADD_FAILURE() << "the login went on";
        } catch (const ProfileEditError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(platform::path_to_utf8(domain_config_path("10.0.0.6"))),
                      std::string::npos)
                << what;
            EXPECT_NE(what.find("'10.0.0.6'"), std::string::npos) << what;
        }
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Сервер: Кафе (10.0.0.6)"});
        EXPECT_EQ(box_.read_default(), DEFAULT_PROFILE);
        EXPECT_EQ(test_support::read_bytes(domain_config_path("10")), shared);
        EXPECT_EQ(test_support::read_bytes(domain_config_path("10.0.0.6")), own);
    }
    EXPECT_FALSE(started_a_client());
}

// A first label that cannot name a folder leaves the server its own folder.
TEST_F(Login, FirstLabelThatCannotNameAFolderSignsInWithTheOwnFolder) {
    const struct {
        std::string addr;
        std::string folder;
    } cases[] = {
        {"shop .example", "shop .example"},
        {".example", ".example"},
        {"Default .example", "default .example"},
        {"[fe80::1]", "fe80--1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        do_login(exe(), "ivan", "pw", {"Свой", c.addr, "443", "https", ""}, log_.callback());
        EXPECT_EQ(recorded().at(1), "/AdditionalTmpFolder=" + c.folder);
        EXPECT_EQ(load_servers_from(domain_config_path(c.folder)).at(0).addr, c.addr);
    }
}

TEST_F(Login, WithoutDefaultProfileStillPreparesTheDomainAndStarts) {
    do_login(exe(), "ivan", "pw", ALPHA, log_.callback());
    EXPECT_FALSE(fs::exists(DEFAULT_CONFIG));
    const auto lines = log_.lines();
    // One line fewer than a login that finds a Default profile: the line about its updated login
    // is missing.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].rfind("Создан конфиг домена: ", 0), 0u);
    EXPECT_EQ(lines.back(), "✅ Готово. iiko запускается на сервере: Alpha");
    EXPECT_EQ(load_servers_from(domain_config_path("alpha")).at(0).addr, "alpha.example.com");
    EXPECT_EQ(recorded().size(), 3u);
}

TEST_F(Login, DefaultProfileNotRewrittenWhenEveryLoginAlreadyMatches) {
    // Two login elements that both hold the wanted name already, because the rewrite is skipped
    // when all of them match. An edit would turn these "\r\n" ends into "\n".
    const std::string crlf =
        "<config>\r\n  <Login>ivan</Login>\r\n  <X/>\r\n  <Login>ivan</Login>\r\n</config>\r\n";
    box_.write_default(crlf);
    do_login(exe(), "ivan", "pw", ALPHA, log_.callback());
    EXPECT_EQ(box_.read_default(), crlf);  // a rewrite would have changed the line ends
    // The message is the same whether or not the file had to be written, so it cannot serve as a
    // sign that the profile changed.
    EXPECT_EQ(log_.lines().at(1), "Обновлён <Login> в Default-конфиге: ivan");
    recorded();
}

TEST_F(Login, EndsRunningClientsWhenAskedAndGoesOnWhenNoneRuns) {
    // The search for processes is not limited to this sandbox. Clients started by earlier tests
    // must have exited, or the line saying that none was found would not appear.
    ASSERT_TRUE(eventually([] { return !client_running(); }));
    // The last argument asks the login to end running clients before it starts its own. The result
    // of that step takes the place of the line about leaving open windows alone.
    do_login(exe(), "ivan", "pw", ALPHA, log_.callback(), true);
    auto lines = log_.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "Процессов BackOffice.exe не найдено");
    EXPECT_EQ(lines[4].rfind("Запуск: ", 0), 0u);
    recorded();

    ::setenv("ORVINTA_STANDIN_LINGER_MS", "60000", 1);
    // The variable is set just around this start, so the client inherits it and stays alive long
    // enough to be closed, while later ones do not linger.
    platform::spawn_detached({exe()});
    ::unsetenv("ORVINTA_STANDIN_LINGER_MS");
    // A written record shows that the client is up, so the closing below has a process to find.
    recorded();
    LogLines log;
    close_all_backoffice(log.callback());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Закрыты все процессы BackOffice.exe"});
    // A process may take a moment to disappear after it was told to end, so this polls instead of
    // checking once.
    EXPECT_TRUE(eventually([] { return !client_running(); }));
}

TEST_F(Login, ClientThatCannotStartEndsTheLogAtTheLaunchLine) {
    const std::string password = "hidden pw";
    const fs::path not_executable = box_.path("plain/BackOffice.exe");
    test_support::write_bytes(not_executable, "not a program");
    // Two ways for a start to fail: there is no file at the path, or the file is there but holds
    // no program.
    const std::string exes[] = {platform::path_to_utf8(box_.path("missing/BackOffice.exe")),
                                platform::path_to_utf8(not_executable)};
    for (const auto& bad_exe : exes) {
        SCOPED_TRACE(bad_exe);
        LogLines log;
        try {
            // Caught by hand instead of with EXPECT_THROW because the message is examined: an
            // error that quotes the command line must not reveal the password.
            do_login(bad_exe, "ivan", password, ALPHA, log.callback());
            ADD_FAILURE() << "the start did not fail";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).find(password), std::string::npos) << e.what();
        }
        const auto lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Запуск: " + bad_exe + " /AdditionalTmpFolder=alpha /password=***");
    }
}

// The domain profile of a server in the "Default" domain is the Default profile itself:
// it gets the login once, keeps its server list, and the client starts with it.
TEST_F(Login, DefaultDomainSignsInWithTheDefaultProfileItself) {
    box_.write_default();
    do_login(exe(), "ivan", "pw", {"Main", "Default.example", "", "", ""}, log_.callback());
    EXPECT_EQ(log_.lines(), (std::vector<std::string>{
                                "Сервер: Main (Default.example)",
                                "Обновлён <Login> в Default-конфиге: ivan",
                                "Конфиг домена 'Default' уже есть — обновляю логин",
                                "Домен: Default",
                                "Оставляю уже открытые окна BackOffice без изменений",
                                "Запуск: " + exe() + " /AdditionalTmpFolder=Default /password=***",
                                "✅ Готово. iiko запускается на сервере: Main",
                            }));
    EXPECT_EQ(box_.read_default(), default_with_login("ivan"));
    // The login does not add the server "Main" to the list; the entry already in the Default
    // profile remains the only one.
    EXPECT_EQ(load_servers_from(DEFAULT_CONFIG).size(), 1u);
    EXPECT_FALSE(fs::exists(default_config_backup()));
    EXPECT_EQ(recorded(),
              (std::vector<std::string>{exe(), "/AdditionalTmpFolder=Default", "/password=pw"}));
}

TEST_F(Login, UnusableDomainIsReportedAndNothingIsWrittenOrStarted) {
    box_.write_default();
    // Neither the first label nor the whole address can name a folder.
    for (const std::string addr :
         {"a/b.example", "..\\x", ":c", "CON.example", "nul .x", "Lpt1.x"}) {
        SCOPED_TRACE(addr);
        LogLines log;
        EXPECT_THROW(do_login(exe(), "ivan", "pw", {"Bad", addr, "", "", ""}, log.callback()),
                     UnusableDomainError);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Сервер: Bad (" + addr + ")");
        EXPECT_EQ(lines[1].rfind("❌ ", 0), 0u);
    }
    EXPECT_EQ(box_.read_default(), DEFAULT_PROFILE);
    std::vector<fs::path> rms;
    for (const auto& e : fs::directory_iterator(RMS_DIR)) {
        rms.push_back(e.path().filename());
    }
    EXPECT_EQ(rms, std::vector<fs::path>{"Default"});
}

TEST_F(Login, ProfileWithoutOneRootEndStopsTheLoginBeforeTheStart) {
    // The first profile has no "</config>" because its root closes itself; the second has two, one
    // of them inside a comment. Neither leaves a single place that is plainly the end of the root.
    const std::string profiles[] = {"<?xml version=\"1.0\"?>\n<config/>\n",
                                    "<config>\n<!-- </config> -->\n</config>\n"};
    for (const auto& profile : profiles) {
        SCOPED_TRACE(profile);
        box_.write_default(profile);
        LogLines log;
        try {
            do_login(exe(), "ivan", "pw", ALPHA, log.callback());
            ADD_FAILURE() << "the login went on";
        } catch (const ProfileEditError& e) {
            EXPECT_NE(std::string(e.what()).find(platform::path_to_utf8(DEFAULT_CONFIG)),
                      std::string::npos);
        }
        // The Default profile is edited right after the server line, and the error leaves do_login
        // there, so the domain folder is not created and no client starts.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Сервер: Alpha (alpha.example.com)"});
        EXPECT_EQ(box_.read_default(), profile);
    }
    EXPECT_FALSE(fs::exists(domain_dir("alpha")));
}

TEST(LoginLineEnds, WindowsLineEndsEverywhereAfterAnEditAndTheByteOrderMarkKept) {
    Sandbox box;
    set_profile_line_end("\r\n");
    const std::string bom = "\xEF\xBB\xBF";
    // The four lines end in "\r\n", "\n", "\r" and "\n". After the edit all four end in "\r\n",
    // and the three mark bytes are still in front of the root element.
    box.write_default(bom + "<config>\r\n  <Login>a</Login>\n  <X/>\r</config>\n");
    update_login_in_file(DEFAULT_CONFIG, "b");
    EXPECT_EQ(box.read_default(),
              bom + "<config>\r\n  <Login>b</Login>\r\n  <X/>\r\n</config>\r\n");
    update_login_in_file(box.path("none.xml"), "b");  // a missing file is no error
    EXPECT_FALSE(fs::exists(box.path("none.xml")));
}

TEST(LogToStandardOutput, LinesGoThereWhenNoCallbackIsGiven) {
    Sandbox box;
    ::testing::internal::CaptureStdout();
    // Called without a callback, so the line goes to standard output. The sandbox has no profile
    // for this domain yet, hence the message about a created one.
    const auto [domain, path] = ensure_domain_config(ALPHA, "ivan");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Создан конфиг домена: " + platform::path_to_utf8(path) + "\n");
    EXPECT_EQ(domain, "alpha");
}

}  // namespace
