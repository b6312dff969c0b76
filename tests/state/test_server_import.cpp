// Servers brought in from a file and the list written out, on real files in a temporary
// APPDATA: what a CSV table or a client profile gives, what the plan makes of each row,
// the one edit of the Default profile with its copy and its log lines, the export and
// the round trip through it, and files that are refused without anything written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/servers.h"
#include "platform/env.h"
#include "profile_text.h"
#include "sandbox.h"
#include "state/profile_backups.h"
#include "state/server_import.h"
#include "utf8.h"

namespace fs = std::filesystem;
using iiko_core::ServerRecord;
using state::ImportEntry;
using state::ImportFileError;
using test_support::read_bytes;
using test_support::write_bytes;

namespace {

class Import : public ::testing::Test {
protected:
    // The line end is fixed to "\n" so that the profile's bytes are the same on each platform and
    // can be compared with literal text.
    void SetUp() override {
        iiko_core::set_appdata(dir_.path());
        iiko_core::set_profile_line_end("\n");
        state::APP_DIR = dir_.path() / "orvinta";
    }
    // The line end is global and would leak into later tests of the same process. The two paths
    // are not put back; the next SetUp sets them again.
    void TearDown() override { iiko_core::set_profile_line_end(iiko_core::NATIVE_LINE_END); }

    void write_profile(const std::vector<std::pair<std::string, std::string>>& servers) {
        write_bytes(iiko_core::DEFAULT_CONFIG, test_support::default_profile_text(servers));
    }
    std::string profile() const { return read_bytes(iiko_core::DEFAULT_CONFIG); }
    std::vector<ServerRecord> listed() const { return iiko_core::read_server_list().servers.to_vector(); }
    fs::path file(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        write_bytes(path, bytes);
        return path;
    }
    std::vector<fs::path> copies() const {
        std::vector<fs::path> found;
        if (fs::exists(state::profile_copies_dir())) {
            for (const auto& e : fs::directory_iterator(state::profile_copies_dir())) {
                found.push_back(e.path());
            }
        }
        return found;
    }
    iiko_core::LogCallback log() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
    // Every row that the plan adds, chosen.
    static std::vector<std::size_t> all_rows(const state::ImportPlan& plan) {
        std::vector<std::size_t> rows(plan.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i] = i;
        }
        return rows;
    }

    test_support::TempDir dir_;
    std::vector<std::string> lines;
};

ImportEntry entry(std::size_t place, std::string name, std::string addr, std::string port = "",
                  std::string protocol = "", std::string path = "", std::string version = "") {
    return {place, name, addr, port, protocol, path, version, false};
}

// An entry whose CSV row opens a quote that nothing closes.
ImportEntry unclosed(ImportEntry e) {
    e.unclosed_quote = true;
    return e;
}

}  // namespace

