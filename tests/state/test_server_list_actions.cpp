// The rules of the list actions on real profile files in a temporary APPDATA: the add
// dialog's checks and the duplicate test, adding and deleting with every outcome the
// user can meet (refusals, file and parse errors, a list that cannot be read again),
// the color labels, and the texts about the Default profile as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/servers.h"
#include "iiko_core/text.h"
#include "iiko_core/text_edits.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "profile_text.h"
#include "sandbox.h"
#include "state/profile_backups.h"
#include "state/profile_messages.h"
#include "state/server_filter.h"
#include "state/server_list_actions.h"
#include "utf8.h"

namespace fs = std::filesystem;
using iiko_core::ServerRecord;
using state::Box;
using test_support::read_bytes;
using test_support::utf8;
using test_support::write_bytes;

namespace {

// Fixture for the tests that work on real files. GoogleTest builds a new object for each test, so
// the temporary folder, the kept log lines and the hook start empty. The paths and the line end
// that SetUp assigns belong to the process, not to the object, and so have to be set again before
// each test.
class ListRules : public ::testing::Test {
protected:
    // Runs before the test body and has to come before write_profile or listed, because both go
    // through DEFAULT_CONFIG, which must lie under the temporary folder by then.
    void SetUp() override {
        iiko_core::set_appdata(dir_.path());
        // Pins the line end so that text and byte comparisons give the same result on every
        // platform. One test searches the profile for "<ServersList>\n    <ServerAddr>", which
        // would not match with CR LF.
        iiko_core::set_profile_line_end("\n");
        // The folder for the copies of the profile that deletes keep lies under this one, so the
        // copies land in the temporary folder too.
        state::APP_DIR = dir_.path() / "orvinta";
    }
    // The line end is process-wide, so it is put back for tests that run later without this
    // fixture.
    void TearDown() override { iiko_core::set_profile_line_end(iiko_core::NATIVE_LINE_END); }

    // A Default profile with these (name, address) entries.
    void write_profile(const std::vector<std::pair<std::string, std::string>>& servers) {
        // Replaces the whole file, so a test may call this again to start over from a known list.
        // An entry with an empty name is written like the others, though the list read back leaves
        // it out.
        write_bytes(iiko_core::DEFAULT_CONFIG, test_support::default_profile_text(servers));
    }
    // Gives the raw bytes, not parsed records. A comparison with an earlier result therefore also
    // notices a rewrite that changes nothing but white space or order.
    std::string profile() const { return read_bytes(iiko_core::DEFAULT_CONFIG); }
    // Reads the file anew on each call and returns a vector of its own, so a result taken earlier
    // stays as it was when the profile changes on disk. Entries without a name are missing from
    // it.
    std::vector<ServerRecord> listed() const { return iiko_core::read_server_list().servers.to_vector(); }

    // The log sink; `hook` runs after each line is kept (to change the files between
    // two steps of an operation, as another program might).
    iiko_core::LogCallback log() {
        // The lambda holds `this`, so the callback must not be used after the test object is gone.
        // It looks up `hook` when a line arrives, so a hook assigned after log() was called still
        // runs.
        return [this](const std::string& line) {
            lines.push_back(line);
            // An empty std::function throws when called, and most tests set no hook.
            if (hook) {
                hook(line);
            }
        };
    }

    // The copies of the profile that deletes kept, oldest first by name.
    std::vector<fs::path> copies() const {
        std::vector<fs::path> found;
        // The folder does not exist until a delete has kept a copy, and directory_iterator throws
        // on a missing folder. Without this test "no copies yet" would be an exception instead of
        // an empty list.
        if (fs::exists(state::profile_copies_dir())) {
            // Takes whatever lies in the folder, not just profile copies. The test of the twenty
            // copies relies on this when it counts its notes.txt as well.
            for (const auto& entry : fs::directory_iterator(state::profile_copies_dir())) {
                found.push_back(entry.path());
            }
        }
        // The order in which a directory is iterated is unspecified.
        std::sort(found.begin(), found.end());
        return found;
    }
    // Meant for use inside an expectation. With no copy or several it returns a path that says so,
    // since a fatal GoogleTest assertion cannot be used in a function that returns a value. The
    // comparison then fails and prints that text.
    fs::path only_copy() const {
        const auto found = copies();
        return found.size() == 1 ? found.front() : fs::path("not exactly one copy");
    }

    test_support::TempDir dir_;
    // The log lines in the order they came. Tests that run several steps clear this between them,
    // so that each step is compared with its own lines alone.
    std::vector<std::string> lines;
    // Called from inside the operation under test, so what it does to the files happens between
    // two steps of that operation. Whatever it captures by reference must live until the last log
    // call.
    std::function<void(const std::string&)> hook;
};

// Keeps the order of the list, so a comparison with its result checks the order of the entries as
// well as which ones are there.
std::vector<std::string> addrs_of(const iiko_core::ServerRecords& servers) {
    std::vector<std::string> addrs;
    for (const auto& s : servers) {
        addrs.push_back(s.addr);
    }
    return addrs;
}

const char* const BROKEN_PROFILE = "<config>\n  <ServersList>\n</config>\n";

}  // namespace

// ---- The add dialog's fields ----

TEST(ServerFields, TrimsAndRefusesAsTheDialogMust) {
    // Any field that is empty after trimming gives this one box, whichever of the two it is.
    const Box empty{Box::Kind::WARNING, "Не все поля заполнены",
                    "Укажите название и адрес сервера."};
    const Box bad_addr{Box::Kind::WARNING, "Проверьте адрес",
                       "Введите доменное имя сервера без пробелов."};
    struct Case {
        std::string name, addr;
        // Without a value the fields are accepted.
        std::optional<Box> refusal;
        std::string trimmed_name, trimmed_addr;
    };
    // The trimmed fields are expected on refusal too. In the third row the address is an
    // ideographic space, a space and a no-break space: it trims to "", so the box is the one for
    // empty fields, not the one for a bad address. A plain host needs a dot, which "localhost"
    // lacks and "a." has.
    const std::vector<Case> cases = {
        {"", "a.example.com", empty, "", "a.example.com"},
        {" \t ", "a.example.com", empty, "", "a.example.com"},
        {"Кафе", utf8(0x3000) + " " + utf8(0x00A0), empty, "Кафе", ""},
        {"", "", empty, "", ""},
        // Empty fields are reported before a bad address.
        {"", "no-dot", empty, "", "no-dot"},
        {"Кафе", "a b.example.com", bad_addr, "Кафе", "a b.example.com"},
        {"Кафе", "a\tb.example.com", bad_addr, "Кафе", "a\tb.example.com"},
        {"Кафе", "a" + utf8(0x00A0) + "b.example.com", bad_addr, "Кафе",
         "a" + utf8(0x00A0) + "b.example.com"},
        {"Кафе", "a" + utf8(0x001F) + "b.ru", bad_addr, "Кафе", "a" + utf8(0x001F) + "b.ru"},
        {"Кафе", "localhost", bad_addr, "Кафе", "localhost"},
        // Surrounding white space (Unicode's, not only ASCII) is dropped, not refused.
        {"  Кафе ", "\tcafe.iiko.it  ", std::nullopt, "Кафе", "cafe.iiko.it"},
        {utf8(0x2003) + "Кафе" + utf8(0x00A0),
         utf8(0x001C) + "https://cafe.iiko.it:443/x/" + utf8(0x3000), std::nullopt, "Кафе",
         "https://cafe.iiko.it:443/x/"},
        // Any non-empty name is fine, that of a listed server included.
        {"Alpha", "a.", std::nullopt, "Alpha", "a."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " | " + c.addr);
        const auto fields = state::check_server_fields(c.name, c.addr);
        // Compares the whole box, title and text included, or the absence of one.
        EXPECT_EQ(fields.refusal, c.refusal);
        EXPECT_EQ(fields.name, c.trimmed_name);
        EXPECT_EQ(fields.addr, c.trimmed_addr);
    }
}

