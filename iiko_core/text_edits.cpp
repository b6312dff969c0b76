#include "iiko_core/text_edits.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "iiko_core/servers.h"
#include "iiko_core/text.h"

namespace iiko_core {

TextParse parse_if_well_formed(std::string_view text) {
    try {
        return parse_profile_layout(text, {});
    } catch (const ProfileParseError&) {
        return std::nullopt;
    }
}

namespace {

constexpr std::string_view ROOT_END = "</config>";
constexpr std::string_view LOGIN_OPEN = "<Login>";
constexpr std::string_view LOGIN_CLOSE = "</Login>";
constexpr std::string_view ENTRY_OPEN = "<ServersList>";
constexpr std::string_view ENTRY_CLOSE = "</ServersList>";
constexpr std::string_view ADDR_OPEN = "<ServerAddr>";
constexpr std::string_view ADDR_CLOSE = "</ServerAddr>";

TextEditResult refused(EditRefusal why) {
    return {std::string(), why, false};
}

// Where the single "</config>" of the text starts; nullopt when it is missing or
// present more than once.
std::optional<std::size_t> single_root_end(std::string_view text) {
    const std::size_t at = find_text(text, ROOT_END);
    if (at == std::string_view::npos ||
        find_text(text, ROOT_END, at + ROOT_END.size()) != std::string_view::npos) {
        return std::nullopt;
    }
    return at;
}

bool same_entry(const ServerEntryTexts& a, const ServerEntryTexts& b) {
    return a.name == b.name && a.addr == b.addr && a.port == b.port && a.protocol == b.protocol &&
           a.version == b.version;
}

bool same_entries(const std::vector<ServerEntryTexts>& a, std::size_t a_from,
                  const std::vector<ServerEntryTexts>& b, std::size_t b_from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!same_entry(a[a_from + i], b[b_from + i])) {
            return false;
        }
    }
    return true;
}

// An element the edits may replace or cut: the parser's span lies in the text and
// starts with exactly this start tag (an element that came out of an entity's
// replacement text does not).
bool plain_element(std::string_view text, TextSpan span, std::string_view open) {
    return span.begin < span.end && span.end <= text.size() &&
           text.substr(span.begin, span.end - span.begin).starts_with(open);
}

// Where to insert before the root's end: the single "</config>" of the text, which in a
// well-formed profile must also be where the parser saw the root end.
std::optional<std::size_t> insertion_point(std::string_view text,
                                           const std::optional<ProfileLayout>& layout,
                                           EditRefusal& why) {
    const auto at = single_root_end(text);
    if (!at) {
        why = EditRefusal::RootEndNotSingle;
        return std::nullopt;
    }
    if (layout && layout->root_end != at) {
        why = EditRefusal::WouldBreakDocument;
        return std::nullopt;
    }
    return at;
}

// One piece of an edit: the bytes [begin, end) of the text give way to `with`.
struct Splice {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view with;
};

// The edited piece parsed in its place, without the rest of the root's content: the
// prolog and the root's start tag, the character data right before the piece, its new
// text, the character data right after it, the root's end tag and what follows it.
// The piece is a direct child element of the root (or the place of the root's end tag),
// so what comes before it ends, and what comes after it starts, in the root's content;
// without a document type declaration nothing there can change how the new text
// parses except the encoding and the namespaces the prolog and the root's start tag
// declare, and the character data the edit joins. So this small document is
// well-formed exactly when the whole edited one is, and its list entries are the ones
// the edit brings in. nullopt when it is not well-formed.
struct PlacedPiece {
    ProfileLayout layout;
    std::size_t with_at = 0;  // where the splice's new text starts in the small document
};