TEST(ImportFile, ReadsTheServersOfACsvTableAsPeopleMakeIt) {
    struct Case {
        std::string what;
        std::string bytes;
        std::vector<ImportEntry> entries;
    };
    const std::vector<Case> cases = {
        {"header in Russian, UTF-8 with BOM",
         "\xEF\xBB\xBFИмя;Адрес;Порт;Протокол;Путь\r\nКафе;a.ru;8080;http;/resto\r\n",
         {entry(2, "Кафе", "a.ru", "8080", "http", "/resto")}},
        {"header in English in another order, any case, with an unknown column",
         "ADDRESS,Note,name,Protocol,ServerSubUrl,PORT,Version\nb.ru,x,Бар,https,/r,443,8.1\n",
         {entry(2, "Бар", "b.ru", "443", "https", "/r", "8.1")}},
        {"other names of the name column, tab separated",
         "Сервер\tадрес\nC\tc.ru\n",
         {entry(2, "C", "c.ru")}},
        {"название and путь",
         "название;адрес;путь\nD;d.ru;/x\n",
         {entry(2, "D", "d.ru", "", "", "/x")}},
        {"no header: name, address, port, protocol, path",
         "Кафе;a.ru;9080;http;/resto;extra;more\nБар;b.ru\n",
         {entry(1, "Кафе", "a.ru", "9080", "http", "/resto"), entry(2, "Бар", "b.ru")}},
        {"windows-1251 with its header",
         "\xC8\xEC\xFF;\xC0\xE4\xF0\xE5\xF1\r\n\xCA\xE0\xF4\xE5;k.ru\r\n",
         {entry(2, "Кафе", "k.ru")}},
        {"blank lines, spaces around values, a quoted line break, a guarded cell",
         "Имя;Адрес\n\n  Кафе  ; a.ru \n;;\n'=SUM(1);b.ru\n\"Бар;\"\"X\"\"\";c.ru\n",
         {entry(3, "Кафе", "a.ru"), entry(5, "=SUM(1)", "b.ru"), entry(6, "Бар;\"X\"", "c.ru")}},
        {"the names of Russian spreadsheets",
         "Название ресторана;Адрес сервера;Порт\nКафе;a.ru;8080\n",
         {entry(2, "Кафе", "a.ru", "8080")}},
        {"and their English forms",
         "Restaurant name,Server address,Port\nCafe,a.ru,8080\n",
         {entry(2, "Cafe", "a.ru", "8080")}},
        {"a restaurant and its server: the server is the address",
         "Ресторан;Сервер\nКафе;a.ru\n",
         {entry(2, "Кафе", "a.ru")}},
        {"restaurant and server in English",
         "Server\tRestaurant\na.ru\tCafe\n",
         {entry(2, "Cafe", "a.ru")}},
        {"a server and its IP: the server is the name",
         "Сервер;IP\nКафе;10.0.0.5\n",
         {entry(2, "Кафе", "10.0.0.5")}},
        {"server and host", "HOST;SERVER\na.ru;Cafe\n", {entry(2, "Cafe", "a.ru")}},
        {"хост, and a title wrapped onto two lines",
         "\"Название\r\nресторана\";Хост;\"Адрес  сервера\"\r\nКафе;a.ru;b.ru\r\n",
         {entry(3, "Кафе", "a.ru")}},
        {"Excel's sep= line before the header",
         "sep=;\r\nИмя;Адрес\r\nКафе, бар;a.ru\r\n",
         {entry(3, "Кафе, бар", "a.ru")}},
        {"Excel's sep= line naming a comma, no header",
         "\xEF\xBB\xBFsep=,\nКафе; бар,a.ru,8080\n",
         {entry(2, "Кафе; бар", "a.ru", "8080")}},
        {"a formula guard behind spaces goes; a name's own leading ' stays",
         "Имя;Адрес\n '=SUM(1) ;a.ru\n'Кафе;b.ru\n'+7;c.ru\n",
         {entry(2, "=SUM(1)", "a.ru"), entry(3, "'Кафе", "b.ru"), entry(4, "+7", "c.ru")}},
        {"a quote that nothing closes swallows no rows after it",
         "Имя;Адрес\nКафе;a.ru\n\"Бар;b.ru\nСклад;c.ru\n",
         {entry(2, "Кафе", "a.ru"), unclosed(entry(3, "\"Бар", "b.ru")),
          entry(4, "Склад", "c.ru")}},
        {"a row shorter than the header",
         "Имя;Порт;Адрес\nКафе;8080\n",
         {entry(2, "Кафе", "", "8080")}},
        {"only a header", "Имя;Адрес\n", {}},
        {"an empty file", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state::read_import_entries(c.bytes, "list.csv"), c.entries) << c.what;
    }
}