// An address takes one of two ways. A host alone becomes a record with port, protocol and path
// left empty. Once a scheme, a port or a path is typed, all three are filled in: https if no
// scheme was given, 443 or 80 by the scheme, and "/resto" as the path.
TEST(NewServer, AnAddressIsTakenApartOrRefusedWithItsReason) {
    const auto warning = [](std::string text) {
        return Box{Box::Kind::WARNING, "Проверьте адрес", std::move(text)};
    };
    // The same text as the fields' own check gives, so a host without a dot reads the same whether
    // or not a scheme and port surround it.
    const Box bad_addr = warning("Введите доменное имя сервера без пробелов.");
    const Box bad_port = warning("Порт в адресе должен быть числом от 1 до 65535.");
    const Box user = warning(
        "Уберите из адреса имя пользователя и пароль: в списке серверов они не хранятся, логин "
        "и пароль вводятся отдельно.");
    const Box query =
        warning("Уберите из адреса часть после «?»: в адресе сервера нет параметров.");
    const Box fragment = warning("Уберите из адреса часть после «#»: в адресе сервера её нет.");
    const Box scheme =
        warning("Адрес сервера начинается с http:// или https:// либо указывается без протокола.");
    // An address with bare colons could be taken for a host with a bad port. "2001:db8::1" has to
    // get this box, with or without a scheme in front, and not the one about ports.
    const Box ipv6 = warning(
        "Адрес IPv6 укажите в квадратных скобках, например [2001:db8::1] или "
        "https://[2001:db8::1]:8080.");
    const Box bad_ipv6 =
        warning("В квадратных скобках должен быть адрес IPv6, например [2001:db8::1].");
    const Box bad_path = warning(
        "Путь в адресе может содержать только латинские буквы, цифры и знаки, без пробелов, "
        "«%», «\\» и «//».");
    struct Case {
        std::string addr;
        ServerRecord server;  // name "Кафе"
        // Has a default so that the rows of accepted addresses can leave it out. The refused rows
        // give an empty server instead, which is not compared.
        std::optional<Box> refusal = std::nullopt;
    };
    // The empty strings are port, protocol, version and path. They stay empty instead of getting
    // the defaults, so the entry is the one a plain host has been given.
    const auto as_typed = [](std::string addr) {
        return ServerRecord{"Кафе", std::move(addr), "", "", "", ""};
    };
    // The version, fifth in the record, is empty here as well: an address says nothing about it.
    const auto server = [](std::string addr, std::string port, std::string protocol,
                           std::string path) {
        return ServerRecord{"Кафе", std::move(addr), std::move(port), std::move(protocol),
                            "",     std::move(path)};
    };
    const std::vector<Case> cases = {
        {"http://cafe.iiko.it:8080/resto", server("cafe.iiko.it", "8080", "http", "/resto")},
        {" HTTPS://Cafe.iiko.it ", server("Cafe.iiko.it", "443", "https", "/resto")},
        {"http://cafe.iiko.it/", server("cafe.iiko.it", "80", "http", "/resto")},
        {"https://cafe.iiko.it:9443/rms/office/",
         server("cafe.iiko.it", "9443", "https", "/rms/office")},
        {"http://cafe.iiko.it:08080", server("cafe.iiko.it", "8080", "http", "/resto")},
        // A host alone is written as typed (one trailing "/" dropped): today's entry.
        {"cafe.iiko.it", as_typed("cafe.iiko.it")},
        {"Cafe.iiko.it/", as_typed("Cafe.iiko.it")},
        {"[2001:db8::1]", as_typed("[2001:db8::1]")},
        // A port or a path without a scheme: taken apart as https.
        {"127.0.0.2:8082", server("127.0.0.2", "8082", "https", "/resto")},
        {"host.example:8080/resto2", server("host.example", "8080", "https", "/resto2")},
        {"cafe.iiko.it/resto2/", server("cafe.iiko.it", "443", "https", "/resto2")},
        {"https://[::1]:8081/resto", server("[::1]", "8081", "https", "/resto")},
        {"http://[fe80::1]:8080", server("[fe80::1]", "8080", "http", "/resto")},
        // Refused, each with its reason.
        {"http://user:pw@cafe.iiko.it/resto", {}, user},
        {"admin@cafe.iiko.it", {}, user},
        {"https://cafe.iiko.it/resto?x=1", {}, query},
        {"https://cafe.iiko.it/resto#top", {}, fragment},
        {"ftp://cafe.iiko.it", {}, scheme},
        {"2001:db8::1", {}, ipv6},
        {"https://2001:db8::1/resto", {}, ipv6},
        {"https://[2001:db8::zz]/resto", {}, bad_ipv6},
        {"http://localhost:8080", {}, bad_addr},
        {"cafe.iiko.it:0", {}, bad_port},
        {"http://cafe.iiko.it:65536/resto", {}, bad_port},
        {"cafe.iiko.it:/resto", {}, bad_port},
        {"cafe.iiko.it/re%20sto", {}, bad_path},
        {"cafe.iiko.it//", {}, bad_path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        const auto checked = state::check_new_server("Кафе", c.addr);
        EXPECT_EQ(checked.refusal, c.refusal);
        // Both entry points have to agree: an address the dialog's field check lets through must
        // not be refused when the record is made from it, or refused for another reason.
        EXPECT_EQ(state::check_server_fields("Кафе", c.addr).refusal, c.refusal);
        // The record is compared for accepted addresses alone; on refusal the box is the result.
        if (!c.refusal) {
            EXPECT_EQ(checked.server, c.server);
        }
    }
    // The fields' own checks come first.
    EXPECT_EQ(state::check_new_server(" ", "http://cafe.iiko.it:8080").refusal,
              state::check_server_fields("", "x").refusal);
}

// Runs a typed address through check_new_server and then looks for the resulting record in the
// list, as adding does. Host, port and path decide; name and protocol do not.
TEST(DuplicateServer, IsTheSameHostInAnyCaseAtTheSamePortAndPath) {
    // The rows are chosen to differ in one respect at a time: two equal hosts in different case,
    // one host at three places, an address with slashes left at its end, and "Old" with no port,
    // protocol or path, which has to count as 443 and "/resto".
    const std::vector<ServerRecord> servers = {
        {"Alpha", "alpha.example.com", "443", "https", ""},
        {"Улица", "strasse.example.de", "443", "https", ""},
        {"Beta", "Beta.Example.com//", "443", "https", ""},
        {"Греция", "σας.example.gr", "443", "https", ""},
        {"Alpha twin", "ALPHA.example.com", "443", "https", ""},
        {"Alpha 8081", "alpha.example.com", "8081", "https", "", "/resto"},
        {"Alpha 8081 resto2", "alpha.example.com", "8081", "https", "", "/resto2"},
        {"Old", "old.example.com", "", "", "", ""},
    };
    struct Case {
        std::string typed;
        // The name of the entry that must be found, or no value if the typed address is a new
        // server.
        std::optional<std::string> listed_name;
    };
    const std::vector<Case> cases = {
        {"alpha.example.com", "Alpha"},
        {"ALPHA.EXAMPLE.COM", "Alpha"},  // the first of two equal addresses
        {"  alpha.example.com\t", "Alpha"},
        {"alpha.example.com/", "Alpha"},
        {"https://Alpha.example.com:443/resto/", "Alpha"},
        {"alpha.example.com:443", "Alpha"},
        {"http://alpha.example.com:443", "Alpha"},  // the port names the server
        {"alpha.example.com:8081", "Alpha 8081"},
        {"https://Alpha.Example.com:8081/resto2/", "Alpha 8081 resto2"},
        {"old.example.com:443/resto", "Old"},
        {"STRAßE.example.de", "Улица"},  // ß folds to "ss": only full folding sees this
        {"beta.example.com", "Beta"},
        {"ΣΑΣ.EXAMPLE.GR", "Греция"},  // final sigma folds like any sigma
        // Another port or path at a listed host is another server.
        {"http://alpha.example.com", std::nullopt},
        {"alpha.example.com:8082", std::nullopt},
        {"alpha.example.com:8081/resto3", std::nullopt},
        {"alpha.example.com/x", std::nullopt},
        {"old.example.com:8080", std::nullopt},
        {"alpha.example.co", std::nullopt},
        {"gamma.example.com", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto checked = state::check_new_server("Новый", c.typed);
        // Fatal, because a refused address leaves no record worth looking up.
        ASSERT_FALSE(checked.refusal);
        const auto found = state::find_listed_server(servers, checked.server);
        // Fatal too: past this point a found server implies that listed_name holds a value, so the
        // dereference below is valid.
        ASSERT_EQ(found.has_value(), c.listed_name.has_value());
        if (found) {
            EXPECT_EQ(found->name, *c.listed_name);
        }
    }
    // The box names the listed server by its key.
    EXPECT_EQ(state::duplicate_server_box(servers[0]),
              (Box{Box::Kind::WARNING, "Сервер уже добавлен",
                   "Сервер с адресом «alpha.example.com» уже существует:\nAlpha"}));
    // The key leaves out what is usual: the first server, at 443 with no path, is named by its
    // host alone, while this one shows both its port and its path.
    EXPECT_EQ(state::duplicate_server_box(servers[6]),
              (Box{Box::Kind::WARNING, "Сервер уже добавлен",
                   "Сервер с адресом «alpha.example.com:8081/resto2» уже существует:\nAlpha "
                   "8081 resto2"}));
}

// ---- The list read again after a change on disk ----

TEST(ProfileReread, AFailureIsOneLogLineThatSaysWhyAndThatTheListStays) {
    // Carries a position, so the log line gives row, column and the parser's message, but not the
    // path.
    const iiko_core::ProfileParseError parse("/tmp/x/backclient.config.xml", 3, 14,
                                             "mismatched tag");
    // The message has a line break in it. The log entry has to stay one line, so the expected text
    // has a space in that place.
    const platform::Error file("не удалось открыть \"/tmp/x\":\nPermission denied", 13);
    struct Case {
        // Points to the base class, so the function must tell the two kinds apart by the object's
        // dynamic type. Both objects are locals of this test and outlive the table.
        const std::exception* error;
        std::string line;
    } cases[] = {
        {&parse,
         "⚠ Профиль клиента Default изменён, но не прочитан (строка 3, столбец 14: mismatched "
         "tag), список серверов оставлен прежним"},
        {&file,
         "⚠ Профиль клиента Default изменён, но не прочитан (не удалось открыть \"/tmp/x\": "
         "Permission denied), список серверов оставлен прежним"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state::profile_reread_failed_line(*c.error), c.line);
    }
    EXPECT_EQ(state::profile_reread_line(12),
              "Список серверов обновлён по профилю клиента Default, серверов: 12");
}

// ---- Adding ----

TEST_F(ListRules, AddWritesTheEntryAndGivesTheListReadAgain) {
    write_profile({{"Alpha", "alpha.example.com"}});
    // Taken before the edit, to be compared at the end with the backup, which must hold the
    // profile as it was and not as written.
    const auto before = profile();
    const auto outcome =
        state::add_listed_server(listed(), std::nullopt, "Кафе", "cafe.iiko.it", log());
    // A completed add closes the dialog, shows no box and hands over the list as read back from
    // disk. The tests below show what becomes of these three when a step fails.
    EXPECT_TRUE(outcome.close_dialog);
    EXPECT_FALSE(outcome.box);
    ASSERT_TRUE(outcome.fresh);
    // The new entry goes after those already there.
    EXPECT_EQ(addrs_of(outcome.fresh->servers),
              (std::vector<std::string>{"alpha.example.com", "cafe.iiko.it"}));
    EXPECT_EQ(outcome.fresh->servers[1].name, "Кафе");
    // The stamp of the file as written, so that the window does not read it once more.
    EXPECT_EQ(outcome.fresh->stamp, platform::file_stamp(iiko_core::DEFAULT_CONFIG));
    EXPECT_EQ(lines, (std::vector<std::string>{"✅ Сервер 'Кафе' добавлен (cafe.iiko.it)"}));
    EXPECT_EQ(read_bytes(iiko_core::default_config_backup()), before);
}

// Takes the overload with a ready record, which carries port, protocol and path from the typed URL
// into the profile. The log line names the host alone.
TEST_F(ListRules, AddOfAUrlWritesItsProtocolPortAndPathUnderTheHost) {
    write_profile({{"Alpha", "alpha.example.com"}});
    const auto checked = state::check_new_server("Склад", "http://Stock.example.com:8080/rms");
    ASSERT_FALSE(checked.refusal);
    auto outcome = state::add_listed_server(listed(), std::nullopt, checked.server, log());
    EXPECT_TRUE(outcome.close_dialog);
    ASSERT_TRUE(outcome.fresh);
    // The host keeps its capital letter as typed, and the version stays empty.
    EXPECT_EQ(outcome.fresh->servers.back(),
              (ServerRecord{"Склад", "Stock.example.com", "8080", "http", "", "/rms"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"✅ Сервер 'Склад' добавлен (Stock.example.com)"}));

    // The same server in another spelling is a duplicate, named by its key.
    const auto before = profile();
    // Differs from the entry just written in case, in the slash at the end and in having no
    // scheme, which makes it https where the entry is http. Host, port 8080 and path "/rms" are
    // the same, so it is still that server.
    const auto again = state::check_new_server("Склад 2", "stock.EXAMPLE.com:8080/rms/");
    // The list is read again here, so it holds the entry added above; with the list from before,
    // this check could not find it.
    outcome = state::add_listed_server(listed(), std::nullopt, again.server, log());
    EXPECT_FALSE(outcome.close_dialog);
    EXPECT_EQ(outcome.box, (Box{Box::Kind::WARNING, "Сервер уже добавлен",
                                "Сервер с адресом «Stock.example.com:8080/rms» уже "
                                "существует:\nСклад"}));
    EXPECT_EQ(profile(), before);
    // Another port at that host is a server of its own.
    EXPECT_FALSE(state::find_listed_server(
        listed(), state::check_new_server("Склад 3", "http://stock.example.com").server));
}

// Three refusals from two places. The check against the shown list answers with a box and logs
// nothing; the profile store logs a line and gives no box. Either way the dialog stays open.
TEST_F(ListRules, AddRefusesWithoutWritingAndKeepsTheDialogOpen) {
    // The listed address, in another spelling: a box, no log line, no file touched.
    write_profile({{"Alpha", "alpha.example.com"}});
    const auto before = profile();
    auto outcome =
        state::add_listed_server(listed(), std::nullopt, "Другой", "Alpha.Example.com/", log());
    EXPECT_FALSE(outcome.close_dialog);
    // The box is about the listed entry, in its spelling, not about what was typed.
    EXPECT_EQ(outcome.box, state::duplicate_server_box(listed().front()));
    EXPECT_FALSE(outcome.fresh);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(profile(), before);
    // The store backs the profile up before writing, so a missing backup shows that the refusal
    // came before that step.
    EXPECT_FALSE(fs::exists(iiko_core::default_config_backup()));

    // An address the list does not show (its entry has no name) but the file holds: the
    // list check passes, the profile store refuses and says so in the log only.
    write_profile({{"Alpha", "alpha.example.com"}, {"", "hidden.example.com"}});
    const auto with_hidden = profile();
    // Guards the setup: if the nameless entry were listed, the add would be refused by the list
    // check and the store's own check would go untested.
    ASSERT_EQ(listed().size(), 1u);
    outcome =
        state::add_listed_server(listed(), std::nullopt, "Скрытый", "hidden.example.com", log());
    EXPECT_FALSE(outcome.close_dialog);
    EXPECT_FALSE(outcome.box);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"❌ Сервер с адресом 'hidden.example.com' уже есть"}));
    EXPECT_EQ(profile(), with_hidden);

    // No Default profile at all: the same, and no profile is made.
    fs::remove(iiko_core::DEFAULT_CONFIG);
    // The line of the refusal before is still kept, and the comparison below expects the new one
    // alone.
    lines.clear();
    outcome = state::add_listed_server({}, std::nullopt, "Кафе", "cafe.iiko.it", log());
    EXPECT_FALSE(outcome.close_dialog);
    EXPECT_FALSE(outcome.box);
    EXPECT_EQ(lines, (std::vector<std::string>{"❌ Не найден " +
                                               platform::path_to_utf8(iiko_core::DEFAULT_CONFIG)}));
    EXPECT_FALSE(fs::exists(iiko_core::DEFAULT_CONFIG));
}

