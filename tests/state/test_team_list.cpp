// The team's list in a shared folder: what a file gives, the reasons a read fails, the
// copy kept of the last good read, and single edits under the lock file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "iiko_core/server_identity.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "sandbox.h"
#include "state/team_edits.h"
#include "state/team_list.h"
#include "state/team_list_edit.h"

namespace fs = std::filesystem;
using state::TeamEditResult;
using state::TeamRow;
using test_support::read_bytes;
using test_support::write_bytes;

namespace {

// The UTF-8 byte order mark. An edit writes the list with it in front, so the expected bytes start
// with it; a file holding only the mark and a line break still counts as empty. As a string_view
// it has to become a std::string before text can be added to it.
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The text in windows-1251, as a Russian Excel saves "CSV": Cyrillic and ASCII only.
std::string cp1251(std::string_view utf8) {
    std::string out;
    // Walks bytes, not characters: an ASCII byte goes through as it is, and any other byte is
    // taken as the first of a two-byte UTF-8 sequence. Longer sequences, such as a long dash, are
    // not handled, so test texts passed here must stay within Cyrillic, « and ».
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // The increment takes the second byte here, so the loop's own step then lands on the next
        // character. The text must not end in the middle of a pair.
        const auto d = static_cast<unsigned char>(utf8[++i]);
        // Five bits from the first byte and six from the second. «А» is D0 90: 0x10 shifted by six
        // is 0x400, and with 0x10 added that is 0x410.
        const char32_t cp = ((c & 0x1F) << 6) | (d & 0x3F);
        if (cp < 0x100) {
            out += static_cast<char>(cp);  // « and », where windows-1251 has them too
        } else if (cp == 0x401) {
            out += '\xA8';
        } else if (cp == 0x451) {
            out += '\xB8';
        } else {
            // From «А» to «я» both tables run in the same order, so one offset serves: 0x410 gives
            // 0xC0 and 0x44F gives 0xFF. Ё and ё lie outside that run and need their own branches
            // above.
            out += static_cast<char>(0xC0 + (cp - 0x410));
        }
    }
    return out;
}

iiko_core::ServerRecord server(std::string name, std::string addr, std::string port = "443",
                               std::string path = "/resto") {
    // The values follow the record's field order. The protocol is fixed as https here, so a test
    // that needs an http server spells the whole record out.
    return {std::move(name), std::move(addr), std::move(port), "https", "", std::move(path)};
}

// Gives each row's server key in list order, so a comparison checks the order as well as the set.
// The key leaves out what is usual and keeps what is not: port 443 with /resto gives
// "a.example.ru", port 8443 gives "a.example.ru:8443". Names, colors and logins are not compared.
std::vector<std::string> addresses(const state::TeamList& list) {
    std::vector<std::string> out;
    for (const auto& row : list.rows) {
        out.push_back(iiko_core::server_key(row.server));
    }
    return out;
}