// In a profile the place is the number of the entry, 1 and 2, not a line of the file. The entry
// without a name is kept with an empty one, and "&amp;" arrives decoded as "&".
TEST(ImportFile, ReadsTheEntriesOfAClientProfile) {
    const std::string profile =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<config>\r\n"
        "  <ServersList>\r\n    <ServerName>Кафе &amp; бар</ServerName>\r\n"
        "    <Version>8.1.2</Version>\r\n    <Protocol>http</Protocol>\r\n"
        "    <ServerAddr>a.example.com</ServerAddr>\r\n    <ServerSubUrl>/r</ServerSubUrl>\r\n"
        "    <Port>8080</Port>\r\n  </ServersList>\r\n"
        "  <ServersList><ServerAddr>nameless.example.com</ServerAddr></ServersList>\r\n"
        "</config>\r\n";
    // The parentheses around the vector are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(state::read_import_entries(profile, "backclient.config.xml"),
              (std::vector<ImportEntry>{
                  entry(1, "Кафе & бар", "a.example.com", "8080", "http", "/r", "8.1.2"),
                  entry(2, "", "nameless.example.com")}));
    // windows-1251, as the profile's declaration says.
    EXPECT_EQ(state::read_import_entries("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                                         "<config><ServersList><ServerName>\xCA\xE0\xF4\xE5"
                                         "</ServerName><ServerAddr>k.ru</ServerAddr>"
                                         "</ServersList></config>",
                                         "old.xml"),
              std::vector<ImportEntry>{entry(1, "Кафе", "k.ru")});
}

TEST_F(Import, AClientProfileSavedAsUtf16Imports) {
    write_profile({{"Listed", "listed.example.com"}});
    const std::string profile =
        "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<config>\r\n  <ServersList>\r\n"
        "    <ServerName>Кафе «Ёлка»</ServerName>\r\n"
        "    <ServerAddr>elka.example.com</ServerAddr>\r\n    <Port>8080</Port>\r\n"
        "    <Protocol>http</Protocol>\r\n  </ServersList>\r\n"
        "  <ServersList><ServerName>Listed</ServerName>"
        "<ServerAddr>listed.example.com</ServerAddr></ServersList>\r\n</config>\r\n";
    struct Case {
        std::string what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"little-endian with its mark (Notepad's Unicode)",
         "\xFF\xFE" + test_support::utf16(profile, false)},
        {"big-endian with its mark", "\xFE\xFF" + test_support::utf16(profile, true)},
    };
    for (const auto& c : cases) {
        const fs::path xml = file("backclient.config.xml", c.bytes);
        const auto preview = state::prepare_import(xml, listed(), std::nullopt);
        ASSERT_TRUE(preview.plan) << c.what << ": " << preview.box->text;
        ASSERT_EQ(preview.plan->rows.size(), 2u) << c.what;
        EXPECT_EQ(preview.plan->rows[0].server,
                  (ServerRecord{"Кафе «Ёлка»", "elka.example.com", "8080", "http", "", "/resto"}))
            << c.what;
        EXPECT_EQ(state::import_status(preview.plan->rows[0]), "добавить") << c.what;
        EXPECT_EQ(state::import_status(preview.plan->rows[1]), "уже в списке") << c.what;
    }
    const fs::path xml = file("backclient.config.xml", cases[0].bytes);
    const auto preview = state::prepare_import(xml, listed(), std::nullopt);
    ASSERT_TRUE(preview.plan);
    const auto outcome = state::import_servers(*preview.plan, all_rows(*preview.plan), xml, log());
    ASSERT_FALSE(outcome.box) << outcome.box->text;
    EXPECT_EQ(listed().back().name, "Кафе «Ёлка»");
    EXPECT_EQ(listed().size(), 2u);
}

TEST_F(Import, TheLimitIsTwentyMebibytesItself) {
    EXPECT_EQ(state::IMPORT_FILE_LIMIT, 20u * 1024 * 1024);
    write_profile({{"Listed", "listed.example.com"}});
    // A table padded to the limit with a long note in a column the import ignores.
    const std::string head = "Имя;Адрес;Заметка\r\nКафе;cafe.example.com;";
    const std::string at_limit = head + std::string(state::IMPORT_FILE_LIMIT - head.size(), 'x');
    ASSERT_EQ(at_limit.size(), state::IMPORT_FILE_LIMIT);
    const auto preview = state::prepare_import(file("big.csv", at_limit), listed(), std::nullopt);
    ASSERT_TRUE(preview.plan) << preview.box->text;
    EXPECT_EQ(preview.plan->addable(), 1u);
    EXPECT_EQ(preview.plan->rows[0].server.addr, "cafe.example.com");

    const auto over =
        state::prepare_import(file("big.csv", at_limit + "x"), listed(), std::nullopt);
    EXPECT_FALSE(over.plan);
    ASSERT_TRUE(over.box);
    EXPECT_NE(over.box->text.find("больше 20 МБ"), std::string::npos) << over.box->text;
}

