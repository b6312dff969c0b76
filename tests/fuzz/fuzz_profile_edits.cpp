// libFuzzer target over the profile text edits and the server list reader.
//
// Input: one byte choosing the operation, then a value (login, name or address) up to
// the first NUL, then the profile text. Each edit must leave every byte outside the
// span it edits as it was, and must leave a well-formed profile well-formed; in a
// well-formed profile that span is an element the parser reports (a direct child of the
// root) or the place of the root's end tag. A cut of several entries at once must come
// to exactly what single cuts, one after another, come to. The reader may refuse a
// document but must never misbehave.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/servers.h"
#include "iiko_core/text.h"
#include "iiko_core/text_edits.h"

using namespace iiko_core;

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::optional<ProfileLayout> layout_of(std::string_view text) {
    try {
        return parse_profile_layout(text, {});
    } catch (const ProfileParseError&) {
        return std::nullopt;
    }
}

bool well_formed(std::string_view text) {
    return layout_of(text).has_value();
}

// The parser's span lies in the text and begins with exactly this start tag.
bool plain(std::string_view text, TextSpan span, std::string_view open) {
    return span.begin < span.end && span.end <= text.size() &&
           text.substr(span.begin, span.end - span.begin).starts_with(open);
}

// The text with each span (in order, not overlapping) replaced by `with`.
std::string replaced(std::string_view text, const std::vector<TextSpan>& spans,
                     std::string_view with) {
    std::string out;
    std::size_t pos = 0;
    for (const TextSpan span : spans) {
        require(span.begin >= pos && span.end <= text.size());
        out.append(text.substr(pos, span.begin - pos)).append(with);
        pos = span.end;
    }
    out.append(text.substr(pos));
    return out;
}

// An insertion right before the root's end tag, where the parser saw it.
void require_insert_at_root_end(std::string_view text, const ProfileLayout& layout,
                                std::string_view result, std::string_view inserted) {
    require(layout.root_end.has_value() && *layout.root_end == text.find("</config>"));
    const std::size_t at = *layout.root_end;
    require(result ==
            std::string(text.substr(0, at)) + std::string(inserted) + std::string(text.substr(at)));
}

// The text with every login element taken out, in pieces; the elements themselves.
struct Pieces {
    std::string outside;  // the outside pieces, each followed by '\x01' as a separator
    std::vector<std::string_view> elements;
};

Pieces split_logins(std::string_view text) {
    Pieces p;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find("<Login>", pos);
        const std::size_t close =
            open == std::string_view::npos ? open : text.find("</Login>", open + 7);
        if (close == std::string_view::npos) {
            break;
        }
        p.outside.append(text.substr(pos, open - pos)).push_back('\x01');
        p.elements.push_back(text.substr(open, close + 8 - open));
        pos = close + 8;
    }
    p.outside.append(text.substr(pos));
    return p;
}

void check_login(std::string_view text, std::string_view login) {
    const TextEditResult r = set_login_in_text(text, login);
    const std::string element = "<Login>" + xml_escape(login) + "</Login>";
    if (const auto layout = layout_of(text)) {
        std::vector<TextSpan> spans;
        for (const TextSpan span : layout->login_spans) {
            if (plain(text, span, "<Login>")) {
                spans.push_back(span);
            }
        }
        if (!r.ok()) {
            require(r.refusal == EditRefusal::ROOT_END_NOT_SINGLE
                        ? spans.empty() && count_occurrences(text, "</config>") != 1
                        : r.refusal == EditRefusal::WOULD_BREAK_DOCUMENT);
            return;
        }
        if (spans.empty()) {
            require_insert_at_root_end(text, *layout, r.text, "  " + element + "\n");
        } else {
            require(r.text == replaced(text, spans, element));
        }
        require(well_formed(r.text));
        return;
    }
    const Pieces before = split_logins(text);
    if (!r.ok()) {
        require(r.refusal == EditRefusal::ROOT_END_NOT_SINGLE && before.elements.empty() &&
                count_occurrences(text, "</config>") != 1);
        return;
    }
    if (before.elements.empty()) {
        const std::size_t at = text.find("</config>");
        require(r.text == std::string(text.substr(0, at)) + "  " + element + "\n" +
                              std::string(text.substr(at)));
    } else {
        const Pieces after = split_logins(r.text);
        require(after.outside == before.outside);
        require(after.elements.size() == before.elements.size());
        for (const auto e : after.elements) {
            require(e == element);
        }
    }
}

