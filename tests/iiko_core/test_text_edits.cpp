// The profile edits as text: where they act, what they keep, and when they refuse.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "iiko_core/text_edits.h"

using namespace iiko_core;

namespace {

struct EditCase {
    const char* what;
    std::string input;
    std::string value;                    // the login, or the address to cut
    std::optional<std::string> expected;  // nullopt: refused
    EditRefusal refusal = EditRefusal::None;
};

void expect_edit(const EditCase& c, const TextEditResult& r) {
    SCOPED_TRACE(c.what);
    if (c.expected) {
        ASSERT_TRUE(r.ok()) << static_cast<int>(r.refusal);
        EXPECT_EQ(r.text, *c.expected);
    } else {
        EXPECT_EQ(r.refusal, c.refusal);
    }
}

const std::string BOM = "\xEF\xBB\xBF";

}  // namespace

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
         std::nullopt, EditRefusal::RootEndNotSingle},
        {"root as an empty-element tag", "<?xml version=\"1.0\"?>\n<config/>\n", "u", std::nullopt,
         EditRefusal::RootEndNotSingle},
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
         "u", std::nullopt, EditRefusal::WouldBreakDocument},
        {"a login XML cannot carry", "<config><Login>a</Login></config>", "a\x01z", std::nullopt,
         EditRefusal::WouldBreakDocument},
    };
    for (const auto& c : cases) {
        expect_edit(c, set_login_in_text(c.input, c.value));
    }
}

TEST(ServerEntryTextEdit, AppendsTheEntryBlockBeforeTheRootEnd) {
    const auto r = append_server_entry("<config>\n  <Login>u</Login>\n</config>\n", "Кафе & <бар>",
                                       "cafe.example.com");
    ASSERT_TRUE(r.ok());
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

TEST(ServerEntryTextEdit, RefusesAnAppendWithoutOneSafePlace) {
    const struct {
        const char* what;
        std::string input;
        std::string name;
        EditRefusal refusal;
    } cases[] = {
        {"root end twice", "<config>\n<!-- </config> -->\n</config>\n", "N",
         EditRefusal::RootEndNotSingle},
        {"root as an empty-element tag", "<config/>\n", "N", EditRefusal::RootEndNotSingle},
        {"the only root end is inside a comment", "<config/>\n<!-- </config> -->\n", "N",
         EditRefusal::WouldBreakDocument},
        {"a name XML cannot carry", "<config>\n</config>\n", "N\x02",
         EditRefusal::WouldBreakDocument},
        {"the only root end is inside a CDATA section", "<Config><![CDATA[</config>]]></Config>",
         "N", EditRefusal::WouldBreakDocument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = append_server_entry(c.input, c.name, "n.example");
        EXPECT_EQ(r.refusal, c.refusal);
    }
}

TEST(ServerEntryTextEdit, AddressPresentOnlyInExactlyTheEscapedForm) {
    const std::string text =
        "<config><ServersList><ServerAddr>a&amp;b.example</ServerAddr></ServersList>"
        "<ServersList><ServerAddr> spaced.example</ServerAddr></ServersList></config>";
    EXPECT_TRUE(holds_server_addr(text, "a&b.example"));
    EXPECT_FALSE(holds_server_addr(text, "A&b.example"));
    EXPECT_FALSE(holds_server_addr(text, "spaced.example"));
    EXPECT_FALSE(holds_server_addr(text, "a&b.example/"));
}

TEST(ServerEntryTextEdit, CutsTheFirstTextualEntryOfTheAddress) {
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
         "a.b", std::nullopt, EditRefusal::EntryNotFound},
        {"a start tag with white space",
         "<config><ServersList ><ServerAddr>a.b</ServerAddr>"
         "</ServersList></config>",
         "a.b", std::nullopt, EditRefusal::EntryNotFound},
        {"letter case counts",
         "<config><ServersList><ServerAddr>A.b</ServerAddr>"
         "</ServersList></config>",
         "a.b", std::nullopt, EditRefusal::EntryNotFound},
        {"a textual entry inside a comment is not the listed one",
         "<config><!-- <ServersList><ServerAddr>a.b</ServerAddr></ServersList> -->"
         "<ServersList a=\"\"><ServerAddr>a.b</ServerAddr></ServersList></config>",
         "a.b", std::nullopt, EditRefusal::EntryNotFound},
        {"a nested entry is not the listed one",
         "<config><Wrap><ServersList><ServerAddr>a.b</ServerAddr></ServersList></Wrap>"
         "<ServersList x=\"1\"><ServerAddr>a.b</ServerAddr></ServersList></config>",
         "a.b", std::nullopt, EditRefusal::EntryNotFound},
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

// A mention of the element's tag in a CDATA section, a comment or a processing
// instruction before the real element, with other content between them: the edit
// changes the real element and not one byte outside it.
TEST(TextEdits, MarksBeforeTheRealElementNeverMoveTheEdit) {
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
            const std::string head =
                "<config>\n  " + open + "<ServersList>" + close + "\n  <Keep>1</Keep>\n  ";
            const auto r = cut_server_entry(head + entry + "\n" + tail, "a.b");
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(r.text, head + tail);
        }
        {
            const std::string head =
                "<config>\n  " + open + "<Login>" + close + "\n  <Keep>1</Keep>\n  ";
            const auto r = set_login_in_text(head + "<Login>old</Login>\n" + tail, "u");
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(r.text, head + "<Login>u</Login>\n" + tail);
        }
    }
}