TEST(ImportFile, RefusesWhatIsNoListOfServersWithTheReason) {
    struct Case {
        std::string what;
        std::string bytes;
        ImportFileError::Kind kind;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"a workbook", std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "xl/workbook.xml",
         ImportFileError::Kind::BINARY, "не текстовый"},
        {"a picture", "\x89PNG\r\n\x1A\n", ImportFileError::Kind::BINARY, "не текстовый"},
        {"a DTD",
         "<?xml version=\"1.0\"?><!DOCTYPE config [<!ENTITY a \"x\">]><config>"
         "<ServersList><ServerName>&a;</ServerName><ServerAddr>a.ru</ServerAddr>"
         "</ServersList></config>",
         ImportFileError::Kind::DOCTYPE, "DOCTYPE"},
        {"broken XML", "<config><ServersList></config>", ImportFileError::Kind::NOT_WELL_FORMED,
         "Строка 1"},
        {"a header without an address", "Имя;Порт\nКафе;443\n",
         ImportFileError::Kind::NO_ADDRESS_COLUMN, "нет столбца с адресом"},
        {"one column without a header", "Кафе\nБар\n", ImportFileError::Kind::NO_ADDRESS_COLUMN,
         "нет столбца с адресом"},
        {"over 20 MB", std::string(state::IMPORT_FILE_LIMIT + 1, 'a'),
         ImportFileError::Kind::TOO_LARGE, "больше 20 МБ"},
    };
    for (const auto& c : cases) {
        try {
            state::read_import_entries(c.bytes, "file.csv");
            ADD_FAILURE() << c.what << ": read";
        } catch (const ImportFileError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("file.csv"), std::string::npos) << c.what;
        }
    }
}

