// The profile edits as text: where they act, what they keep, and when they refuse.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iiko_core/servers.h"
#include "iiko_core/text_edits.h"

using namespace iiko_core;

namespace {

// Runs XML profile texts through edits that set the login, append server entries or cut them, and
// compares the edited text byte for byte or the reason for refusing. Most tests are tables: a loop
// hands each row to the edit under test, and a trace naming the row goes with any failure. Results
// are also fed back in, through the entry parser or through a chain of single cuts, so that two
// routes have to agree. The last tests cover reference decoding and a fresh profile filled in from
// a template. No test changes shared state, so they can run in any order.
struct EditCase {
    const char* what;
    std::string input;
    std::string value;                    // the login, or the address to cut
    std::optional<std::string> expected;  // nullopt: refused
    // Compared only when expected is nullopt, so a refused row has to name its reason. Left at
    // NONE there, the row would demand a result that carries no refusal.
    EditRefusal refusal = EditRefusal::NONE;
};

// Checks one row in one of two ways: with an expected text the edit must succeed and match it
// exactly, without one only the refusal reason is compared.
void expect_edit(const EditCase& c, const TextEditResult& r) {
    SCOPED_TRACE(c.what);
    if (c.expected) {
        // ASSERT leaves this helper alone, not the test that called it, so the caller's loop goes
        // on with the next row. It also keeps the text of a refused edit from being compared. The
        // reason is printed as its enum number.
        ASSERT_TRUE(r.ok()) << static_cast<int>(r.refusal);
        EXPECT_EQ(r.text, *c.expected);
    } else {
        EXPECT_EQ(r.refusal, c.refusal);
    }
}

// A std::string rather than a plain literal, so that the tables can join it to literals with +.
const std::string BOM = "\xEF\xBB\xBF";

}  // namespace

// The root's closing tag matters only when a login has to be added. With a login element present,
// two closing tags do no harm; with none, the text must hold exactly one.
TEST(LoginTextEdit, WritesLoginVerbatimIntoEveryLoginElementOrAddsOne) {
    const EditCase cases[] = {
        {"special characters carry no meaning", "<config>\n  <Login>old</Login>\n</config>\n",
         "dom\\user$1&$0\\", "<config>\n  <Login>dom\\user$1&amp;$0\\</Login>\n</config>\n"},
        {"every element, also across lines",
         "<config><Login>a</Login>\n<x/><Login>\n  b\n</Login></config>", "u",
         "<config><Login>u</Login>\n<x/><Login>u</Login></config>"},
        {"none: one indented line before the root end", "<config>\n  <X/>\n</config>\n", "u<1>",
         "<config>\n  <X/>\n  <Login>u&lt;1&gt;</Login>\n</config>\n"},
        {"an unclosed start tag is no element", "<config>\n<!-- <Login> -->\n</config>\n", "u",
         "<config>\n<!-- <Login> -->\n  <Login>u</Login>\n</config>\n"},
        {"other letter case is no element", "<config><login>x</login></config>", "u",
         "<config><login>x</login>  <Login>u</Login>\n</config>"},
        {"root end twice is fine when elements exist",
         "<config><Login>a</Login><!-- </config> --></config>", "u",
         "<config><Login>u</Login><!-- </config> --></config>"},
        {"already holding the login", "<config><Login>u</Login><Login>u</Login></config>", "u",
         "<config><Login>u</Login><Login>u</Login></config>"},
        {"byte-order mark kept", BOM + "<config>\n</config>", "u",
         BOM + "<config>\n  <Login>u</Login>\n</config>"},
        {"a profile that is not XML is still edited as text", "<config><Login>a</Login>", "u",
         "<config><Login>u</Login>"},
        {"root end twice and no element", "<config>\n<!-- </config> -->\n</config>\n", "u",
         std::nullopt, EditRefusal::ROOT_END_NOT_SINGLE},
        {"root as an empty-element tag", "<?xml version=\"1.0\"?>\n<config/>\n", "u", std::nullopt,
         EditRefusal::ROOT_END_NOT_SINGLE},
        {"a closing tag inside a comment in the element is part of the element",
         "<config><Login>a<!-- </Login> --></Login></config>", "u",
         "<config><Login>u</Login></config>"},
        {"a login element deeper in the tree is someone else's",
         "<config>\n  <Proxy><Login>proxy</Login></Proxy>\n</config>\n", "u",
         "<config>\n  <Proxy><Login>proxy</Login></Proxy>\n  <Login>u</Login>\n</config>\n"},
        {"a start tag with attributes is not a login element",
         "<config><Login a=\"1\">x</Login><Login>y</Login></config>", "u",
         "<config><Login a=\"1\">x</Login><Login>u</Login></config>"},
        {"the only </config> is inside a CDATA section", "<Config><![CDATA[</config>]]></Config>",
         "u", std::nullopt, EditRefusal::WOULD_BREAK_DOCUMENT},
        {"a login XML cannot carry", "<config><Login>a</Login></config>", "a\x01z", std::nullopt,
         EditRefusal::WOULD_BREAK_DOCUMENT},
    };
    for (const auto& c : cases) {
        expect_edit(c, set_login_in_text(c.input, c.value));
    }
}

