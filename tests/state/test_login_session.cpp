// The rules of a login without a window: the settings read at start and written in
// their order, which credentials the fields show in each login mode, what is stored
// where, and the checks before a login with the job or the refusal they end in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "iiko_core/paths.h"
#include "memory_credential_store.h"
#include "sandbox.h"
#include "server_records.h"
#include "state/login_session.h"
#include "state/settings.h"

namespace {

using json = nlohmann::ordered_json;
using state::Box;
using state::Credentials;
using state::LoginSession;
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

// Service and user of the entry that holds the shared password, as the pair the store's entries
// are keyed by.
const std::pair<std::string, std::string> SHARED{"orvinta", "default"};

// The key goes into the entry's name as it stands, with any spaces or slash, so a test has to pass
// exactly the text the session was given.
std::pair<std::string, std::string> own_entry(const std::string& addr) {
    return {"orvinta", "server:" + addr};
}

// A store that counts its reads, to see when the session leaves it alone.
class CountingStore : public test_support::MemoryCredentialStore {
public:
    // Counted before the call goes on to the base class, so a read that fails counts too; the
    // "store_fails" case expects 1.
    std::optional<std::string> read(const std::string& service, const std::string& user) override {
        ++reads;
        return MemoryCredentialStore::read(service, user);
    }
    int reads = 0;
};

// ordered_json iterates in insertion order, and parsing inserts in the order of the text, so for a
// saved file this is the order of its keys on disk.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

using test_support::servers_of;

// Servers known by their own keys alone, as plain addresses are.
std::vector<state::ServerKeys> keys(const std::vector<std::string>& own) {
    std::vector<state::ServerKeys> result;
    for (const auto& key : own) {
        // The second member stays empty: such a server has no other key under which older
        // credentials could be looked up.
        result.push_back({key, {}});
    }
    return result;
}

// A session over a private settings folder and an in-memory store, with the lines it
// logs collected.
class Session : public ::testing::Test {
protected:
    // Points the global paths of the settings into this test's own folder before a session exists,
    // so what a session saves lands there and not in a real profile.
    void SetUp() override {
        state::APP_DIR = dir_.path() / "orvinta";
        state::SETTINGS_FILE = state::APP_DIR / "settings.json";
        // The session is started without init_app_dir, so the folder must be made here.
        std::filesystem::create_directories(state::APP_DIR);
        client_ = dir_.path() / "client" / "BackOffice.exe";
        // The content is of no interest, but the file must exist: a login is refused when the
        // client's path names no file.
        test_support::write_bytes(client_, "a client");
    }

    // Starts a session over the given settings, as a new run of the program would. The store and
    // the collected lines are kept, so a test may fill the store before or after the call.
    LoginSession& start(json settings = json::object()) {
        // The session was given a reference to the settings, and emplace destroys the old ones; so
        // the session goes first.
        session_.reset();
        settings_.emplace(std::move(settings));
        session_.emplace(*settings_, store_,
                         [this](const std::string& line) { logged_.push_back(line); });
        return *session_;
    }
    // The settings the session works on, which the application holds beside it.
    state::Settings& settings() { return *settings_; }
    // Reads the file anew at each call, so a check sees what the last save wrote and not what the
    // settings hold in memory.
    json saved() const { return json::parse(test_support::read_bytes(state::SETTINGS_FILE)); }
    bool file_written() const { return std::filesystem::exists(state::SETTINGS_FILE); }
    std::string client() const { return client_.string(); }