TEST(ImportPlan, SaysForEachRowWhatHappensAndWhy) {
    const std::vector<ServerRecord> listed = {
        {"Listed", "Listed.Example.com/", "", "", "", ""},
        {"Listed 8081", "listed.example.com", "8081", "https", "", "/resto"}};
    struct Case {
        ImportEntry entry;
        std::string status;
        ServerRecord server;  // for "добавить" and "уже в списке"
    };
    const std::vector<Case> cases = {
        {entry(1, "A", "a.example.com"),
         "добавить",
         {"A", "a.example.com", "443", "https", "", "/resto"}},
        {entry(2, "B", "http://b.example.com:8080/resto"),
         "добавить",
         {"B", "b.example.com", "8080", "http", "", "/resto"}},
        {entry(3, "C", "c.example.com", "08080", "HTTP", "x", "8.1"),
         "добавить",
         {"C", "c.example.com", "8080", "http", "8.1", "/x"}},
        {entry(4, "D", "http://d.example.com", "9080", "https", "/p"),
         "добавить",
         {"D", "d.example.com", "9080", "http", "", "/p"}},
        {entry(5, "Port", "127.0.0.2:8082"),
         "добавить",
         {"Port", "127.0.0.2", "8082", "https", "", "/resto"}},
        // The address's port and path win; the column's protocol holds without a scheme.
        {entry(6, "Port path", "host.example:8080/resto2", "9090", "http"),
         "добавить",
         {"Port path", "host.example", "8080", "http", "", "/resto2"}},
        {entry(7, "V6", "https://[::1]:8081/resto"),
         "добавить",
         {"V6", "[::1]", "8081", "https", "", "/resto"}},
        {entry(8, "V6 bare", "[2001:db8::1]"),
         "добавить",
         {"V6 bare", "[2001:db8::1]", "443", "https", "", "/resto"}},
        {entry(9, "Slash", "slash.example.com/", "", "", "/rms/"),
         "добавить",
         {"Slash", "slash.example.com", "443", "https", "", "/rms"}},
        {entry(10, "Again", "listed.example.com"),
         "уже в списке",
         {"Again", "listed.example.com", "443", "https", "", "/resto"}},
        {entry(11, "Again 443", "LISTED.example.com", "443"),
         "уже в списке",
         {"Again 443", "LISTED.example.com", "443", "https", "", "/resto"}},
        {entry(12, "Again 8081", "https://listed.example.com:8081/resto/"),
         "уже в списке",
         {"Again 8081", "listed.example.com", "8081", "https", "", "/resto"}},
        // Another port or path at a listed host, or at one added above, is a new server.
        {entry(13, "Other port", "listed.example.com:8082"),
         "добавить",
         {"Other port", "listed.example.com", "8082", "https", "", "/resto"}},
        {entry(14, "A other path", "a.example.com/resto2"),
         "добавить",
         {"A other path", "a.example.com", "443", "https", "", "/resto2"}},
        {entry(15, "", "f.example.com"), "пропущен: нет имени", {}},
        {entry(16, "F", ""), "пропущен: нет адреса", {}},
        {entry(17, "G", "localhost"), "пропущен: адрес не может быть именем сервера", {}},
        {entry(18, "H", "h example.com"), "пропущен: адрес не может быть именем сервера", {}},
        {entry(19, "I", "i.example.com", "0"), "пропущен: порт не от 1 до 65535", {}},
        {entry(20, "J", "http://j.example.com:99999/resto"), "пропущен: порт не от 1 до 65535", {}},
        {entry(21, "J2", "j2.example.com:"), "пропущен: порт не от 1 до 65535", {}},
        {entry(22, "K", "k.example.com", "", "ftp"), "пропущен: протокол не http и не https", {}},
        {entry(23, "K2", "ftp://k2.example.com"), "пропущен: протокол не http и не https", {}},
        {entry(24, "U", "http://user:secret@u.example.com/resto"),
         "пропущен: в адресе имя пользователя или пароль",
         {}},
        {entry(25, "Q", "e.example.com?x=1"), "пропущен: в адресе есть параметры после «?»", {}},
        {entry(26, "Fr", "fr.example.com/resto#top"),
         "пропущен: в адресе есть часть после «#»",
         {}},
        {entry(27, "V6 bare", "2001:db8::1"), "пропущен: адрес IPv6 без квадратных скобок", {}},
        {entry(28, "V6 bad", "[2001:db8::zz]"), "пропущен: в квадратных скобках не адрес IPv6", {}},
        {entry(29, "P", "p.example.com/re%20sto"), "пропущен: недопустимый путь", {}},
        {entry(30, "P2", "p2.example.com", "", "", "re sto"), "пропущен: недопустимый путь", {}},
        {entry(31, "A twice", "A.EXAMPLE.COM/"), "пропущен: адрес уже был выше в файле", {}},
        {entry(32, "A 443", "https://a.example.com:443/resto/"),
         "пропущен: адрес уже был выше в файле",
         {}},
        {entry(33, "Two\nlines", "l.example.com"), "пропущен: недопустимый символ", {}},
        // Its values are not what the file meant, however good they look.
        {unclosed(entry(34, "\"Бар", "bar.example.com")), "пропущен: незакрытая кавычка", {}},
    };
    std::vector<ImportEntry> entries;
    for (const auto& c : cases) {
        entries.push_back(c.entry);
    }
    const auto plan = state::plan_import(entries, listed);
    ASSERT_EQ(plan.rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(state::import_status(plan.rows[i]), cases[i].status) << i;
        EXPECT_EQ(plan.rows[i].entry, cases[i].entry) << i;
        if (plan.rows[i].action != state::ImportAction::SKIPPED) {
            EXPECT_EQ(plan.rows[i].server, cases[i].server) << i;
        }
    }
    EXPECT_EQ(plan.addable(), 11u);
    EXPECT_EQ(state::import_foot(3, plan.rows.size()), "Будет добавлено: 3 из 34");
}