std::optional<PlacedPiece> splice_in_place(std::string_view text, const ProfileLayout& layout,
                                           const Splice& s) {
    const std::size_t root_end = *layout.root_end;
    // The root's start tag ends with the last '>' before its content, so this stays in
    // the root's content; from the last '>' on there is only character data.
    const std::size_t tail = std::max(layout.root_content_begin, text.rfind('>', s.begin - 1) + 1);
    const std::size_t head = std::min(root_end, text.find('<', s.end));
    std::string doc;
    doc.reserve(layout.root_content_begin + (s.begin - tail) + s.with.size() + (head - s.end) +
                (text.size() - root_end));
    doc.append(text.substr(0, layout.root_content_begin));
    doc.append(text.substr(tail, s.begin - tail));
    const std::size_t with_at = doc.size();
    doc.append(s.with);
    doc.append(text.substr(s.end, head - s.end));
    doc.append(text.substr(root_end));
    auto piece = parse_if_well_formed(doc);
    if (!piece) {
        return std::nullopt;
    }
    return PlacedPiece{std::move(*piece), with_at};
}

// Carries the spans of one kind of element (and, for the list entries, their texts)
// over the splices: an element a splice replaces goes, the elements the splice's new
// text holds (as its piece parse reports them) come in its place, and every other one
// moves by the length the splices before it added or took away. False when an element
// and a splice overlap only in part, or a piece reports an element outside its new
// text: then nothing here is exact.
template <class PieceSpans, class Take>
bool carry_over(std::vector<TextSpan>& spans, const std::vector<Splice>& splices,
                const std::vector<PlacedPiece>& pieces, PieceSpans piece_spans, Take take) {
    std::vector<TextSpan> out;
    out.reserve(spans.size() + 1);
    std::size_t k = 0;
    std::size_t added = 0;  // the splices so far grow the text by added - removed bytes
    std::size_t removed = 0;
    const auto bring_in = [&](std::size_t splice) {
        const Splice& s = splices[splice];
        const PlacedPiece& piece = pieces[splice];
        const std::vector<TextSpan>& brought = piece_spans(piece.layout);
        const std::size_t at = s.begin + added - removed;  // where the new text starts now
        for (std::size_t j = 0; j < brought.size(); ++j) {
            const TextSpan b = brought[j];
            if (b.begin < piece.with_at || b.end > piece.with_at + s.with.size()) {
                return false;
            }
            out.push_back({at + (b.begin - piece.with_at), at + (b.end - piece.with_at)});
            take(&piece.layout, j);
        }
        added += s.with.size();
        removed += s.end - s.begin;
        return true;
    };
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const TextSpan span = spans[i];
        while (k < splices.size() && splices[k].end <= span.begin) {
            if (!bring_in(k++)) {
                return false;
            }
        }
        if (k < splices.size() && splices[k].begin < span.end) {
            if (splices[k].begin <= span.begin && span.end <= splices[k].end) {
                continue;  // replaced or cut
            }
            return false;
        }
        out.push_back({span.begin + added - removed, span.end + added - removed});
        take(nullptr, i);
    }
    while (k < splices.size()) {
        if (!bring_in(k++)) {
            return false;
        }
    }
    spans = std::move(out);
    return true;
}

// `layout` made the layout of the text after the splices (in text order, inside the
// root's content), given each splice's piece parse. False (and `layout` unspecified)
// when that cannot be done exactly.
bool follow_splices(ProfileLayout& layout, const std::vector<Splice>& splices,
                    const std::vector<PlacedPiece>& pieces) {
    std::size_t added = 0;
    std::size_t removed = 0;
    for (const Splice& s : splices) {
        if (s.begin < layout.root_content_begin || s.end > *layout.root_end) {
            return false;
        }
        added += s.with.size();
        removed += s.end - s.begin;
    }
    std::vector<ServerEntryTexts> entries;
    entries.reserve(layout.entries.size() + 1);
    const bool entries_ok = carry_over(
        layout.entry_spans, splices, pieces,
        [](const ProfileLayout& piece) -> const std::vector<TextSpan>& {
            return piece.entry_spans;
        },
        [&](const ProfileLayout* piece, std::size_t i) {
            if (piece != nullptr) {
                entries.push_back(piece->entries[i]);
            } else {
                entries.push_back(std::move(layout.entries[i]));
            }
        });
    if (!entries_ok) {
        return false;
    }
    layout.entries = std::move(entries);
    const bool logins_ok = carry_over(
        layout.login_spans, splices, pieces,
        [](const ProfileLayout& piece) -> const std::vector<TextSpan>& {
            return piece.login_spans;
        },
        [](const ProfileLayout*, std::size_t) {});
    if (!logins_ok) {
        return false;
    }
    // Every splice lies in the root's content, so its start tag stays where it was and
    // its end tag moves by all of them.
    *layout.root_end = *layout.root_end + added - removed;
    return true;
}

