// Links to a server of the list: which are understood and give which address, which are
// refused and why, and that a link made from an address reads back as that address.
#include <gtest/gtest.h>

#include <string>

#include "state/server_link.h"

namespace {

using state::LinkProblem;
using state::make_server_link;
using state::parse_server_link;

struct GoodLink {
    const char* name;
    std::string link;
    std::string address;
};

class UnderstoodLink : public ::testing::TestWithParam<GoodLink> {};

TEST_P(UnderstoodLink, GivesTheDecodedAddress) {
    const auto parsed = parse_server_link(GetParam().link);
    EXPECT_TRUE(parsed.understood()) << parsed.reason;
    EXPECT_EQ(parsed.address, GetParam().address);
    EXPECT_EQ(parsed.reason, "");
}

INSTANTIATE_TEST_SUITE_P(
    Links, UnderstoodLink,
    ::testing::Values(
        GoodLink{"Plain", "orvinta://server/resto.example.com", "resto.example.com"},
        GoodLink{"WithPort", "orvinta://server/10.0.0.5%3A8080", "10.0.0.5:8080"},
        GoodLink{"WithRawPort", "orvinta://server/10.0.0.5:8080", "10.0.0.5:8080"},
        GoodLink{"Ipv6InBrackets", "orvinta://server/%5B2001%3Adb8%3A%3A1%5D%3A443",
                 "[2001:db8::1]:443"},
        GoodLink{"Ipv6RawBrackets", "orvinta://server/[::1]:8080", "[::1]:8080"},
        GoodLink{"CyrillicEncoded",
                 "orvinta://server/%D1%80%D0%B5%D1%81%D1%82%D0%BE%D1%80%D0%B0%D0%BD.%D1%80%D1%84",
                 "ресторан.рф"},
        GoodLink{"CyrillicLowerHex", "orvinta://server/%d1%80%d1%84", "рф"},
        GoodLink{"CyrillicRaw", "orvinta://server/ресторан.рф", "ресторан.рф"},
        GoodLink{"SchemeUpperCase", "ORVINTA://server/host", "host"},
        GoodLink{"SchemeMixedCaseAndHost", "OrVinta://SERVER/host", "host"},
        GoodLink{"TrailingSlash", "orvinta://server/host:9080/", "host:9080"},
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
        BadLink{"TwoTrailingSlashes", "orvinta://server/host//", LinkProblem::EXTRA_PATH},
        BadLink{"Empty", "orvinta://server/", LinkProblem::EMPTY_ADDRESS},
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

TEST(ServerLink, AMadeLinkEncodesAllButUnreservedAndReadsBack) {
    EXPECT_EQ(make_server_link("host-1.example_2~x:8080"),
              "orvinta://server/host-1.example_2~x%3A8080");
    EXPECT_EQ(make_server_link("ресто/ран ?#%"),
              "orvinta://server/%D1%80%D0%B5%D1%81%D1%82%D0%BE%2F%D1%80%D0%B0%D0%BD%20%3F%23%25");
    for (const std::string address :
         {"[fe80::1%25eth0]:443", "http://host:9080/resto/", "a+b&c=d;e,f'g(h)*!$", "ёлка 🎄"}) {
        const auto parsed = parse_server_link(make_server_link(address));
        EXPECT_TRUE(parsed.understood()) << address << ": " << parsed.reason;
        EXPECT_EQ(parsed.address, address);
    }
}

}  // namespace