class TeamListTest : public ::testing::Test {
protected:
    // Declared first because the members below build their paths from it, and members are
    // initialized in the order of declaration.
    test_support::TempDir dir;
    fs::path file = dir / "share/team.csv";
    // The first time is the age past which a lock counts as abandoned: the stale-lock test uses
    // locks 31 and 40 seconds old against these 30. The copies' folder lies outside the share, so
    // tests that list the share's folder do not meet the copies. The last member, the stage
    // callback, stays empty.
    state::TeamEditOptions options{
        {std::chrono::milliseconds(30'000), std::chrono::milliseconds(300)}, dir / "backups", {}};

    // Makes the folder only. The list itself is missing until a test writes it or calls
    // create_team_list, and the test of a failing share starts from just that state.
    void SetUp() override { fs::create_directories(file.parent_path()); }
    void write(std::string_view bytes) { write_bytes(file, bytes); }
};

TEST_F(TeamListTest, ARussianExcelFileReadsAndAnEditWritesItInTheExportsFormThatReadsBackTheSame) {
    write(
        cp1251("Имя;Адрес;Порт;Протокол;Путь;Цвет;Логин\r\n"
               "Кафе «Ёлка»;elka.example.ru;;;;Зелёный;повар\r\n"
               "Бар;10.0.0.5;8080;http;/resto2;#fbe0e2;\r\n"
               "Склад;sklad.example.ru;;;;Без цвета;admin\r\n"));
    const state::TeamRead before = state::read_team_list(file);
    // An assertion rather than an expectation, since the list is dereferenced below and a failed
    // read has none.
    ASSERT_TRUE(before.ok()) << before.why;
    // Empty cells come back as the defaults 443, https and /resto. Colors are held as palette
    // codes whatever the file says: «Зелёный» becomes #D9F2E2, #fbe0e2 is raised to capitals, and
    // «Без цвета» becomes an empty string.
    const std::vector<TeamRow> expected = {
        {server("Кафе «Ёлка»", "elka.example.ru"), "#D9F2E2", "повар"},
        {{"Бар", "10.0.0.5", "8080", "http", "", "/resto2"}, "#FBE0E2", ""},
        {server("Склад", "sklad.example.ru"), "", "admin"},
    };
    EXPECT_EQ(before.list->rows, expected);

    const TeamRow added{server("Новый", "new.example.ru"), "#DCEBFF", ""};
    const TeamEditResult edit = state::add_team_server(file, added, options);
    ASSERT_TRUE(edit.done()) << edit.why;
    const std::string written = read_bytes(file);
    // Compared as whole bytes, because one edit rewrites all the rows and not just the new one:
    // UTF-8 with the mark, the export's column order with the protocol before the port, defaults
    // written out, and color codes turned into names, so #FBE0E2 becomes «Красный».
    EXPECT_EQ(written, std::string(BOM) +
                           "Имя;Адрес;Протокол;Порт;Путь;Версия;Цвет;Логин\r\n"
                           "Кафе «Ёлка»;elka.example.ru;https;443;/resto;;Зелёный;повар\r\n"
                           "Бар;10.0.0.5;http;8080;/resto2;;Красный;\r\n"
                           "Склад;sklad.example.ru;https;443;/resto;;;admin\r\n"
                           "Новый;new.example.ru;https;443;/resto;;Синий;\r\n");
    std::vector<TeamRow> after = expected;
    after.push_back(added);
    const state::TeamRead again = state::read_team_list(file);
    ASSERT_TRUE(again.ok()) << again.why;
    EXPECT_EQ(again.list->rows, after);
    // The list returned by the edit must equal a fresh read of the file, so a caller can show it
    // without reading again.
    EXPECT_EQ(edit.list->rows, after);
    EXPECT_FALSE(fs::exists(state::team_lock_file(file)));
}

// The colors are written under each row's server key: servers of one host at other ports
// and paths keep their own, and one without a color between them takes none of theirs.
TEST(TeamListCsv, EachRowsColorReadsBackWithItsOwnServer) {
    const std::vector<TeamRow> rows = {
        {server("Прод", "chain.example.ru"), "#D9F2E2", ""},
        {server("Тест", "chain.example.ru", "8080"), "#FBE0E2", "тест"},
        {server("Без цвета", "chain.example.ru", "9090"), "", ""},
        {server("Второй путь", "chain.example.ru", "443", "/resto2"), "#DCEBFF", ""},
        {server("Другой", "other.example.ru"), "#EAE2FF", ""},
    };
    const state::TeamList read = state::parse_team_list(state::team_list_csv(rows));
    EXPECT_EQ(read.rows, rows);
    // Servers of one host at another port or path are not duplicates; had they been taken for
    // such, they would be counted here.
    EXPECT_EQ(read.skipped, 0u);
}

TEST_F(TeamListTest, APasswordColumnIsNeverReadReportedOnceAndDroppedByTheNextEdit) {
    for (const std::string header : {"Пароль", "Password", "pass"}) {
        SCOPED_TRACE(header);
        // Two password columns at once: the one under test, and Password2 at the end of the row,
        // which must not shift or replace the login between them.
        write("Имя;Адрес;" + header + ";Логин;Password2\r\nКафе;cafe.example.ru;s3cret;ivan;x\r\n");
        const state::TeamRead read = state::read_team_list(file);
        ASSERT_TRUE(read.ok()) << read.why;
        // Only the first password column is named, spelled as in the file, although Password2 is
        // ignored too.
        EXPECT_EQ(read.list->ignored_password_column, header);
        EXPECT_EQ(state::ignored_password_line(*read.list),
                  "В списке команды столбец «" + header +
                      "» не прочитан: пароли в общем файле не хранятся");
        EXPECT_EQ(read.list->rows,
                  std::vector<TeamRow>({{server("Кафе", "cafe.example.ru"), "", "ivan"}}));

        // The address differs from the file's in letter case, so the row must be found by its
        // server key and not by its text.
        ASSERT_TRUE(
            state::set_team_color(file, server("Кафе", "CAFE.example.ru"), "#EAE2FF", options)
                .done());
        const std::string written = read_bytes(file);
        EXPECT_EQ(written.find("s3cret"), std::string::npos);
        // For the header "Password" this search would also find a "Password2" left behind.
        EXPECT_EQ(written.find(header), std::string::npos);
        EXPECT_EQ(state::read_team_list(file).list->rows.at(0).color, "#EAE2FF");
    }
}

TEST_F(TeamListTest, AFileThatIsNoTeamListSaysWhy) {
    struct Case {
        std::string bytes;
        std::string why;
    };
    // The archive bytes carry an explicit length because they contain zeros, at which a plain C
    // string would end. A header without an address column, or with no usable row under it, is no
    // list. A file counts as cut short when a quote is never closed, or when the last line has no
    // line break and fewer cells than the header: «Бар;bar.exa» has two of three.
    const std::vector<Case> cases = {
        {"", "файл пуст"},
        {std::string(BOM) + "\r\n", "файл пуст"},
        {"<?xml version=\"1.0\"?><config/>", "файл не является списком серверов"},
        {std::string("PK\x03\x04\x00\x00garbage", 14), "файл не является списком серверов"},
        {"Имя;Комментарий\r\nКафе;хороший\r\n", "файл не является списком серверов"},
        {"Имя;Адрес\r\nКафе;нет точки\r\nБар;\r\n", "файл не является списком серверов"},
        {"Имя;Адрес;Путь\r\n\"Кафе;cafe.exa", "файл записан не полностью"},
        {"Имя;Адрес;Порт\r\nКафе;cafe.example.ru;443\r\nБар;bar.exa", "файл записан не полностью"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        write(c.bytes);
        const state::TeamRead read = state::read_team_list(file);
        EXPECT_FALSE(read.ok());
        EXPECT_EQ(read.why, c.why);
    }
    // A header alone is a list, empty; a last line without its line break, but whole,
    // is read; bad rows beside good ones are counted and left out.
    write("Имя;Адрес\r\n");
    EXPECT_TRUE(state::read_team_list(file).list->rows.empty());
    write("Имя;Адрес\r\nКафе;cafe.example.ru\r\nБар;нет точки\r\nКафе 2;CAFE.example.ru");
    const state::TeamRead read = state::read_team_list(file);
    ASSERT_TRUE(read.ok()) << read.why;
    EXPECT_EQ(addresses(*read.list), std::vector<std::string>{"cafe.example.ru"});
    // One for the address without a dot, one for CAFE.example.ru, which has the same key as the
    // first row. The first of two equal servers is the one kept.
    EXPECT_EQ(read.list->skipped, 2u);
}

TEST_F(TeamListTest, AShareThatFailsGivesTheReasonAndTheCopyOfTheLastGoodRead) {
    // Nothing here creates the settings folder, so the first good read has to make it in order to
    // store its copy.
    const fs::path copy = dir / "settings/team-list.csv";
    state::TeamShown shown = state::look_at_team_list(file, copy);
    // With neither a file nor an earlier copy there is no list to show, and the line gives the
    // reason without speaking of a copy.
    EXPECT_FALSE(shown.list);
    EXPECT_EQ(shown.line, "Список команды недоступен (файл не найден)");

    const std::string good = std::string(BOM) + "Имя;Адрес\r\nКафе;cafe.example.ru\r\n";
    write(good);
    shown = state::look_at_team_list(file, copy);
    ASSERT_TRUE(shown.list);
    EXPECT_FALSE(shown.from_copy);
    EXPECT_EQ(shown.line, "");
    EXPECT_EQ(shown.stamp, state::team_list_stamp(file));
    // The copy holds the file's own bytes, not the list written out again in the export's form.
    EXPECT_EQ(read_bytes(copy), good);

    // Garbage in the file's place: the copy stays the good one and is shown, with its time.
    write("Имя;Адрес\r\n\"Бар;bar.exa");
    // The stamp kept from the last look no longer matches, which is how a holder of the old result
    // learns that the file changed.
    EXPECT_NE(shown.stamp, state::team_list_stamp(file));
    shown = state::look_at_team_list(file, copy);
    ASSERT_TRUE(shown.list);
    EXPECT_TRUE(shown.from_copy);
    EXPECT_EQ(addresses(*shown.list), std::vector<std::string>{"cafe.example.ru"});
    EXPECT_EQ(read_bytes(copy), good);
    // The time is taken from the copy itself, so the expected line does not depend on when the
    // test runs. The check after it pins the wording in front of that time.
    const auto copy_time = state::read_team_copy(copy)->when;
    EXPECT_EQ(shown.line, state::team_unavailable_line("файл записан не полностью", copy_time));
    EXPECT_TRUE(shown.line.starts_with(
        "Список команды недоступен (файл записан не полностью) — показана копия от "));

    fs::remove(file);
    EXPECT_EQ(state::read_team_list(file).why, "файл не найден");
    // The order matters: with the folder still there the reason was the missing file, and only now
    // is it the folder.
    fs::remove_all(file.parent_path());
    EXPECT_EQ(state::read_team_list(file).why, "папка недоступна");
    EXPECT_FALSE(state::team_list_stamp(file).exists);
    fs::create_directories(file);  // a folder in the file's place
    EXPECT_EQ(state::read_team_list(file).why, "файл не является списком серверов");
}

TEST_F(TeamListTest, EditsAreMadeToTheFileAsItIsNowAndRefusedWhereTheyNoLongerApply) {
    ASSERT_TRUE(state::create_team_list(file).done());
    const std::string empty = read_bytes(file);
    // Made again, it is left as it is.
    ASSERT_TRUE(
        state::add_team_server(file, {server("A", "a.example.ru"), "", ""}, options).done());
    const std::string with_a = read_bytes(file);
    // Creating over an existing list counts as done but must not empty it, or the servers already
    // entered would be lost.
    EXPECT_TRUE(state::create_team_list(file).done());
    EXPECT_EQ(read_bytes(file), with_a);

    // Another computer adds B meanwhile; an edit here keeps it.
    write(with_a + "B;b.example.ru;https;443;/resto;;;\r\n");
    ASSERT_TRUE(
        state::add_team_server(file, {server("A2", "a.example.ru", "8443"), "", ""}, options)
            .done());
    // New rows go to the end, after the one that came from outside, and the same host at port 8443
    // is a server of its own.
    EXPECT_EQ(addresses(*state::read_team_list(file).list),
              (std::vector<std::string>{"a.example.ru", "b.example.ru", "a.example.ru:8443"}));

    // The first step below is refused and changes nothing, so these are also the bytes just before
    // the delete.
    const std::string before_delete = read_bytes(file);
    struct Step {
        std::string what;
        TeamEditResult result;
        TeamEditResult::Outcome outcome;
        std::string why;
    };
    // The edits run here, while the list is being built, and braces fix their order from first to
    // last. All five are over before the loop checks the first, and each depends on those before
    // it: the color for A is refused because the second step removed A.
    const std::vector<Step> steps = {
        {"add A again (another letter case)",
         state::add_team_server(file, {server("A", "A.Example.RU"), "", ""}, options),
         TeamEditResult::Outcome::REFUSED, "уже в списке"},
        {"delete A", state::remove_team_server(file, server("A", "a.EXAMPLE.ru"), options),
         TeamEditResult::Outcome::DONE, ""},
        {"delete A again", state::remove_team_server(file, server("A", "a.example.ru"), options),
         TeamEditResult::Outcome::REFUSED, "уже удалён"},
        {"color A", state::set_team_color(file, server("A", "a.example.ru"), "#D9F2E2", options),
         TeamEditResult::Outcome::REFUSED, "уже удалён"},
        {"color B", state::set_team_color(file, server("B", "b.example.ru"), "#d4edda", options),
         TeamEditResult::Outcome::DONE, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.result.outcome, step.outcome);
        EXPECT_EQ(step.result.why, step.why);
        // A refused edit gives the current list too, so the caller can show why it no longer
        // applied.
        EXPECT_TRUE(step.result.list);
    }
    // The delete kept the file as it was before it, and only the delete did.
    ASSERT_TRUE(steps[1].result.copy);
    EXPECT_EQ(read_bytes(*steps[1].result.copy), before_delete);
    // Exactly one copy: neither the refused second delete nor the color change may add another.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "backups"), fs::directory_iterator()), 1);
    const state::TeamList now = *state::read_team_list(file).list;
    EXPECT_EQ(addresses(now), (std::vector<std::string>{"b.example.ru", "a.example.ru:8443"}));
    EXPECT_EQ(now.rows[0].color, "#D9F2E2");  // the older spelling as the palette's
    EXPECT_NE(empty, read_bytes(file));
    EXPECT_FALSE(fs::exists(state::team_lock_file(file)));
}

TEST_F(TeamListTest, ALiveLockIsWaitedForAndAStaleOneIsTakenOver) {
    ASSERT_TRUE(state::create_team_list(file).done());
    const std::string before = read_bytes(file);
    const fs::path lock = state::team_lock_file(file);
    // The lock's time is in milliseconds since the epoch by the system clock, so the texts below
    // must use the same unit.
    const auto now_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::string live =
        "user=ivanov\r\nhost=PC-7\r\npid=12\r\ntime=" + std::to_string(now_ms()) +
        "\r\ntoken=abc\r\n";
    write_bytes(lock, live);
    TeamEditResult busy =
        state::add_team_server(file, {server("A", "a.example.ru"), "", ""}, options);
    // FAILED and not REFUSED: the server could still be added once the lock is free, while a
    // refusal means the list itself rules the edit out.
    EXPECT_EQ(busy.outcome, TeamEditResult::Outcome::FAILED);
    // The user and host come from the lock's own lines.
    EXPECT_EQ(busy.why, "список команды правит ivanov на PC-7");
    EXPECT_EQ(read_bytes(file), before);
    EXPECT_EQ(read_bytes(lock), live);  // another's lock is never dropped

    // A crashed writer's: one that says when, and one cut short that says nothing. It
    // may have left its new file half-written beside the list; the next edit removes it.
    write_bytes(file.parent_path() / ("." + file.filename().string() + ".tmp-99999-0-1"),
                "Имя;Адрес;Прото");
    struct Stale {
        std::string what;
        std::string text;
    };
    for (const Stale& stale :
         {Stale{"dated", "user=ivanov\r\nhost=PC-7\r\npid=12\r\ntime=" +
                             std::to_string(now_ms() - 31'000) + "\r\ntoken=abc\r\n"},
          Stale{"empty", ""}}) {
        SCOPED_TRACE(stale.what);
        write_bytes(lock, stale.text);
        // Writing the lock has just made its file time current. An empty lock holds no time of its
        // own, so only the file's age can show it is stale; 40 seconds is past the limit of 30.
        fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::seconds(40));
        // A new address each round, since the first round's server stays in the list and would be
        // refused as already there.
        const std::string addr = stale.what + ".example.ru";
        const TeamEditResult edit =
            state::add_team_server(file, {server("A", addr), "", ""}, options);
        EXPECT_TRUE(edit.done()) << edit.why;
        EXPECT_FALSE(fs::exists(lock));
    }
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        // No claims left, nor the dead writer's new file.
        EXPECT_EQ(entry.path().extension(), ".csv") << entry.path();
    }
}

TEST_F(TeamListTest, AnEditThatCannotBeWrittenLeavesTheFileAndSaysWhy) {
    ASSERT_TRUE(state::create_team_list(file).done());
    ASSERT_TRUE(
        state::add_team_server(file, {server("A", "a.example.ru"), "", ""}, options).done());
    const std::string before = read_bytes(file);

    // A delete whose copy cannot be kept (a file where the copies' folder would be).
    write_bytes(dir / "not-a-folder", "x");
    state::TeamEditOptions no_copies = options;
    // A plain file stands where the folder should be, so no copy can be made inside it. The other
    // options stay as they were.
    no_copies.copies_dir = dir / "not-a-folder";
    const TeamEditResult no_copy =
        state::remove_team_server(file, server("A", "a.example.ru"), no_copies);
    EXPECT_EQ(no_copy.outcome, TeamEditResult::Outcome::FAILED);
    EXPECT_TRUE(no_copy.why.starts_with("не удалось сохранить копию списка: ")) << no_copy.why;
    // The copy comes before the change: if it cannot be kept, the delete is given up and the row
    // stays.
    EXPECT_EQ(read_bytes(file), before);

    // The list gone from the share, or garbage in its place.
    write("Имя;Адрес\r\n\"Бар;bar.exa");
    EXPECT_EQ(state::add_team_server(file, {server("B", "b.example.ru"), "", ""}, options).why,
              "файл записан не полностью");
    // An edit must not replace a file it cannot read with a fresh list, since the cut-short rows
    // might still be rescued by hand.
    EXPECT_EQ(read_bytes(file), "Имя;Адрес\r\n\"Бар;bar.exa");
    fs::remove_all(file.parent_path());
    EXPECT_EQ(state::add_team_server(file, {server("B", "b.example.ru"), "", ""}, options).why,
              "папка недоступна");
    // Nor may an edit create the missing folder again: that would start a new list where the share
    // used to be.
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST_F(TeamListTest, WhetherTheUserMayEditTheListIsFoundWithoutLeavingAnythingBehind) {
    ASSERT_TRUE(state::create_team_list(file).done());
    // An empty optional means the list can be edited; otherwise the value is the reason to show.
    EXPECT_EQ(state::team_list_not_writable(file), std::nullopt);
    // Only the list is left in its folder: the probe made to find out is gone.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<fs::path>{"team.csv"});

    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(state::team_list_not_writable(file), "файл только для чтения");
    // Write permission is given back before the removal below, since some platforms refuse to
    // delete a read-only file.
    fs::permissions(file, fs::perms::owner_all);

    fs::remove_all(file.parent_path());
    EXPECT_EQ(state::team_list_not_writable(file), "папка недоступна");
}

TEST_F(TeamListTest, TheWindowsEditsOfSeveralServersEachSayWhatTheyCameTo) {
    ASSERT_TRUE(state::create_team_list(file).done());
    const auto a = server("Альфа", "a.example.ru");
    const auto b = server("Бета", "b.example.ru", "8080");
    using state::TeamEditKind;

    // The same server stands twice in one request. The edits are applied in turn, so the second
    // «Альфа» meets the first already in the list: three lines, two done.
    state::TeamEditReport added =
        state::edit_team_list(file, {TeamEditKind::ADD, {a, b, a}, ""}, options);
    EXPECT_EQ(added.done, 2u);
    EXPECT_EQ(added.lines,
              (std::vector<std::string>{
                  "Сервер «Альфа» (a.example.ru) добавлен в список команды",
                  "Сервер «Бета» (b.example.ru:8080) добавлен в список команды",
                  "Сервер «Альфа» (a.example.ru) не добавлен в список команды: уже в списке"}));
    ASSERT_TRUE(added.box);
    EXPECT_EQ(added.box->kind, state::Box::Kind::INFO);  // refused, nothing failed
    ASSERT_TRUE(added.list);
    EXPECT_EQ(addresses(*added.list),
              (std::vector<std::string>{"a.example.ru", "b.example.ru:8080"}));

    state::TeamEditReport colored =
        state::edit_team_list(file, {TeamEditKind::COLOR, {b}, "#D9F2E2"}, options);
    // An edit that went through whole shows no box; the one above appeared with a refusal among
    // its results.
    EXPECT_FALSE(colored.box);
    ASSERT_TRUE(colored.list);
    EXPECT_EQ(colored.list->rows.at(1).color, "#D9F2E2");

    state::TeamEditReport removed =
        state::edit_team_list(file, {TeamEditKind::REMOVE, {a}, ""}, options);
    EXPECT_EQ(removed.lines,
              std::vector<std::string>{"Сервер «Альфа» (a.example.ru) удалён из списка команды"});
    EXPECT_EQ(addresses(*removed.list), std::vector<std::string>{"b.example.ru:8080"});

    // A list that cannot be written: a failure box that says the file was left as it was.
    fs::remove_all(file.parent_path());
    state::TeamEditReport failed =
        state::edit_team_list(file, {TeamEditKind::ADD, {a}, ""}, options);
    ASSERT_TRUE(failed.box);
    EXPECT_EQ(failed.box->kind, state::Box::Kind::FAILURE);
    EXPECT_NE(failed.box->text.find("папка недоступна"), std::string::npos) << failed.box->text;
    // With the folder gone there is no current list to hand back, unlike after a refusal.
    EXPECT_FALSE(failed.list);
}

TEST_F(TeamListTest, TheNamedCredentialColumnIsReadAndWrittenBackWithTheLogins) {
    // The header says «Название» where other tests have «Имя», and both are read as the name. The
    // file has no byte order mark and is still read as UTF-8.
    write("Название;Адрес;Логин;Доступ\r\n"
          "Кафе;cafe.example.ru;админ;Сеть кафе\r\n"
          "Бар;bar.example.ru;;\r\n");
    const state::TeamRead read = state::read_team_list(file);
    ASSERT_TRUE(read.ok()) << read.why;
    ASSERT_EQ(read.list->rows.size(), 2u);
    EXPECT_EQ(read.list->rows[0].access, "Сеть кафе");
    EXPECT_EQ(read.list->rows[0].login, "админ");
    EXPECT_EQ(read.list->rows[1].access, "");
    // Written in the export's form with both columns, it reads back the same; with names
    // alone the file gains no login column.
    EXPECT_EQ(state::parse_team_list(state::team_list_csv(read.list->rows)).rows, read.list->rows);
    // Clears the logins but keeps the access names, to show that the two columns are written
    // independently.
    std::vector<state::TeamRow> names_only = read.list->rows;
    for (auto& row : names_only) {
        row.login.clear();
    }
    const std::string csv = state::team_list_csv(names_only);
    // The login column appears only when some row has a login, so a list with access names alone
    // does not gain an empty one.
    EXPECT_EQ(csv.find("Логин"), std::string::npos);
    EXPECT_EQ(state::parse_team_list(csv).rows, names_only);
}

}  // namespace