// The text with the splices (in text order, not overlapping) made.
std::string spliced(std::string_view text, const std::vector<Splice>& splices) {
    std::string out;
    out.reserve(text.size() + 256);
    std::size_t pos = 0;
    for (const Splice& s : splices) {
        out.append(text.substr(pos, s.begin - pos));
        out.append(s.with);
        pos = s.end;
    }
    out.append(text.substr(pos));
    return out;
}

// A last check of every edit against the parsed result: an edit of a well-formed
// profile must leave it well-formed, and change the server list exactly as meant:
// `piece_ok` gets the list entries each splice brings in, and `list_ok` the whole list
// before and after. A profile that was not well-formed to begin with is edited as text
// only. Where the profile declares no document type each splice is parsed in its place
// alone (splice_in_place), which the whole list then follows from; otherwise the whole
// edited text is parsed again. Once the edit is made, `before` is carried over to the
// edited text (see TextParse).
template <class PieceCheck, class ListCheck>
TextEditResult checked(std::string_view text, TextParse& before, const std::vector<Splice>& splices,
                       PieceCheck piece_ok, ListCheck list_ok) {
    std::string after = spliced(text, splices);
    bool follows = false;
    if (before && !before->has_doctype && before->root_end) {
        std::vector<PlacedPiece> pieces;
        pieces.reserve(splices.size());
        for (const Splice& s : splices) {
            auto piece = splice_in_place(text, *before, s);
            if (!piece || !piece_ok(piece->layout.entries)) {
                return refused(EditRefusal::WouldBreakDocument);
            }
            pieces.push_back(std::move(*piece));
        }
        follows = follow_splices(*before, splices, pieces);
    } else if (before) {
        auto now = parse_if_well_formed(after);
        if (!now || !list_ok(before->entries, now->entries)) {
            return refused(EditRefusal::WouldBreakDocument);
        }
        before = std::move(now);
        follows = true;
    }
    return {std::move(after), EditRefusal::None, follows};
}

