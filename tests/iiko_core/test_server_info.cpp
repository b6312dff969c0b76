// The address a server is asked at, and the reading of its answer, without a network.
#include <gtest/gtest.h>

#include <string>

#include "iiko_core/server_info.h"

namespace {

using iiko_core::check_url;
using iiko_core::CheckUrlProblem;
using iiko_core::read_server_answer;
using iiko_core::ServerInfo;
using iiko_core::ServerRecord;

// The defaults form an acceptable record, so a case spells out only the fields it is about. The
// fifth field stays empty, as building the URL does not depend on it here.
ServerRecord record(std::string addr, std::string port = "443", std::string protocol = "https",
                    std::string sub_url = "/resto") {
    return ServerRecord{"Сервер", std::move(addr),   std::move(port), std::move(protocol),
                        "",       std::move(sub_url)};
}

struct UrlCase {
    const char* what;
    ServerRecord record;
    const char* url;
};

// Scheme, host, port and sub URL come from separate fields and are brought to one form before they
// are joined with the fixed page name and query.
TEST(CheckUrl, IsBuiltFromTheRecord) {
    // The protocol is lower-cased and the port loses its leading zero: "0443" becomes 443. A sub
    // URL gains a missing first slash and loses a trailing one, so "chain/" gives "/chain". An
    // empty sub URL means the default "/resto", while "/" means the server's root; the two must
    // not be merged. A bare IPv6 address gains brackets, since its colons would otherwise run into
    // the port.
    const UrlCase cases[] = {
        {"the usual", record("shop.iiko.it"),
         "https://shop.iiko.it:443/resto/get_server_info.jsp?encoding=UTF-8"},
        {"plain http, another port", record("10.0.0.5", "8080", "http"),
         "http://10.0.0.5:8080/resto/get_server_info.jsp?encoding=UTF-8"},
        {"protocol in capitals", record("a.example", "443", "HTTPS"),
         "https://a.example:443/resto/get_server_info.jsp?encoding=UTF-8"},
        {"another sub URL", record("a.example", "9080", "http", "/iiko/resto"),
         "http://a.example:9080/iiko/resto/get_server_info.jsp?encoding=UTF-8"},
        {"sub URL without its slash, with a trailing one",
         record("a.example", "443", "https", "chain/"),
         "https://a.example:443/chain/get_server_info.jsp?encoding=UTF-8"},
        {"sub URL of the root", record("a.example", "443", "https", "/"),
         "https://a.example:443/get_server_info.jsp?encoding=UTF-8"},
        {"empty sub URL", record("a.example", "443", "https", ""),
         "https://a.example:443/resto/get_server_info.jsp?encoding=UTF-8"},
        {"IPv6 in brackets", record("::1", "8080", "http"),
         "http://[::1]:8080/resto/get_server_info.jsp?encoding=UTF-8"},
        {"IPv6 already bracketed", record("[fe80::1:2]", "443"),
         "https://[fe80::1:2]:443/resto/get_server_info.jsp?encoding=UTF-8"},
        {"IPv6 with an IPv4 tail", record("::ffff:192.0.2.1"),
         "https://[::ffff:192.0.2.1]:443/resto/get_server_info.jsp?encoding=UTF-8"},
        {"international name", record("ресторан.рф"),
         "https://ресторан.рф:443/resto/get_server_info.jsp?encoding=UTF-8"},
        {"port with a leading zero", record("a.example", "0443"),
         "https://a.example:443/resto/get_server_info.jsp?encoding=UTF-8"},
    };
    for (const auto& c : cases) {
        const auto got = check_url(c.record);
        // The problem is an optional, and an empty one means that the URL may be used.
        EXPECT_FALSE(got.problem) << c.what;
        EXPECT_EQ(got.url, c.url) << c.what;
    }
}

struct RefusedCase {
    const char* what;
    ServerRecord record;
    CheckUrlProblem problem;
};

// The address field must hold a host alone. Characters that have a meaning of their own in a URL
// would move the boundaries between its parts once the fields are joined.
TEST(CheckUrl, WhatCannotBeAHostOrPathIsRefusedBeforeAnyRequest) {
    using P = CheckUrlProblem;
    // An at sign would turn the text before it into a user name and the rest into the host; a
    // slash, question mark or hash would end the host early; a line end could break out of the
    // request line. A percent is refused as well, so "%2f" can't later be read as a slash. Ports
    // must be whole numbers from 1 to 65535, and the sub URL may not carry a query or fragment of
    // its own because the fixed query is appended to it.
    const RefusedCase cases[] = {
        {"empty", record(""), P::BAD_ADDRESS},
        {"a space", record("shop iiko.it"), P::BAD_ADDRESS},
        {"a no-break space", record("shop\xC2\xA0iiko.it"), P::BAD_ADDRESS},
        {"credentials", record("user:pw@evil.example"), P::BAD_ADDRESS},
        {"an at sign", record("user@evil.example"), P::BAD_ADDRESS},
        {"a path", record("evil.example/x"), P::BAD_ADDRESS},
        {"a backslash", record("evil.example\\x"), P::BAD_ADDRESS},
        {"a query", record("evil.example?x"), P::BAD_ADDRESS},
        {"a fragment", record("evil.example#x"), P::BAD_ADDRESS},
        {"a port inside", record("evil.example:81"), P::BAD_ADDRESS},
        {"a newline", record("a.example\r\nHost: b"), P::BAD_ADDRESS},
        {"a tab", record("a.example\t"), P::BAD_ADDRESS},
        {"a NUL", record(std::string("a.example\0b", 11)), P::BAD_ADDRESS},
        {"a C1 control", record("a\xC2\x85.example"), P::BAD_ADDRESS},
        {"invalid UTF-8", record("a\xFF.example"), P::BAD_ADDRESS},
        {"a percent", record("a%2f.example"), P::BAD_ADDRESS},
        {"IPv6 with a zone", record("fe80::1%eth0"), P::BAD_ADDRESS},
        {"half a bracket", record("[::1"), P::BAD_ADDRESS},
        {"brackets around a name", record("[a.example]"), P::BAD_ADDRESS},
        {"port empty", record("a.example", ""), P::BAD_PORT},
        {"port zero", record("a.example", "0"), P::BAD_PORT},
        {"port too large", record("a.example", "65536"), P::BAD_PORT},
        {"port not a number", record("a.example", "80a"), P::BAD_PORT},
        {"port negative", record("a.example", "-1"), P::BAD_PORT},
        {"another protocol", record("a.example", "21", "ftp"), P::BAD_PROTOCOL},
        {"no protocol", record("a.example", "443", ""), P::BAD_PROTOCOL},
        {"sub URL with a query", record("a.example", "443", "https", "/resto?x=1"), P::BAD_SUB_URL},
        {"sub URL with a fragment", record("a.example", "443", "https", "/resto#"), P::BAD_SUB_URL},
        {"sub URL with a space", record("a.example", "443", "https", "/re sto"), P::BAD_SUB_URL},
        {"sub URL with a newline", record("a.example", "443", "https", "/r\n"), P::BAD_SUB_URL},
    };
    for (const auto& c : cases) {
        const auto got = check_url(c.record);
        // The optional is dereferenced on the next line, so an accepted record must stop the test
        // here; the message shows the URL it produced.
        ASSERT_TRUE(got.problem) << c.what << " gave " << got.url;
        EXPECT_EQ(*got.problem, c.problem) << c.what;
        // A refusal leaves the URL empty, so a caller that overlooks the problem has no half-built
        // address to ask.
        EXPECT_TRUE(got.url.empty()) << c.what;
    }
}

// The version and state are pasted in without escaping, which lets a test pass entities, CDATA or
// child elements as the field's raw content.
std::string page(const std::string& version, const std::string& state = "STARTED_SUCCESSFULLY") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r>"
           "<serverName>Главный офис</serverName><edition>default</edition>"
           "<version>" +
           version +
           "</version><computerName>SRV</computerName>"
           "<serverState>" +
           state +
           "</serverState><protocol>http</protocol><serverAddr>10.0.0.1</serverAddr>"
           "<serverSubUrl>/resto</serverSubUrl><port>8080</port><isPresent>false</isPresent></r>\n";
}