// Pins the block of a new entry in full: order of elements, indentation, and the values used when
// just a name and an address are given, namely https, port 443 and path /resto.
TEST(ServerEntryTextEdit, AppendsTheEntryBlockBeforeTheRootEnd) {
    const auto r = append_server_entry("<config>\n  <Login>u</Login>\n</config>\n", "Кафе & <бар>",
                                       "cafe.example.com");
    ASSERT_TRUE(r.ok());
    // The whole profile is compared, not just the block, so a change to the login line or to the
    // root end would show up as well.
    EXPECT_EQ(r.text,
              "<config>\n"
              "  <Login>u</Login>\n"
              "  <ServersList>\n"
              "    <ServerName>Кафе &amp; &lt;бар&gt;</ServerName>\n"
              "    <Edition>default</Edition>\n"
              "    <Version></Version>\n"
              "    <ComputerName></ComputerName>\n"
              "    <ServerState>STARTED_SUCCESSFULLY</ServerState>\n"
              "    <Protocol>https</Protocol>\n"
              "    <ServerAddr>cafe.example.com</ServerAddr>\n"
              "    <ServerSubUrl>/resto</ServerSubUrl>\n"
              "    <Port>443</Port>\n"
              "    <IsPresent>true</IsPresent>\n"
              "  </ServersList>\n"
              "</config>\n");
}

// Covers the list form in three steps: the blocks stand in list order before the root end, the
// result reads back as the same servers, and a refusal applies to the list as a whole.
TEST(ServerEntryTextEdit, AppendsManyEntriesEachWithItsOwnValuesInOneInsertion) {
    const std::string text = "<config>\n  <Login>u</Login>\n</config>\n";
    // A server with neither protocol, port nor path is today's block exactly.
    EXPECT_EQ(server_entry_block(ServerRecord{"N", "n.example", "", "", "", ""}),
              server_entry_block("N", "n.example"));
    // The first server leaves its optional values empty and takes the defaults; the second sets
    // each of them, with a path that needs escaping and a bracketed IPv6 address.
    const std::vector<ServerRecord> servers = {
        {"Кафе & <бар>", "cafe.example.com", "", "", "", ""},
        {"Склад", "[::1]", "8080", "http", "8.1.2", "/re<sto>"},
    };
    const auto r = append_server_entries(text, servers);
    ASSERT_TRUE(r.ok());
    // The expected text is put together from server_entry_block, so this line proves place and
    // order. What a block contains is pinned by the literal text in the test before and by reading
    // the entries back below.
    EXPECT_EQ(r.text, "<config>\n  <Login>u</Login>\n" + server_entry_block(servers[0]) +
                          server_entry_block(servers[1]) + "</config>\n");
    const auto entries = parse_server_entries(r.text, {});
    // Has to be an ASSERT: the next checks index entries 0 and 1, which would read past the end of
    // a shorter list.
    ASSERT_EQ(entries.size(), 2u);
    // Each value comes back as it was given, and the path has its angle brackets again, so
    // escaping on the way in and resolving on the way out cancel each other.
    EXPECT_EQ(entries[1],
              (ServerEntryTexts{"Склад", "[::1]", "8080", "http", "8.1.2", "/re<sto>"}));
    // Empty values do not come back empty: port, protocol and path were written as 443, https and
    // /resto. The version has no default and stays empty.
    EXPECT_EQ(entries[0],
              (ServerEntryTexts{"Кафе & <бар>", "cafe.example.com", "443", "https", "", "/resto"}));

    // One value XML cannot carry refuses the whole insertion.
    const auto bad = append_server_entries(
        text, {servers[0], ServerRecord{"Bell\x07", "b.example", "", "", "", ""}});
    // The first server in this list is a valid one, yet nothing is inserted. Control character 7
    // is not allowed in XML 1.0 even as a character reference, so escaping cannot rescue the name.
    EXPECT_EQ(bad.refusal, EditRefusal::WOULD_BREAK_DOCUMENT);
    // A root written as an empty-element tag has no closing tag to insert in front of, whatever
    // the servers are.
    EXPECT_EQ(append_server_entries("<config/>", servers).refusal,
              EditRefusal::ROOT_END_NOT_SINGLE);
    // With no servers there is nothing to insert, and the text comes back unchanged.
    EXPECT_EQ(append_server_entries(text, {}).text, text);
}