// The login elements as the textual marks find them, for a profile that does not parse.
std::vector<TextSpan> textual_login_spans(std::string_view text) {
    std::vector<TextSpan> spans;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find(LOGIN_OPEN, pos);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = text.find(LOGIN_CLOSE, open + LOGIN_OPEN.size());
        if (close == std::string_view::npos) {
            break;
        }
        pos = close + LOGIN_CLOSE.size();
        spans.push_back({open, pos});
    }
    return spans;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_xml_char(std::uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

int digit_value(char c, int base) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (base == 16 && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (base == 16 && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The reference that starts with the "&" at text[at]: its replacement and its length,
// or nullopt when no reference this code resolves starts there.
std::optional<std::pair<std::string, std::size_t>> reference_at(std::string_view text,
                                                                std::size_t at) {
    static constexpr std::pair<std::string_view, std::string_view> NAMED[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& [ref, value] : NAMED) {
        if (text.substr(at, ref.size()) == ref) {
            return std::pair{std::string(value), ref.size()};
        }
    }
    if (text.substr(at, 2) != "&#") {
        return std::nullopt;
    }
    std::size_t i = at + 2;
    int base = 10;
    if (i < text.size() && text[i] == 'x') {
        base = 16;
        ++i;
    }
    const std::size_t digits_from = i;
    std::uint32_t cp = 0;
    for (; i < text.size() && digit_value(text[i], base) >= 0; ++i) {
        cp = cp * static_cast<std::uint32_t>(base) +
             static_cast<std::uint32_t>(digit_value(text[i], base));
        if (cp > 0x10FFFF) {
            return std::nullopt;
        }
    }
    if (i == digits_from || i >= text.size() || text[i] != ';' || !is_xml_char(cp)) {
        return std::nullopt;
    }
    std::string value;
    append_utf8(value, cp);
    return std::pair{std::move(value), i + 1 - at};
}

// The address of one server entry block (the text from "<ServersList>" up to its
// "</ServersList>"), or nullopt when it has none.
std::optional<std::string> entry_address(std::string_view entry) {
    const std::size_t open = entry.find(ADDR_OPEN);
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t from = open + ADDR_OPEN.size();
    const std::size_t close = entry.find(ADDR_CLOSE, from);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trim_unicode_ws(resolve_xml_references(entry.substr(from, close - from)));
}

}  // namespace

std::string fill_minimal_template(const ServerRecord& server, std::string_view login) {
    const std::pair<std::string_view, std::string> values[] = {
        {"{name}", xml_escape(server.name)},
        {"{protocol}", xml_escape(server.protocol.empty() ? "https" : server.protocol)},
        {"{addr}", xml_escape(server.addr)},
        {"{port}", xml_escape(server.port.empty() ? "443" : server.port)},
        {"{login}", xml_escape(login)},
    };
    std::string out;
    std::string_view rest = MINIMAL_TEMPLATE;
    while (!rest.empty()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            if (rest.starts_with(placeholder)) {
                out += value;
                rest.remove_prefix(placeholder.size());
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += rest.front();
            rest.remove_prefix(1);
        }
    }
    return out;
}

TextEditResult set_login_in_text(std::string_view text, std::string_view login) {
    TextParse parse = parse_if_well_formed(text);
    return set_login_in_text(text, login, parse);
}

TextEditResult set_login_in_text(std::string_view text, std::string_view login, TextParse& parse) {
    const std::string element =
        std::string(LOGIN_OPEN) + xml_escape(login) + std::string(LOGIN_CLOSE);
    std::vector<TextSpan> spans;
    if (parse) {
        for (const TextSpan span : parse->login_spans) {
            if (plain_element(text, span, LOGIN_OPEN)) {
                spans.push_back(span);
            }
        }
    } else {
        spans = textual_login_spans(text);
    }
    std::vector<Splice> splices;
    for (const TextSpan span : spans) {
        splices.push_back({span.begin, span.end, element});
    }
    std::string inserted;
    if (splices.empty()) {
        EditRefusal why = EditRefusal::None;
        const auto at = insertion_point(text, parse, why);
        if (!at) {
            return refused(why);
        }
        inserted = "  " + element + "\n";
        splices.push_back({*at, *at, inserted});
    }
    const bool unchanged = std::all_of(splices.begin(), splices.end(), [&](const Splice& s) {
        return text.substr(s.begin, s.end - s.begin) == s.with;
    });
    if (unchanged) {
        return {std::string(text), EditRefusal::None, true};
    }
    return checked(
        text, parse, splices, [](const auto&) { return true; },
        [](const auto&, const auto&) { return true; });
}

std::string server_entry_block(std::string_view name, std::string_view addr) {
    return "  <ServersList>\n"
           "    <ServerName>" +
           xml_escape(name) +
           "</ServerName>\n"
           "    <Edition>default</Edition>\n"
           "    <Version></Version>\n"
           "    <ComputerName></ComputerName>\n"
           "    <ServerState>STARTED_SUCCESSFULLY</ServerState>\n"
           "    <Protocol>https</Protocol>\n"
           "    <ServerAddr>" +
           xml_escape(addr) +
           "</ServerAddr>\n"
           "    <ServerSubUrl>/resto</ServerSubUrl>\n"
           "    <Port>443</Port>\n"
           "    <IsPresent>true</IsPresent>\n"
           "  </ServersList>\n";
}

bool holds_server_addr(std::string_view text, std::string_view addr) {
    const std::string element = std::string(ADDR_OPEN) + xml_escape(addr) + std::string(ADDR_CLOSE);
    return find_text(text, element) != std::string_view::npos;
}

TextEditResult append_server_entry(std::string_view text, std::string_view name,
                                   std::string_view addr) {
    TextParse parse = parse_if_well_formed(text);
    return append_server_entry(text, name, addr, parse);
}

TextEditResult append_server_entry(std::string_view text, std::string_view name,
                                   std::string_view addr, TextParse& parse) {
    EditRefusal why = EditRefusal::None;
    const auto at = insertion_point(text, parse, why);
    if (!at) {
        return refused(why);
    }
    const std::string block = server_entry_block(name, addr);
    const std::string want_name = trim_unicode_ws(name);
    const std::string want_addr = trim_unicode_ws(addr);
    const auto is_new_entry = [&](const ServerEntryTexts& e) {
        return e.name == want_name && e.addr == want_addr;
    };
    // The list must read as before with the new server last.
    return checked(
        text, parse, {{*at, *at, block}},
        [&](const auto& brought) { return brought.size() == 1 && is_new_entry(brought[0]); },
        [&](const auto& before, const auto& after) {
            return after.size() == before.size() + 1 &&
                   same_entries(before, 0, after, 0, before.size()) && is_new_entry(after.back());
        });
}

namespace {

std::optional<TextSpan> find_parsed_entry(std::string_view text, const ProfileLayout& layout,
                                          std::string_view addr) {
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        if (layout.entries[i].addr == addr &&
            plain_element(text, layout.entry_spans[i], ENTRY_OPEN)) {
            return layout.entry_spans[i];
        }
    }
    return std::nullopt;
}

std::optional<TextSpan> find_textual_entry(std::string_view text, std::string_view addr) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find(ENTRY_OPEN, pos);
        if (open == std::string_view::npos) {
            return std::nullopt;
        }
        const std::size_t close = text.find(ENTRY_CLOSE, open + ENTRY_OPEN.size());
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::size_t end = close + ENTRY_CLOSE.size();
        const auto found = entry_address(text.substr(open, close - open));
        if (found && *found == addr) {
            return TextSpan{open, end};
        }
        pos = end;
    }
}

