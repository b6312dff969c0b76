// Profile files as text: UTF-8, universal newlines on read, the platform's line end on
// write, a leading BOM kept; XML escaping; Unicode trimming and case folding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "iiko_core/text.h"
#include "platform/error.h"
#include "sandbox.h"
#include "utf8.h"

using namespace iiko_core;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

namespace {

using test_support::utf8;

// These three bytes are U+FEFF in UTF-8. They are kept as part of the text, so code that looks at
// the start of a profile has to expect them.
const std::string BOM = "\xEF\xBB\xBF";

// Byte sequences that are not UTF-8.
const std::vector<std::pair<std::string, std::string>> INVALID_UTF8 = {
    {"stray continuation byte", "ab\x80"},
    {"0xFF", "\xFF"},
    {"overlong slash", "\xC0\xAF"},
    {"overlong three-byte", "\xE0\x80\xAF"},
    {"surrogate U+D800", "\xED\xA0\x80"},
    {"above U+10FFFF", "\xF4\x90\x80\x80"},
    {"truncated at the end", "\xE2\x82"},
    {"truncated before ASCII", "\xD0x"},
    {"windows-1251 Cyrillic", "\xCF\xF0\xE8\xE2\xE5\xF2"},
};

}  // namespace

TEST(TextFiles, ReadNormalisesLineEndsAndKeepsBom) {
    TempDir dir;
    const auto file = dir / "profile.xml";
    // The last run mixes the forms on purpose: after <c> come LF, CR LF, CR and CR, four line ends
    // in five bytes, and so four LFs are expected.
    write_bytes(file, BOM + "<a>\r\n<b>\r<c>\n\r\n\r\rend");
    EXPECT_EQ(read_text_file(file), BOM + "<a>\n<b>\n<c>\n\n\n\nend");
}

TEST(TextFiles, ReadRefusesBytesThatAreNotUtf8) {
    TempDir dir;
    const auto file = dir / "profile.xml";
    for (const auto& [label, bytes] : INVALID_UTF8) {
        // The tags put the bad bytes in the middle of the file, so a reader that checked only its
        // beginning or end would miss them. A sequence cut short now runs into "<" instead of the
        // end of the text.
        write_bytes(file, "<config>" + bytes + "</config>");
        // EXPECT_THROW would check only the type; catching by hand lets the test look at the
        // message as well.
        try {
            read_text_file(file);
            // This line is reached only if the read returned normally, which is the failure.
            ADD_FAILURE() << label << ": accepted";
        } catch (const TextDecodeError& e) {
            // The message has to name the file, since the user may have many profiles and needs to
            // know which one is damaged.
            EXPECT_NE(std::string(e.what()).find("profile.xml"), std::string::npos) << e.what();
        }
    }
}

TEST(TextFiles, ReadOfMissingFileIsPlatformError) {
    TempDir dir;
    // A file that can't be opened raises another type than one with bad contents, so callers can
    // tell the two apart.
    EXPECT_THROW(read_text_file(dir / "absent.xml"), platform::Error);
}

TEST(TextFiles, WriteUsesGivenLineEndAndAddsNoBom) {
    TempDir dir;
    const auto file = dir / "profile.xml";
    // Text in memory uses LF alone, and the line end passed here replaces each one on the way out.
    write_text_file(file, "<config>\n  <Login>Иван</Login>\n</config>\n", "\r\n");
    EXPECT_EQ(read_bytes(file), "<config>\r\n  <Login>Иван</Login>\r\n</config>\r\n");

    // With no third argument the platform's own line end is used, so the expected bytes are built
    // from NATIVE_LINE_END and hold on either platform.
    write_text_file(file, "a\nb");
    EXPECT_EQ(read_bytes(file), std::string("a") + std::string(NATIVE_LINE_END) + "b");
}

TEST(TextFiles, EditRoundTripKeepsBomAndEndsWithCrlf) {
    TempDir dir;
    const auto file = dir / "profile.xml";
    // A profile with LF and lone-CR line ends has CR LF throughout after one edit.
    write_bytes(file, BOM + "<config>\n<Login>old</Login>\r</config>\n");
    // The edit works on the normalised text. The lone CR before </config> has already become LF
    // here, which is why the write can give it the same CR LF as the rest.
    std::string text = read_text_file(file);
    text.replace(text.find("old"), 3, "new");
    write_text_file(file, text, "\r\n");
    EXPECT_EQ(read_bytes(file), BOM + "<config>\r\n<Login>new</Login>\r\n</config>\r\n");
    // Reading back returns LF line ends and one BOM: the mark travels with the text, and the write
    // neither drops it nor adds a second.
    EXPECT_EQ(read_text_file(file), BOM + "<config>\n<Login>new</Login>\n</config>\n");
}

