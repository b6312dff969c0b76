// Reading the server list from the client's Default profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "platform/error.h"
#include "sandbox.h"
#include "utf8.h"

using namespace iiko_core;

namespace {

// A private APPDATA whose Default profile holds the given bytes.
class DefaultProfile : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so every test starts in an empty
    // folder of its own. The switch has to come before DEFAULT_CONFIG is used, or a test would
    // touch a profile outside that folder.
    void SetUp() override { set_appdata(appdata_.path()); }

    // Writes the bytes exactly as given, so a test decides the encoding, byte-order mark and line
    // ends, then reads them back through the real file path. A later call in the same test
    // replaces the earlier profile. A ProfileParseError passes through to the test.
    std::vector<ServerRecord> load(const std::string& bytes) {
        test_support::write_bytes(DEFAULT_CONFIG, bytes);
        return load_servers_from(DEFAULT_CONFIG).to_vector();
    }

    // A member rather than a local in SetUp, so the folder lasts as long as the test that reads
    // from it.
    test_support::TempDir appdata_;
};

using test_support::utf8;

// UTF-8 (BMP only) to UTF-16 bytes.
std::string utf16(const std::string& in, bool big_endian) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        char32_t cp = 0;
        // The decoder returns how many bytes it used and puts the code point in cp, so the index
        // moves on by whole characters and the loop needs no step of its own.
        i += iiko_core::decode_utf8(in, i, cp);
        // Each code point becomes exactly two bytes, with no surrogate pairs, so anything above
        // U+FFFF would lose its high bits. For example, U+041A gives 04 and 1A, written 1A 04 in
        // little-endian order and 04 1A in big-endian. No byte-order mark is added; the caller
        // puts it in front.
        const char hi = static_cast<char>(cp >> 8);
        const char lo = static_cast<char>(cp & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

// Nothing is escaped: name and address go into the markup as they are. Tests rely on this to pass
// character references such as &#13; or raw windows-1251 bytes. Port and protocol are left out, so
// a record read from this entry shows the defaults 443 and https.
std::string entry(const std::string& name, const std::string& addr) {
    return "<ServersList><ServerName>" + name + "</ServerName><ServerAddr>" + addr +
           "</ServerAddr></ServersList>";
}

}  // namespace

// Nothing is written first, so the profile does not exist. That counts as having no servers, not
// as a failure.
TEST_F(DefaultProfile, MissingProfileGivesEmptyList) {
    EXPECT_TRUE(load_servers_from(DEFAULT_CONFIG).empty());
}

// Here the path exists but cannot be read as a file. Answering with an empty list, as for a
// missing profile, would hide the problem, so the read must throw.
TEST_F(DefaultProfile, FolderInPlaceOfProfileIsAnError) {
    std::filesystem::create_directories(DEFAULT_CONFIG);
    EXPECT_THROW(load_servers_from(DEFAULT_CONFIG), platform::Error);
}