// What decides whether an edit keeps a well-formed profile well-formed lies around the
// edited place too: the encoding and namespaces the prolog and the root declare, the
// character data the edit joins, the entities a document type declares. Each edit is
// refused or made here exactly as a parse of the whole edited text would decide.
TEST(TextEdits, TheEditedPlaceIsCheckedWithWhatSurroundsIt) {
    const std::string ascii_prolog = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n";
    const std::string doctype =
        "<!DOCTYPE config [<!ENTITY host \"a.b\">]>\n"
        "<config>\n<ServersList><ServerName>A</ServerName><ServerAddr>&host;</ServerAddr>"
        "</ServersList>\n<Login>old</Login>\n</config>\n";
    const struct {
        const char* what;
        char edit;  // 'l' login, 'a' append (the value is the name), 'c' cut
        std::string input;
        std::string value;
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
        const TextEditResult r = c.edit == 'l' ? set_login_in_text(c.input, c.value)
                                 : c.edit == 'a'
                                     ? append_server_entry(c.input, c.value, "n.example")
                                     : cut_server_entry(c.input, c.value);
        EXPECT_EQ(r.ok(), c.made) << static_cast<int>(r.refusal);
        if (!c.made) {
            EXPECT_EQ(r.refusal, EditRefusal::WouldBreakDocument);
        }
    }
}

TEST(XmlReferences, ResolvesCharacterAndPredefinedReferencesOnly) {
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
    const ServerRecord server{"Бар & гриль", "bar.example.com", "", "", "7.1"};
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
    const std::string with_port = fill_minimal_template({"N", "a.b", "8080", "http", ""}, "u");
    EXPECT_NE(with_port.find("    <Protocol>http</Protocol>\n"), std::string::npos);
    EXPECT_NE(with_port.find("    <Port>8080</Port>\n"), std::string::npos);
}