// A list that was never read looks just like an empty one. Adding or deleting on the strength of
// it would skip the duplicate check, so the reason for the failed read is passed in and comes
// before everything else.
TEST_F(ListRules, AddAndDeleteRefuseWhileTheListWasNeverRead) {
    write_profile({{"Alpha", "alpha.example.com"}});
    const auto before = profile();
    const std::string load_error = "Файл: x\nСтрока 3, столбец 1: mismatched tag";
    // The profile on disk is good and the address is new, so load_error is the one thing that can
    // stop this add.
    const auto outcome = state::add_listed_server({}, load_error, "Кафе", "cafe.iiko.it", log());
    const Box expected{Box::Kind::FAILURE, "Список серверов не прочитан",
                       "Профиль клиента Default не удалось прочитать при запуске, поэтому "
                       "список серверов нельзя изменить.\n\n" +
                           load_error +
                           "\n\nФайл не изменён. Исправьте его и перезапустите программу."};
    EXPECT_EQ(outcome.box, expected);
    EXPECT_FALSE(outcome.close_dialog);
    // Deleting gives the same box as adding, so the user reads one explanation for both.
    EXPECT_EQ(state::delete_refusal({"alpha.example.com"}, load_error), expected);
    // With the list unread there are no rows to select: the reason, not a request.
    EXPECT_EQ(state::delete_refusal({}, load_error), expected);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(profile(), before);
}