void check_append(std::string_view text, std::string_view value) {
    const std::size_t cut = value.find('|');  // "name|address"
    const std::string_view name = value.substr(0, cut);
    const std::string_view addr = cut == std::string_view::npos ? "" : value.substr(cut + 1);
    const TextEditResult r = append_server_entry(text, name, addr);
    if (!r.ok()) {
        require(r.refusal == EditRefusal::ROOT_END_NOT_SINGLE
                    ? count_occurrences(text, "</config>") != 1
                    : well_formed(text));
        return;
    }
    require(count_occurrences(text, "</config>") == 1);
    const std::size_t at = text.find("</config>");
    require(r.text == std::string(text.substr(0, at)) + server_entry_block(name, addr) +
                          std::string(text.substr(at)));
    if (const auto layout = layout_of(text)) {
        require_insert_at_root_end(text, *layout, r.text, server_entry_block(name, addr));
        require(well_formed(r.text));
    }
}

// The address twice, then every listed address from the last entry back: a cut of them
// all at once against single cuts one after another, each on what the one before left.
void check_cuts(std::string_view text, std::string_view addr, const ProfileLayout& layout) {
    std::vector<std::string> addrs{std::string(addr), std::string(addr)};
    for (std::size_t i = layout.entries.size(); i-- > 0 && addrs.size() < 10;) {
        addrs.push_back(layout.entries[i].addr);
    }
    const EntryCuts all = cut_server_entries(text, addrs, layout);
    require(all.outcome.size() == addrs.size());
    std::string now(text);
    for (std::size_t i = 0; i < addrs.size(); ++i) {
        const auto listed = layout_of(now);
        require(listed.has_value());
        const bool in_list =
            std::any_of(listed->entries.begin(), listed->entries.end(),
                        [&](const ServerEntryTexts& e) { return e.addr == addrs[i]; });
        TextEditResult one = cut_server_entry(now, addrs[i]);
        switch (all.outcome[i]) {
            case EntryCut::CUT: {
                require(one.ok());
                now = std::move(one.text);
                const auto after = layout_of(now);
                require(after && after->entries.size() + 1 == listed->entries.size());
                break;
            }
            case EntryCut::NOT_LISTED:
                require(!in_list && one.refusal == EditRefusal::ENTRY_NOT_FOUND);
                break;
            case EntryCut::NO_BLOCK:
                require(in_list && one.refusal == EditRefusal::ENTRY_NOT_FOUND);
                break;
            case EntryCut::WOULD_BREAK_DOCUMENT:
                require(one.refusal == EditRefusal::WOULD_BREAK_DOCUMENT);
                break;
        }
    }
    require(all.text == now && well_formed(now));
}

void check_cut(std::string_view text, std::string_view addr) {
    const TextEditResult r = cut_server_entry(text, addr);
    const std::optional<TextSpan> span = find_server_entry(text, addr);
    const auto layout = layout_of(text);
    if (layout) {
        check_cuts(text, addr, *layout);
    }
    if (!r.ok()) {
        require(r.refusal == EditRefusal::ENTRY_NOT_FOUND ? !span : span && layout);
        return;
    }
    require(span.has_value());
    const std::string_view entry = text.substr(span->begin, span->end - span->begin);
    require(entry.starts_with("<ServersList>") && entry.ends_with(">"));
    std::size_t end = span->end;
    if (end < text.size() && text[end] == '\n') {
        ++end;
    }
    require(r.text == std::string(text.substr(0, span->begin)) + std::string(text.substr(end)));
    if (layout) {
        // The span is the first root-level entry of this address, whole.
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < layout->entries.size() && !first; ++i) {
            if (layout->entries[i].addr == addr &&
                plain(text, layout->entry_spans[i], "<ServersList>")) {
                first = i;
            }
        }
        require(first.has_value());
        require(layout->entry_spans[*first].begin == span->begin &&
                layout->entry_spans[*first].end == span->end);
        const auto after = layout_of(r.text);
        require(after && after->entries.size() + 1 == layout->entries.size());
    } else {
        require(entry.ends_with("</ServersList>"));
        require(entry.find("</ServersList>") == entry.size() - 14);  // the nearest closing tag
    }
}

void check_reader(std::string_view bytes) {
    try {
        for (const auto& e : parse_server_entries(bytes, {})) {
            require(trim_unicode_ws(e.addr) == e.addr && trim_unicode_ws(e.name) == e.name);
        }
    } catch (const ProfileParseError&) {
    }
    (void)resolve_xml_references(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = input.find('\0');
    const std::string_view value = input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? "" : input.substr(nul + 1);
    switch (data[0] % 4) {
        case 0:
            check_login(text, value);
            break;
        case 1:
            check_append(text, value);
            break;
        case 2:
            check_cut(text, value);
            break;
        default:
            check_reader(input);
            break;
    }
    return 0;
}