TEST_F(Import, WritesTheChosenRowsInOneEditAfterACopy) {
    write_profile({{"Listed", "listed.example.com"}});
    const std::string before = profile();
    const fs::path csv = file("team list.csv",
                              "Имя;Адрес;Порт;Протокол\n"
                              "Кафе;cafe.example.com;8080;http\n"
                              "Listed;listed.example.com;;\n"
                              "Бар;bar.example.com;;\n"
                              "Склад;store.example.com;;\n");
    // The last argument is the error from reading the server list; nullopt says that the list was
    // read.
    const auto preview = state::prepare_import(csv, listed(), std::nullopt);
    ASSERT_FALSE(preview.box) << preview.box->text;
    ASSERT_TRUE(preview.plan);
    // Row 1 is listed; "Бар" is left unchecked.
    const auto outcome = state::import_servers(*preview.plan, {0, 1, 3}, csv, log());
    EXPECT_FALSE(outcome.box);
    EXPECT_EQ(outcome.added, 2u);
    ASSERT_TRUE(outcome.fresh);
    std::vector<std::string> addrs;
    for (const auto& s : outcome.fresh->servers) {
        addrs.push_back(s.addr);
    }
    // New servers go after the existing ones, in the order of the file.
    EXPECT_EQ(addrs, (std::vector<std::string>{"listed.example.com", "cafe.example.com",
                                               "store.example.com"}));
    EXPECT_EQ(outcome.fresh->servers[1].port, "8080");
    EXPECT_EQ(outcome.fresh->servers[1].protocol, "http");
    // One copy for the whole import, not one for each server, and it holds the profile as it was
    // before the edit.
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_EQ(read_bytes(copies()[0]), before);
    // The copy is logged before the import it was made for. The count is that of servers added, 2,
    // not of rows chosen.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Копия профиля Default: " + platform::path_to_utf8(copies()[0]),
                         "Импортировано серверов: 2 (из " + platform::path_to_utf8(csv) + ")"}));

    // Nothing chosen: nothing written, logged or kept.
    lines.clear();
    const std::string after = profile();
    // An empty choice returns before the copy step, so the number of copies stays at 1 from the
    // import above.
    EXPECT_EQ(state::import_servers(*preview.plan, {}, csv, log()).added, 0u);
    EXPECT_EQ(profile(), after);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(copies().size(), 1u);
}

TEST_F(Import, RefusedAddressesAreNeverWritten) {
    write_profile({{"Listed", "listed.example.com"}});
    const fs::path csv = file("refused.csv",
                              "Имя;Адрес\n"
                              "Пароль;https://admin:secret@pw.example.com/resto\n"
                              "Запрос;q.example.com/resto?token=secret\n"
                              "Якорь;f.example.com#secret\n"
                              "FTP;ftp://ftp.example.com\n"
                              "IPv6;2001:db8::1\n"
                              "Хороший;good.example.com:8080\n");
    const auto preview = state::prepare_import(csv, listed(), std::nullopt);
    ASSERT_TRUE(preview.plan);
    EXPECT_EQ(preview.plan->addable(), 1u);
    const auto outcome = state::import_servers(*preview.plan, all_rows(*preview.plan), csv, log());
    ASSERT_FALSE(outcome.box) << outcome.box->text;
    EXPECT_EQ(outcome.added, 1u);
    EXPECT_EQ(listed().back(),
              (ServerRecord{"Хороший", "good.example.com", "8080", "https", "", "/resto"}));
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_EQ(profile().find("secret"), std::string::npos);
}