// Spoils one file at a time and expects a failure box that names the profile, an unchanged profile
// and no log line.
TEST_F(ListRules, AddFailingOnTheFileNamesItAndKeepsTheDialogOpen) {
    struct Case {
        const char* what;
        // Runs after the good profile was written, so it can damage that file or what lies next to
        // it.
        std::function<void()> spoil;
        std::string expected_in_text;
        // Whether the profile can still be read after the failed add. If it can, the fresh list
        // comes back even though nothing was added.
        bool list_readable;
    };
    const std::string config = platform::path_to_utf8(iiko_core::DEFAULT_CONFIG);
    const std::string backup = platform::path_to_utf8(iiko_core::default_config_backup());
    const std::vector<Case> cases = {
        {"the backup cannot be written",
         [] { fs::create_directories(iiko_core::default_config_backup() / "occupied"); }, backup,
         true},
        {"the profile is not UTF-8",
         [] {
             // The byte 0xFF occurs nowhere in valid UTF-8, so the content fails to decode however
             // the markup around it looks.
             write_bytes(iiko_core::DEFAULT_CONFIG,
                         "<config><ServersList><ServerName>\xff</ServerName></ServersList>"
                         "</config>");
         },
         config, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves a folder with something in it at the backup's path. Left there, it
        // would make the second case fail for the wrong reason; remove_all is needed because plain
        // remove refuses a folder that is not empty.
        fs::remove_all(iiko_core::default_config_backup());
        write_profile({{"Alpha", "alpha.example.com"}});
        c.spoil();
        // Read after the damage, not before: one case replaces the profile itself, and what counts
        // is that the add leaves the file as it found it.
        const auto before = profile();
        lines.clear();
        const auto outcome =
            state::add_listed_server({}, std::nullopt, "Кафе", "cafe.iiko.it", log());
        EXPECT_FALSE(outcome.close_dialog);
        ASSERT_TRUE(outcome.box);
        EXPECT_EQ(outcome.box->kind, Box::Kind::FAILURE);
        EXPECT_EQ(outcome.box->title, "Сервер не добавлен");
        // rfind with position 0 finds the text at the very start or nowhere, so a result of 0
        // means "begins with". What follows is the system's or the reader's message, which is not
        // fixed here.
        EXPECT_EQ(outcome.box->text.rfind("Не удалось добавить сервер «Кафе» в профиль клиента "
                                          "Default.\n\nФайл: " +
                                              config + "\n",
                                          0),
                  0u)
            << outcome.box->text;
        // When the backup is at fault its own path has to be in the text as well, since the
        // heading names the profile in both cases.
        EXPECT_NE(outcome.box->text.find(c.expected_in_text), std::string::npos);
        EXPECT_EQ(outcome.fresh.has_value(), c.list_readable);
        EXPECT_EQ(profile(), before);
        EXPECT_TRUE(lines.empty());
    }
}

TEST_F(ListRules, AddWhoseListCannotBeReadAgainSaysSoAndKeepsTheOldList) {
    write_profile({{"Alpha", "alpha.example.com"}});
    // The file breaks right after the entry was written.
    hook = [](const std::string& line) {
        // The success line is logged once the entry is on disk and before the list is read back.
        // That makes it the moment at which to break the file for the second step alone.
        if (line.rfind("✅", 0) == 0) {
            write_bytes(iiko_core::DEFAULT_CONFIG, BROKEN_PROFILE);
        }
    };
    const auto outcome =
        state::add_listed_server(listed(), std::nullopt, "Кафе", "cafe.iiko.it", log());
    // The server was added, yet the dialog stays open and there is no fresh list, so the window
    // keeps showing the list it had.
    EXPECT_FALSE(outcome.close_dialog);
    EXPECT_FALSE(outcome.fresh);
    ASSERT_TRUE(outcome.box);
    EXPECT_EQ(outcome.box->kind, Box::Kind::FAILURE);
    EXPECT_EQ(outcome.box->title, "Список серверов не обновлён");
    EXPECT_EQ(
        outcome.box->text.rfind("Сервер «Кафе» добавлен. Профиль клиента Default не удалось "
                                "прочитать заново, в списке показано прежнее содержимое.\n\n"
                                "Файл: " +
                                    platform::path_to_utf8(iiko_core::DEFAULT_CONFIG) + "\nСтрока ",
                                0),
        0u)
        << outcome.box->text;
}

// ---- Deleting ----

// The question names each server by its key, and tells of the domain folders only when
// the delete would remove one: a folder made for a selected server that no server left
// in the list uses.
TEST_F(ListRules, DeleteQuestionNamesEachServerAndTellsOfFoldersThatWouldGo) {
    const ServerRecord a{"A", "a.example.com", "443", "https", ""};
    const ServerRecord a_port{"A 8081", "a.example.com", "8081", "https", ""};
    const ServerRecord b{"B", "b.example.com", "443", "https", ""};
    const ServerRecord b_again{"B снова", "B.example.com", "443", "https", ""};
    const std::string folders = "\n\nБудут удалены папки доменов в %APPDATA%\\iiko\\RMS\\.";
    const struct {
        const char* what;
        std::vector<ServerRecord> servers;
        // Places in `servers`, in the order of selection. The question lists them in that order:
        // {2, 0} puts "B.example.com" before "a.example.com".
        std::vector<std::size_t> selected;
        std::string text;
    } cases[] = {
        {"the folder of the only one",
         {a, a_port, b},
         {0},
         "Удалить 1 сервер(ов)?\n\na.example.com" + folders},
        {"a server without a folder of its own; \"a\" names another",
         {a, a_port, b},
         {1},
         "Удалить 1 сервер(ов)?\n\na.example.com:8081"},
        {"one folder goes, the other is kept for the same server listed again",
         {a, b, b_again},
         {2, 0},
         "Удалить 2 сервер(ов)?\n\nB.example.com\na.example.com" + folders},
        {"the only folder is kept for the same server listed again",
         {a, b, b_again},
         {1},
         "Удалить 1 сервер(ов)?\n\nb.example.com"},
        {"no folder at all",
         {b_again, a_port},
         {0, 1},
         "Удалить 2 сервер(ов)?\n\nB.example.com\na.example.com:8081"},
    };
    // A folder is named by the first label of the host, so "a.example.com" and its port 8081 both
    // lead to "a". The file inside is filled in from the record at 443, and by that the folder can
    // be told to be that server's.
    write_bytes(iiko_core::domain_config_path("a"), iiko_core::fill_minimal_template(a, "u"));
    write_bytes(iiko_core::domain_config_path("b"), iiko_core::fill_minimal_template(b, "u"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(state::delete_question(c.servers, c.selected), c.text);
    }
    EXPECT_TRUE(fs::exists(iiko_core::domain_config_path("a")));  // only read
    EXPECT_EQ(state::DELETE_QUESTION_TITLE, "Подтверждение удаления");
    // An empty selection gets a request instead of a question, provided the list was read. With a
    // load error the same call gives the reason for that error.
    EXPECT_EQ(state::delete_refusal({}, std::nullopt),
              (Box{Box::Kind::INFO, "Удаление", "Сначала выберите сервер(а)."}));
    EXPECT_FALSE(state::delete_refusal({"a.example.com"}, std::nullopt));
}

// Selects three rows, of which one has meanwhile gone from the file, and checks that the stale row
// neither stops the others nor loses its color.
TEST_F(ListRules, DeleteDropsColorsOnlyOfServersActuallyRemoved) {
    write_profile({{"Alpha", "alpha.example.com"},
                   {"Beta", "beta.example.com"},
                   {"Gamma", "gamma.example.com"}});
    const fs::path alpha_dir = iiko_core::domain_dir("alpha");
    const auto servers = listed();
    // Makes the folder one that belongs to Alpha, so the delete has to remove it. Beta gets none,
    // and its removal accordingly logs no folder line.
    write_bytes(iiko_core::domain_config_path("alpha"),
                iiko_core::fill_minimal_template(servers[0], "u"));
    // A stale row: listed when the window read the file, gone from it since.
    auto shown = servers;
    shown.push_back({"Stale", "stale.example.com", "8081", "https", ""});
    // Colors are kept under a server's address or under its name. The map has both kinds for the
    // stale row, so that a cleanup by either key would show, and an entry no row matches.
    state::SettingsMap colors = {{"alpha.example.com", "#D9F2E2"}, {"Beta", "#FBE0E2"},
                                 {"gamma.example.com", "#DCEBFF"}, {"Stale", "#FFF0C2"},
                                 {"stale.example.com", "#FFF0C2"}, {"Unrelated", "#EAE2FF"}};
    // The stale row sits in the middle of the selection, so Beta's removal after it shows that the
    // work goes on. The color map is changed in place.
    const auto outcome = state::delete_servers(shown, {0, 3, 1}, colors, log());
    EXPECT_EQ(outcome.removed, (std::vector<std::string>{"alpha.example.com", "beta.example.com"}));
    // Servers are reported by key, which for this one includes the port.
    EXPECT_EQ(outcome.not_removed, (std::vector<std::string>{"stale.example.com:8081"}));
    // A row that is no longer in the profile is told of in the log and in not_removed; it is not a
    // failure that needs a box.
    EXPECT_FALSE(outcome.box);
    ASSERT_TRUE(outcome.fresh);
    EXPECT_EQ(addrs_of(outcome.fresh->servers), (std::vector<std::string>{"gamma.example.com"}));
    EXPECT_EQ(addrs_of(listed()), (std::vector<std::string>{"gamma.example.com"}));
    EXPECT_FALSE(fs::exists(alpha_dir));
    EXPECT_EQ(colors, (state::SettingsMap{{"gamma.example.com", "#DCEBFF"},
                                          {"Stale", "#FFF0C2"},
                                          {"stale.example.com", "#FFF0C2"},
                                          {"Unrelated", "#EAE2FF"}}));
    // The copy is reported first, before any removal. The rest follows the order of selection,
    // with the folder's line right after its server's.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Копия профиля Default: " + platform::path_to_utf8(only_copy()),
                         "✅ Сервер 'alpha.example.com' удалён из конфига",
                         "🗑 Удалена папка домена: " +
                             platform::path_to_utf8(alpha_dir),
                         "❌ Сервер с адресом 'stale.example.com:8081' не найден",
                         "✅ Сервер 'beta.example.com' удалён из конфига",
                     }));
}