    // Members are destroyed in reverse order: the session goes before the settings, the lines and
    // the store it was given, and the folder goes last.
    test_support::TempDir dir_;
    std::filesystem::path client_;
    CountingStore store_;
    std::vector<std::string> logged_;
    std::optional<state::Settings> settings_;
    std::optional<LoginSession> session_;
};

// --- Start-up and saving ---

TEST_F(Session, StartsWithDefaultsAndWritesNothing) {
    // An empty object stands for a first run: the defaults come from the settings' keys, and
    // reading them must not create the file.
    LoginSession& session = start();
    EXPECT_EQ(settings().get(state::IIKO_EXE), iiko_core::IIKO_EXE_DEFAULT);
    EXPECT_EQ(settings().get(state::LOGIN_MODE), "unified");
    EXPECT_EQ(settings().map().value("login_mode", ""), "unified");  // in memory only
    EXPECT_FALSE(settings().get(state::SAVE_PASSWORD));
    EXPECT_FALSE(settings().get(state::TOPMOST));
    EXPECT_FALSE(settings().get(state::CLOSE_AFTER_LAUNCH));
    EXPECT_FALSE(settings().get(state::CLOSE_EXISTING_BACKOFFICE));
    EXPECT_TRUE(settings().get(state::SERVER_COLORS).is_object() &&
                settings().get(state::SERVER_COLORS).empty());
    // Saving is off by default, so the password is empty here without regard to the store.
    EXPECT_EQ(session.shared_credentials(), (Credentials{"", ""}));
    EXPECT_FALSE(file_written());
    EXPECT_TRUE(logged_.empty());
}

TEST_F(Session, StartsFromTheSettings) {
    // Every value here differs from its default, so a setting that was not read would show up in
    // the checks below.
    LoginSession& session = start({{"iiko_exe", "D:\\iiko\\BackOffice.exe"},
                                   {"login_mode", "individual"},
                                   {"login", "Иван"},
                                   {"save_password", true},
                                   {"topmost", true},
                                   {"close_after_launch", true},
                                   {"server_colors", {{"a.example", "#D9F2E2"}}},
                                   {"server_logins", {{"a.example", {{"login", "пётр"}}}}}});
    // Written after the session has started and still found below: the shared password is read
    // when it is asked for, not at the start.
    store_.write("orvinta", "default", "общий пароль");
    EXPECT_EQ(settings().get(state::IIKO_EXE), "D:\\iiko\\BackOffice.exe");
    EXPECT_TRUE(session.individual_mode());
    EXPECT_TRUE(settings().get(state::TOPMOST));
    EXPECT_TRUE(settings().get(state::CLOSE_AFTER_LAUNCH));
    EXPECT_EQ(settings().get(state::SERVER_COLORS).dump(), R"({"a.example":"#D9F2E2"})");
    // Individual mode too starts with the shared values, until one server is selected.
    EXPECT_EQ(session.shared_credentials(), (Credentials{"Иван", "общий пароль"}));
    // The login comes from the server_logins entry of that key and not from the shared login,
    // whichever server is selected.
    EXPECT_EQ(session.server_credentials({"a.example", ""}).login, "пётр");
    EXPECT_FALSE(file_written());
}

TEST_F(Session, OddSettingsCountAsAbsent) {
    // Settings whose root is not an object, as a damaged or foreign file could give. They count as
    // empty settings and raise no error.
    for (const json& odd : {json::array({1, 2, 3}), json("text"), json(nullptr)}) {
        start(odd);
        EXPECT_EQ(settings().get(state::LOGIN_MODE), "unified") << odd.dump();
        EXPECT_EQ(settings().get(state::IIKO_EXE), iiko_core::IIKO_EXE_DEFAULT);
    }
    // Each value has the wrong type for its key and is replaced by that key's own default: the
    // number 5 gives an empty login, and "yes" does not count as true.
    LoginSession& session =
        start({{"login", 5}, {"topmost", "yes"}, {"server_colors", "green"}, {"iiko_exe", false}});
    EXPECT_EQ(session.shared_credentials().login, "");
    EXPECT_FALSE(settings().get(state::TOPMOST));
    EXPECT_TRUE(settings().get(state::SERVER_COLORS).is_object() &&
                settings().get(state::SERVER_COLORS).empty());
    EXPECT_EQ(settings().get(state::IIKO_EXE), iiko_core::IIKO_EXE_DEFAULT);
}

// The state of the store and of the save setting at the start, with the password the field then
// shows and the reads it may cost.
struct SharedPasswordCase {
    const char* name;
    bool save;
    bool stored;
    bool failing;
    const char* password;
    int reads;
};

class SharedPassword : public Session, public ::testing::WithParamInterface<SharedPasswordCase> {};

// With saving off the store is left alone even though it holds a password: "saving_off" expects an
// empty field and 0 reads.
TEST_P(SharedPassword, IsReadOnlyWhenSavingIsOn) {
    const SharedPasswordCase& c = GetParam();
    if (c.stored) {
        store_.write("orvinta", "default", "s3cret");
    }
    // Set after the password is stored, so that the entry exists and only the reading fails.
    if (c.failing) {
        store_.set_failure("the keyring is locked");
    }
    LoginSession& session = start({{"save_password", c.save}, {"login", "общий"}});
    EXPECT_EQ(session.shared_credentials(), (Credentials{"общий", c.password}));
    // The count covers the start of the session as well as the call above, so a second read in
    // either place would be noticed.
    EXPECT_EQ(store_.reads, c.reads);
    EXPECT_TRUE(logged_.empty());  // a failing read is not reported
}

// The lambda turns each case's name into the suffix of the test's name; GoogleTest needs these to
// be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedPassword,
    ::testing::Values(SharedPasswordCase{"saving_off", false, true, false, "", 0},
                      SharedPasswordCase{"saving_on", true, true, false, "s3cret", 1},
                      SharedPasswordCase{"nothing_stored", true, false, false, "", 1},
                      SharedPasswordCase{"store_fails", true, true, true, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, OnlyWhatConcernsTheLoginWritesTheLoginField) {
    // The save box in shared mode keeps the login beside the password, untrimmed.
    LoginSession& session = start({{"login", "общий"}});
    // Even with the box turned off and no password, the call saves the login, and with its blanks:
    // trimming is left to the login itself.
    session.set_save_password(false, "", "  Иван  ");
    EXPECT_EQ(saved()["login"], "  Иван  ");
    const std::string text = test_support::read_bytes(state::SETTINGS_FILE);
    EXPECT_NE(text.find("\"login\": \"  Иван  \""), std::string::npos);  // not escaped
    // In individual mode the field holds a server's own login: the shared one stays.
    session.change_login_mode("individual", {});
    session.set_save_password(true, "", "серверный");
    // The login "серверный" was passed too, but in this mode the call must not put it into the
    // shared field.
    EXPECT_EQ(saved()["login"], "  Иван  ");
    // A server's own credentials are no shared login either.
    session.store_server_credentials("a.example", "серверный", "");
    EXPECT_EQ(saved()["login"], "  Иван  ");
}

// --- A server's own credentials ---

TEST_F(Session, ServerCredentialsAreStoredAndLoaded) {
    LoginSession& session = start();
    // An empty password is stored as an entry with empty text and not skipped, and the key keeps
    // its spaces and slash in both the store and the settings.
    session.store_server_credentials(" srv.example/ ", "иван", "");
    EXPECT_EQ(store_.entries(), (Entries{{own_entry(" srv.example/ "), ""}}));
    EXPECT_EQ(saved()["server_logins"][" srv.example/ "].dump(), R"({"login":"иван"})");

    // A second call for the same key replaces both halves: the login in the settings and the
    // password in the store.
    session.store_server_credentials(" srv.example/ ", "пётр", "p@ss");
    EXPECT_EQ(session.server_credentials({" srv.example/ ", ""}), (Credentials{"пётр", "p@ss"}));
    EXPECT_EQ(session.server_credentials({"unknown.example", ""}), (Credentials{"", ""}));

    store_.set_failure("the keyring is locked");
    // The two halves come from different places, so a failing store costs the password alone and
    // the login still shows.
    EXPECT_EQ(session.server_credentials({" srv.example/ ", ""}), (Credentials{"пётр", ""}));
    EXPECT_TRUE(logged_.empty());  // a failing read is not reported
    // Unlike a failed read, a failed write is logged, with the server's key and the store's own
    // text. The login is still written to the settings.
    session.store_server_credentials("b.example", "анна", "secret");
    // An assertion, because the next line takes the first element.
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0], "Не удалось сохранить пароль для b.example: the keyring is locked");
    EXPECT_EQ(saved()["server_logins"]["b.example"]["login"], "анна");
}

// Covers the move from keys by address to keys by port and path. A server alone at its host may
// still read what is kept under the address; servers that share a host may not, as the password
// could belong to another of them.
TEST_F(Session, EachPortOfAHostHasItsOwnCredentialsAndASoleOneKeepsTheAddresses) {
    // Kept under the addresses before ports told servers apart.
    store_.write("orvinta", "server:127.0.0.5", "пароль основного");
    store_.write("orvinta", "server:solo.example", "пароль 8080");
    LoginSession& session =
        start({{"login_mode", "individual"},
               {"server_logins",
                {{"127.0.0.5", {{"login", "основной"}}}, {"solo.example", {{"login", "соло"}}}}}});
    std::vector<iiko_core::ServerRecord> servers = servers_of({{"Бета основной", "127.0.0.5"},
                                                               {"Бета второй порт", "127.0.0.5"},
                                                               {"Бета второй путь", "127.0.0.5"},
                                                               {"Соло", "solo.example"}});
    servers[1].port = "8081";
    servers[2].port = "8081";
    servers[2].server_sub_url = "/resto2";
    servers[3].port = "8080";
    // The keys depend on the whole list, since it decides whether a record is the one server at
    // its host and may use the address's entry.
    const std::vector<state::ServerKeys> keys = state::server_keys(servers, servers);
    // Asks the session at each call, so the same lambda shows the values before and after the
    // logins below.
    const auto fields = [&](std::size_t i) { return session.server_credentials(keys[i]); };
    EXPECT_EQ(fields(0), (Credentials{"основной", "пароль основного"}));
    // Another server at that host never gets the address's credentials.
    EXPECT_EQ(fields(1), (Credentials{"", ""}));
    EXPECT_EQ(fields(2), (Credentials{"", ""}));
    // The one server at its host keeps what was kept under its address...
    EXPECT_EQ(fields(3), (Credentials{"соло", "пароль 8080"}));

    // ...and a login to each goes to its own server, with its own login and password.
    settings().set(state::IIKO_EXE, client());
    const std::string names[] = {"Бета основной", "Бета второй порт", "Бета второй путь", "Соло"};
    // The first server is left out so that its credentials can be checked afterwards: logins to
    // its neighbours must not change them.
    for (std::size_t i : {1u, 2u, 3u}) {
        const std::string typed = "логин " + std::to_string(i);
        // The whole list is passed each time, and three of its records have the same address. The
        // record must be found by its full key, or the wrong server would be opened.
        const auto outcome = session.prepare_login(
            {{keys[i]}, typed, platform::SecretString("пароль " + std::to_string(i))}, servers);
        ASSERT_TRUE(std::holds_alternative<state::LoginJob>(outcome)) << i;
        EXPECT_EQ(std::get<state::LoginJob>(outcome).server.name, names[i]);
        // The last server is remembered by its own key too, so the next start can tell the ports
        // apart.
        EXPECT_EQ(saved()["last_server"], keys[i].own);
    }
    EXPECT_EQ(fields(0), (Credentials{"основной", "пароль основного"}));
    EXPECT_EQ(fields(1), (Credentials{"логин 1", "пароль 1"}));
    EXPECT_EQ(fields(2), (Credentials{"логин 2", "пароль 2"}));
    // Written under its own key; the address's entry stays as it was.
    EXPECT_EQ(fields(3), (Credentials{"логин 3", "пароль 3"}));
    // From now on the server has an entry under its own key, and that one wins over the address's
    // entry, which still holds the old password.
    EXPECT_EQ(store_.entries().at(own_entry("solo.example:8080")), "пароль 3");
    EXPECT_EQ(store_.entries().at(own_entry("solo.example")), "пароль 8080");
    EXPECT_EQ(saved()["server_logins"]["127.0.0.5:8081/resto2"]["login"], "логин 2");
}

// One selection in one mode. No value in fields means the selection has nothing to show; a pair of
// empty texts means that one server is selected and nothing is stored for it.
struct SelectionCase {
    const char* name;
    const char* mode;
    std::vector<std::string> selected;
    std::optional<Credentials> fields;
};

class Selection : public Session, public ::testing::WithParamInterface<SelectionCase> {};

// In shared mode, and with none or several servers selected, no credentials come back even though
// one.example has some, so the caller can tell "nothing to fill in" from "fill in blanks".
TEST_P(Selection, FillsTheFieldsOnlyForOneServerInIndividualMode) {
    const SelectionCase& c = GetParam();
    store_.write("orvinta", "server:one.example", "пароль-1");
    LoginSession& session = start({{"login_mode", c.mode},
                                   {"login", "общий"},
                                   {"server_logins", {{"one.example", {{"login", "иван"}}}}}});
    EXPECT_EQ(session.credentials_for_selection(keys(c.selected)), c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Selection,
    ::testing::Values(
        SelectionCase{
            "individual_one", "individual", {"one.example"}, Credentials{"иван", "пароль-1"}},
        SelectionCase{
            "individual_nothing_stored", "individual", {"two.example"}, Credentials{"", ""}},
        SelectionCase{"individual_two", "individual", {"one.example", "two.example"}, {}},
        SelectionCase{"individual_none", "individual", {}, {}},
        SelectionCase{"shared_one", "unified", {"one.example"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Where the keyboard focus starts ---

struct StartCase {
    // The field texts at the start and the field the focus must go to.
    const char* name;
    const char* mode;
    Credentials fields;
    state::StartField start;
};

class StartField : public Session, public ::testing::WithParamInterface<StartCase> {};

// The fields are tested in the order a login checks them, the login first, so with both empty the
// focus goes there. A login of blanks counts as empty, as it will be trimmed; a password of one
// blank counts as typed, as it will not be.
TEST_P(StartField, IsTheFieldALoginWouldRefuseAsEmptyElseTheSearch) {
    const StartCase& c = GetParam();
    EXPECT_EQ(start({{"login_mode", c.mode}}).start_field(c.fields), c.start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartField,
    ::testing::Values(
        StartCase{"shared_both_filled", "unified", {"иван", "пароль"}, state::StartField::SEARCH},
        StartCase{"shared_login_empty", "unified", {"", "пароль"}, state::StartField::LOGIN},
        StartCase{
            "shared_login_of_blanks", "unified", {" \u00A0", "пароль"}, state::StartField::LOGIN},
        StartCase{"shared_both_empty", "unified", {"", ""}, state::StartField::LOGIN},
        StartCase{"shared_password_empty", "unified", {"иван", ""}, state::StartField::PASSWORD},
        StartCase{"shared_password_of_blanks_is_typed",
                  "unified",
                  {"иван", " "},
                  state::StartField::SEARCH},
        StartCase{
            "individual_always_the_search", "individual", {"", ""}, state::StartField::SEARCH}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The check box "Сохранять пароль в системе" ---

const std::string SAVED = "Пароль сохранён в системном хранилище";
// Also logged when there was no entry to delete, as "off_without_an_entry_is_no_error" expects.
const std::string DELETED = "Пароль удалён из системного хранилища";

// One click on the box: what the store held, what the field holds, and what must then be logged
// and stored. No value in stored_after means that the store ends up empty.
struct SaveBoxCase {
    const char* name;
    bool stored_before;  // a shared entry "old" exists
    bool turn_on;
    std::string field;
    std::string failure;  // the store refuses writes with this text
    std::vector<std::string> logged;
    std::optional<std::string> stored_after;
};

class SaveBox : public Session, public ::testing::WithParamInterface<SaveBoxCase> {};

// Turning the box on stores a typed password, and turning it off deletes the entry whatever the
// field holds. An empty field at turning on neither stores nor deletes, so an older entry
// survives.
TEST_P(SaveBox, WritesOrDeletesTheSharedPasswordInSharedMode) {
    const SaveBoxCase& c = GetParam();
    // Starts with the opposite setting, so the call is a real change and the saved value must come
    // from it.
    LoginSession& session = start({{"save_password", !c.turn_on}, {"login", "общий"}});
    if (c.stored_before) {
        store_.write("orvinta", "default", "old");
    }
    if (!c.failure.empty()) {
        // Comes after the old entry is written, because a failing store would refuse that write as
        // well.
        store_.set_failure(c.failure);
    }
    session.set_save_password(c.turn_on, c.field, "общий");
    EXPECT_EQ(logged_, c.logged);
    store_.set_failure(std::nullopt);
    const Entries entries = store_.entries();
    if (c.stored_after) {
        EXPECT_EQ(entries, (Entries{{SHARED, *c.stored_after}}));
    } else {
        EXPECT_TRUE(entries.empty());
    }
    // save_password is written whatever came of the store; the password never is.
    EXPECT_EQ(saved()["save_password"], c.turn_on);
    EXPECT_EQ(saved()["login"], "общий");
    // An empty text is found at position 0 of any file, so the search makes sense for a typed
    // password alone.
    if (!c.field.empty()) {
        EXPECT_EQ(test_support::read_bytes(state::SETTINGS_FILE).find(c.field), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveBox,
    ::testing::Values(
        SaveBoxCase{"on_with_a_password", false, true, " p \"w\" \\", "", {SAVED}, " p \"w\" \\"},
        SaveBoxCase{"on_replaces_the_entry", true, true, "new", "", {SAVED}, "new"},
        SaveBoxCase{"on_with_an_empty_field_stores_and_logs_nothing", false, true, "", "", {}, {}},
        SaveBoxCase{"on_with_an_empty_field_keeps_an_old_entry", true, true, "", "", {}, "old"},
        SaveBoxCase{"on_the_store_refuses",
                    false,
                    true,
                    "pw",
                    "the keyring is locked",
                    {"Не удалось сохранить пароль: the keyring is locked"},
                    {}},
        SaveBoxCase{"off_deletes_the_entry", true, false, "pw", "", {DELETED}, {}},
        SaveBoxCase{"off_without_an_entry_is_no_error", false, false, "pw", "", {DELETED}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// In this mode the passwords belong to servers, so the box changes the setting and explains where
// they are kept. It must not delete the shared entry as it would in shared mode.
TEST_F(Session, InIndividualModeTheSaveBoxNeverTouchesTheStore) {
    LoginSession& session = start({{"login_mode", "individual"}});
    store_.write("orvinta", "default", "shared");
    store_.write("orvinta", "server:a.example", "own");
    const Entries before = store_.entries();
    const std::string note =
        "Индивидуальные пароли хранятся отдельно для каждого сервера в системном хранилище "
        "Windows";
    for (bool on : {true, false, true}) {
        // Cleared in each round, so the comparison below shows exactly one note per click.
        logged_.clear();
        session.set_save_password(on, "typed", "");
        EXPECT_EQ(logged_, std::vector<std::string>{note});
        EXPECT_EQ(store_.entries(), before);
        EXPECT_EQ(saved()["save_password"], on);
    }
    // Not even a store that fails is asked.
    store_.set_failure("the keyring is locked");
    logged_.clear();
    session.set_save_password(false, "typed", "");
    EXPECT_EQ(logged_, std::vector<std::string>{note});
}

// --- A change of the login mode ---

struct ModeCase {
    // A change from one mode to the other, with the selection at that moment and the fields that
    // must follow from it.
    const char* name;
    const char* from;
    const char* to;
    bool save_password;
    std::vector<std::string> selected;
    bool failing_store;
    Credentials fields;
    // True when individual mode is entered with no server or with several selected: then there is
    // no one server whose credentials could be shown, and the user has to pick one.
    bool pick_one;
};

class ModeChange : public Session, public ::testing::WithParamInterface<ModeCase> {};

// Both modes have credentials at the start, so a field filled from the wrong place shows at once:
// "общий" is the shared login, "пётр" the one of a.example.
TEST_P(ModeChange, FillsTheFieldsForTheNewModeAndMovesNoData) {
    const ModeCase& c = GetParam();
    store_.write("orvinta", "default", "общий пароль");
    store_.write("orvinta", "server:a.example", "его пароль");
    LoginSession& session = start({{"login_mode", c.from},
                                   {"login", "общий"},
                                   {"save_password", c.save_password},
                                   {"server_logins", {{"a.example", {{"login", "пётр"}}}}}});
    // A store that fails costs the password alone: the login comes from the settings, and the mode
    // still changes.
    if (c.failing_store) {
        store_.set_failure("the keyring is locked");
    }
    const state::ModeChange change = session.change_login_mode(c.to, keys(c.selected));
    EXPECT_EQ(change.fields, c.fields);
    EXPECT_EQ(change.pick_one_server, c.pick_one);
    EXPECT_EQ(settings().get(state::LOGIN_MODE), c.to);
    EXPECT_TRUE(logged_.empty());  // the status text is no log line
    // Saved by the test itself, so that the file can be compared whether or not the change wrote
    // it.
    state::save_settings(settings(), [](const std::string&) {});
    const json written = saved();
    EXPECT_EQ(written["login_mode"], c.to);
    EXPECT_EQ(written["login"], "общий");  // the shared login stays where it was
    EXPECT_EQ(written["server_logins"]["a.example"]["login"], "пётр");
    store_.set_failure(std::nullopt);
    // The two entries put in at the start and no more: the shared password is not copied to a
    // server, nor a server's to the shared entry.
    EXPECT_EQ(store_.entries().size(), 2u);  // nothing stored
}

// Towards shared mode the selection plays no part, and the password is shown only if saving is on,
// the same rule as at the start.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeChange,
    ::testing::Values(
        ModeCase{"individual_one_server",
                 "unified",
                 "individual",
                 true,
                 {"a.example"},
                 false,
                 {"пётр", "его пароль"},
                 false},
        ModeCase{"individual_one_server_without_any",
                 "unified",
                 "individual",
                 true,
                 {"b.example"},
                 false,
                 {"", ""},
                 false},
        ModeCase{"individual_the_store_fails",
                 "unified",
                 "individual",
                 true,
                 {"a.example"},
                 true,
                 {"пётр", ""},
                 false},
        ModeCase{"individual_no_server", "unified", "individual", true, {}, false, {"", ""}, true},
        ModeCase{"individual_two_servers",
                 "unified",
                 "individual",
                 true,
                 {"a.example", "b.example"},
                 false,
                 {"", ""},
                 true},
        ModeCase{"shared_saving_on",
                 "individual",
                 "unified",
                 true,
                 {"a.example"},
                 false,
                 {"общий", "общий пароль"},
                 false},
        ModeCase{"shared_saving_off",
                 "individual",
                 "unified",
                 false,
                 {"a.example"},
                 false,
                 {"общий", ""},
                 false},
        ModeCase{"shared_the_store_fails",
                 "individual",
                 "unified",
                 true,
                 {"a.example"},
                 true,
                 {"общий", ""},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The checks before a login ---

struct RefusalCase {
    // One faulty login with the box it must end in. Some cases have two faults, to show which
    // check comes first.
    const char* name;
    const char* exe;  // "client", "missing", "folder" or "empty"
    std::vector<std::string> selected;
    std::string login;
    std::string password;
    std::string title;
    std::string text;  // {exe} stands for the client path
};

class Refusal : public Session, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, EachFailedCheckRefusesAndStoresNothing) {
    const RefusalCase& c = GetParam();
    // Stays empty for the "empty" case, which none of the branches below names.
    std::string exe;
    if (std::string(c.exe) == "client") {
        exe = client();
    } else if (std::string(c.exe) == "missing") {
        exe = (dir_.path() / "нет" / "BackOffice.exe").string();
    } else if (std::string(c.exe) == "folder") {
        // The folder exists, so this case shows that a path must name a file and not merely
        // something that exists.
        exe = client_.parent_path().string();
    }
    // Saving is on, so a login that got past the checks would store its password. The empty store
    // at the end therefore shows that the refusal came before any storing.
    LoginSession& session =
        start({{"iiko_exe", exe}, {"save_password", true}, {"close_after_launch", true}});
    const auto outcome =
        session.prepare_login({keys(c.selected), c.login, platform::SecretString(c.password)},
                              servers_of({{"Один", "one.example"}, {"Два", "two.example"}}));
    ASSERT_TRUE(std::holds_alternative<Box>(outcome));
    std::string text = c.text;
    if (auto at = text.find("{exe}"); at != std::string::npos) {
        // 5 is the length of "{exe}"; the path is known only at run time, so the table holds the
        // mark in its place.
        text.replace(at, 5, exe);
    }
    EXPECT_EQ(std::get<Box>(outcome), (Box{Box::Kind::FAILURE, c.title, text}));
    EXPECT_TRUE(store_.entries().empty());
    // In shared mode a refused login leaves no settings file behind, so neither the login typed
    // nor the server is remembered.
    EXPECT_FALSE(file_written());
    EXPECT_TRUE(logged_.empty());
}

// The title alone picks the field: the text here is the same for each row. Changing one of these
// titles in prepare_login would therefore lose the focus unless field_to_fill follows.
TEST(FieldToFill, ARefusalForAnEmptyFieldLeavesTheFocusThere) {
    const struct {
        const char* title;
        std::optional<state::StartField> field;
    } cases[] = {{"Нет логина", state::StartField::LOGIN},
                 {"Нет пароля", state::StartField::PASSWORD},
                 {"Нужен один сервер", std::nullopt},
                 {"Файл не найден", std::nullopt},
                 {"Сервер не найден", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(state::field_to_fill(Box{Box::Kind::FAILURE, c.title, "текст"}), c.field)
            << c.title;
    }
}

const std::string ONE = "Нужен один сервер";
const std::string ONE_TEXT = "Выберите ровно один сервер для входа.";
const std::string MISSING = "Файл не найден";
// Shared by the cases for a missing file, a folder and an empty path. With an empty path the
// middle line of the text is simply blank.
const std::string MISSING_TEXT = "Не найден BackOffice.exe:\n{exe}\n\nПроверьте путь в настройках.";

// The cases with two faults fix the order of the checks: the selection, then the client's path,
// then the login, then the password. "two_selected_empty_fields", for one, must speak of the
// servers and not of the login.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"nothing_selected", "client", {}, "ivan", "pw", ONE, ONE_TEXT},
        RefusalCase{
            "two_selected", "client", {"one.example", "two.example"}, "ivan", "pw", ONE, ONE_TEXT},
        RefusalCase{"two_selected_empty_fields",
                    "client",
                    {"one.example", "two.example"},
                    "",
                    "",
                    ONE,
                    ONE_TEXT},
        RefusalCase{"selection_before_the_client_path", "missing", {}, "ivan", "pw", ONE, ONE_TEXT},
        RefusalCase{"client_path_names_nothing",
                    "missing",
                    {"one.example"},
                    "ivan",
                    "pw",
                    MISSING,
                    MISSING_TEXT},
        RefusalCase{"client_path_names_a_folder",
                    "folder",
                    {"one.example"},
                    "ivan",
                    "pw",
                    MISSING,
                    MISSING_TEXT},
        RefusalCase{
            "client_path_empty", "empty", {"one.example"}, "ivan", "pw", MISSING, MISSING_TEXT},
        RefusalCase{"client_path_before_the_fields",
                    "missing",
                    {"one.example"},
                    "",
                    "",
                    MISSING,
                    MISSING_TEXT},
        RefusalCase{"login_empty",
                    "client",
                    {"one.example"},
                    "",
                    "pw",
                    "Нет логина",
                    "Введите логин для входа."},
        RefusalCase{"login_only_white_space",
                    "client",
                    {"one.example"},
                    " \t\u00A0\u3000\u001C ",
                    "pw",
                    "Нет логина",
                    "Введите логин для входа."},
        RefusalCase{"login_before_the_password",
                    "client",
                    {"one.example"},
                    "",
                    "",
                    "Нет логина",
                    "Введите логин для входа."},
        RefusalCase{"password_empty",
                    "client",
                    {"one.example"},
                    "ivan",
                    "",
                    "Нет пароля",
                    "Введите пароль для входа."},
        RefusalCase{"server_not_listed",
                    "client",
                    {"gone.example"},
                    "ivan",
                    "pw",
                    "Сервер не найден",
                    "Сервер «gone.example» отсутствует в конфигурации."}),
    [](const auto& info) { return std::string(info.param.name); });

struct IndividualCase {
    // One refused login in individual mode: the fields as typed, the title of the refusal, and the
    // login that must be stored all the same.
    const char* name;
    std::string login;
    std::string password;
    std::string title;
    std::string stored_login;
};

class IndividualRefusal : public Session, public ::testing::WithParamInterface<IndividualCase> {};

// Here a refusal does write, unlike in shared mode: the fields are a server's own credentials and
// are kept as typed even if the login then fails a check.
TEST_P(IndividualRefusal, StoresTheFieldsBeforeTheChecks) {
    const IndividualCase& c = GetParam();
    // Older credentials exist for the server, so the checks can tell replaced values from
    // untouched ones. An empty password replaces the old one too.
    store_.write("orvinta", "server:one.example", "прежний пароль");
    LoginSession& session = start({{"login_mode", "individual"},
                                   {"login", "общий"},
                                   {"iiko_exe", client()},
                                   {"server_logins", {{"one.example", {{"login", "прежний"}}}}}});
    const auto outcome =
        session.prepare_login({keys({"one.example"}), c.login, platform::SecretString(c.password)},
                              servers_of({{"Один", "one.example"}}));
    ASSERT_TRUE(std::holds_alternative<Box>(outcome));
    EXPECT_EQ(std::get<Box>(outcome).title, c.title);
    // The typed values replaced the stored ones, the login trimmed, the password not.
    EXPECT_EQ(store_.entries().at(own_entry("one.example")), c.password);
    const json written = saved();
    EXPECT_EQ(written["server_logins"]["one.example"]["login"], c.stored_login);
    EXPECT_EQ(written["login"], "общий");  // the shared login stays
    // The last server is recorded by a login that passes, so the save made before a refusal must
    // not contain it.
    EXPECT_FALSE(written.contains("last_server"));
    // Skipped for the empty password, since a search for an empty text always succeeds.
    if (!c.password.empty()) {
        EXPECT_EQ(test_support::read_bytes(state::SETTINGS_FILE).find(c.password),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndividualRefusal,
    ::testing::Values(IndividualCase{"empty_password", "  пётр ", "", "Нет пароля", "пётр"},
                      IndividualCase{"empty_login", "", " его пароль ", "Нет логина", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A login that passes ---

struct PassCase {
    // One mode and save setting for a login that passes. shared_after is what the shared entry,
    // "old" before the login, must hold after it.
    const char* name;
    const char* mode;
    bool save;
    std::string failure;  // the store refuses writes with this text
    std::string shared_after;
};

class Passing : public Session, public ::testing::WithParamInterface<PassCase> {};

// Follows a login through its three results: the job for the client, the store and the settings
// file. The typed login and password carry blanks so that each place shows whether it trims.
TEST_P(Passing, StoresAsTheModeSaysAndHandsOverTheJob) {
    const PassCase& c = GetParam();
    store_.write("orvinta", "default", "old");
    LoginSession& session = start({{"login_mode", c.mode}, {"save_password", c.save}});
    // Set on the running settings and not at the start, as the settings dialog would: the login
    // must use the present value.
    settings().set(state::IIKO_EXE, client());
    settings().set(state::CLOSE_EXISTING_BACKOFFICE, true);
    // The failure begins after "old" is stored, so the entry is there to be kept when the new
    // password is refused.
    if (!c.failure.empty()) {
        store_.set_failure(c.failure);
    }
    const auto outcome =
        session.prepare_login({keys({"one.example"}), "  Иван  ", platform::SecretString(" p w\\")},
                              servers_of({{"Один", "one.example"}}));
    // Holds for the failing store too: not being able to save a password must not stop the login.
    ASSERT_TRUE(std::holds_alternative<state::LoginJob>(outcome));
    const auto& job = std::get<state::LoginJob>(outcome);
    EXPECT_EQ(job.iiko_exe, client());
    EXPECT_EQ(job.login, "Иван");  // trimmed for the client
    // Blanks and the backslash reach the client unchanged, for they may be part of the password.
    EXPECT_EQ(job.password.str(), " p w\\");
    EXPECT_EQ(job.server.name, "Один");
    EXPECT_FALSE(job.close_after_launch);
    EXPECT_TRUE(job.close_existing_backoffice);

    store_.set_failure(std::nullopt);
    // The typed password replaces "old" only in shared mode with saving on and a working store. In
    // individual mode it goes to the server's own entry.
    EXPECT_EQ(store_.entries().at(SHARED), c.shared_after);
    if (c.failure.empty()) {
        EXPECT_TRUE(logged_.empty());
    } else {
        EXPECT_EQ(logged_, std::vector<std::string>{"Не удалось сохранить пароль: " + c.failure});
    }
    const json written = saved();
    EXPECT_EQ(written["iiko_exe"], client());
    EXPECT_EQ(written["last_server"], "one.example");
    EXPECT_EQ(written["save_password"], c.save);
    EXPECT_EQ(written["login_mode"], c.mode);
    // The modes save the login in different places: the shared field keeps the blanks, while a
    // server's own login is trimmed before it is stored.
    if (std::string(c.mode) == "unified") {
        EXPECT_EQ(written["login"], "  Иван  ");  // as the field holds it
    } else {
        EXPECT_EQ(written["login"], "");  // absent before: empty text
        EXPECT_EQ(written["server_logins"]["one.example"]["login"], "Иван");
    }
    // Looks for the part before the backslash, which JSON text holds as it is, without an escape.
    EXPECT_EQ(test_support::read_bytes(state::SETTINGS_FILE).find(" p w"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Passing,
    ::testing::Values(
        PassCase{"shared_saving_off_leaves_the_shared_entry", "unified", false, "", "old"},
        PassCase{"shared_saving_on_stores_the_typed_password", "unified", true, "", " p w\\"},
        PassCase{"shared_the_store_refuses_and_the_login_goes_on", "unified", true,
                 "the keyring is locked", "old"},
        PassCase{"individual_leaves_the_shared_entry", "individual", true, "", "old"}),
    [](const auto& info) { return std::string(info.param.name); });

// The order follows the moments at which the keys come in: login_mode is put in memory at the
// start, iiko_exe by the test, and the others by the save of the login.
TEST_F(Session, AFirstLoginWritesTheSettingsInTheirOrder) {
    LoginSession& session = start();
    settings().set(state::IIKO_EXE, client());
    const auto outcome =
        session.prepare_login({keys({"one.example"}), "ivan", platform::SecretString("pw")},
                              servers_of({{"Один", "one.example"}}));
    ASSERT_TRUE(std::holds_alternative<state::LoginJob>(outcome));
    // The lists are compared as they stand, so a key in another place fails as well as a missing
    // or an additional one. Settings that were not set, such as close_after_launch, are not
    // written.
    EXPECT_EQ(keys_of(saved()), (std::vector<std::string>{"login_mode", "iiko_exe", "login",
                                                          "last_server", "save_password", "topmost",
                                                          "server_colors", "server_logins"}));
}

// Each save of the run writes the keys an earlier one added in their places: the
// store of the server's credentials adds three keys, the login's own save one more.
TEST_F(Session, AnIndividualLoginKeepsTheKeyOrderFromSaveToSave) {
    // server_logins is there from the start but empty, so the server's login must be added inside
    // it without the key moving to the end.
    LoginSession& session = start({{"iiko_exe", client()},
                                   {"login_mode", "individual"},
                                   {"login", "общий"},
                                   {"server_logins", json::object()}});
    const auto outcome =
        session.prepare_login({keys({"one.example"}), "ivan", platform::SecretString("pw")},
                              servers_of({{"Один", "one.example"}}));
    ASSERT_TRUE(std::holds_alternative<state::LoginJob>(outcome));
    // The path goes through dump because its backslashes are doubled in JSON. The rest fixes the
    // layout by bytes: two spaces of indent, letters not escaped, no line break at the end.
    const std::string expected = "{\n  \"iiko_exe\": " + json(client()).dump() +
                                 ",\n"
                                 "  \"login_mode\": \"individual\",\n"
                                 "  \"login\": \"общий\",\n"
                                 "  \"server_logins\": {\n"
                                 "    \"one.example\": {\n"
                                 "      \"login\": \"ivan\"\n"
                                 "    }\n"
                                 "  },\n"
                                 "  \"save_password\": false,\n"
                                 "  \"topmost\": false,\n"
                                 "  \"server_colors\": {},\n"
                                 "  \"last_server\": \"one.example\"\n"
                                 "}";
    EXPECT_EQ(test_support::read_bytes(state::SETTINGS_FILE), expected);
}

// Two records with the same address have the same key, so the key cannot tell them apart; the
// order of the list decides.
TEST_F(Session, TheFirstRecordOfAListedAddressIsTheServer) {
    LoginSession& session = start({{"iiko_exe", client()}, {"close_after_launch", true}});
    const auto outcome =
        session.prepare_login({keys({"dup.example"}), "ivan", platform::SecretString("pw")},
                              servers_of({{"Первый", "dup.example"}, {"Второй", "dup.example"}}));
    ASSERT_TRUE(std::holds_alternative<state::LoginJob>(outcome));
    EXPECT_EQ(std::get<state::LoginJob>(outcome).server.name, "Первый");
    // The flag set at the start travels in the job, so what happens after the launch needs no
    // second look at the settings.
    EXPECT_TRUE(std::get<state::LoginJob>(outcome).close_after_launch);
}

// Two servers of two versions, each with a client of its own in a folder of its own.
TEST_F(Session, EachServerTakesTheClientKeptForItsVersion) {
    // The clients have the same file name and differ by folder alone, so the job must carry the
    // full path.
    const std::filesystem::path old_client = dir_ / "8.4" / "BackOffice.exe";
    const std::filesystem::path new_client = dir_ / "9.1" / "BackOffice.exe";
    // The files have to exist, because the client chosen is checked before the job is made.
    test_support::write_bytes(old_client, "8.4");
    test_support::write_bytes(new_client, "9.1");
    LoginSession& session = start(
        {{"iiko_exe", client()},
         {"iiko_exe_by_version", {{"8.4", old_client.string()}, {"9.1", new_client.string()}}}});
    // Filled by position, the version last. 8.4.6023.0 fits the prefix 8.4 and 9.1.1 fits 9.1,
    // while the empty version fits nothing and leaves the main client.
    const std::vector<iiko_core::ServerRecord> servers = {
        {"Старый", "old.example", "443", "https", "8.4.6023.0"},
        {"Новый", "new.example", "443", "https", "9.1.1"},
        {"Без версии", "plain.example", "443", "https", ""}};
    struct Case {
        const char* addr;
        std::string path;
        std::string line;
    };
    for (const Case& c :
         {Case{"old.example", old_client.string(), "Клиент для версии 8.4: " + old_client.string()},
          Case{"new.example", new_client.string(), "Клиент для версии 9.1: " + new_client.string()},
          Case{"plain.example", client(),
               "Версия сервера не указана, основной клиент: " + client()}}) {
        // One session serves the three logins in turn, so a client chosen for one server must not
        // carry over to the next.
        const auto outcome =
            session.prepare_login({keys({c.addr}), "ivan", platform::SecretString("pw")}, servers);
        ASSERT_TRUE(std::holds_alternative<state::LoginJob>(outcome)) << c.addr;
        EXPECT_EQ(std::get<state::LoginJob>(outcome).iiko_exe, c.path) << c.addr;
        EXPECT_EQ(std::get<state::LoginJob>(outcome).client_line, c.line) << c.addr;
        // The main client stays the main client.
        EXPECT_EQ(saved()["iiko_exe"], client()) << c.addr;
    }
    // The table of clients by version must survive the three saves of the logins.
    EXPECT_EQ(saved()["iiko_exe_by_version"]["9.1"], new_client.string());
}

// The check of the client's path applies to the client chosen, with the same texts.
TEST_F(Session, TheChosenClientIsTheOneChecked) {
    // Only the path is made up; the file is not created.
    const std::string missing = (dir_ / "8.4" / "BackOffice.exe").string();
    // 8.4.6023.0 fits 8.4, whose file is missing. The main client and the one for 9 are there, but
    // neither steps in: the login is refused instead of starting a client of another version.
    LoginSession& session = start(
        {{"iiko_exe", client()}, {"iiko_exe_by_version", {{"8.4", missing}, {"9", client()}}}});
    const std::vector<iiko_core::ServerRecord> servers = {
        {"Старый", "old.example", "443", "https", "8.4.6023.0"}};
    auto outcome = session.prepare_login(
        {keys({"old.example"}), "ivan", platform::SecretString("pw")}, servers);
    ASSERT_TRUE(std::holds_alternative<Box>(outcome));
    // The box names the chosen path and not the main one, so the user learns which entry to
    // correct.
    EXPECT_EQ(std::get<Box>(outcome),
              (Box{Box::Kind::FAILURE, "Файл не найден",
                   "Не найден BackOffice.exe:\n" + missing + "\n\nПроверьте путь в настройках."}));
    EXPECT_FALSE(file_written());

    // The main client missing does not stop a server whose own client is there.
    settings().set(state::IIKO_EXE, (dir_ / "нет.exe").string());
    // Now the situation is reversed: 8 fits 8.4.6023.0 and its file exists, while the main path
    // names nothing.
    settings().set(state::IIKO_EXE_BY_VERSION, {{"8", client()}});
    outcome = session.prepare_login({keys({"old.example"}), "ivan", platform::SecretString("pw")},
                                    servers);
    ASSERT_TRUE(std::holds_alternative<state::LoginJob>(outcome));
    EXPECT_EQ(std::get<state::LoginJob>(outcome).iiko_exe, client());
}

// --- The refusals asked before a login waits for its server's version ---

struct EarlyCase {
    // One request judged before the server's version is known. What matters is which of the two
    // clients exists, as the answer may yet change the choice between them.
    const char* name;
    std::vector<std::string> selected;
    std::string login;
    std::string password;
    const char* main;        // "client" or "missing"
    const char* by_version;  // the client kept for "8.4": "client", "missing" or "none"
    std::string version;     // the profile's version of one.example
    std::string title;       // "" when the login may go on to the wait
};

class EarlyRefusal : public Session, public ::testing::WithParamInterface<EarlyCase> {};

// Every refusal that no answer of the server could change comes at once, the same as
// prepare_login gives it; a missing client that the answer may yet avoid waits for it.
TEST_P(EarlyRefusal, ComesBeforeTheWaitAsPrepareLoginWouldGiveIt) {
    const EarlyCase& c = GetParam();
    const std::string missing = (dir_ / "нет" / "BackOffice.exe").string();
    // Turns the words of the table into paths; a word other than "client" gives the path of the
    // file that does not exist.
    const auto path = [&](const std::string& which) {
        return which == "client" ? client() : missing;
    };
    json by_version = json::object();
    if (std::string(c.by_version) != "none") {
        by_version["8.4"] = path(c.by_version);
    }
    LoginSession& session =
        start({{"iiko_exe", path(c.main)}, {"iiko_exe_by_version", by_version}});
    // Only the first record gets the version of the case; the second is there for the case with
    // two servers selected.
    const std::vector<iiko_core::ServerRecord> servers = {
        {"Один", "one.example", "443", "https", c.version},
        {"Два", "two.example", "443", "https", ""}};
    const state::LoginRequest request{keys(c.selected), c.login,
                                      platform::SecretString(c.password)};

    const std::optional<Box> early = session.refusal_before_version(request, servers);
    EXPECT_FALSE(file_written());  // shared mode: a refusal stores nothing
    // The login may go on to the wait, so there is no refusal to compare. What prepare_login does
    // then depends on the answer.
    if (c.title.empty()) {
        EXPECT_FALSE(early) << early->title;
        return;
    }
    // An assertion, because the lines below read the box through the optional.
    ASSERT_TRUE(early);
    EXPECT_EQ(early->title, c.title);
    // With the version the profile holds, prepare_login refuses the same.
    const auto outcome = session.prepare_login(request, servers);
    ASSERT_TRUE(std::holds_alternative<Box>(outcome));
    // Compares the whole box, its kind and text included, so the user sees the same message
    // whichever of the two calls refuses.
    EXPECT_EQ(std::get<Box>(outcome), *early);
    EXPECT_TRUE(store_.entries().empty());
    EXPECT_FALSE(file_written());
}

const std::vector<std::string> ONE_SERVER = {"one.example"};

// A missing client is refused early when neither the main one nor the one for 8.4 exists, since
// then no answer could lead to a file. That check still comes before the fields:
// "no_client_at_all" has both empty and must speak of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyRefusal,
    ::testing::Values(
        EarlyCase{"nothing_selected", {}, "ivan", "pw", "client", "client", "", ONE},
        EarlyCase{
            "two_selected", {"one.example", "two.example"}, "", "", "missing", "missing", "", ONE},
        EarlyCase{"no_client_at_all", ONE_SERVER, "", "", "missing", "missing", "8.4.1", MISSING},
        EarlyCase{"no_client_at_all_without_a_version", ONE_SERVER, "ivan", "pw", "missing",
                  "missing", "", MISSING},
        EarlyCase{"login_empty", ONE_SERVER, " ", "pw", "client", "client", "8.4.1", "Нет логина"},
        EarlyCase{"password_empty", ONE_SERVER, "ivan", "", "client", "missing", "", "Нет пароля"},
        EarlyCase{"server_not_listed",
                  {"gone.example"},
                  "ivan",
                  "pw",
                  "client",
                  "client",
                  "",
                  "Сервер не найден"},
        // The main client is missing, the one for 8.4 is there: the answer may yet be 8.4.
        EarlyCase{"only_a_client_by_version", ONE_SERVER, "ivan", "pw", "missing", "client", "",
                  ""},
        // The profile's 8.4 has no client, the main one is there: the answer may be 9.
        EarlyCase{"only_the_main_client", ONE_SERVER, "ivan", "pw", "client", "missing", "8.4.1",
                  ""},
        EarlyCase{"all_there", ONE_SERVER, "ivan", "pw", "client", "client", "8.4.1", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Individual mode stores the typed values at an early refusal as prepare_login does, and
// nothing when the login goes on to the wait (prepare_login stores them after it).
TEST_F(Session, AnEarlyRefusalStoresWhatPrepareLoginStores) {
    // Both clients exist, so the fields alone decide whether the request is refused early.
    LoginSession& session = start({{"login_mode", "individual"},
                                   {"iiko_exe", client()},
                                   {"iiko_exe_by_version", {{"8.4", client()}}}});
    const auto servers = servers_of({{"Один", "one.example"}});
    // Nothing speaks against this login yet, so nothing is stored: prepare_login will do it after
    // the wait.
    EXPECT_FALSE(session.refusal_before_version(
        {keys({"one.example"}), "пётр", platform::SecretString("пароль")}, servers));
    EXPECT_TRUE(store_.entries().empty());
    EXPECT_FALSE(file_written());

    // The empty password is a fault no answer can mend, so this call is the last one for this
    // login and must store the fields itself.
    const auto early = session.refusal_before_version(
        {keys({"one.example"}), " пётр ", platform::SecretString()}, servers);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->title, "Нет пароля");
    // The entry exists with empty text, as typed; at() would throw if it had not been stored. The
    // login beside it has lost its blanks.
    EXPECT_EQ(store_.entries().at(own_entry("one.example")), "");
    EXPECT_EQ(saved()["server_logins"]["one.example"]["login"], "пётр");
}

// The title is dropped and the text is put after the fixed opening words.
TEST(RefusalLine, IsTheBoxsTextOnOneLine) {
    EXPECT_EQ(
        state::refusal_line(Box{Box::Kind::FAILURE, "Нет пароля", "Введите пароль для входа."}),
        "⚠ Вход не выполнен: Введите пароль для входа.");
    // The text has one line break before the path and two after it. Each run of breaks becomes a
    // single space, so the blank line leaves no double space behind.
    EXPECT_EQ(state::refusal_line(Box{Box::Kind::FAILURE, "Файл не найден",
                                      "Не найден BackOffice.exe:\nC:\\iiko\\BackOffice.exe\n\n"
                                      "Проверьте путь в настройках."}),
              "⚠ Вход не выполнен: Не найден BackOffice.exe: C:\\iiko\\BackOffice.exe Проверьте "
              "путь в настройках.");
}

}  // namespace
