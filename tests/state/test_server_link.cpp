// Links to a server of the list: which are understood and give which address, port and
// path, which are refused and why, that the link made for a server reads back as that
// server, and which row of the list a link selects.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iiko_core/server_record.h"
#include "state/server_link.h"

namespace {

using iiko_core::ServerRecord;
using state::find_linked_server;
using state::LinkProblem;
using state::make_server_link;
using state::parse_server_link;
using Text = std::optional<std::string>;

struct GoodLink {
    const char* name;
    std::string link;
    std::string address;
    Text port = std::nullopt;
    Text path = std::nullopt;
};

class UnderstoodLink : public ::testing::TestWithParam<GoodLink> {};

TEST_P(UnderstoodLink, GivesTheDecodedAddressPortAndPath) {
    const auto parsed = parse_server_link(GetParam().link);
    EXPECT_TRUE(parsed.understood()) << parsed.reason;
    EXPECT_EQ(parsed.address, GetParam().address);
    EXPECT_EQ(parsed.port, GetParam().port);
    EXPECT_EQ(parsed.path, GetParam().path);
    EXPECT_EQ(parsed.reason, "");
}

INSTANTIATE_TEST_SUITE_P(
    Links, UnderstoodLink,
    ::testing::Values(
        GoodLink{"Plain", "orvinta://server/resto.example.com", "resto.example.com"},
        GoodLink{"Port", "orvinta://server/10.0.0.5:8080", "10.0.0.5", "8080"},
        GoodLink{"PortAndPath", "orvinta://server/host:8081/resto2", "host", "8081", "/resto2"},
        GoodLink{"PortWithZerosAndPathWithSlash", "orvinta://server/Host:08081/resto2/", "Host",
                 "8081", "/resto2"},
        GoodLink{"PathOfParts", "orvinta://server/h:1/rms/office", "h", "1", "/rms/office"},
        GoodLink{"PathEncoded", "orvinta://server/h:1/rms%2F%D0%BF", "h", "1", "/rms/п"},
        GoodLink{"PortEncoded", "orvinta://server/h:%38%30", "h", "80"},
        // An escaped ":" belongs to the address, as in links made for an address that
        // holds one.
        GoodLink{"EscapedColon", "orvinta://server/10.0.0.5%3A8080", "10.0.0.5:8080"},
        GoodLink{"Ipv6", "orvinta://server/[2001:db8::1]", "[2001:db8::1]"},
        GoodLink{"Ipv6WithPortAndPath", "orvinta://server/[::1]:8080/resto2", "[::1]", "8080",
                 "/resto2"},
        GoodLink{"Ipv6Escaped", "orvinta://server/%5B2001%3Adb8%3A%3A1%5D", "[2001:db8::1]"},
        GoodLink{"BlanksAroundTrimmed", "orvinta://server/%20host%C2%A0:8080", "host", "8080"},
        GoodLink{"RawBlanksTrimmed", "orvinta://server/ host ", "host"},
        GoodLink{"CyrillicEncoded",
                 "orvinta://server/%D1%80%D0%B5%D1%81%D1%82%D0%BE%D1%80%D0%B0%D0%BD.%D1%80%D1%84",
                 "ресторан.рф"},
        GoodLink{"CyrillicLowerHex", "orvinta://server/%d1%80%d1%84", "рф"},
        GoodLink{"CyrillicRaw", "orvinta://server/ресторан.рф", "ресторан.рф"},
        GoodLink{"SchemeUpperCase", "ORVINTA://server/host", "host"},
        GoodLink{"SchemeMixedCaseAndHost", "OrVinta://SERVER/host", "host"},
        GoodLink{"TrailingSlash", "orvinta://server/host:9080/", "host", "9080"},
        GoodLink{"EncodedSlashInAddress", "orvinta://server/host%2Fresto%2F", "host/resto/"},
        GoodLink{"EncodedSpace", "orvinta://server/my%20host", "my host"},
        GoodLink{"EncodedPercent", "orvinta://server/100%25", "100%"},
        GoodLink{"AtTheLimit", "orvinta://server/" + std::string(state::MAX_LINK_CHARS - 17, 'a'),
                 std::string(state::MAX_LINK_CHARS - 17, 'a')}),
    [](const auto& info) { return info.param.name; });

struct BadLink {
    const char* name;
    std::string link;
    LinkProblem problem;
};

class RefusedLink : public ::testing::TestWithParam<BadLink> {};

TEST_P(RefusedLink, SaysWhy) {
    const auto parsed = parse_server_link(GetParam().link);
    EXPECT_FALSE(parsed.understood());
    EXPECT_EQ(parsed.problem, GetParam().problem);
    EXPECT_NE(parsed.reason, "");
    EXPECT_EQ(parsed.address, "");
}

INSTANTIATE_TEST_SUITE_P(
    Links, RefusedLink,
    ::testing::Values(
        BadLink{"User", "orvinta://admin@server/host", LinkProblem::USER_OR_PASSWORD},
        BadLink{"UserAndPassword", "orvinta://admin:secret@server/host",
                LinkProblem::USER_OR_PASSWORD},
        BadLink{"Query", "orvinta://server/host?login=1", LinkProblem::QUERY},
        BadLink{"QueryAfterSlash", "orvinta://server/host/?x", LinkProblem::QUERY},
        BadLink{"QueryWithoutPath", "orvinta://server?host", LinkProblem::QUERY},
        BadLink{"Fragment", "orvinta://server/host#top", LinkProblem::FRAGMENT},
        BadLink{"AnotherPath", "orvinta://server/host/more", LinkProblem::EXTRA_PATH},
        BadLink{"PathAfterIpv6WithoutPort", "orvinta://server/[::1]/resto",
                LinkProblem::EXTRA_PATH},
        BadLink{"TwoTrailingSlashes", "orvinta://server/host//", LinkProblem::EXTRA_PATH},
        BadLink{"PortAndTwoSlashes", "orvinta://server/host:80//", LinkProblem::EXTRA_PATH},
        BadLink{"EmptyPartOfPath", "orvinta://server/host:80/a//b", LinkProblem::EXTRA_PATH},
        BadLink{"EmptyPort", "orvinta://server/host:", LinkProblem::BAD_PORT},
        BadLink{"EmptyPortAndPath", "orvinta://server/host:/resto", LinkProblem::BAD_PORT},
        BadLink{"PortZero", "orvinta://server/host:0", LinkProblem::BAD_PORT},
        BadLink{"PortTooBig", "orvinta://server/host:65536", LinkProblem::BAD_PORT},
        BadLink{"PortNotDigits", "orvinta://server/host:8o80", LinkProblem::BAD_PORT},
        BadLink{"SecondColon", "orvinta://server/host:80:81", LinkProblem::BAD_PORT},
        BadLink{"Ipv6BadPort", "orvinta://server/[::1]:x", LinkProblem::BAD_PORT},
        BadLink{"PathEncodedNul", "orvinta://server/host:80/a%00", LinkProblem::CONTROL_CHARACTER},
        BadLink{"PortBadPercent", "orvinta://server/host:8%0", LinkProblem::BAD_PERCENT},
        BadLink{"Empty", "orvinta://server/", LinkProblem::EMPTY_ADDRESS},
        BadLink{"OnlyBlanks", "orvinta://server/%20%E3%80%80", LinkProblem::EMPTY_ADDRESS},
        BadLink{"OnlyAPort", "orvinta://server/:8080", LinkProblem::EMPTY_ADDRESS},
        BadLink{"NoPath", "orvinta://server", LinkProblem::EMPTY_ADDRESS},
        BadLink{"OnlySlashes", "orvinta://server//", LinkProblem::EMPTY_ADDRESS},
        BadLink{"PercentAtEnd", "orvinta://server/host%", LinkProblem::BAD_PERCENT},
        BadLink{"PercentOneDigit", "orvinta://server/host%4", LinkProblem::BAD_PERCENT},
        BadLink{"PercentNotHex", "orvinta://server/host%zz", LinkProblem::BAD_PERCENT},
        BadLink{"PercentHalfHex", "orvinta://server/%4g", LinkProblem::BAD_PERCENT},
        BadLink{"DecodedInvalidUtf8", "orvinta://server/%D1", LinkProblem::NOT_UTF8},
        BadLink{"DecodedOverlong", "orvinta://server/%C0%AF", LinkProblem::NOT_UTF8},
        BadLink{"RawInvalidUtf8", "orvinta://server/\xFF", LinkProblem::NOT_UTF8},
        BadLink{"EncodedNul", "orvinta://server/host%00", LinkProblem::CONTROL_CHARACTER},
        BadLink{"EncodedNewline", "orvinta://server/host%0Aevil", LinkProblem::CONTROL_CHARACTER},
        BadLink{"EncodedDel", "orvinta://server/host%7F", LinkProblem::CONTROL_CHARACTER},
        BadLink{"EncodedC1", "orvinta://server/host%C2%85", LinkProblem::CONTROL_CHARACTER},
        BadLink{"RawTab", "orvinta://server/ho\tst", LinkProblem::CONTROL_CHARACTER},
        BadLink{"Overlong", "orvinta://server/" + std::string(state::MAX_LINK_CHARS - 16, 'a'),
                LinkProblem::TOO_LONG},
        BadLink{"OverlongCyrillic",
                "orvinta://server/" +
                    [] {
                        std::string s;
                        for (std::size_t i = 0; i < state::MAX_LINK_CHARS; ++i) {
                            s += "ж";
                        }
                        return s;
                    }(),
                LinkProblem::TOO_LONG},
        BadLink{"Huge", "orvinta://server/" + std::string(1 << 20, '%'), LinkProblem::TOO_LONG},
        BadLink{"OtherScheme", "https://server/host", LinkProblem::NOT_A_SERVER_LINK},
        BadLink{"OtherHost", "orvinta://client/host", LinkProblem::NOT_A_SERVER_LINK},
        BadLink{"NoSlashes", "orvinta:server/host", LinkProblem::NOT_A_SERVER_LINK},
        BadLink{"EmptyHost", "orvinta:///host", LinkProblem::NOT_A_SERVER_LINK}),
    [](const auto& info) { return info.param.name; });

TEST(ServerLink, TheReasonsAreTheOnesShown) {
    EXPECT_EQ(parse_server_link("orvinta://server/a?b").reason,
              "в ссылке есть параметры после «?»");
    EXPECT_EQ(parse_server_link("orvinta://server/a%0").reason,
              "за знаком «%» в ссылке нет двух шестнадцатеричных цифр");
    EXPECT_EQ(parse_server_link("orvinta://server/" + std::string(5000, 'a')).reason,
              "ссылка длиннее 2048 знаков");
}

TEST(ServerLink, ABadPortIsSaidSo) {
    EXPECT_EQ(parse_server_link("orvinta://server/host:0").reason,
              "порт в ссылке должен быть числом от 1 до 65535");
}

ServerRecord record(std::string addr, std::string port, std::string protocol, std::string path) {
    return {"Кафе", std::move(addr), std::move(port), std::move(protocol), "", std::move(path)};
}

// The link made for each server, and the row it selects in a list of all of them: its
// own. Each host appears once, so that a link without a port has one row to choose.
TEST(ServerLink, AMadeLinkNamesItsServerAndSelectsItsRow) {
    struct Case {
        ServerRecord server;
        std::string link;
    };
    const std::vector<Case> cases = {
        {record("Plain.example", "443", "https", "/resto"), "orvinta://server/Plain.example"},
        {record("empty.example", "", "", ""), "orvinta://server/empty.example"},
        {record("http.example", "80", "http", "/resto"), "orvinta://server/http.example"},
        {record("127.0.0.5", "8081", "https", "/resto"), "orvinta://server/127.0.0.5:8081"},
        {record("paths.example", "8080", "http", "/resto2"),
         "orvinta://server/paths.example:8080/resto2"},
        {record("http443.example", "443", "http", ""), "orvinta://server/http443.example:443"},
        {record("office.example", "", "https", "/rms/office"),
         "orvinta://server/office.example:443/rms%2Foffice"},
        {record("[2001:db8::1]", "443", "https", ""), "orvinta://server/[2001:db8::1]"},
        {record("[::1]", "8081", "https", "/resto"), "orvinta://server/[::1]:8081"},
        {record("[fe80::1]", "9080", "http", "/resto2"), "orvinta://server/[fe80::1]:9080/resto2"},
        {record("кафе.рф", "8080", "https", "/resto"),
         "orvinta://server/%D0%BA%D0%B0%D1%84%D0%B5.%D1%80%D1%84:8080"},
        // An address the list holds with a ":" of its own (written before ports were):
        // escaped, so that it reads back as the address.
        {record("legacy.example:8080", "", "", ""), "orvinta://server/legacy.example%3A8080"},
        {record("host-1.example_2~x", "08080", "https", "/ресто ран"),
         "orvinta://server/host-1.example_2~x:8080/"
         "%D1%80%D0%B5%D1%81%D1%82%D0%BE%20%D1%80%D0%B0%D0%"
         "BD"},
        {record("a+b&c=d;e,f'g(h)*!$ ёлка 🎄", "", "https", ""),
         "orvinta://server/a%2Bb%26c%3Dd%3Be%2Cf%27g%28h%29%2A%21%24%20%D1%91%D0%BB%D0%BA%D0%B0%20%"
         "F0%9F%8E%84"},
    };
    std::vector<ServerRecord> all;
    for (const auto& c : cases) {
        all.push_back(c.server);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.link);
        EXPECT_EQ(make_server_link(c.server), c.link);
        const auto parsed = parse_server_link(c.link);
        ASSERT_TRUE(parsed.understood()) << parsed.reason;
        EXPECT_EQ(parsed.address, c.server.addr);
        EXPECT_EQ(find_linked_server(all, parsed.address, parsed.port, parsed.path), i);
    }
}

