// The CSV of spreadsheets: decoding, the separator, RFC 4180 quoting, blank rows, and
// the formula guard written and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/server_csv.h"

using state::CsvRow;

TEST(CsvText, DecodesUtf8WithOrWithoutBomElseWindows1251) {
    const std::string kafe = "Кафе";  // UTF-8
    const std::string kafe_1251 = "\xCA\xE0\xF4\xE5";
    EXPECT_EQ(state::decode_csv_bytes(kafe), kafe);
    EXPECT_EQ(state::decode_csv_bytes("\xEF\xBB\xBF" + kafe), kafe);
    EXPECT_EQ(state::decode_csv_bytes(kafe_1251 + ";\xB8\xEB\xEA\xE0;\xB9"), kafe + ";ёлка;№");
    // One byte that is not UTF-8 makes the whole file windows-1251.
    EXPECT_EQ(state::decode_csv_bytes("a;\xE0"), "a;а");
}

TEST(CsvText, SplitsRowsAsRfc4180ReadsThem) {
    struct Case {
        std::string text;
        char separator;
        std::vector<CsvRow> rows;
    };
    const std::vector<Case> cases = {
        {"a;b\r\nc;d\r\n", ';', {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"a,b\nc,d", ',', {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"a\tb\rc\td\r", '\t', {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        // The separator the first line uses most; a comma inside a name does not win.
        {"Кафе, Москва;a.ru;443\nb;c,d;e",
         ';',
         {{1, {"Кафе, Москва", "a.ru", "443"}}, {2, {"b", "c,d", "e"}}}},
        // Separators in quotes do not count towards the guess.
        {"\"a;b;c\",d,e\n", ',', {{1, {"a;b;c", "d", "e"}}}},
        // Quotes doubled; a separator and line breaks inside quotes; the line count
        // goes on after a quoted line break.
        {"\"Бар \"\"Ёлка\"\"\";\"x;y\"\n\"two\r\nlines\";z\nlast;1\n",
         ';',
         {{1, {"Бар \"Ёлка\"", "x;y"}}, {2, {"two\r\nlines", "z"}}, {4, {"last", "1"}}}},
        // Empty cells, empty rows as spreadsheets write them, blank lines.
        {"\n\na;;c\n;;\n\r\n  \nb;", ';', {{3, {"a", "", "c"}}, {6, {"  "}}, {7, {"b", ""}}}},
        // A quote inside an unquoted cell stays.
        {"a\"b;c\n", ';', {{1, {"a\"b", "c"}}}},
        // A quote never closed is taken as written, and its row ends at its own line end:
        // the rows after it are rows of their own.
        {"a;b\n\"open;x\ny;z\n",
         ';',
         {{1, {"a", "b"}}, {2, {"\"open", "x"}, true}, {3, {"y", "z"}}}},
        {"Кафе;\"a.ru;x\r\nБар;b.ru",
         ';',
         {{1, {"Кафе", "\"a.ru", "x"}, true}, {2, {"Бар", "b.ru"}}}},
        // ... also on the first line, whose separators still count.
        {"\"Кафе,a.ru\nБар,b.ru\n", ',', {{1, {"\"Кафе", "a.ru"}, true}, {2, {"Бар", "b.ru"}}}},
        // A quote closed lines later is one cell with its line breaks, as before.
        {"\"two\nlines;x\";y\nz;w", ';', {{1, {"two\nlines;x", "y"}}, {3, {"z", "w"}}}},
        // Excel's first line "sep=…" names the separator and is no row; the lines keep
        // their numbers.
        {"sep=;\r\nИмя,Адрес;Порт\r\nКафе, бар;a.ru\r\n",
         ';',
         {{2, {"Имя,Адрес", "Порт"}}, {3, {"Кафе, бар", "a.ru"}}}},
        {"SEP=,\na;b,c\n", ',', {{2, {"a;b", "c"}}}},
        {"sep=\t\na\tb\n", '\t', {{2, {"a", "b"}}}},
        {"sep=|\na|b;c\n", '|', {{2, {"a", "b;c"}}}},
        {"sep=;;;\na;b\n", ';', {{2, {"a", "b"}}}},  // kept as cells and saved again
        {"sep=;", ';', {}},
        // Anything else on that line makes it a row.
        {"sep=;x\na;b\n", ';', {{1, {"sep=", "x"}}, {2, {"a", "b"}}}},
        // No separator at all: one column.
        {"one\ntwo", ';', {{1, {"one"}}, {2, {"two"}}}},
        {"", ';', {}},
    };
    for (const auto& c : cases) {
        const auto table = state::parse_csv(c.text);
        EXPECT_EQ(table.separator, c.separator) << c.text;
        EXPECT_EQ(table.rows, c.rows) << c.text;
    }
}

TEST(CsvText, FormulaGuardWrittenAndDroppedAgain) {
    struct Case {
        std::string value;
        std::string cell;  // as written with ';'
    };
    const std::vector<Case> cases = {
        {"=SUM(1)", "'=SUM(1)"},
        {"+7", "'+7"},
        {"-x", "'-x"},
        {"@a", "'@a"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"'=x", "''=x"},  // read back as it was, not as "=x"
        {"'plain", "'plain"},
        {"a=b", "a=b"},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state::csv_cell(c.value, ';'), c.cell) << c.value;
        const auto rows = state::parse_csv(c.cell + ";end").rows;
        ASSERT_EQ(rows.size(), 1u) << c.value;
        EXPECT_EQ(state::drop_formula_guard(rows[0].cells.at(0)), c.value) << c.value;
    }
}

TEST(CsvText, OnlyTheGuardOfAFormulaIsDropped) {
    struct Case {
        std::string cell;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"'=SUM(1)", "=SUM(1)"},
        {"'+7 495", "+7 495"},
        {"'-1", "-1"},
        {"'@cafe", "@cafe"},
        {"'\tx", "\tx"},
        {"'\rx", "\rx"},
        {"''=x", "'=x"},  // a value that itself starts with "'" before a formula
        // A name that starts with "'" is the name.
        {"'Кафе", "'Кафе"},
        {"'123", "'123"},
        {"' =x", "' =x"},
        {"''Кафе", "''Кафе"},
        {"'", "'"},
        {"''", "''"},
        {"Кафе'", "Кафе'"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state::drop_formula_guard(c.cell), c.value) << c.cell;
    }
}