TEST_F(ListRules, DeleteDropsTheColorOfTheRowDeletedNotOfAnotherAtItsAddress) {
    write_profile({{"Old", "twin.example.com"}, {"New", "twin.example.com"}});
    // Both rows share an address, so their names are all that tells the two colors apart. Dropping
    // by address would take the wrong one along or neither.
    state::SettingsMap colors = {{"Old", "#D9F2E2"}, {"New", "#FBE0E2"}};
    const auto outcome = state::delete_servers(listed(), {0}, colors, log());
    EXPECT_EQ(outcome.removed, (std::vector<std::string>{"twin.example.com"}));
    EXPECT_EQ(colors, (state::SettingsMap{{"New", "#FBE0E2"}}));

    // One host at other ports: the port deleted takes its own color alone.
    write_profile({{"Основной", "127.0.0.5"}, {"Второй порт", "127.0.0.5"}});
    auto two = listed();
    // Changes the record in memory alone; the file keeps its entries as written. The delete still
    // finds this row's entry and reports it under the key with the port.
    two[1].port = "8081";
    // The plain address is the key of the first row and at the same time the host of the second.
    // Deleting the second must not be taken as a reason to drop it.
    colors = {{"127.0.0.5", "#D9F2E2"}, {"127.0.0.5:8081", "#FBE0E2"}};
    const auto second = state::delete_servers(two, {1}, colors, log());
    EXPECT_EQ(second.removed, (std::vector<std::string>{"127.0.0.5:8081"}));
    EXPECT_EQ(colors, (state::SettingsMap{{"127.0.0.5", "#D9F2E2"}}));
}