TEST(TextFiles, WriteRefusesTextThatIsNotUtf8AndKeepsTheFile) {
    TempDir dir;
    const auto file = dir / "profile.xml";
    write_bytes(file, "<config/>\n");
    // The text must be checked before the old file is touched. If the check came after opening it
    // for writing, a refusal would leave an empty or half-written profile.
    EXPECT_THROW(write_text_file(file, "<config>\xFF</config>\n"), TextDecodeError);
    EXPECT_EQ(read_bytes(file), "<config/>\n");
}

TEST(Utf8, ValidityIsStrict) {
    for (const auto& [label, bytes] : INVALID_UTF8) {
        EXPECT_FALSE(is_valid_utf8(bytes)) << label;
    }
    // The code points sit at the upper ends of the two-, three- and four-byte ranges, with U+1F600
    // between. U+FFFF is not an assigned character but is still validly encoded, and a NUL inside
    // the text is allowed; its string needs the explicit length 10.
    for (const std::string& ok :
         {std::string(), std::string("plain"), BOM + "Ёлка", utf8(0x7FF), utf8(0xFFFF),
          utf8(0x10FFFF), utf8(0x1F600), std::string("nul\0inside", 10)}) {
        EXPECT_TRUE(is_valid_utf8(ok)) << ok;
    }
}

// Each length of sequence, at both ends of its range, as bytes written out by hand.
TEST(Utf8, CharactersDecodeAndEncodeAsTheirBytes) {
    const std::vector<std::pair<char32_t, std::string>> characters = {
        {U'a', "a"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {U'ж', "\xD0\xB6"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const auto& [cp, bytes] : characters) {
        // The leading "x" shows that append_utf8 adds to what is there, and it makes the decoding
        // below start at offset 1 instead of 0.
        std::string encoded = "x";
        append_utf8(encoded, cp);
        EXPECT_EQ(encoded, "x" + bytes) << static_cast<unsigned>(cp);
        char32_t decoded = 0;
        // The return value is the number of bytes used, which a caller adds to its position to
        // reach the next character.
        EXPECT_EQ(decode_utf8(encoded, 1, decoded), bytes.size());
        EXPECT_EQ(decoded, cp);
    }
    for (const auto& [label, bytes] : INVALID_UTF8) {
        char32_t decoded = 0;
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            const std::size_t length = decode_utf8(bytes, pos, decoded);
            // Zero means that no valid sequence starts here. A loop over text has to stop on it,
            // because adding zero would keep it at the same place for ever.
            if (length == 0) {
                break;
            }
            pos += length;
        }
        // For "ab\x80" the position goes 0, 1, 2 and stops there, below the size of 3. Reaching
        // the size would mean that the bad bytes were taken for a character.
        EXPECT_LT(pos, bytes.size()) << label << ": every sequence decoded";
    }
}

// "aж€😀" is 1 + 2 + 3 + 4 bytes: a boundary before and after every byte offset.
TEST(Utf8, BoundariesNeverSplitACharacter) {
    // The characters start at offsets 0, 1, 3 and 6, and the text ends at 10.
    const std::string text = "a\xD0\xB6\xE2\x82\xAC\xF0\x9F\x98\x80";
    // Indexed by position: offset 4 lies inside the three-byte character, so the boundary before
    // it is 3 and the one after it is 6. A position already on a boundary is returned as it is.
    const std::vector<std::size_t> before = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    const std::vector<std::size_t> after = {0, 1, 3, 3, 6, 6, 6, 10, 10, 10, 10, 11};
    // The loop goes one past the end, to 11, to check that a position beyond the text is brought
    // back to its size.
    for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
        EXPECT_EQ(utf8_boundary_before(text, pos), before[pos]) << pos;
        // The last entry of the table is 11, so min lowers it to the size, 10, which is what the
        // function must return.
        EXPECT_EQ(utf8_boundary_after(text, pos), std::min(after[pos], text.size())) << pos;
    }
    // The length counts characters: the ten bytes hold four.
    EXPECT_EQ(utf8_length(text), 4u);
    EXPECT_EQ(utf8_length(""), 0u);
    EXPECT_EQ(utf8_length("Ёлка"), 4u);
}