TEST(ReadServerAnswer, ThePageGivesItsFields) {
    const auto info = read_server_answer(200, page("8.4.6023.0"));
    ASSERT_TRUE(info);
    // The fields of ServerInfo are given in the order version, state, server name, edition.
    EXPECT_EQ(*info, (ServerInfo{"8.4.6023.0", "STARTED_SUCCESSFULLY", "Главный офис", "default"}));

    // White space around a value is trimmed. A server that is still starting gives an answer too:
    // the state is passed on as text and does not decide whether the page is accepted.
    const auto starting = read_server_answer(200, page(" 9.1.1012.7\n", "STARTING"));
    ASSERT_TRUE(starting);
    EXPECT_EQ(starting->version, "9.1.1012.7");
    EXPECT_EQ(starting->server_state, "STARTING");
}

TEST(ReadServerAnswer, MarkupInAFieldStaysText) {
    // Entities are decoded exactly once and the CDATA section is joined on as it stands. The
    // result may therefore contain angle brackets, and whoever displays it must treat it as plain
    // text.
    const auto escaped =
        read_server_answer(200, page("&lt;b&gt;8.4&lt;/b&gt; &amp; <![CDATA[<i>x</i>]]>"));
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->version, "<b>8.4</b> & <i>x</i>");
    // A child element ends the field's text, as in the client's profile.
    const auto element = read_server_answer(200, page("8.4<b>bold</b>tail"));
    ASSERT_TRUE(element);
    // Reading stops at the child element, so neither "bold" nor the "tail" after it is added to
    // the version.
    EXPECT_EQ(element->version, "8.4");
}

