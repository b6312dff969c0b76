#pragma once
// The CSV text that spreadsheets read and write: decoding what a Russian Excel or any
// editor saves, splitting it into rows of cells (RFC 4180 quoting), and writing cells
// back so that a spreadsheet opens them as columns and runs none of them as a formula.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace state {

// The text of CSV bytes as UTF-8: a leading UTF-8 byte-order mark dropped; bytes that
// are valid UTF-8 taken as they are, anything else read as windows-1251 (what a Russian
// Excel saves as "CSV").
std::string decode_csv_bytes(std::string_view bytes);

// The rows of a CSV text, each with the line (from 1) it starts on.
struct CsvRow {
    std::size_t line = 0;
    std::vector<std::string> cells;
    // A cell of this row opens a quote that nothing closes: the row was read up to its
    // own line end, that quote taken as written, so that it swallows no rows after it.
    bool unclosed_quote = false;
    bool operator==(const CsvRow&) const = default;
};
struct CsvTable {
    char separator = ';';
    std::vector<CsvRow> rows;
};

// The separator is the one an Excel first line "sep=;" names (any character; that line
// is no row, and the lines after it keep their numbers). Without one, it is ";", "," or
// a tab, whichever occurs most often outside quotes on the first line that is not blank
// (";" before a tab before "," on a tie; ";" when none does). Cells as RFC 4180 reads
// them: a cell that starts with a quote runs to the closing quote, a doubled quote
// inside standing for one, separators and line breaks inside kept as written; a quote
// inside an unquoted cell is kept as it is. A quote that is never closed up to the end
// of the text is taken as written: its row ends at its line end and is marked
// unclosed_quote, and the rows after it are read as they stand. Lines end with CR LF,
// LF or CR. Rows whose cells are all empty (a blank line, or ";;;" as a spreadsheet
// writes an empty row) are left out. Cells are given as written, not trimmed.
CsvTable parse_csv(std::string_view text);

// The characters a spreadsheet takes as the start of a formula (or of a cell it
// changes): "=", "+", "-", "@", a tab, a carriage return.
bool starts_like_formula(std::string_view cell);

// A cell as written for a spreadsheet: a leading "'" before a value that would start a
// formula (also before one that starts with "'" characters and then such a character,
// so that reading it back gives it exactly), then quoted as RFC 4180 asks when it holds
// the separator, a quote, a CR or an LF.
std::string csv_cell(std::string_view value, char separator);

// A cell read back: the "'" that csv_cell put before a formula-like value dropped (a
// "'" right before "=", "+", "-", "@", a tab or a CR, or before more "'" and then one of
// them); any other cell as it is, so a name that starts with "'" keeps it.
std::string drop_formula_guard(std::string_view cell);

}  // namespace state