std::optional<std::size_t> target(const std::vector<ServerRecord>& servers,
                                  const std::string& link) {
    const auto parsed = parse_server_link(link);
    EXPECT_TRUE(parsed.understood()) << link << ": " << parsed.reason;
    return find_linked_server(servers, parsed.address, parsed.port, parsed.path);
}

TEST(ServerLink, ServersAtOneHostAreToldApartByPortAndPath) {
    const std::vector<ServerRecord> servers = {
        record("other.example", "443", "https", "/resto"),
        record("host.example", "443", "https", "/resto"),
        record("host.example", "8081", "https", "/resto"),
        record("Host.Example", "8081", "https", "/resto2"),
        record("single.example", "8080", "http", "/resto"),
        record("twice.example", "8080", "http", "/resto"),
        record("twice.example", "9090", "http", "/resto"),
    };
    for (std::size_t i = 0; i < servers.size(); ++i) {
        SCOPED_TRACE(servers[i].addr + ":" + servers[i].port + servers[i].server_sub_url);
        EXPECT_EQ(target(servers, make_server_link(servers[i])), i);
    }
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        // Without a port: the plain one of several, the only one whatever its port.
        {"orvinta://server/host.example", 1},
        {"orvinta://server/HOST.example", 1},
        {"orvinta://server/single.example", 4},
        {"orvinta://server/SINGLE.EXAMPLE/", 4},
        {"orvinta://server/twice.example", std::nullopt},
        {"orvinta://server/unknown.example", std::nullopt},
        // With a port, and a path: exactly that server, the defaults counted.
        {"orvinta://server/host.example:443", 1},
        {"orvinta://server/host.example:443/resto", 1},
        {"orvinta://server/host.example:8081", 2},
        {"orvinta://server/host.example:08081/resto", 2},
        {"orvinta://server/HOST.EXAMPLE:8081/resto2", 3},
        {"orvinta://server/host.example:8082", std::nullopt},
        {"orvinta://server/host.example:8081/resto3", std::nullopt},
        {"orvinta://server/single.example:80", std::nullopt},
        {"orvinta://server/twice.example:9090", 6},
    };
    for (const auto& [link, place] : cases) {
        EXPECT_EQ(target(servers, link), place) << link;
    }
}

}  // namespace