// Of the ten entries, five must vanish: those whose name or address is missing, blank, or empty in
// its first element. The others keep file order, even with a Login element between them, and a
// repeated address is not merged.
TEST_F(DefaultProfile, RecordsInFileOrderWithDefaultsAndSkips) {
    const auto servers = load(R"(<?xml version="1.0" encoding="utf-8"?>
<config xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <ServersList>
    <ServerName>Alpha</ServerName>
    <Edition>default</Edition>
    <Version>7.9.5</Version>
    <Protocol>http</Protocol>
    <ServerAddr>alpha.iiko.it</ServerAddr>
    <ServerSubUrl>/resto</ServerSubUrl>
    <Port>8080</Port>
  </ServersList>
  <ServersList><ServerName>No address</ServerName></ServersList>
  <ServersList><ServerName>Blank address</ServerName><ServerAddr>   </ServerAddr></ServersList>
  <ServersList><ServerAddr>no-name.iiko.it</ServerAddr></ServersList>
  <ServersList><ServerName>
  </ServerName><ServerAddr>blank-name.iiko.it</ServerAddr></ServersList>
  <ServersList>
    <ServerName>Beta</ServerName>
    <ServerAddr>beta.iiko.it</ServerAddr>
    <Port></Port>
    <Protocol> </Protocol>
    <Version/>
    <ServerSubUrl> /iiko/resto </ServerSubUrl>
  </ServersList>
  <Login>user</Login>
  <ServersList>
    <ServerName>
      Gamma
    </ServerName>
    <ServerAddr>
      gamma.iiko.it
    </ServerAddr>
    <ServerSubUrl>  </ServerSubUrl>
  </ServersList>
  <ServersList><ServerName>Alpha again</ServerName><ServerAddr>alpha.iiko.it</ServerAddr></ServersList>
  <ServersList>
    <ServerName>First name counts</ServerName>
    <ServerName>Second name</ServerName>
    <ServerAddr>first.iiko.it</ServerAddr>
    <ServerAddr>second.iiko.it</ServerAddr>
  </ServersList>
  <ServersList>
    <ServerName></ServerName>
    <ServerName>A later name does not rescue an empty first one</ServerName>
    <ServerAddr>empty-first.iiko.it</ServerAddr>
  </ServersList>
</config>
)");
    // Blank fields are treated as missing ones: Beta's empty Port and one-space Protocol become
    // 443 and https, and Gamma's blank ServerSubUrl becomes /resto. An empty Version stays empty,
    // as it has no default. Rows with five values leave the sixth to ServerRecord's own default,
    // which an entry without ServerSubUrl must match.
    const std::vector<ServerRecord> expected = {
        {"Alpha", "alpha.iiko.it", "8080", "http", "7.9.5", "/resto"},
        {"Beta", "beta.iiko.it", "443", "https", "", "/iiko/resto"},
        {"Gamma", "gamma.iiko.it", "443", "https", "", "/resto"},
        {"Alpha again", "alpha.iiko.it", "443", "https", ""},
        {"First name counts", "first.iiko.it", "443", "https", ""},
    };
    EXPECT_EQ(servers, expected);
}

TEST_F(DefaultProfile, OnlyDirectChildrenOfConfigWithoutNamespaceCount) {
    const auto servers = load(
        "<config xmlns:o='urn:other'>"
        "<Group>" +
        entry("Nested", "nested.iiko.it") + "</Group>" + entry("Top", "top.iiko.it") +
        "<o:ServersList><ServerName>Prefixed</ServerName><ServerAddr>p.iiko.it</ServerAddr></"
        "o:ServersList>"
        "<ServersList xmlns='urn:other'><ServerName>Default "
        "ns</ServerName><ServerAddr>d.iiko.it</ServerAddr></ServersList>"
        "<ServersList><o:ServerName>Prefixed field</o:ServerName><ServerName>Plain</ServerName>"
        "<ServerAddr>plain.iiko.it</ServerAddr>"
        "<Wrapper><ServerName>Too deep</ServerName></Wrapper></ServersList>"
        "<ServersList><Wrapper><ServerName>Only "
        "deep</ServerName><ServerAddr>deep.iiko.it</ServerAddr></Wrapper></ServersList>"
        "</config>");
    // Two of the six entries count. In the Plain entry the prefixed ServerName stands first, yet
    // it must not be taken as the first name, or the record would read "Prefixed field". The last
    // entry has its name and address only inside Wrapper, so it has neither and is skipped.
    const std::vector<ServerRecord> expected = {
        {"Top", "top.iiko.it", "443", "https", ""},
        {"Plain", "plain.iiko.it", "443", "https", ""},
    };
    EXPECT_EQ(servers, expected);
}

TEST_F(DefaultProfile, EntriesAreTheRootsDirectChildrenWhateverItsNameButOnlyWithoutNamespace) {
    const std::vector<ServerRecord> expected = {{"A", "a.iiko.it", "443", "https", ""}};
    // The root element's name is not checked, so settings works as well as config.
    EXPECT_EQ(load("<settings>" + entry("A", "a.iiko.it") + "</settings>"), expected);
    // A default namespace puts the entries in it: they are not the client's entries.
    EXPECT_TRUE(load("<config xmlns='urn:x'>" + entry("A", "a.iiko.it") + "</config>").empty());
}