TEST(ReadServerAnswer, OnlyTheRootsOwnChildrenCountAndTheFirstOfEach) {
    // The version inside x is deeper than the root's children and is passed over although it comes
    // first. Of the root's own two, 8.1 precedes 8.2 and wins.
    const auto info = read_server_answer(
        200,
        "<r><x><version>nested</version></x><version>8.1</version><version>8.2</version>"
        "<i:version xmlns:i='urn:i'>ns</i:version></r>");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "8.1");
    // A missing state reads as an empty string and the answer still counts; a missing version, by
    // contrast, makes the whole answer unusable.
    EXPECT_EQ(info->server_state, "");
}

// An answer counts only with status 200, a well-formed document without a DOCTYPE, and a version
// that isn't blank. Whatever fails one of these gives no result at all, not a partly filled one.
TEST(ReadServerAnswer, AnythingElseIsNotAnIikoAnswer) {
    const std::string html =
        "<!DOCTYPE html>\n<html><head><title>Вход</title></head><body>x</body></html>";
    // The error-status rows carry a page that would be accepted with 200, so the status alone
    // refuses them. Likewise the DTD row would yield version 8.4 if its entity were expanded. The
    // PNG bytes are given the length 16 because they contain NULs, and the 120-byte cut ends
    // inside the edition element, before the version is reached.
    const struct {
        const char* what;
        long status;
        std::string body;
    } cases[] = {
        {"the page with a 404", 404, page("8.4")},
        {"the page with a 500", 500, page("8.4")},
        {"an HTML page", 200, html},
        {"XHTML without a DOCTYPE", 200, "<html><body><p>hello</p></body></html>"},
        {"an empty body", 200, ""},
        {"white space", 200, " \r\n"},
        {"bytes that are not XML", 200, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"plain text", 200, "OK"},
        {"JSON", 200, "{\"version\":\"8.4\"}"},
        {"no version", 200, "<r><serverState>STARTED_SUCCESSFULLY</serverState></r>"},
        {"an empty version", 200, page("  ")},
        {"two roots", 200, page("8.4") + "<r/>"},
        {"cut short", 200, page("8.4").substr(0, 120)},
        {"a DTD", 200, "<!DOCTYPE r [<!ENTITY v \"8.4\">]><r><version>&v;</version></r>"},
        {"an external entity", 200,
         "<!DOCTYPE r [<!ENTITY v SYSTEM \"file:///etc/hostname\">]><r><version>&v;</version></r>"},
        {"an undeclared entity", 200, "<r><version>&nbsp;8.4</version></r>"},
        {"an entity expansion attack", 200,
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<r><version>&b;&b;&b;&b;</version></r>"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(read_server_answer(c.status, c.body)) << c.what;
    }
}

TEST(ReadServerAnswer, ABodyCutAtTheReadingLimitCountsOnlyWhenWhole) {
    // 64 * 1024 is 65536 bytes. The test cuts the bodies itself, and the reader is not told about
    // the cut: it has to see from the XML whether the document was closed.
    const std::size_t limit = 64 * 1024;
    // Padding inside the document pushes its end past the cut.
    std::string long_page = page("8.4");
    // The padding goes in after the version element. The version is thus complete within the first
    // 65536 bytes, and only the missing end of the document can be the reason for refusing it.
    long_page.insert(long_page.find("<computerName>"),
                     "<motd>" + std::string(limit, 'x') + "</motd>");
    EXPECT_FALSE(read_server_answer(200, long_page.substr(0, limit)));
    // A whole document followed by white space that the cut falls in is still the page.
    const std::string whole = page("8.4") + std::string(limit, ' ');
    // The page plus 65536 spaces is longer than the limit by the length of the page, so the cut
    // removes spaces only and the root element stays closed.
    const auto info = read_server_answer(200, whole.substr(0, limit));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "8.4");
}

TEST(ReadServerAnswer, AnAnswerInWindows1251IsRead) {
    // The encoding named in the XML declaration decides how the bytes are read. The name is four
    // bytes here, one per letter, written as escapes because this source is itself UTF-8.
    const auto info = read_server_answer(
        200,
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r><version>8.4</version>"
        "<serverName>\xCE\xF4\xE8\xF1</serverName></r>");
    ASSERT_TRUE(info);
    // The result is UTF-8 whatever the page was in, so the four bytes have become eight.
    EXPECT_EQ(info->server_name, "Офис");
}

}  // namespace