// Two different reasons are told apart. ROOT_END_NOT_SINGLE means that the text holds no closing
// root tag or several; WOULD_BREAK_DOCUMENT means that there is exactly one, but an entry put
// there would not become a proper list entry.
TEST(ServerEntryTextEdit, RefusesAnAppendWithoutOneSafePlace) {
    // In the third row the root is an empty-element tag and the one closing tag sits in a comment
    // after it. The count of one is met, yet the entry would land inside the comment, so the
    // second reason applies.
    const struct {
        const char* what;
        std::string input;
        std::string name;
        EditRefusal refusal;
    } cases[] = {
        {"root end twice", "<config>\n<!-- </config> -->\n</config>\n", "N",
         EditRefusal::ROOT_END_NOT_SINGLE},
        {"root as an empty-element tag", "<config/>\n", "N", EditRefusal::ROOT_END_NOT_SINGLE},
        {"the only root end is inside a comment", "<config/>\n<!-- </config> -->\n", "N",
         EditRefusal::WOULD_BREAK_DOCUMENT},
        {"a name XML cannot carry", "<config>\n</config>\n", "N\x02",
         EditRefusal::WOULD_BREAK_DOCUMENT},
        {"the only root end is inside a CDATA section", "<Config><![CDATA[</config>]]></Config>",
         "N", EditRefusal::WOULD_BREAK_DOCUMENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The address is the same valid one for each row, so a refusal can come only from the
        // profile text or the name.
        const auto r = append_server_entry(c.input, c.name, "n.example");
        EXPECT_EQ(r.refusal, c.refusal);
    }
}

// A server is held when an entry names the same address (host letters in any case), port
// and path; in a profile that does not parse, its textual entries count.
TEST(ServerEntryTextEdit, HoldsAServerOnlyAtItsOwnPortAndPath) {
    // Three entries that each leave something out. The first has just an address with an escaped
    // ampersand, the second has a space before its address and port 8081, the third has its own
    // path. Missing elements count as port 443 and path /resto.
    const std::string entries =
        "<ServersList><ServerAddr>a&amp;b.example</ServerAddr></ServersList>"
        "<ServersList><ServerAddr> spaced.example</ServerAddr><Port>8081</Port>"
        "<Protocol>http</Protocol></ServersList>"
        "<ServersList><ServerAddr>p.example</ServerAddr><ServerSubUrl>/resto2</ServerSubUrl>"
        "</ServersList>";
    // Empty values on the asked side take the defaults too, so a&b.example with nothing else
    // equals the same host with 443 and /resto spelled out. The host spaced.example without a port
    // means 443 and so misses the entry at 8081. A path matches without its leading slash, resto2
    // against /resto2, but a slash after the address makes it a different address.
    const struct {
        ServerRecord server;
        bool held;
    } cases[] = {
        {{"", "a&b.example", "", "", "", ""}, true},
        {{"", "A&B.example", "443", "https", "", "/resto"}, true},
        {{"", "a&b.example", "8080", "", "", ""}, false},
        {{"", "a&b.example", "", "", "", "/resto2"}, false},
        {{"", "a&b.example/", "", "", "", ""}, false},
        {{"", "spaced.example", "8081", "http", "", ""}, true},
        {{"", "spaced.example", "", "", "", ""}, false},
        {{"", "p.example", "", "", "", "resto2"}, true},
        {{"", "p.example", "", "", "", ""}, false},
    };
    // The second text lacks the root's closing tag and does not parse. The same answers are
    // expected for both, so the parsed and the textual way of reading entries must agree.
    for (const std::string& text : {"<config>" + entries + "</config>", "<config>" + entries}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(text + " " + c.server.addr + ":" + c.server.port +
                         c.server.server_sub_url);
            EXPECT_EQ(holds_server(text, c.server), c.held);
        }
    }
}