// Breaks the profile either before the delete starts or after its write. As the three entries are
// cut in one edit, the result is none or all, with no state in between.
TEST_F(ListRules, ADeleteIsOneEditThatRemovesAllOrNone) {
    struct Case {
        const char* what;
        bool broken_before;  // else the profile breaks right after the delete's write
    };
    for (const Case c :
         {Case{"the profile cannot be read", true}, Case{"it breaks after the write", false}}) {
        SCOPED_TRACE(c.what);
        write_profile({{"Alpha", "alpha.example.com"},
                       {"Beta", "beta.example.com"},
                       {"Gamma", "gamma.example.com"}});
        // Has to be read before the file is broken, as the window too would have read its list
        // earlier.
        const auto servers = listed();
        if (c.broken_before) {
            write_bytes(iiko_core::DEFAULT_CONFIG, BROKEN_PROFILE);
        }
        // Captures the loop's case by reference, which is valid because each round assigns a new
        // hook before its delete runs.
        hook = [&](const std::string& line) {
            // Acts on the first success line. The edit is on disk as a whole by then, so breaking
            // the file here does not keep the other two servers from being reported as removed.
            if (!c.broken_before && line.rfind("✅", 0) == 0) {
                write_bytes(iiko_core::DEFAULT_CONFIG, BROKEN_PROFILE);
            }
        };
        state::SettingsMap colors = {{"alpha.example.com", "#D9F2E2"},
                                     {"Beta", "#FBE0E2"},
                                     {"gamma.example.com", "#DCEBFF"}};
        const std::vector<std::string> all = {"alpha.example.com", "beta.example.com",
                                              "gamma.example.com"};
        const auto outcome = state::delete_servers(servers, {0, 1, 2}, colors, log());
        EXPECT_EQ(outcome.removed, c.broken_before ? std::vector<std::string>{} : all);
        EXPECT_EQ(outcome.not_removed, c.broken_before ? all : std::vector<std::string>{});
        EXPECT_FALSE(outcome.fresh);  // the profile stays broken
        ASSERT_TRUE(outcome.box);
        EXPECT_EQ(outcome.box->kind, Box::Kind::FAILURE);
        const std::string& text = outcome.box->text;
        if (c.broken_before) {
            EXPECT_EQ(outcome.box->title, "Серверы не удалены");
            // Ends before the line number, so the test does not depend on where or how the parser
            // reports the error.
            const std::string head =
                "Профиль клиента Default не изменён, ни один сервер не удалён.\n\nФайл: " +
                platform::path_to_utf8(iiko_core::DEFAULT_CONFIG) + "\nСтрока ";
            EXPECT_EQ(text.rfind(head, 0), 0u) << text;
            // One box carries three things: the error, the servers that were not deleted, and that
            // the list could not be read again. A second box would otherwise be needed for the
            // last.
            EXPECT_NE(text.find("\n\nНе удалены:\nalpha.example.com\nbeta.example.com\n"
                                "gamma.example.com\n\nПрофиль клиента Default не удалось "
                                "прочитать заново"),
                      std::string::npos)
                << text;
            EXPECT_TRUE(lines.empty());  // nothing was cut, nothing to report
        } else {
            // The delete itself succeeded, so the title speaks of the list alone and not of the
            // servers.
            EXPECT_EQ(outcome.box->title, "Список серверов не обновлён");
            EXPECT_EQ(text.rfind("Профиль клиента Default не удалось прочитать заново", 0), 0u)
                << text;
            EXPECT_EQ(lines.size(), 4u);  // the copy and the three removals
        }
        // Only servers actually removed lose their colors, the name-keyed one included.
        EXPECT_EQ(colors.contains("alpha.example.com"), c.broken_before);
        EXPECT_EQ(colors.contains("Beta"), c.broken_before);
        EXPECT_EQ(colors.contains("gamma.example.com"), c.broken_before);
        // The second round counts its lines and must not see those of the first.
        lines.clear();
    }
}