// An edit given the parse of its text carries it over to the edited text instead of
// parsing that whole: the result must be exactly what a fresh parse gives, element
// places, list texts and all.
TEST(TextEdits, TheCarriedParseIsTheParseOfTheEditedText) {
    const auto entry = [](const std::string& name, const std::string& addr) {
        return "  <ServersList>\n    <ServerName>" + name + "</ServerName>\n    <ServerAddr>" +
               addr + "</ServerAddr>\n    <Port>443</Port>\n  </ServersList>\n";
    };
    const std::string three = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config a=\"1\">\n" +
                              entry("First", "a.example") + "  <Login>old</Login>\n" +
                              entry("Middle", "b.example") + entry("Last", "c.example") +
                              "  <UICultureName>ru-RU</UICultureName>\n</config>\n";
    const std::string logins =
        "<config>\n  <Login>a</Login>\n" + entry("A", "a.example") +
        "  <Login attr=\"1\">kept</Login>\n  <Proxy><Login>deep</Login></Proxy>\n"
        "<Login>b</Login><Login/>\n" +
        entry("B", "b.example") + "  <Login>\n    c\n  </Login>\n</config>";
    const std::string references = BOM + "<config>\n" +
                                   entry("Caf&#233; &amp; bar", "r&#x2e;example") +
                                   "  <ServersList><ServerAddr> &lt;x&gt; </ServerAddr><!-- "
                                   "</ServersList> --></ServersList>\n" +
                                   entry("&#x41;&lt;B&gt;", "s.example") + "</config>\n";
    const std::string crlf =
        "<config>\r\n  <ServersList><ServerAddr>a.example</ServerAddr></ServersList>\r\n"
        "  <Login>x</Login>\r\n</config>\r\n";
    const std::string doctype =
        "<!DOCTYPE config [<!ENTITY host \"a.b\"><!ENTITY two \"<ServersList><ServerAddr>"
        "e.b</ServerAddr></ServersList>\">]>\n<config>\n  <ServersList><ServerName>A</ServerName>"
        "<ServerAddr>&host;</ServerAddr></ServersList>\n&two;\n  <Login>old</Login>\n" +
        entry("Z", "z.example") + "</config>\n";
    const struct {
        const char* what;
        char edit;  // 'l' login, 'a' append (the value is the address), 'c' cut
        std::string input;
        std::string value;
    } cases[] = {
        {"a login replaced among entries", 'l', three, "кассир"},
        {"a login that must be escaped", 'l', three, "a&b<c>"},
        {"a login that is there already", 'l', three, "old"},
        {"several login elements, some not ours", 'l', logins, "u"},
        {"a login added before the root end", 'l',
         BOM + "<config>\n" + entry("A", "a.b") + "</config>\n", "u"},
        {"a login added to an empty root", 'l', "<config></config>", "u"},
        {"a login in a profile with CR LF in its text", 'l', crlf, "u"},
        {"an append after three entries", 'a', three, "new.example"},
        {"an append to an empty root", 'a', "<config></config>", "new.example"},
        {"an append beside references", 'a', references, "new&.example"},
        {"an append with CR LF in the text", 'a', crlf, "new.example"},
        {"a cut of the first entry", 'c', three, "a.example"},
        {"a cut of the middle entry", 'c', three, "b.example"},
        {"a cut of the last entry", 'c', three, "c.example"},
        {"a cut of an entry with references", 'c', references, "r.example"},
        {"a cut of an entry holding a comment", 'c', references, "<x>"},
        {"a cut with CR LF in the text", 'c', crlf, "a.example"},
        {"a cut among several login elements", 'c', logins, "a.example"},
        {"a document type: a login", 'l', doctype, "u"},
        {"a document type: an append", 'a', doctype, "n.example"},
        {"a document type: a cut", 'c', doctype, "z.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextParse parse = parse_if_well_formed(c.input);
        ASSERT_TRUE(parse.has_value());
        const TextEditResult r = c.edit == 'l'   ? set_login_in_text(c.input, c.value, parse)
                                 : c.edit == 'a' ? append_server_entry(c.input, "N", c.value, parse)
                                                 : cut_server_entry(c.input, c.value, parse);
        ASSERT_TRUE(r.ok()) << static_cast<int>(r.refusal);
        // The same edit as without a parse of the caller's.
        const TextEditResult plain = c.edit == 'l'   ? set_login_in_text(c.input, c.value)
                                     : c.edit == 'a' ? append_server_entry(c.input, "N", c.value)
                                                     : cut_server_entry(c.input, c.value);
        EXPECT_EQ(r.text, plain.text);
        ASSERT_TRUE(r.parse_follows);
        const TextParse fresh = parse_if_well_formed(r.text);
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ(parse->entries, fresh->entries);
        EXPECT_EQ(parse->entry_spans, fresh->entry_spans);
        EXPECT_EQ(parse->login_spans, fresh->login_spans);
        EXPECT_EQ(parse->root_end, fresh->root_end);
        EXPECT_EQ(parse->root_content_begin, fresh->root_content_begin);
        EXPECT_EQ(parse->has_doctype, fresh->has_doctype);
    }
}

// A refused edit leaves the caller's parse as it was: it still describes the text.
TEST(TextEdits, ARefusedEditLeavesTheCarriedParseAsItWas) {
    const std::string text =
        "<config>\n  <ServersList><ServerAddr>a.b</ServerAddr></ServersList>\n"
        "  <Login>old</Login>\n</config>\n";
    const TextParse original = parse_if_well_formed(text);
    ASSERT_TRUE(original.has_value());
    TextParse parse = original;
    EXPECT_EQ(cut_server_entry(text, "missing.b", parse).refusal, EditRefusal::EntryNotFound);
    EXPECT_EQ(set_login_in_text(text, "bad\x01", parse).refusal, EditRefusal::WouldBreakDocument);
    EXPECT_EQ(append_server_entry(text, "bad\x02", "n.b", parse).refusal,
              EditRefusal::WouldBreakDocument);
    EXPECT_EQ(parse, original);
}