std::optional<TextSpan> find_entry(std::string_view text,
                                   const std::optional<ProfileLayout>& layout,
                                   std::string_view addr) {
    return layout ? find_parsed_entry(text, *layout, addr) : find_textual_entry(text, addr);
}

}  // namespace

std::optional<TextSpan> find_server_entry(std::string_view text, std::string_view addr) {
    return find_entry(text, parse_if_well_formed(text), addr);
}

TextEditResult cut_server_entry(std::string_view text, std::string_view addr) {
    TextParse parse = parse_if_well_formed(text);
    return cut_server_entry(text, addr, parse);
}

TextEditResult cut_server_entry(std::string_view text, std::string_view addr, TextParse& parse) {
    const auto span = find_entry(text, parse, addr);
    if (!span) {
        return refused(EditRefusal::EntryNotFound);
    }
    std::size_t end = span->end;
    if (end < text.size() && text[end] == '\n') {
        ++end;
    }
    // The list must read as before with exactly one entry of this address gone.
    return checked(
        text, parse, {{span->begin, end, {}}}, [](const auto& brought) { return brought.empty(); },
        [&](const auto& before, const auto& after) {
            if (after.size() + 1 != before.size()) {
                return false;
            }
            std::size_t i = 0;
            while (i < after.size() && same_entry(before[i], after[i])) {
                ++i;
            }
            return before[i].addr == addr &&
                   same_entries(before, i + 1, after, i, after.size() - i);
        });
}

std::string resolve_xml_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            if (auto ref = reference_at(text, i)) {
                out += ref->first;
                i += ref->second;
                continue;
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

}  // namespace iiko_core