TEST_F(ListRules, DeleteCutsTheEntryOfTheSelectedRowWhereAnAddressIsListedTwice) {
    // With an entry of the same address before them that the list never shows (it has
    // no name): the rows count only the entries they show.
    for (const bool hidden_first : {false, true}) {
        // Deletes once the first and once the second of the two equal addresses, so cutting
        // whichever matches first would fail for row 1.
        for (const std::size_t row : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE(std::to_string(row) + (hidden_first ? ", hidden first" : ""));
            std::vector<std::pair<std::string, std::string>> entries = {
                {"Кафе Старое", "dup.example.com"},
                {"Кафе Новое", "dup.example.com"},
                {"Бар", "bar.example.com"}};
            if (hidden_first) {
                // Now the file has three entries with this address and the list shows two. Row 0
                // is the second of them in the file and row 1 the third; counting the nameless one
                // would cut an entry too early.
                entries.insert(entries.begin(), {"", "dup.example.com"});
            }
            write_profile(entries);
            state::SettingsMap colors = state::SettingsMap::object();
            const auto outcome = state::delete_servers(listed(), {row}, colors, log());
            EXPECT_EQ(outcome.removed, std::vector<std::string>{"dup.example.com"});
            ASSERT_TRUE(outcome.fresh);
            std::vector<std::string> names;
            for (const auto& server : outcome.fresh->servers) {
                names.push_back(server.name);
            }
            // The address is the same in both rows, so the names are compared: with row 0 deleted
            // "Кафе Новое" must be left, with row 1 "Кафе Старое".
            EXPECT_EQ(names,
                      (std::vector<std::string>{row == 0 ? "Кафе Новое" : "Кафе Старое", "Бар"}));
            // The entry without a name stays where it was.
            EXPECT_EQ(read_bytes(iiko_core::DEFAULT_CONFIG)
                          .find("<ServersList>\n    <ServerAddr>dup.example.com</ServerAddr>"),
                      hidden_first ? read_bytes(iiko_core::DEFAULT_CONFIG).find("<ServersList>")
                                   : std::string::npos);
            lines.clear();
        }
    }
}