TEST_F(Import, ExportThenImportIntoAnEmptyProfileGivesTheSameServers) {
    // Names that are hard for a CSV: quotes, the separator, a leading "=" or "-", and one that
    // already begins like a guarded cell. That last one is written with a second apostrophe and
    // loses just one when read back. The IPv6 address has colons that must not be taken for a
    // port.
    const std::vector<ServerRecord> servers = {
        {"Кафе \"Ёлка\"", "elka.example.com", "8080", "http", "8.1.2", "/resto"},
        {"Бар; гриль", "bar.example.com", "443", "https", "", "/resto"},
        {"=SUM(1)", "sum.example.com", "9080", "http", "", "/iiko/resto"},
        {"-минус", "[::ffff:10.0.0.1]", "443", "https", "", "/resto"},
        {"'=уже с кавычкой", "q.example.com", "443", "https", "", "/resto"},
    };
    // One color is stored under an address, the other under a name. The palette color is exported
    // by its label, "Зелёный", and "#123456", which is not in the palette, as its code.
    state::SettingsMap colors = {{"elka.example.com", "#D9F2E2"}, {"=SUM(1)", "#123456"}};
    const fs::path csv = dir_ / "export.csv";
    // The return value is a message box for a failure; an empty one means the file was written.
    EXPECT_FALSE(state::export_servers(servers, colors, csv, log()));
    EXPECT_EQ(lines, std::vector<std::string>{"Экспортировано серверов: 5 (в " +
                                              platform::path_to_utf8(csv) + ")"});
    const std::string bytes = read_bytes(csv);
    EXPECT_TRUE(
        bytes.starts_with("\xEF\xBB\xBFИмя;Адрес;Протокол;Порт;Путь;Версия;Цвет\r\n"
                          "\"Кафе \"\"Ёлка\"\"\";elka.example.com;http;8080;/resto;8.1.2;"
                          "Зелёный\r\n\"Бар; гриль\";"))
        << bytes;
    // The apostrophe is the guard against formulas, and the two semicolons in a row are the empty
    // version.
    EXPECT_NE(bytes.find("\r\n'=SUM(1);sum.example.com;http;9080;/iiko/resto;;#123456\r\n"),
              std::string::npos)
        << bytes;

    // An empty config with its own closing tag has room for new entries; "<config/>" in the next
    // test is refused.
    write_bytes(iiko_core::DEFAULT_CONFIG, "<?xml version=\"1.0\"?>\n<config>\n</config>\n");
    const auto preview = state::prepare_import(csv, listed(), std::nullopt);
    ASSERT_TRUE(preview.plan);
    EXPECT_EQ(preview.plan->addable(), servers.size());
    const auto outcome = state::import_servers(*preview.plan, all_rows(*preview.plan), csv, log());
    ASSERT_FALSE(outcome.box) << outcome.box->text;
    // Read back from the profile, so this covers export, import and writing together. Colors are
    // no part of ServerRecord and are not compared.
    EXPECT_EQ(listed(), servers);
}

TEST_F(Import, BadInputLeavesTheProfileByteForByte) {
    write_profile({{"Alpha", "alpha.example.com"}});
    const std::string before = profile();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"book.xlsx", std::string("PK\x03\x04\x00\x00", 6)},
        {"dtd.xml", "<!DOCTYPE config><config/>"},
        {"big.csv", std::string(state::IMPORT_FILE_LIMIT + 1, ';')},
        {"names.csv", "Имя\nКафе\n"},
    };
    for (const auto& [name, bytes] : files) {
        const auto preview = state::prepare_import(file(name, bytes), listed(), std::nullopt);
        EXPECT_FALSE(preview.plan) << name;
        ASSERT_TRUE(preview.box) << name;
        EXPECT_EQ(preview.box->kind, state::Box::Kind::FAILURE) << name;
        EXPECT_EQ(preview.box->title, "Импорт серверов") << name;
    }
    const auto missing = state::prepare_import(dir_ / "nowhere.csv", listed(), std::nullopt);
    ASSERT_TRUE(missing.box);
    EXPECT_NE(missing.box->text.find("Не удалось прочитать файл"), std::string::npos);
    // A list never read takes no import.
    EXPECT_TRUE(state::prepare_import(file("ok.csv", "a;b.ru\n"), {}, "broken").box);

    // A copy that cannot be kept stops the write.
    const auto plan = state::plan_import({entry(1, "B", "b.example.com")}, listed());
    write_bytes(state::APP_DIR / "backups", "a file where the folder goes");
    const auto outcome = state::import_servers(plan, {0}, dir_ / "list.csv", log());
    ASSERT_TRUE(outcome.box);
    EXPECT_EQ(outcome.box->title, "Серверы не импортированы");
    EXPECT_EQ(outcome.added, 0u);
    // And a profile without one place for new entries.
    write_bytes(iiko_core::DEFAULT_CONFIG, "<config/>");
    EXPECT_TRUE(state::import_servers(plan, {0}, dir_ / "list.csv", log()).box);
    EXPECT_EQ(profile(), "<config/>");
    write_bytes(iiko_core::DEFAULT_CONFIG, before);
    EXPECT_TRUE(state::import_servers(plan, {0}, dir_ / "list.csv", log()).box);
    EXPECT_EQ(profile(), before);
    EXPECT_TRUE(lines.empty());
}