// An entry can be cut when its start tag is written without attributes or white space and, in a
// profile that parses, when it is a direct child of the root. Matches in comments or deeper
// elements are passed over.
TEST(ServerEntryTextEdit, CutsTheFirstTextualEntryOfTheAddress) {
    // A cut takes the block and one line break directly after it, but not the indentation before
    // it. In the second row the two spaces left over join the two of the next line, so Login ends
    // up indented by four. Addresses are compared after references are resolved and outer white
    // space is trimmed: a&#46;b&amp;c&#x20; becomes a.b&c. Letter case counts here, whereas
    // holds_server ignores it in host names. In the last row the profile does not parse, so even
    // the entry in a comment is cut.
    const EditCase cases[] = {
        {"text after the entry on its line stays, no line break is cut",
         "<config>\n  <ServersList><ServerAddr>a.b</ServerAddr></ServersList><!-- tail -->\n"
         "  <X/>\n</config>\n",
         "a.b", "<config>\n  <!-- tail -->\n  <X/>\n</config>\n"},
        {"the only entry: the indentation joins the next line",
         "<config>\n  <ServersList>\n    <ServerAddr>a.b</ServerAddr>\n  </ServersList>\n"
         "  <Login>u</Login>\n</config>\n",
         "a.b", "<config>\n    <Login>u</Login>\n</config>\n"},
        {"two equal addresses: only the first",
         "<config>\n<ServersList><ServerName>A</ServerName><ServerAddr>a.b</ServerAddr>"
         "</ServersList>\n<ServersList><ServerName>B</ServerName><ServerAddr>a.b</ServerAddr>"
         "</ServersList>\n</config>\n",
         "a.b",
         "<config>\n<ServersList><ServerName>B</ServerName><ServerAddr>a.b</ServerAddr>"
         "</ServersList>\n</config>\n"},
        {"white space, line breaks and references around and in the address",
         "<config>\n<ServersList>\n  <ServerAddr>\n     a&#46;b&amp;c&#x20;\n  </ServerAddr>\n"
         "</ServersList>\n</config>",
         "a.b&c", "<config>\n</config>"},
        {"an entry with attributes before it is not textual, the later one is cut",
         "<config><ServersList id=\"1\"><ServerName>A</ServerName><ServerAddr>a.b</ServerAddr>"
         "</ServersList>\n<ServersList><ServerName>B</ServerName><ServerAddr>a.b</ServerAddr>"
         "</ServersList>\n</config>",
         "a.b",
         "<config><ServersList id=\"1\"><ServerName>A</ServerName><ServerAddr>a.b</ServerAddr>"
         "</ServersList>\n</config>"},
        {"a start tag with attributes",
         "<config><ServersList id=\"1\"><ServerAddr>a.b</ServerAddr>"
         "</ServersList></config>",
         "a.b", std::nullopt, EditRefusal::ENTRY_NOT_FOUND},
        {"a start tag with white space",
         "<config><ServersList ><ServerAddr>a.b</ServerAddr>"
         "</ServersList></config>",
         "a.b", std::nullopt, EditRefusal::ENTRY_NOT_FOUND},
        {"letter case counts",
         "<config><ServersList><ServerAddr>A.b</ServerAddr>"
         "</ServersList></config>",
         "a.b", std::nullopt, EditRefusal::ENTRY_NOT_FOUND},
        {"a textual entry inside a comment is not the listed one",
         "<config><!-- <ServersList><ServerAddr>a.b</ServerAddr></ServersList> -->"
         "<ServersList a=\"\"><ServerAddr>a.b</ServerAddr></ServersList></config>",
         "a.b", std::nullopt, EditRefusal::ENTRY_NOT_FOUND},
        {"a nested entry is not the listed one",
         "<config><Wrap><ServersList><ServerAddr>a.b</ServerAddr></ServersList></Wrap>"
         "<ServersList x=\"1\"><ServerAddr>a.b</ServerAddr></ServersList></config>",
         "a.b", std::nullopt, EditRefusal::ENTRY_NOT_FOUND},
        {"a commented-out entry before the real one: the real one is cut",
         "<config>\n  <!-- <ServersList><ServerAddr>a.b</ServerAddr></ServersList> -->\n"
         "  <ServersList><ServerAddr>a.b</ServerAddr></ServersList>\n  <X/>\n</config>\n",
         "a.b",
         "<config>\n  <!-- <ServersList><ServerAddr>a.b</ServerAddr></ServersList> -->\n"
         "    <X/>\n</config>\n"},
        {"a nested entry before the real one: the real one is cut",
         "<config><Wrap><ServersList><ServerAddr>a.b</ServerAddr></ServersList></Wrap>"
         "<ServersList><ServerAddr>a.b</ServerAddr></ServersList></config>",
         "a.b",
         "<config><Wrap><ServersList><ServerAddr>a.b</ServerAddr></ServersList></Wrap>"
         "</config>"},
        {"a closing tag inside a CDATA section of the entry is part of it",
         "<config><ServersList><ServerAddr>a.b</ServerAddr><N><![CDATA[</ServersList>]]></N>"
         "</ServersList><X/></config>",
         "a.b", "<config><X/></config>"},
        {"a profile that does not parse is cut by the textual marks",
         "<config><!-- <ServersList><ServerAddr>a.b</ServerAddr></ServersList> --><X>", "a.b",
         "<config><!--  --><X>"},
    };
    for (const auto& c : cases) {
        expect_edit(c, cut_server_entry(c.input, c.value));
    }
}