TEST_F(DefaultProfile, TextIsCharacterContentUpToFirstChildElement) {
    const auto servers = load(
        "<!DOCTYPE config [<!ENTITY co 'Company &amp; Sons'>]>\n"
        "<config>\n"
        "<ServersList><ServerName><![CDATA[A&B <C>]]> "
        "&#x41;&#66;&amp;&lt;&gt;&quot;&apos;</ServerName>"
        "<ServerAddr>cdata.iiko.it</ServerAddr></ServersList>\n"
        "<ServersList><ServerName> Del<b>ta</b> tail</ServerName>"
        "<ServerAddr>split<!-- a comment -->.iiko<?pi "
        "x?>.it<x/>.ignored</ServerAddr></ServersList>\n"
        "<ServersList><ServerName>&co;</ServerName><ServerAddr>&#x0410;&#1041;.iiko.it</ServerAddr>"
        "<Port><p/>8443</Port><Protocol attr='x'>http</Protocol></ServersList>\n"
        "</config>");
    // Comments and processing instructions do not end the text, but a child element does: "split",
    // ".iiko" and ".it" join into one address, while ".ignored" after <x/> is dropped. In the same
    // way 8443 follows <p/>, so the port's text is empty and falls back to 443. The name " Del" is
    // cut at <b> and then trimmed.
    const std::vector<ServerRecord> expected = {
        {"A&B <C> AB&<>\"'", "cdata.iiko.it", "443", "https", ""},
        {"Del", "split.iiko.it", "443", "https", ""},
        {"Company & Sons", "АБ.iiko.it", "443", "http", ""},
    };
    EXPECT_EQ(servers, expected);
}