TEST_F(ListRules, ADeleteKeepsTheProfileAsReadAndTheNewestTwentyCopies) {
    // The bytes as they are on disk: CR LF line ends and a byte-order mark stay.
    const std::string bytes =
        "\xEF\xBB\xBF" + test_support::default_profile_text({{"Alpha", "alpha.example.com"}});
    std::string crlf;
    for (const char c : bytes) {
        // Turns each LF into CR LF and copies other bytes as they are. The fixture's line end is
        // "\n", so a copy made by writing the parsed profile out again would differ from this.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    write_bytes(iiko_core::DEFAULT_CONFIG, crlf);
    state::SettingsMap colors = state::SettingsMap::object();
    state::delete_servers(listed(), {0}, colors, log());
    // Fatal, since the lines below use only_copy(), which has no real path to give for another
    // count.
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_EQ(read_bytes(only_copy()), crlf);
    EXPECT_EQ(lines.front(), "Копия профиля Default: " + platform::path_to_utf8(only_copy()));
    const std::string name = platform::path_to_utf8(only_copy().filename());
    // The name holds the time of the delete, so its length is compared, not its text: 27
    // characters, which leaves no room for a number after the time.
    EXPECT_EQ(name.size(), std::string("Default-20261216-120000.xml").size()) << name;

    // Twenty more deletes, most within one second: the newest twenty stay, numbered
    // within their second, and a file of another kind in the folder is left alone.
    write_bytes(state::profile_copies_dir() / "notes.txt", "mine");
    for (int i = 0; i < 20; ++i) {
        // The delete of the round before took the sole entry, so without a new profile there would
        // be no row 0 to delete.
        write_profile({{"Alpha", "alpha.example.com"}});
        state::delete_servers(listed(), {0}, colors, log());
    }
    const auto kept = copies();
    // 21 deletes made 21 copies and the oldest one went, which leaves 20; the text file makes 21
    // entries again. If it were counted among the copies, one copy fewer would remain.
    EXPECT_EQ(kept.size(), 21u);  // 20 copies and notes.txt
    EXPECT_TRUE(fs::exists(state::profile_copies_dir() / "notes.txt"));
    EXPECT_FALSE(fs::exists(state::profile_copies_dir() / name)) << "the oldest copy is removed";
}

// The copy comes before every other step of a delete. When it fails, the profile, the domain
// folder, the colors and the log must all be as before.
TEST_F(ListRules, ACopyThatCannotBeWrittenStopsTheDeleteWithNothingChanged) {
    write_profile({{"Alpha", "alpha.example.com"}, {"Beta", "beta.example.com"}});
    fs::create_directories(iiko_core::domain_dir("alpha"));
    const std::string before = profile();
    // The folder has to exist for the next line, which puts a file in it at the path where the
    // copies' folder would be made.
    fs::create_directories(state::APP_DIR);
    write_bytes(state::profile_copies_dir(), "a file where the folder belongs");
    state::SettingsMap colors = {{"alpha.example.com", "#D9F2E2"}};
    const auto outcome = state::delete_servers(listed(), {0, 1}, colors, log());
    EXPECT_TRUE(outcome.removed.empty());
    EXPECT_EQ(profile(), before);
    EXPECT_TRUE(fs::exists(iiko_core::domain_dir("alpha")));
    EXPECT_TRUE(colors.contains("alpha.example.com"));
    EXPECT_TRUE(lines.empty());
    ASSERT_TRUE(outcome.box);
    EXPECT_EQ(outcome.box->title, "Серверы не удалены");
    // The box names the folder in which the copy could not be kept, as the profile itself is not
    // at fault here.
    EXPECT_NE(outcome.box->text.find("Не удалось сохранить копию профиля Default в " +
                                     platform::path_to_utf8(state::profile_copies_dir())),
              std::string::npos)
        << outcome.box->text;
    EXPECT_NE(outcome.box->text.find("Не удалены:\nalpha.example.com\nbeta.example.com"),
              std::string::npos);
}

// ---- Colors ----

TEST(ServerColors, SetForEverySelectedAddressAndClearedWithTheNameKeyedEntry) {
    const std::vector<ServerRecord> servers = {
        {"Alpha", "alpha.example.com", "443", "https", ""},
        {"Beta", "beta.example.com", "443", "https", ""},
        {"Gamma", "gamma.example.com", "443", "https", ""},
        {"Beta copy", "beta.example.com", "443", "https", ""},
    };
    // Two entries under names, for two servers that share one address. They show below which of
    // them a change to that address touches.
    state::SettingsMap colors = {{"Beta", "#FBE0E2"}, {"Beta copy", "#FBE0E2"}};
    // The map is changed in place. The full list is passed along with the chosen servers, because
    // whether a color kept under an address belongs to one server depends on how many are listed
    // there.
    state::apply_server_color(colors, servers, {servers[0], servers[1], servers[2]}, "#D9F2E2");
    // A set color leaves entries under names alone.
    EXPECT_EQ(colors, (state::SettingsMap{{"Beta", "#FBE0E2"},
                                          {"Beta copy", "#FBE0E2"},
                                          {"alpha.example.com", "#D9F2E2"},
                                          {"beta.example.com", "#D9F2E2"},
                                          {"gamma.example.com", "#D9F2E2"}}));
    // Clearing removes the address entry and that of the chosen server's name only.
    state::apply_server_color(colors, servers, {servers[1]}, "");
    // "Beta" and "beta.example.com" are gone. "Beta copy" stays although its address is the same,
    // because that server was not the one chosen.
    EXPECT_EQ(colors, (state::SettingsMap{{"Beta copy", "#FBE0E2"},
                                          {"alpha.example.com", "#D9F2E2"},
                                          {"gamma.example.com", "#D9F2E2"}}));
    // A server with no entry at all, or an address no server has, clears nothing else.
    state::apply_server_color(colors, servers, {{"Zeta", "zeta.example.com", "443", "https", ""}},
                              "");
    // The count from the step before: nothing was removed for a server that has no color.
    EXPECT_EQ(colors.size(), 3u);
    EXPECT_EQ(state::color_applied_line(3), "Обновлён цвет серверов: 3");
    EXPECT_EQ(state::color_refusal_box(), (Box{Box::Kind::INFO, "Цвет сервера",
                                               "Сначала выберите сервер или несколько серверов."}));
}

TEST(ServerColors, EachPortOfAHostHasItsOwnAndASoleServerKeepsItsAddressColor) {
    // Three servers share a host and differ by port or path, and one is alone at its host though
    // not at the usual port. The two groups follow different rules for a color kept under the bare
    // address.
    const iiko_core::ServerRecords servers = {
        {"Бета основной", "127.0.0.5", "443", "https", "", "/resto"},
        {"Бета второй порт", "127.0.0.5", "8081", "https", "", "/resto"},
        {"Бета второй путь", "127.0.0.5", "8081", "https", "", "/resto2"},
        {"Один на порту", "Solo.example", "8080", "http", "", "/resto"},
    };
    // Kept under the addresses before the ports told the servers apart.
    state::SettingsMap colors = {{"127.0.0.5", "#FBE0E2"}, {"Solo.example", "#D9F2E2"}};
    // Builds the index anew on each call, so the result reflects the map as it is at that moment.
    // The colors come in the order of the servers, with "" for none.
    const auto shown = [&] {
        const state::ColorIndex index(colors, servers);
        std::vector<std::string> shown;
        for (const auto& server : servers) {
            shown.push_back(index.color_of(server));
        }
        return shown;
    };
    // Three servers at 127.0.0.5: the address's color is the plain one's alone.
    EXPECT_EQ(shown(), (std::vector<std::string>{"#FBE0E2", "", "", "#D9F2E2"}));

    state::apply_server_color(colors, servers, {servers[1]}, "#DCEBFB");
    EXPECT_EQ(shown(), (std::vector<std::string>{"#FBE0E2", "#DCEBFB", "", "#D9F2E2"}));
    // The key has the port but not the path, since "/resto" is the usual one. The third server, at
    // the same port with "/resto2", therefore has a key of its own and stayed without a color
    // above.
    EXPECT_EQ(colors["127.0.0.5:8081"], "#DCEBFB");
    state::apply_server_color(colors, servers, {servers[2]}, "#FFF1C7");
    EXPECT_EQ(colors["127.0.0.5:8081/resto2"], "#FFF1C7");

    // Clearing the sole server's color removes what it was shown from, its address's too.
    state::apply_server_color(colors, servers, {servers[3]}, "");
    // The color was shown through the bare address, not through a key with port 8080. Removing
    // just the latter would leave the server colored after the user cleared it.
    EXPECT_FALSE(colors.contains("Solo.example"));
    // Clearing one port leaves the others.
    state::apply_server_color(colors, servers, {servers[1]}, "");
    // The first and third servers keep their colors: clearing went by the full key of the second,
    // not by the host or port it shares with them.
    EXPECT_EQ(shown(), (std::vector<std::string>{"#FBE0E2", "", "#FFF1C7", ""}));
}