// Runs of ASCII are checked in blocks: a bad byte is found, at its exact offset, wherever
// it falls relative to a block, and Cyrillic between runs stays valid.
TEST(Utf8, BadByteIsFoundAtItsOffsetAfterRunsOfAscii) {
    TempDir dir;
    const auto file = dir / "profile.xml";
    // Runs of 0 to 19 letters shift the Cyrillic and the bad byte through many alignments, so a
    // mistake at the edge of a block can't hide behind one lucky length.
    for (std::size_t run = 0; run < 20; ++run) {
        const std::string head = std::string(run, 'a') + "Ёлка" + std::string(run, 'b');
        EXPECT_TRUE(is_valid_utf8(head + std::string(run, 'c'))) << run;
        // The bad byte follows head directly, so its offset is head.size(): two runs plus the
        // eight bytes of the Cyrillic word, for example 18 when the run is 5.
        const std::string bad = head + "\xFF" + std::string(run, 'c');
        EXPECT_FALSE(is_valid_utf8(bad)) << run;
        write_bytes(file, bad);
        try {
            read_text_file(file);
            ADD_FAILURE() << run << ": accepted";
        } catch (const TextDecodeError& e) {
            // The message gives the offset in bytes counted from zero, not in characters; the
            // Cyrillic letters before it count twice.
            const std::string offset = "(байт " + std::to_string(head.size()) + ")";
            EXPECT_NE(std::string(e.what()).find(offset), std::string::npos) << e.what();
        }
    }
}

TEST(CountOccurrences, CountsWholeMarksWithoutOverlap) {
    // After a match the search goes on behind it, so "aaaa" holds "aa" twice, not three times, and
    // the last letter of "aaa" is left over.
    const struct {
        std::string_view text, mark;
        std::size_t count;
    } cases[] = {
        {"", "<ServersList>", 0},
        {"<ServersList>", "<ServersList>", 1},
        {"<ServersList><ServersList>x<ServersList>", "<ServersList>", 3},
        {"<ServersList", "<ServersList>", 0},  // cut short at the end
        {"aaaa", "aa", 2},
        {"aaa", "aa", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_occurrences(c.text, c.mark), c.count) << c.text;
    }
}

TEST(XmlEscape, OnlyAmpersandAndAngleBrackets) {
    // Quotes stay as they are, so the result suits element text but not an attribute value. Text
    // that is already escaped is escaped again, "&amp;" becoming "&amp;amp;", so the function must
    // be applied exactly once.
    EXPECT_EQ(xml_escape("a & b <c> \"q\" 'a' &amp; Ёж"),
              "a &amp; b &lt;c&gt; \"q\" 'a' &amp;amp; Ёж");
    EXPECT_EQ(xml_escape(""), "");
}

TEST(NewlineNormalisation, CrLfAndLoneCrBecomeLf) {
    // Only CR followed by LF is a pair. In "\n\r" the order is reversed, which makes two line
    // ends.
    EXPECT_EQ(normalize_newlines("a\r\nb\rc\n\r"), "a\nb\nc\n\n");
    // The first CR stands alone and the second belongs to the LF, so three characters become two
    // line ends.
    EXPECT_EQ(normalize_newlines("\r\r\n"), "\n\n");
    EXPECT_EQ(normalize_newlines("no line ends"), "no line ends");
    EXPECT_EQ(normalize_newlines(""), "");
}