TEST_F(DefaultProfile, TrimsUnicodeWhiteSpaceOnly) {
    // The white-space code points XML allows in text; all 29 are checked on the trim
    // itself. CR is given as a reference because XML turns a raw CR into LF.
    std::vector<std::string> ws = {"\t", "\n", "&#13;", " ", "&#x85;", "\xC2\xA0"};
    for (char32_t c : {0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        ws.push_back(utf8(c));
    // The run of typographic spaces ends at U+200A. Its neighbour U+200B is not white space and is
    // checked further down as text that must stay.
    for (char32_t c = 0x2000; c <= 0x200A; ++c)
        ws.push_back(utf8(c));
    for (const auto& s : ws) {
        // The same character stands on both sides of each value, so trimming only one end would
        // fail. References such as &#13; become white space only once parsed, so the trim has to
        // work on the decoded text.
        const auto servers = load("<config>" + entry(s + "Имя" + s, s + "addr" + s) + "</config>");
        // A fatal check, because the lines below index the first record and an empty list would
        // make that undefined.
        ASSERT_EQ(servers.size(), 1u) << s;
        EXPECT_EQ(servers[0].name, "Имя") << s;
        EXPECT_EQ(servers[0].addr, "addr") << s;
    }
    // Blank-looking format characters are part of the text, so such a name is not empty.
    for (char32_t c : {0x200B, 0xFEFF, 0x180E}) {
        const std::string s = utf8(c);
        // The name is this one character alone. If it were trimmed, the name would be empty, the
        // entry would be skipped and the size check would fail.
        const auto servers = load("<config>" + entry(s, s + "addr") + "</config>");
        ASSERT_EQ(servers.size(), 1u);
        EXPECT_EQ(servers[0].name, s);
        EXPECT_EQ(servers[0].addr, s + "addr");
    }
}

TEST_F(DefaultProfile, EncodingUtf8WithAndWithoutBom) {
    const std::string body = "<config>" + entry("Ресторан «Ёлка»", "elka.iiko.it") + "</config>";
    const std::vector<ServerRecord> expected = {
        {"Ресторан «Ёлка»", "elka.iiko.it", "443", "https", ""}};
    // With neither a mark nor a declaration, XML defaults to UTF-8. The other two loads add a mark
    // with a declaration, then a mark alone, and all three must give the same record.
    EXPECT_EQ(load(body), expected);
    EXPECT_EQ(load("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + body), expected);
    EXPECT_EQ(load("\xEF\xBB\xBF" + body), expected);
}

TEST_F(DefaultProfile, EncodingUtf16WithBom) {
    // The declaration is part of the converted text, so it too is in two-byte units. A reader must
    // settle the byte order from the mark before it can read the encoding name.
    const std::string doc = "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<config>" +
                            entry("Кафе №1", "cafe.iiko.it") + "</config>\n";
    const std::vector<ServerRecord> expected = {{"Кафе №1", "cafe.iiko.it", "443", "https", ""}};
    // The mark and the flag must agree: FF FE goes with little-endian units, FE FF with big-endian
    // ones.
    EXPECT_EQ(load("\xFF\xFE" + utf16(doc, false)), expected);
    EXPECT_EQ(load("\xFE\xFF" + utf16(doc, true)), expected);
}

TEST_F(DefaultProfile, EncodingWindows1251Declared) {
    // "Ёлка №1" and "Москва" in windows-1251.
    const std::string name = "\xA8\xEB\xEA\xE0 \xB9\x31";
    const std::string city = "\xCC\xEE\xF1\xEA\xE2\xE0";
    // The encoding name must match whatever its letter case, and the short form CP1251 must mean
    // the same table.
    for (const char* label : {"windows-1251", "Windows-1251", "CP1251"}) {
        const auto servers =
            load(std::string("<?xml version=\"1.0\" encoding=\"") + label + "\"?>\n<config>" +
                 entry(name, "elka.iiko.it") + entry(city, "msk.iiko.it") + "</config>");
        const std::vector<ServerRecord> expected = {
            {"Ёлка №1", "elka.iiko.it", "443", "https", ""},
            {"Москва", "msk.iiko.it", "443", "https", ""},
        };
        EXPECT_EQ(servers, expected) << label;
    }
    // 0x98 is the one byte windows-1251 leaves undefined.
    EXPECT_THROW(load("<?xml version=\"1.0\" encoding=\"windows-1251\"?><config>\x98</config>"),
                 ProfileParseError);
}

TEST_F(DefaultProfile, EncodingNotKnownIsRefused) {
    try {
        load("<?xml version=\"1.0\" encoding=\"x-made-up\"?><config/>");
        // Reached only if load did not throw. FAIL records the failure and returns from the test;
        // it is not an exception the handler below would catch.
        FAIL() << "accepted";
    } catch (const ProfileParseError& e) {
        EXPECT_EQ(e.line(), 1);
        EXPECT_EQ(e.message(), "unknown encoding");
    }
}

TEST_F(DefaultProfile, MalformedDocumentsAreRejectedWithPosition) {
    struct Case {
        const char* label;
        std::string doc;
        long line;
        long column;  // counted from 1
    };
    // The expected position is where the parser gives up, which need not be where the mistake
    // starts. In the first case two spaces, <ServersList> and <ServerName> fill 27 columns, so the
    // ampersand is at column 30 and the error is reported at 31, on the space after it. For the
    // unclosed tag it is the name inside </config>, at column 3.
    const Case cases[] = {
        {"bare ampersand",
         "<config>\n  <ServersList><ServerName>A & B</ServerName></ServersList>\n</config>", 2, 31},
        {"two roots", "<config/>\n<config/>", 2, 1},
        {"invalid UTF-8",
         "<config>\n<ServersList><ServerName>\xFF</ServerName></ServersList></config>", 2, 26},
        {"overlong UTF-8", "<config>\n\xC0\xAF</config>", 2, 1},
        {"windows-1251 bytes without declaration",
         "<config>\n<ServerName>\xCC\xEE\xF1</ServerName></config>", 2, 13},
        {"unclosed tag", "<config>\n  <ServersList>\n</config>", 3, 3},
        {"document ends inside", "<config>\n  <ServersList>\n", 3, 1},
        {"undefined entity", "<config>\n  <ServerName>&nbsp;</ServerName>\n</config>", 2, 15},
        {"undefined entity after external DTD",
         "<!DOCTYPE config SYSTEM \"config.dtd\">\n<config>&foo;</config>", 2, 9},
        {"empty document", "", 1, 1},
        {"only white space", "  \n", 2, 1},
        {"text before root", "text<config/>", 1, 5},
        {"unquoted attribute", "<config a=1/>", 1, 11},
        {"duplicate attribute", "<config a='1' a='2'/>", 1, 15},
        {"unbound prefix", "<config>\n<x:ServersList/></config>", 2, 1},
        {"character reference to NUL", "<config>&#0;</config>", 1, 9},
        {"control character", "<config>\x01</config>", 1, 9},
        {"declaration not at start", "\n<?xml version=\"1.0\"?><config/>", 2, 1},
        {"mismatched case", "<config></Config>", 1, 11},
        {"CDATA end in text", "<config>]]></config>", 1, 11},
        {"lt in attribute", "<config a='<'/>", 1, 12},
    };
    for (const auto& c : cases) {
        try {
            load(c.doc);
            // Non-fatal, unlike FAIL, so one wrongly accepted document does not stop the remaining
            // cases from running.
            ADD_FAILURE() << c.label << ": accepted";
        } catch (const ProfileParseError& e) {
            EXPECT_EQ(e.file(), DEFAULT_CONFIG) << c.label;
            EXPECT_EQ(e.line(), c.line) << c.label << ": " << e.what();
            EXPECT_EQ(e.column(), c.column) << c.label << ": " << e.what();
            EXPECT_FALSE(e.message().empty()) << c.label;
            const std::string what = e.what();
            // The full text is only searched for the path, the line and the parser's message, so
            // the wording around them can change without breaking the test.
            EXPECT_NE(what.find(DEFAULT_CONFIG.string()), std::string::npos) << what;
            EXPECT_NE(what.find("строка " + std::to_string(c.line)), std::string::npos) << what;
            EXPECT_NE(what.find(e.message()), std::string::npos) << what;
        }
    }
}

TEST_F(DefaultProfile, EntityExpansionAttackIsStopped) {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE config [\n<!ENTITY lol0 \"lol\">\n";
    // Each level refers ten times to the one below, so lol1 stands for 10 copies of "lol" and lol9
    // for 10^9 copies, about 3 GB of text from a document with 91 references.
    for (int i = 1; i <= 9; ++i) {
        doc += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            doc += "&lol" + std::to_string(i - 1) + ";";
        doc += "\">\n";
    }
    doc +=
        "]>\n<config><ServersList><ServerName>&lol9;</ServerName>"
        "<ServerAddr>a</ServerAddr></ServersList></config>";
    try {
        load(doc);
        FAIL() << "accepted";
    } catch (const ProfileParseError& e) {
        // Checking for this word shows that the parser's expansion limit stopped the load, and not
        // some other error in the document.
        EXPECT_NE(e.message().find("amplification"), std::string::npos) << e.what();
    }
}

TEST_F(DefaultProfile, ExternalEntitiesAreNeverRead) {
    const std::string general =
        "<!DOCTYPE config [<!ENTITY pw SYSTEM \"file:///etc/passwd\">]>\n"
        "<config><ServersList><ServerName>&pw;</ServerName><ServerAddr>a</ServerAddr></"
        "ServersList></config>";
    try {
        load(general);
        FAIL() << "accepted";
    } catch (const ProfileParseError& e) {
        EXPECT_EQ(e.line(), 2);
        EXPECT_EQ(e.message(), "error in processing external entity reference");
    }

    // A parameter entity is not fetched either, so what it would declare stays undefined.
    const std::string parameter =
        "<!DOCTYPE config [<!ENTITY % ext SYSTEM \"file:///etc/passwd\"> %ext;]>\n"
        "<config><ServersList><ServerName>&name;</ServerName><ServerAddr>a</ServerAddr></"
        "ServersList></config>";
    try {
        load(parameter);
        FAIL() << "accepted";
    } catch (const ProfileParseError& e) {
        // XML lets a parser that skipped a parameter entity pass over later undeclared references.
        // The loader must refuse them instead, or the server name would silently lose part of its
        // text.
        EXPECT_EQ(e.message(), "undefined entity &name;");
    }

    // Declared but never used, an external entity harms nothing and the profile reads.
    const auto servers =
        load("<!DOCTYPE config [<!ENTITY pw SYSTEM \"file:///etc/passwd\">]>\n<config>" +
             entry("A", "a.iiko.it") + "</config>");
    // A single record shows that the unused declaration neither stops the parse nor disturbs the
    // entries after it.
    EXPECT_EQ(servers.size(), 1u);
}

TEST(ServerEntryTexts, ParsedFromMemoryWithoutDefaults) {
    const auto entries = parse_server_entries(
        "<config><ServersList><ServerName> n "
        "</ServerName><Port/></ServersList><ServersList/></config>",
        "memory.xml");
    // Unlike load_servers_from, this call keeps entries without a name or address and fills in no
    // defaults, so the empty <ServersList/> still counts as the second one. Text is trimmed all
    // the same: " n " comes back as "n".
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "n");
    EXPECT_EQ(entries[0].addr, "");
    EXPECT_EQ(entries[0].port, "");
    EXPECT_EQ(entries[0].protocol, "");
    EXPECT_EQ(entries[1].name, "");
    try {
        parse_server_entries("<config>", "memory.xml");
        FAIL() << "accepted";
    } catch (const ProfileParseError& e) {
        // No file is read here; the second argument is the name that an error reports as its
        // source.
        EXPECT_EQ(e.file(), "memory.xml");
    }
}
