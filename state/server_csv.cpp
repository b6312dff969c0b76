#include "state/server_csv.h"

#include <algorithm>
#include <array>
#include <optional>

#include "iiko_core/text.h"

namespace state {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// How often each separator occurs on the first line that is not blank, outside quotes.
// A quote on that line that nothing closes would hide the rest of the line: the line is
// then counted as written.
char guess_separator(std::string_view text) {
    constexpr std::array<char, 3> candidates = {';', '\t', ','};
    std::array<std::size_t, 3> counts{};
    const auto count = [&](bool honour_quotes) {
        counts.fill(0);
        bool quoted = false;
        bool seen_content = false;
        for (const char c : text) {
            if (c == '"' && honour_quotes) {
                quoted = !quoted;
            } else if (!quoted && is_line_end(c)) {
                if (seen_content) {
                    return true;
                }
                continue;
            }
            seen_content = true;
            if (!quoted) {
                for (std::size_t i = 0; i < candidates.size(); ++i) {
                    if (c == candidates[i]) {
                        ++counts[i];
                    }
                }
            }
        }
        return !quoted;
    };
    if (!count(true)) {
        count(false);
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        if (counts[i] > counts[best]) {
            best = i;
        }
    }
    return candidates[best];
}

// The separator of an Excel first line "sep=;" (the word in any case; the character
// repeated, as a spreadsheet that kept the line as cells writes it back), and the place
// after that line; nothing when the text does not start with one.
std::optional<char> separator_line(std::string_view text, std::size_t& after) {
    constexpr std::string_view word = "sep=";
    if (text.size() <= word.size() ||
        !iiko_core::equals_ignoring_ascii_case(text.substr(0, word.size()), word)) {
        return std::nullopt;
    }
    const char sep = text[word.size()];
    if (sep == '"' || is_line_end(sep)) {
        return std::nullopt;
    }
    std::size_t pos = word.size() + 1;
    while (pos < text.size() && text[pos] == sep) {
        ++pos;
    }
    if (pos < text.size() && !is_line_end(text[pos])) {
        return std::nullopt;
    }
    if (pos < text.size()) {
        pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    }
    after = pos;
    return sep;
}

bool all_empty(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
}

}  // namespace

std::string decode_csv_bytes(std::string_view bytes) {
    // Dropped before the validity test: the mark is itself valid UTF-8 and would otherwise stay
    // glued to the first cell, so a header name there would not match.
    if (bytes.starts_with(UTF8_BOM)) {
        bytes.remove_prefix(UTF8_BOM.size());
    }
    if (iiko_core::is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    return iiko_core::windows_1251_to_utf8(bytes);
}

CsvTable parse_csv(std::string_view text) {
    CsvTable table;
    std::size_t line = 1;
    std::size_t pos = 0;
    if (const auto named = separator_line(text, pos)) {
        table.separator = *named;
        line = 2;
    } else {
        table.separator = guess_separator(text);
    }
    const char sep = table.separator;
    const auto take_line_end = [&](std::size_t at) {
        // CR LF counts as one line end.
        ++line;
        return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
    };
    while (pos < text.size()) {
        CsvRow row{line, {}, false};
        std::string cell;
        for (;;) {
            if (!row.unclosed_quote && pos < text.size() && text[pos] == '"') {
                // A quoted cell: up to the closing quote; what follows it up to the next
                // separator or line end is kept as written.
                const std::size_t open = pos;
                const std::size_t open_line = line;
                bool closed = false;
                ++pos;
                while (pos < text.size()) {
                    const char c = text[pos];
                    if (c == '"') {
                        if (pos + 1 < text.size() && text[pos + 1] == '"') {
                            cell += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        closed = true;
                        break;
                    }
                    if (is_line_end(c)) {
                        const std::size_t next = take_line_end(pos);
                        cell.append(text.substr(pos, next - pos));
                        pos = next;
                        continue;
                    }
                    cell += c;
                    ++pos;
                }
                if (!closed) {
                    // Nothing closes it: the rest of the row is read as written instead.
                    row.unclosed_quote = true;
                    pos = open;
                    line = open_line;
                    cell.clear();
                }
            }
            while (pos < text.size() && text[pos] != sep && !is_line_end(text[pos])) {
                cell += text[pos++];
            }
            row.cells.push_back(std::move(cell));
            cell.clear();
            if (pos < text.size() && text[pos] == sep) {
                ++pos;
                continue;
            }
            break;
        }
        if (pos < text.size()) {
            pos = take_line_end(pos);
        }
        if (!all_empty(row.cells)) {
            table.rows.push_back(std::move(row));
        }
    }
    return table;
}

bool starts_like_formula(std::string_view cell) {
    return !cell.empty() &&
           std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

namespace {

// A formula-like value, or one that reads as a guarded one: "'" characters, then a
// character that starts a formula.
bool needs_guard(std::string_view value) {
    // Looks past the leading "'" characters: "''=1" needs a guard, "'abc" and a value of quotes
    // alone do not.
    const std::size_t quotes = value.find_first_not_of('\'');
    return quotes != std::string_view::npos && starts_like_formula(value.substr(quotes));
}

}  // namespace

std::string csv_cell(std::string_view value, char separator) {
    std::string cell;
    if (needs_guard(value)) {
        cell += '\'';
    }
    cell += value;
    // Tested with the guard already in place. With ";" the value =A1;"x" becomes "'=A1;""x""".
    if (cell.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

std::string drop_formula_guard(std::string_view cell) {
    // The rest must itself need a guard, so "'=1" gives "=1" and "''=1" gives "'=1", while "'abc"
    // keeps its quote.
    if (cell.starts_with('\'') && needs_guard(cell.substr(1))) {
        cell.remove_prefix(1);
    }
    return std::string(cell);
}

}  // namespace state
