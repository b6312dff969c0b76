#include "iiko_core/text_edits.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "iiko_core/server_identity.h"
#include "iiko_core/servers.h"
#include "iiko_core/text.h"

namespace iiko_core {

namespace {

// parse_profile_layout(text), or nullopt when the text is not well-formed.
std::optional<ProfileLayout> parse_if_well_formed(std::string_view text) {
    try {
        return parse_profile_layout(text, {});
    } catch (const ProfileParseError&) {
        return std::nullopt;
    }
}

constexpr std::string_view ROOT_END = "</config>";
constexpr std::string_view LOGIN_OPEN = "<Login>";
constexpr std::string_view LOGIN_CLOSE = "</Login>";
constexpr std::string_view ENTRY_OPEN = "<ServersList>";
constexpr std::string_view ENTRY_CLOSE = "</ServersList>";

TextEditResult refused(EditRefusal why) {
    return {std::string(), why};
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
        why = EditRefusal::ROOT_END_NOT_SINGLE;
        return std::nullopt;
    }
    if (layout && layout->root_end != at) {
        why = EditRefusal::WOULD_BREAK_DOCUMENT;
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

// A profile text with some pieces already cut out of it, kept as the text and the
// ranges cut, so that a run of cuts need not copy the whole text after each one.
// Positions are those of the text as given.
class CutText {
public:
    explicit CutText(std::string_view text) : text_(text) {}

    std::string_view text() const { return text_; }

    // Cuts [begin, end), which overlaps no range cut before.
    void cut(std::size_t begin, std::size_t end) {
        if (begin < end) {
            cuts_.emplace(begin, end);
        }
    }

    // The first position at or after `pos` that is not cut.
    std::size_t kept_from(std::size_t pos) const {
        auto it = cuts_.upper_bound(pos);
        if (it != cuts_.begin() && std::prev(it)->second > pos) {
            pos = std::prev(it)->second;
        }
        for (; it != cuts_.end() && it->first == pos; ++it) {
            pos = it->second;
        }
        return pos;
    }

    // Right after the last '>' that is kept before `pos`; `floor` when there is none
    // from `floor` on.
    std::size_t after_last_tag_end(std::size_t pos, std::size_t floor) const {
        while (pos > floor) {
            const std::size_t at = text_.rfind('>', pos - 1);
            if (at == std::string_view::npos || at < floor) {
                return floor;
            }
            const auto holder = cut_holding(at);
            if (holder == cuts_.end()) {
                return at + 1;
            }
            pos = holder->first;
        }
        return floor;
    }

    // The first '<' that is kept at or after `pos`; `limit` when there is none before it.
    std::size_t next_tag_start(std::size_t pos, std::size_t limit) const {
        for (;;) {
            const std::size_t at = text_.find('<', pos);
            if (at == std::string_view::npos || at >= limit) {
                return limit;
            }
            const auto holder = cut_holding(at);
            if (holder == cuts_.end()) {
                return at;
            }
            pos = holder->second;
        }
    }

    // Appends what is kept of [from, to).
    void append_kept(std::string& out, std::size_t from, std::size_t to) const {
        auto it = cuts_.upper_bound(from);
        if (it != cuts_.begin() && std::prev(it)->second > from) {
            --it;
        }
        std::size_t pos = from;
        for (; it != cuts_.end() && it->first < to; ++it) {
            if (it->first > pos) {
                out.append(text_.substr(pos, it->first - pos));
            }
            pos = std::max(pos, it->second);
        }
        if (pos < to) {
            out.append(text_.substr(pos, to - pos));
        }
    }

    // The whole text without the cuts.
    std::string kept() const {
        std::string out;
        out.reserve(text_.size());
        append_kept(out, 0, text_.size());
        return out;
    }

private:
    using Cuts = std::map<std::size_t, std::size_t>;  // begin -> end

    Cuts::const_iterator cut_holding(std::size_t pos) const {
        auto it = cuts_.upper_bound(pos);
        if (it == cuts_.begin()) {
            return cuts_.end();
        }
        --it;
        return it->second > pos ? it : cuts_.end();
    }

    std::string_view text_;
    Cuts cuts_;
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
// the edit brings in. nullopt when it is not well-formed. The splice is placed in the
// text as `text` keeps it: what was cut from it before is left out, also between the
// splice's ends.
std::optional<ProfileLayout> splice_in_place(const CutText& text, const ProfileLayout& layout,
                                             const Splice& s) {
    const std::string_view whole = text.text();
    const std::size_t root_end = *layout.root_end;
    // The root's start tag ends with the last '>' before its content, so this stays in
    // the root's content; from the last '>' on there is only character data.
    const std::size_t tail = text.after_last_tag_end(s.begin, layout.root_content_begin);
    const std::size_t head = text.next_tag_start(s.end, root_end);
    std::string doc;
    doc.reserve(layout.root_content_begin + (s.begin - tail) + s.with.size() + (head - s.end) +
                (whole.size() - root_end));
    doc.append(whole.substr(0, layout.root_content_begin));
    text.append_kept(doc, tail, s.begin);
    doc.append(s.with);
    text.append_kept(doc, s.end, head);
    doc.append(whole.substr(root_end));
    return parse_if_well_formed(doc);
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

// Whether the parse of a profile is enough to check an edit in its place alone
// (splice_in_place); otherwise the whole edited text is parsed again.
bool checked_in_place(const ProfileLayout& layout) {
    return !layout.has_doctype && layout.root_end.has_value();
}

// A last check of every edit against the parsed result: an edit of a well-formed
// profile must leave it well-formed, and change the server list exactly as meant:
// `piece_ok` gets the list entries each splice brings in, and `list_ok` the whole list
// before and after. A profile that was not well-formed to begin with is edited as text
// only. Where the profile declares no document type each splice is parsed in its place
// alone (splice_in_place), which the whole list then follows from; otherwise the whole
// edited text is parsed again. Where an edit makes several splices, each puts an
// element in the place of an element, so the character data around one never joins
// that around another.
template <class PieceCheck, class ListCheck>
TextEditResult checked(std::string_view text, const std::optional<ProfileLayout>& before,
                       const std::vector<Splice>& splices, PieceCheck piece_ok, ListCheck list_ok) {
    std::string after = spliced(text, splices);
    if (before && checked_in_place(*before)) {
        const CutText whole(text);
        for (const Splice& s : splices) {
            const auto piece = splice_in_place(whole, *before, s);
            if (!piece || !piece_ok(piece->entries)) {
                return refused(EditRefusal::WOULD_BREAK_DOCUMENT);
            }
        }
    } else if (before) {
        const auto now = parse_if_well_formed(after);
        if (!now || !list_ok(before->entries, now->entries)) {
            return refused(EditRefusal::WOULD_BREAK_DOCUMENT);
        }
    }
    return {std::move(after), EditRefusal::NONE};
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

// The text of the first element `tag` of one server entry block (the text from
// "<ServersList>" up to its "</ServersList>"): from its start tag to the nearest
// following end tag, references resolved and trimmed; nullopt when it has none.
std::optional<std::string> element_value(std::string_view entry, std::string_view tag) {
    // Built by appends: `"<" + std::string&&` trips a false -Wrestrict of mingw-w64's
    // GCC 12 at -O3.
    std::string open = "<";
    open.append(tag).append(">");
    std::string close_tag = "</";
    close_tag.append(tag).append(">");
    const std::size_t at = entry.find(open);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t from = at + open.size();
    const std::size_t close = entry.find(close_tag, from);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trim_unicode_ws(resolve_xml_references(entry.substr(from, close - from)));
}

std::string element_text(std::string_view entry, std::string_view tag) {
    return element_value(entry, tag).value_or(std::string());
}

// The address of one server entry block, or nullopt when it has none.
std::optional<std::string> entry_address(std::string_view entry) {
    return element_value(entry, "ServerAddr");
}

}  // namespace

std::string fill_minimal_template(const ServerRecord& server, std::string_view login) {
    const std::pair<std::string_view, std::string> values[] = {
        {"{name}", xml_escape(server.name)},
        {"{protocol}", xml_escape(server.protocol.empty() ? "https" : server.protocol)},
        {"{addr}", xml_escape(server.addr)},
        {"{sub_url}", xml_escape(server.server_sub_url.empty() ? "/resto" : server.server_sub_url)},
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
    const auto parse = parse_if_well_formed(text);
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
        EditRefusal why = EditRefusal::NONE;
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
        return {std::string(text), EditRefusal::NONE};
    }
    return checked(
        text, parse, splices, [](const auto&) { return true; },
        [](const auto&, const auto&) { return true; });
}

std::string server_entry_block(const ServerRecord& server) {
    const auto or_default = [](const std::string& value, std::string_view fallback) {
        return xml_escape(value.empty() ? fallback : std::string_view(value));
    };
    return "  <ServersList>\n"
           "    <ServerName>" +
           xml_escape(server.name) +
           "</ServerName>\n"
           "    <Edition>default</Edition>\n"
           "    <Version>" +
           xml_escape(server.version) +
           "</Version>\n"
           "    <ComputerName></ComputerName>\n"
           "    <ServerState>STARTED_SUCCESSFULLY</ServerState>\n"
           "    <Protocol>" +
           or_default(server.protocol, "https") +
           "</Protocol>\n"
           "    <ServerAddr>" +
           xml_escape(server.addr) +
           "</ServerAddr>\n"
           "    <ServerSubUrl>" +
           or_default(server.server_sub_url, "/resto") +
           "</ServerSubUrl>\n"
           "    <Port>" +
           or_default(server.port, "443") +
           "</Port>\n"
           "    <IsPresent>true</IsPresent>\n"
           "  </ServersList>\n";
}

std::string server_entry_block(std::string_view name, std::string_view addr) {
    return server_entry_block(ServerRecord{std::string(name), std::string(addr), "", "", "", ""});
}

TextEditResult append_server_entry(std::string_view text, std::string_view name,
                                   std::string_view addr) {
    const auto parse = parse_if_well_formed(text);
    EditRefusal why = EditRefusal::NONE;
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

TextEditResult append_server_entries(std::string_view text,
                                     const std::vector<ServerRecord>& servers) {
    if (servers.empty()) {
        return {std::string(text), EditRefusal::NONE};
    }
    const auto parse = parse_if_well_formed(text);
    EditRefusal why = EditRefusal::NONE;
    const auto at = insertion_point(text, parse, why);
    if (!at) {
        return refused(why);
    }
    std::string blocks;
    std::vector<ServerEntryTexts> wanted;
    wanted.reserve(servers.size());
    for (const ServerRecord& server : servers) {
        blocks += server_entry_block(server);
        const auto value = [](const std::string& v, std::string_view fallback) {
            return trim_unicode_ws(v.empty() ? fallback : std::string_view(v));
        };
        wanted.push_back({trim_unicode_ws(server.name), trim_unicode_ws(server.addr),
                          value(server.port, "443"), value(server.protocol, "https"),
                          trim_unicode_ws(server.version), value(server.server_sub_url, "/resto")});
    }
    const auto same_as_wanted = [&](const std::vector<ServerEntryTexts>& entries,
                                    std::size_t from) {
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (entries[from + i] != wanted[i]) {
                return false;
            }
        }
        return true;
    };
    // The list must read as before with the new servers last, each with its values.
    return checked(
        text, parse, {{*at, *at, blocks}},
        [&](const auto& brought) {
            return brought.size() == wanted.size() && same_as_wanted(brought, 0);
        },
        [&](const auto& before, const auto& after) {
            return after.size() == before.size() + wanted.size() &&
                   same_entries(before, 0, after, 0, before.size()) &&
                   same_as_wanted(after, before.size());
        });
}

std::vector<ServerRecord> held_servers(std::string_view text) {
    std::vector<ServerEntryTexts> entries;
    if (auto layout = parse_if_well_formed(text)) {
        entries = std::move(layout->entries);
    } else {
        for (std::size_t pos = 0;;) {
            const std::size_t open = text.find(ENTRY_OPEN, pos);
            if (open == std::string_view::npos) {
                break;
            }
            const std::size_t close = text.find(ENTRY_CLOSE, open + ENTRY_OPEN.size());
            if (close == std::string_view::npos) {
                break;
            }
            const std::string_view entry = text.substr(open, close - open);
            entries.push_back({{},
                               element_text(entry, "ServerAddr"),
                               element_text(entry, "Port"),
                               element_text(entry, "Protocol"),
                               {},
                               element_text(entry, "ServerSubUrl")});
            pos = close + ENTRY_CLOSE.size();
        }
    }
    std::vector<ServerRecord> held;
    for (ServerEntryTexts& entry : entries) {
        if (!entry.addr.empty()) {
            held.push_back(record_from_entry(std::move(entry)));
        }
    }
    return held;
}

bool holds_server(std::string_view text, const ServerRecord& server) {
    const ServerIdentity wanted = server_identity(record_as_written(server));
    for (const ServerRecord& held : held_servers(text)) {
        if (server_identity(held) == wanted) {
            return true;
        }
    }
    return false;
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

// One address of cut_server_entries, on the text as `text` keeps it; `gone` marks the
// list entries cut before. `place` gets the place of the entry cut.
EntryCut cut_one(CutText& text, const ProfileLayout& layout, std::vector<bool>& gone,
                 const EntryRef& entry, std::optional<std::size_t>& place) {
    const std::string_view whole = text.text();
    const std::string_view addr = entry.addr;
    bool listed = false;
    std::optional<std::size_t> found;
    std::size_t shown = 0;  // entries with this address and a name, before i
    for (std::size_t i = 0; i < layout.entries.size() && !found; ++i) {
        if (layout.entries[i].addr != addr) {
            continue;
        }
        if (entry.nth) {
            if (layout.entries[i].name.empty() || shown++ != *entry.nth) {
                continue;
            }
            if (gone[i]) {
                break;
            }
        } else if (gone[i]) {
            continue;
        }
        listed = true;
        if (plain_element(whole, layout.entry_spans[i], ENTRY_OPEN)) {
            found = i;
        } else if (entry.nth) {
            break;
        }
    }
    if (!listed) {
        return EntryCut::NOT_LISTED;
    }
    if (!found) {
        return EntryCut::NO_BLOCK;
    }
    // The entry and the one line break right after it, as the text stands now.
    const TextSpan span = layout.entry_spans[*found];
    const std::size_t next = text.kept_from(span.end);
    const bool line_break = next < whole.size() && whole[next] == '\n';
    const auto cut = [&](CutText& t) {
        t.cut(span.begin, span.end);
        if (line_break) {
            t.cut(next, next + 1);
        }
    };
    if (checked_in_place(layout)) {
        // The list must read as before with exactly this entry gone.
        const auto piece =
            splice_in_place(text, layout, {span.begin, line_break ? next + 1 : span.end, {}});
        if (!piece || !piece->entries.empty()) {
            return EntryCut::WOULD_BREAK_DOCUMENT;
        }
    } else {
        CutText trial = text;
        cut(trial);
        const auto now = parse_if_well_formed(trial.kept());
        std::vector<ServerEntryTexts> expected;
        expected.reserve(layout.entries.size());
        for (std::size_t i = 0; i < layout.entries.size(); ++i) {
            if (!gone[i] && i != *found) {
                expected.push_back(layout.entries[i]);
            }
        }
        if (!now || now->entries != expected) {
            return EntryCut::WOULD_BREAK_DOCUMENT;
        }
    }
    cut(text);
    gone[*found] = true;
    place = found;
    return EntryCut::CUT;
}

}  // namespace

std::optional<TextSpan> find_server_entry(std::string_view text, std::string_view addr) {
    return find_entry(text, parse_if_well_formed(text), addr);
}

EntryCuts cut_server_entries(std::string_view text, const std::vector<EntryRef>& entries,
                             const ProfileLayout& layout) {
    CutText cut(text);
    std::vector<bool> gone(layout.entries.size(), false);
    EntryCuts out;
    out.outcome.reserve(entries.size());
    out.cut_entry.reserve(entries.size());
    for (const EntryRef& entry : entries) {
        std::optional<std::size_t>& place = out.cut_entry.emplace_back();
        out.outcome.push_back(cut_one(cut, layout, gone, entry, place));
    }
    out.text = cut.kept();
    return out;
}

EntryCuts cut_server_entries(std::string_view text, const std::vector<std::string>& addrs,
                             const ProfileLayout& layout) {
    std::vector<EntryRef> entries;
    entries.reserve(addrs.size());
    for (const std::string& addr : addrs) {
        entries.push_back({addr, std::nullopt});
    }
    return cut_server_entries(text, entries, layout);
}

TextEditResult cut_server_entry(std::string_view text, std::string_view addr) {
    const auto parse = parse_if_well_formed(text);
    if (parse) {
        EntryCuts cuts = cut_server_entries(text, {std::string(addr)}, *parse);
        switch (cuts.outcome.front()) {
            case EntryCut::CUT:
                return {std::move(cuts.text), EditRefusal::NONE};
            case EntryCut::WOULD_BREAK_DOCUMENT:
                return refused(EditRefusal::WOULD_BREAK_DOCUMENT);
            case EntryCut::NOT_LISTED:
            case EntryCut::NO_BLOCK:
                break;
        }
        return refused(EditRefusal::ENTRY_NOT_FOUND);
    }
    const auto span = find_textual_entry(text, addr);
    if (!span) {
        return refused(EditRefusal::ENTRY_NOT_FOUND);
    }
    std::size_t end = span->end;
    if (end < text.size() && text[end] == '\n') {
        ++end;
    }
    return {spliced(text, {{span->begin, end, {}}}), EditRefusal::NONE};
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