TEST(UnicodeTrim, RemovesExactlyTheTwentyNineWhiteSpaceCodePoints) {
    // Nine single code points are listed here, and the loops add 5, 4 and 11, which makes the 29
    // asserted below.
    std::vector<char32_t> ws = {0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0x20};
    for (char32_t c = 0x09; c <= 0x0D; ++c)
        ws.push_back(c);
    for (char32_t c = 0x1C; c <= 0x1F; ++c)
        ws.push_back(c);
    for (char32_t c = 0x2000; c <= 0x200A; ++c)
        ws.push_back(c);
    ASSERT_EQ(ws.size(), 29u);

    int count = 0;
    // The scan covers all of Unicode. Finding 29 in total, together with the check below that each
    // listed one is among them, proves that the function accepts these and no others.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not characters and have no UTF-8 form, so they are left out.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (is_unicode_ws(cp))
            ++count;
    }
    EXPECT_EQ(count, 29);

    for (const char32_t c : ws) {
        EXPECT_TRUE(is_unicode_ws(c)) << std::hex << static_cast<unsigned>(c);
        const std::string s = utf8(c);
        // Two blanks in front and one behind must go, while the one between the words stays:
        // trimming works on the ends only.
        EXPECT_EQ(trim_unicode_ws(s + s + "Имя " + s + "x" + s), "Имя " + s + "x")
            << std::hex << static_cast<unsigned>(c);
    }
    // Format characters that look blank are not white space.
    for (const char32_t c : {0x200B, 0xFEFF, 0x180E, 0x200C, 0x2060}) {
        // U+FEFF is among these, so trimming does not remove a BOM from the start of a text.
        EXPECT_FALSE(is_unicode_ws(c));
        const std::string s = utf8(c);
        EXPECT_EQ(trim_unicode_ws(s + "x" + s), s + "x" + s)
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(UnicodeTrim, EdgeCases) {
    EXPECT_EQ(trim_unicode_ws(""), "");
    // When everything is white space the two ends meet and nothing is left.
    EXPECT_EQ(trim_unicode_ws(" \t\n" + utf8(0x3000)), "");
    EXPECT_EQ(trim_unicode_ws("  a b  "), "a b");
    EXPECT_EQ(trim_unicode_ws(utf8(0x2003) + "Ж"), "Ж");
    EXPECT_EQ(trim_unicode_ws("Ж" + utf8(0x2003)), "Ж");
    // Invalid UTF-8 is left alone rather than cut in the middle of a sequence.
    EXPECT_EQ(trim_unicode_ws(" \xFF "), " \xFF ");
    // Visible ends around invalid bytes, a cut last sequence, stray continuation bytes.
    for (const std::string text : {"Ж\xFFЖ", "x\xD0", "\x80\x80 ", "\xD0\x96 \xA0", "Ж"}) {
        const std::string valid_or_not = is_valid_utf8(text) ? "valid" : "invalid";
        // The in-place form has to agree with the copying one on the same input, valid or not, so
        // that callers may choose either.
        std::string in_place = text;
        trim_unicode_ws_in_place(in_place);
        EXPECT_EQ(in_place, trim_unicode_ws(text)) << text;
        if (valid_or_not == "invalid") {
            // One bad byte anywhere switches trimming off for the whole text: even the ordinary
            // space at the end of "\x80\x80 " stays.
            EXPECT_EQ(in_place, text) << text;
        }
    }
    // The no-break space at the end takes two bytes and must be removed whole; removing one would
    // leave invalid UTF-8.
    std::string blanks = " \t Имя" + utf8(0x00A0);
    trim_unicode_ws_in_place(blanks);
    EXPECT_EQ(blanks, "Имя");
}

TEST(CaseFold, FullFoldingWithoutNormalisation) {
    const std::pair<std::string, std::string> cases[] = {
        {"Straße", "strasse"},
        {"ПРИВЕТ, Ёж", "привет, ёж"},
        {"ΣΑΣ ς", "σασ σ"},
        {"ﬁle", "file"},
        {"İ", "i\xCC\x87"},
        {"\xC3\x89", "\xC3\xA9"},    // É composed stays composed
        {"E\xCC\x81", "e\xCC\x81"},  // E + combining acute stays decomposed
        {"SHOP.IIKO.IT:443", "shop.iiko.it:443"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(casefold(in), out) << in;
    }
    // Invalid UTF-8 comes back untouched, so even the plain letters before the bad byte keep their
    // case.
    EXPECT_EQ(casefold("AB\xFF"), "AB\xFF");

    // Every ASCII character: only A-Z change, alone or beside Cyrillic.
    std::string ascii;
    // The expected text is worked out by arithmetic on A to Z, independently of the function under
    // test.
    std::string folded;
    for (int c = 0; c < 0x80; ++c) {
        ascii += static_cast<char>(c);
        folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    EXPECT_EQ(casefold(ascii), folded);
    // One Cyrillic letter makes the text no longer pure ASCII; the ASCII part must fold the same
    // way as it did alone.
    EXPECT_EQ(casefold(ascii + "Ё"), folded + "ё");
}
