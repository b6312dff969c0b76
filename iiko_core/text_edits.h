#pragma once
// The edits of the client's profiles as pure functions on a profile's text: UTF-8 with
// LF line ends, a leading byte-order mark kept as it is. In a well-formed profile they
// replace or cut only whole elements at the places the XML parser reports (the root's
// direct ServersList and Login children, the root's end tag), so a mark inside a
// comment, a CDATA section or a processing instruction never misleads them. A profile
// that does not parse is edited by the fixed textual marks alone, as the client's own
// text. Either way nothing else is touched, so the rest of the file stays exactly as
// the client wrote it. Reading and writing the files is the callers' business.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/server_record.h"
#include "iiko_core/servers.h"

namespace iiko_core {

// The whole content of a new domain profile, with the placeholders {name}, {protocol},
// {addr}, {sub_url}, {port} and {login}.
inline constexpr std::string_view MINIMAL_TEMPLATE =
    "<?xml version=\"1.0\"?>\n"
    "<config xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "  <ServersList>\n"
    "    <ServerName>{name}</ServerName>\n"
    "    <Edition>default</Edition>\n"
    "    <Protocol>{protocol}</Protocol>\n"
    "    <ServerAddr>{addr}</ServerAddr>\n"
    "    <ServerSubUrl>{sub_url}</ServerSubUrl>\n"
    "    <Port>{port}</Port>\n"
    "  </ServersList>\n"
    "  <serverChooserIsOpened>true</serverChooserIsOpened>\n"
    "  <Login>{login}</Login>\n"
    "  <UICultureName>ru-RU</UICultureName>\n"
    "</config>\n";

// MINIMAL_TEMPLATE filled in for `server` and `login`, every value escaped for XML; an
// empty port becomes "443", an empty protocol "https", an empty sub URL "/resto". Placeholders are
// replaced in one pass, so a value that itself reads "{login}" stays as it is.
std::string fill_minimal_template(const ServerRecord& server, std::string_view login);

// Why an edit left the text as it was.
enum class EditRefusal {
    NONE,
    // "</config>" is not in the text exactly once (twice, or a root written as an
    // empty-element tag), so there is no one place to insert before.
    ROOT_END_NOT_SINGLE,
    // The text was well-formed XML and the edit would have broken it, or would not have
    // changed the server list the way it is meant to (an insertion or a cut that lands
    // inside a comment, a value holding characters XML cannot carry, ...).
    WOULD_BREAK_DOCUMENT,
    // No server entry block with this address.
    ENTRY_NOT_FOUND,
};

struct TextEditResult {
    std::string text;  // the edited text; empty when refused
    EditRefusal refusal = EditRefusal::NONE;
    bool ok() const { return refusal == EditRefusal::NONE; }
};

// Every login element becomes "<Login>", the escaped login and "</Login>". In a
// well-formed profile a login element is a direct child of the root whose start tag is
// exactly "<Login>"; in one that does not parse, the text from "<Login>" to the nearest
// following "</Login>". Without one, "  <Login>…</Login>" and a line break go right
// before "</config>" (which must be the root's end tag). The result equals the input
// when every login element already holds the login.
TextEditResult set_login_in_text(std::string_view text, std::string_view login);

// The block of lines of one server entry as an add writes it, ending with a line break:
// the server's name, address and version, and its protocol, port and sub URL, or
// "https", "443" and "/resto" for those left empty; every value escaped.
std::string server_entry_block(const ServerRecord& server);
// The block of a server with only a name and an address.
std::string server_entry_block(std::string_view name, std::string_view addr);

// The servers the text's entries name, with the defaults a listed record gets
// (record_from_entry), in text order: in a well-formed profile every direct ServersList
// child of the root, named or not; in one that does not parse, each text from
// "<ServersList>" to the nearest following "</ServersList>", its values the text between
// the first "<ServerAddr>", "<Port>", "<Protocol>" and "<ServerSubUrl>" in it and their
// end tags, references resolved and trimmed. Entries without an address left out.
std::vector<ServerRecord> held_servers(std::string_view text);

// One of held_servers(text) is `server`: the same server_identity, once `server` is
// taken as an add writes it (record_as_written).
bool holds_server(std::string_view text, const ServerRecord& server);

// The text with server_entry_block(name, addr) right before "</config>".
TextEditResult append_server_entry(std::string_view text, std::string_view name,
                                   std::string_view addr);

// The text with the blocks of `servers` (server_entry_block, in this order) right before
// "</config>", as one insertion; the text as it was for none. Refused as a whole when
// "</config>" is not there exactly once, or when the profile is well-formed and would
// no longer be, or would not read as before with exactly these servers last (a value
// holding a character XML cannot carry, say).
TextEditResult append_server_entries(std::string_view text,
                                     const std::vector<ServerRecord>& servers);

// The first server entry in text order whose address equals `addr`. In a well-formed
// profile: a direct child of the root whose start tag is exactly "<ServersList>", its
// address the parsed text of its first ServerAddr child, trimmed of Unicode white
// space; the span is the whole element. In one that does not parse: the text from
// "<ServersList>" to the nearest following "</ServersList>", its address the text
// between its first "<ServerAddr>" and the nearest following "</ServerAddr>",
// references resolved and trimmed.
std::optional<TextSpan> find_server_entry(std::string_view text, std::string_view addr);

// The text without the entry that find_server_entry gives, and without the one line
// break right after it when there is one.
TextEditResult cut_server_entry(std::string_view text, std::string_view addr);

// What a cut of several entries came to for one of its addresses.
enum class EntryCut {
    CUT,
    // No list entry (a direct ServersList child of the root) with this address is left.
    NOT_LISTED,
    // There is, but none of them is a server entry block (its start tag carries
    // attributes or white space, say).
    NO_BLOCK,
    // The first block of this address cannot be cut: the profile would no longer be
    // well-formed, or its list would not lose just that entry.
    WOULD_BREAK_DOCUMENT,
};

// An entry to cut: its address and, when the caller knows which of several entries
// with that address it means, its place among them: the `nth` (from 0) of the entries
// with this address that the server list shows (those with a name), in text order, as
// the text was read. Without `nth`, the first entry of the address that can be cut.
struct EntryRef {
    std::string addr;
    std::optional<std::size_t> nth;
};

struct EntryCuts {
    std::string text;               // the text after the cuts; the input when none was made
    std::vector<EntryCut> outcome;  // one per address, in the order given
    // One per address: for a cut, the place in the layout's entries of the entry cut.
    std::vector<std::optional<std::size_t>> cut_entry;
};

// The entries of `addrs` cut out of a well-formed profile `text`, whose parse is
// `layout`, exactly as cut_server_entry would cut them one address after another, each
// on the text the one before left: an address given twice cuts its first two entries,
// and a cut that is refused leaves the text as it was for the addresses after it. One
// parse serves them all: each cut is checked in its place, with the cuts before it made
// (where the profile declares a document type, the whole text is parsed again for each
// cut instead).
// An entry given with its place is cut only as that entry: gone already, it counts as
// not listed; not a block of its own, as no block.
EntryCuts cut_server_entries(std::string_view text, const std::vector<EntryRef>& entries,
                             const ProfileLayout& layout);
EntryCuts cut_server_entries(std::string_view text, const std::vector<std::string>& addrs,
                             const ProfileLayout& layout);

// XML character references and the five predefined entity references resolved; any
// other "&…;" (or a reference to a code point XML does not allow) stays as it is.
std::string resolve_xml_references(std::string_view text);

}  // namespace iiko_core