// Several entries cut at once from one parse come to what single cuts, one after
// another on what the one before left, come to: which entry goes, which line break goes
// with it, and what the text around a cut joins.
TEST(ServerEntryTextEdit, CutsSeveralEntriesAsSingleCutsOneAfterAnother) {
    // The address goes in without escaping, which lets the document type case pass an entity
    // reference as an address.
    const auto e = [](const std::string& addr) {
        return "<ServersList><ServerAddr>" + addr + "</ServerAddr></ServersList>";
    };
    // The two entries touch, and two line breaks follow the second, so the order of the cuts
    // decides how many line breaks disappear.
    const std::string side_by_side =
        "<config>\n" + e("b") + e("a") + "\n\n<Login>u</Login>\n</config>\n";
    // Either entry can go alone, but with both gone the two brackets and the > would meet as ]]>,
    // which XML forbids in character data.
    const std::string brackets = "<config>]" + e("a") + "]" + e("b") + "></config>";
    // The entity h stands for a, so the entry written with &h; is listed under the address a. The
    // brackets are laid out as in the case before, with a third entry that can be cut freely.
    const std::string doctype = "<!DOCTYPE config [<!ENTITY h \"a\">]>\n<config>]" + e("&h;") +
                                "]" + e("b") + ">\n" + e("c") + "\n</config>\n";
    using C = EntryCut;
    // In the first row, cutting a takes one line break and leaves b in front of the other, which b
    // then takes. In the second, b goes first while a still follows it, so it takes none and one
    // line break more remains.
    const struct {
        const char* what;
        std::string input;
        std::vector<std::string> addrs;
        // One result for each address, in the order given. NOT_LISTED means that no entry with the
        // address is left; NO_BLOCK means that one is still listed but its start tag has
        // attributes, so it cannot be cut as text. Neither stops the addresses after it.
        std::vector<EntryCut> outcome;
        std::string expected;
    } cases[] = {
        {"the later cut takes the line break both entries are followed by",
         side_by_side,
         {"a", "b"},
         {C::CUT, C::CUT},
         "<config>\n<Login>u</Login>\n</config>\n"},
        {"the same entries the other way round",
         side_by_side,
         {"b", "a"},
         {C::CUT, C::CUT},
         "<config>\n\n<Login>u</Login>\n</config>\n"},
        {"a cut that would join ]] and > across an earlier cut",
         brackets,
         {"a", "b"},
         {C::CUT, C::WOULD_BREAK_DOCUMENT},
         "<config>]]" + e("b") + "></config>"},
        {"the same the other way round",
         brackets,
         {"b", "a"},
         {C::CUT, C::WOULD_BREAK_DOCUMENT},
         "<config>]" + e("a") + "]></config>"},
        {"an address given until none is left",
         "<config>" + e("x") + e("y") + e("x") + "</config>",
         {"x", "y", "x", "x"},
         {C::CUT, C::CUT, C::CUT, C::NOT_LISTED},
         "<config></config>"},
        {"an entry without a block of its own is passed over, then refused",
         "<config><ServersList a=\"1\"><ServerAddr>x</ServerAddr></ServersList>" + e("x") + e("y") +
             "</config>",
         {"x", "x", "y"},
         {C::CUT, C::NO_BLOCK, C::CUT},
         "<config><ServersList a=\"1\"><ServerAddr>x</ServerAddr></ServersList></config>"},
        {"a document type: the whole text is checked after each cut",
         doctype,
         {"c", "a", "b", "a"},
         {C::CUT, C::CUT, C::WOULD_BREAK_DOCUMENT, C::NOT_LISTED},
         "<!DOCTYPE config [<!ENTITY h \"a\">]>\n<config>]]" + e("b") + ">\n</config>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The layout is parsed from the input before any cut, and this one parse serves the whole
        // list of addresses.
        const EntryCuts cuts =
            cut_server_entries(c.input, c.addrs, parse_profile_layout(c.input, {}));
        EXPECT_EQ(cuts.outcome, c.outcome);
        EXPECT_EQ(cuts.text, c.expected);
        // Replays the same addresses through the single cut, which sees the text afresh each time,
        // as a second opinion on the table's expected text.
        std::string one_by_one = c.input;
        for (const auto& addr : c.addrs) {
            const TextEditResult r = cut_server_entry(one_by_one, addr);
            // A refused cut leaves the text as it was, and the next address is tried on that, just
            // as the combined cut carries on after a refusal.
            if (r.ok()) {
                one_by_one = r.text;
            }
        }
        EXPECT_EQ(cuts.text, one_by_one);
    }
}

// A mention of the element's tag in a CDATA section, a comment or a processing
// instruction before the real element, with other content between them: the edit
// changes the real element and not one byte outside it.
TEST(TextEdits, MarksBeforeTheRealElementNeverMoveTheEdit) {
    // Opening and closing marks of the three constructs in which a tag is mere text to an XML
    // parser.
    const std::string containers[][2] = {
        {"<![CDATA[", "]]>"}, {"<!-- ", " -->"}, {"<?note ", "?>"}};
    const std::string entry =
        "<ServersList><ServerName>A</ServerName>"
        "<ServerAddr>a.b</ServerAddr></ServersList>";
    for (const auto& [open, close] : containers) {
        SCOPED_TRACE(open);
        // Whatever follows the real element is kept too, a CDATA section included, which
        // a cut from the mention's start would have swallowed into the first one.
        const std::string tail = "<Note><![CDATA[keep]]></Note>\n</config>\n";
        {
            // The mention is a start tag with no end tag of its own, so a plain text search from
            // it would run on to the end tag of the real element and take the Keep element with
            // it. The head ends in the indentation of the real element, which a cut leaves in
            // place.
            const std::string head =
                "<config>\n  " + open + "<ServersList>" + close + "\n  <Keep>1</Keep>\n  ";
            // The line break between entry and tail belongs to the cut, so the expected text joins
            // head and tail without it.
            const auto r = cut_server_entry(head + entry + "\n" + tail, "a.b");
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(r.text, head + tail);
        }
        {
            const std::string head =
                "<config>\n  " + open + "<Login>" + close + "\n  <Keep>1</Keep>\n  ";
            const auto r = set_login_in_text(head + "<Login>old</Login>\n" + tail, "u");
            ASSERT_TRUE(r.ok());
            // Here the line break stays, unlike after a cut: setting a login replaces the element
            // and nothing after it.
            EXPECT_EQ(r.text, head + "<Login>u</Login>\n" + tail);
        }
    }
}

// What decides whether an edit keeps a well-formed profile well-formed lies around the
// edited place too: the encoding and namespaces the prolog and the root declare, the
// character data the edit joins, the entities a document type declares. Each edit is
// refused or made here exactly as a parse of the whole edited text would decide.
TEST(TextEdits, TheEditedPlaceIsCheckedWithWhatSurroundsIt) {
    // Characters beyond ASCII would contradict this declaration, so the same append is refused for
    // a Cyrillic name and made for a Latin one.
    const std::string ascii_prolog = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n";
    // The address exists only through the entity, so the cut can find a.b only if the document
    // type's declarations are taken into account.
    const std::string doctype =
        "<!DOCTYPE config [<!ENTITY host \"a.b\">]>\n"
        "<config>\n<ServersList><ServerName>A</ServerName><ServerAddr>&host;</ServerAddr>"
        "</ServersList>\n<Login>old</Login>\n</config>\n";
    // Of the cuts around brackets, the first would leave ]]> and is refused. With two line breaks
    // after the entry one is taken and the other still parts ]] from >, so that cut is made. In
    // the row with references the cut brings two brackets next to &gt;, which is harmless because
    // just a literal > completes the forbidden sequence.
    const struct {
        const char* what;
        char edit;  // 'l' login, 'a' append (the value is the name), 'c' cut
        std::string input;
        std::string value;
        // False always stands for WOULD_BREAK_DOCUMENT in this table; a row refused for another
        // reason would fail the check at the end of the loop.
        bool made;
    } cases[] = {
        {"an entry in the root's default namespace would be no list entry", 'a',
         "<config xmlns=\"urn:x\">\n</config>\n", "N", false},
        {"a Cyrillic name in a profile declared US-ASCII", 'a',
         ascii_prolog + "<config>\n</config>\n", "Кафе", false},
        {"an ASCII name in a profile declared US-ASCII", 'a',
         ascii_prolog + "<config>\n</config>\n", "Cafe", true},
        {"a Cyrillic login in a profile declared US-ASCII", 'l',
         ascii_prolog + "<config>\n<Login>old</Login>\n</config>\n", "кассир", false},
        {"a cut that would join ]] and > in the text around it", 'c',
         "<config>]]<ServersList><ServerAddr>a.b</ServerAddr></ServersList>></config>", "a.b",
         false},
        {"a cut that takes one of two line breaks between ]] and >", 'c',
         "<config>]]<ServersList><ServerAddr>a.b</ServerAddr></ServersList>\n\n></config>", "a.b",
         true},
        {"a cut beside references in the text around it", 'c',
         "<config>&amp;]<ServersList><ServerAddr>a.b</ServerAddr></ServersList>\n]&gt;</config>",
         "a.b", true},
        {"a document type: an append", 'a', doctype, "N", true},
        {"a document type: a cut of an address from an entity", 'c', doctype, "a.b", true},
        {"a document type: a login", 'l', doctype, "u", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Any letter other than l and a falls through to the cut, so a new kind of edit needs its
        // own branch here.
        const TextEditResult r = c.edit == 'l' ? set_login_in_text(c.input, c.value)
                                 : c.edit == 'a'
                                     ? append_server_entry(c.input, c.value, "n.example")
                                     : cut_server_entry(c.input, c.value);
        EXPECT_EQ(r.ok(), c.made) << static_cast<int>(r.refusal);
        if (!c.made) {
            EXPECT_EQ(r.refusal, EditRefusal::WOULD_BREAK_DOCUMENT);
        }
    }
}

// References that cannot be resolved stay exactly as written instead of being dropped or reported.
TEST(XmlReferences, ResolvesCharacterAndPredefinedReferencesOnly) {
    // Decimal and hexadecimal numbers become UTF-8, so &#x1F600; turns into four bytes. Zero, the
    // surrogate D800, anything above 10FFFF and a number too large for 32 bits are kept as text,
    // as are a missing semicolon, a capital X and unknown names like &nbsp;. The last row shows
    // that output is not scanned again: &amp;amp; gives &amp; and not a bare ampersand.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
        {"&#65;&#x42;&#x0043;&#1082;&#x1F600;", "ABCк\xF0\x9F\x98\x80"},
        {"&#0;&#xD800;&#x110000;&#99999999999999;", "&#0;&#xD800;&#x110000;&#99999999999999;"},
        {"&nbsp; & &; &#; &#x; &#65 &#X41;", "&nbsp; & &; &#; &#x; &#65 &#X41;"},
        {"&amp;amp;", "&amp;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_xml_references(c.in), c.out) << c.in;
    }
}

TEST(DomainProfileTemplate, FilledInEscapedWithDefaultsInOnePass) {
    // The path is left out and so falls back to /resto. The version 7.1 is given, but the template
    // has no element for it and it does not appear in the result.
    const ServerRecord server{"Бар & гриль", "bar.example.com", "", "", "7.1"};
    // The login contains {name} on purpose. It must come out as those characters, escaped where
    // needed, and not be replaced by the server's name, as could happen if values already filled
    // in were searched again.
    EXPECT_EQ(fill_minimal_template(server, "{name}<&>"),
              "<?xml version=\"1.0\"?>\n"
              "<config xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "  <ServersList>\n"
              "    <ServerName>Бар &amp; гриль</ServerName>\n"
              "    <Edition>default</Edition>\n"
              "    <Protocol>https</Protocol>\n"
              "    <ServerAddr>bar.example.com</ServerAddr>\n"
              "    <ServerSubUrl>/resto</ServerSubUrl>\n"
              "    <Port>443</Port>\n"
              "  </ServersList>\n"
              "  <serverChooserIsOpened>true</serverChooserIsOpened>\n"
              "  <Login>{name}&lt;&amp;&gt;</Login>\n"
              "  <UICultureName>ru-RU</UICultureName>\n"
              "</config>\n");
    // A port and protocol of the server's own replace the defaults 443 and https.
    const std::string with_port = fill_minimal_template({"N", "a.b", "8080", "http", ""}, "u");
    // The search text includes the indentation and the line break, so the element has to stand on
    // its line in exactly this form.
    EXPECT_NE(with_port.find("    <Protocol>http</Protocol>\n"), std::string::npos);
    EXPECT_NE(with_port.find("    <Port>8080</Port>\n"), std::string::npos);
    // The server's own path, which the client signs in at.
    const std::string with_path =
        fill_minimal_template({"N", "a.b", "8080", "http", "", "/resto2&x"}, "u");
    // The path is escaped like the name and the login, so its ampersand does not break the new
    // profile.
    EXPECT_NE(with_path.find("    <ServerSubUrl>/resto2&amp;x</ServerSubUrl>\n"),
              std::string::npos);
}
