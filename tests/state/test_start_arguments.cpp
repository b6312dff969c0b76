// What the program is asked to do by its arguments: each accepted form, and every other
// combination refused with the arguments it did not understand named.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iiko_core/text.h"
#include "platform/single_instance.h"
#include "state/start_arguments.h"

namespace {

using state::parse_start_arguments;
using state::StartRequest;
using Action = StartRequest::Action;

// Checks how a list of program arguments becomes one StartRequest, through tables of cases run by
// parameterized tests. The first table states the action, address, port, path and refusal text
// expected for each form. The second sends arguments through handed_arguments, as a later start
// does for the running copy, and requires that parsing the result gives the same request as
// parsing the original. The remaining tests cover where a long refusal is cut and the messages
// shown to the user. LINK and repeated supply input to several of them.
struct ArgumentsCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within the table.
    const char* name;
    std::vector<std::string> arguments;
    Action action;
    std::string address;  // SHOW_SERVER and LOGIN
    std::string refusal;  // REFUSED_ARGUMENTS: what is named; REFUSED_LINK: not compared
    // Left out of most rows: without a value the case demands that the request has no port, which
    // is not the same as an empty one. The path below works alike.
    std::optional<std::string> port = std::nullopt;  // SHOW_SERVER and LOGIN
    std::optional<std::string> path = std::nullopt;
};

class StartArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(StartArguments, AreReadAsOneForm) {
    const auto& c = GetParam();
    const StartRequest request = parse_start_arguments(c.arguments);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.address, c.address);
    EXPECT_EQ(request.port, c.port);
    EXPECT_EQ(request.path, c.path);
    // Refused arguments are compared to the letter, since the user is shown what was not
    // understood. A refused link just needs some reason, and an accepted request must carry none,
    // so callers can rely on an empty text.
    if (c.action == Action::REFUSED_ARGUMENTS) {
        EXPECT_EQ(request.refusal, c.refusal);
    } else if (c.action == Action::REFUSED_LINK) {
        EXPECT_NE(request.refusal, "");
    } else {
        EXPECT_EQ(request.refusal, "");
    }
}

// The colon is percent-encoded, so it belongs to the address: the result is host:8080 with no
// port. A plain colon, as in Host:8081, separates a port instead.
const std::string LINK = "orvinta://server/host%3A8080";

// The refusal names what is left over after the longest start that makes sense: LINK with extra
// and more names the last two. With a second link it is unclear which was meant, so all are named.
// Empty arguments and those with spaces are quoted. A control character and a broken byte each
// become the three-byte replacement character; its literal is split before b, because b is a hex
// digit and would be drawn into the escape.
INSTANTIATE_TEST_SUITE_P(
    Forms, StartArguments,
    ::testing::Values(
        ArgumentsCase{"None", {}, Action::OPEN_WINDOW, "", ""},
        ArgumentsCase{"Link", {LINK}, Action::SHOW_SERVER, "host:8080", ""},
        ArgumentsCase{"LinkUpperCaseScheme", {"ORVINTA://server/h"}, Action::SHOW_SERVER, "h", ""},
        ArgumentsCase{"Login", {"--login", LINK}, Action::LOGIN, "host:8080", ""},
        ArgumentsCase{"LinkWithPortAndPath",
                      {"orvinta://server/Host:8081/resto2"},
                      Action::SHOW_SERVER,
                      "Host",
                      "",
                      "8081",
                      "/resto2"},
        ArgumentsCase{"LoginWithPort",
                      {"--login", "orvinta://server/[::1]:8443"},
                      Action::LOGIN,
                      "[::1]",
                      "",
                      "8443"},
        ArgumentsCase{"LinkWithBadPort", {"orvinta://server/h:0"}, Action::REFUSED_LINK, "", ""},
        ArgumentsCase{"Register", {"--register-links"}, Action::REGISTER_LINKS, "", ""},
        ArgumentsCase{"Unregister", {"--unregister-links"}, Action::UNREGISTER_LINKS, "", ""},
        ArgumentsCase{"RefusedLink", {"orvinta://server/a?b"}, Action::REFUSED_LINK, "", ""},
        ArgumentsCase{
            "LoginRefusedLink", {"--login", "orvinta://x@server/a"}, Action::REFUSED_LINK, "", ""},
        ArgumentsCase{"UnknownSwitch", {"--connect"}, Action::REFUSED_ARGUMENTS, "", "--connect"},
        ArgumentsCase{"NotALink", {"host:8080"}, Action::REFUSED_ARGUMENTS, "", "host:8080"},
        ArgumentsCase{
            "LinkAndMore", {LINK, "extra", "more"}, Action::REFUSED_ARGUMENTS, "", "extra more"},
        // Two links: both are named, the first as well.
        ArgumentsCase{"TwoLinks",
                      {LINK, "orvinta://server/other"},
                      Action::REFUSED_ARGUMENTS,
                      "",
                      LINK + " orvinta://server/other"},
        ArgumentsCase{"TwoLinksAndMore",
                      {LINK, "extra", "ORVINTA://server/b"},
                      Action::REFUSED_ARGUMENTS,
                      "",
                      LINK + " extra ORVINTA://server/b"},
        ArgumentsCase{"RefusedLinkThenLink",
                      {"orvinta://server/a?b", LINK},
                      Action::REFUSED_ARGUMENTS,
                      "",
                      "orvinta://server/a?b " + LINK},
        // A link only ever comes first: after it "--login" is not understood.
        ArgumentsCase{"LinkThenLogin", {LINK, "--login"}, Action::REFUSED_ARGUMENTS, "", "--login"},
        ArgumentsCase{"LoginAlone", {"--login"}, Action::REFUSED_ARGUMENTS, "", "--login"},
        ArgumentsCase{"LoginWithoutALink",
                      {"--login", "host"},
                      Action::REFUSED_ARGUMENTS,
                      "",
                      "--login host"},
        ArgumentsCase{"LoginTwoLinks",
                      {"--login", LINK, LINK},
                      Action::REFUSED_ARGUMENTS,
                      "",
                      LINK + " " + LINK},
        ArgumentsCase{
            "RegisterAndALink", {"--register-links", LINK}, Action::REFUSED_ARGUMENTS, "", LINK},
        ArgumentsCase{
            "LoginUpperCase", {"--LOGIN", LINK}, Action::REFUSED_ARGUMENTS, "", "--LOGIN " + LINK},
        ArgumentsCase{
            "RegisterAndMore", {"--register-links", "x"}, Action::REFUSED_ARGUMENTS, "", "x"},
        ArgumentsCase{"BothRegistrations",
                      {"--register-links", "--unregister-links"},
                      Action::REFUSED_ARGUMENTS,
                      "",
                      "--unregister-links"},
        ArgumentsCase{"EmptyAndSpaced", {"", "a b"}, Action::REFUSED_ARGUMENTS, "", "\"\" \"a b\""},
        ArgumentsCase{"ControlsAndBadBytes",
                      {"a\nb\xFF"},
                      Action::REFUSED_ARGUMENTS,
                      "",
                      "a\xEF\xBF\xBD"
                      "b\xEF\xBF\xBD"}),
    [](const auto& info) { return info.param.name; });

// Counts pieces, not bytes: 40000 times a two-byte letter is 80000 bytes. Zero times gives an
// empty text.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// An argument too long to be named whole is cut where its limit falls, which with
// characters of two, three and four bytes after a lead of 0 to 3 bytes is at every place
// inside a character: the cut keeps whole characters only, as many as fit.
TEST(StartArguments, ALongRefusalIsCutBeforeTheCharacterItsLimitFallsIn) {
    for (const std::string character : {"ж", "€", "\xF0\x9F\x98\x80"}) {
        // Four successive leads shift the characters through every position relative to the limit.
        // Two-byte letters after one dash fill 299 bytes, and the next would reach 301; four-byte
        // ones after four dashes end exactly at 300.
        for (std::size_t lead = 1; lead <= 4; ++lead) {
            const std::string argument = std::string(lead, '-') + repeated(character, 1000);
            const StartRequest request = parse_start_arguments({argument});
            ASSERT_EQ(request.action, Action::REFUSED_ARGUMENTS);
            // Fatal when it fails, because the subtraction below would wrap around for a refusal
            // shorter than the mark.
            ASSERT_TRUE(request.refusal.ends_with("…")) << request.refusal;
            // The ellipsis takes three bytes in UTF-8; without it, what remains must be an
            // unchanged beginning of the argument.
            const std::string kept = request.refusal.substr(0, request.refusal.size() - 3);
            EXPECT_TRUE(iiko_core::is_valid_utf8(kept)) << lead << " " << character;
            EXPECT_TRUE(argument.starts_with(kept));
            EXPECT_LE(kept.size(), 300u);
            // Together with the upper bound this fixes the length: cutting earlier than needed
            // fails here, cutting later fails above.
            EXPECT_GT(kept.size() + character.size(), 300u) << "a whole character more fits";
        }
    }
}

// Holds no expected result, since the original arguments supply it when they are parsed
// themselves.
struct HandedCase {
    const char* name;
    std::vector<std::string> arguments;
};

class HandedArguments : public ::testing::TestWithParam<HandedCase> {};

// What a later start hands over always fits the hand-over, and the running copy reads
// from it the very request the later start was given: short arguments go as they are,
// overlong ones are cut without turning a refusal into a request or changing what it
// names.
TEST_P(HandedArguments, AreReadAsTheArgumentsThemselves) {
    const auto& c = GetParam();
    const std::vector<std::string> handed = state::handed_arguments(c.arguments);
    // The encoder throws for arguments it cannot carry, so this is the check that the shortened
    // list fits.
    EXPECT_NO_THROW(platform::encode_handed_arguments(handed));
    const StartRequest given = parse_start_arguments(c.arguments);
    const StartRequest read = parse_start_arguments(handed);
    EXPECT_EQ(read.action, given.action);
    EXPECT_EQ(read.address, given.address);
    EXPECT_EQ(read.port, given.port);
    EXPECT_EQ(read.path, given.path);
    // The refusal has to match in full, so shortening must leave intact the part that gets named,
    // along with its ellipsis.
    EXPECT_EQ(read.refusal, given.refusal);
    // An accepted request must be handed over unaltered, since a shortened link could lead to a
    // different server. Refused ones may differ in bytes as long as they read the same.
    if (!given.refused()) {
        EXPECT_EQ(handed, c.arguments);
    }
}

// Long enough that a link built on it cannot be handed over whole.
const std::string LONG_ADDRESS = repeated("a", 70000);

// The cases vary where the excess lies. LongestLink is 17 bytes of opening plus 338 times 6, or
// 2045 in all. One case breaks its UTF-8 after 18001 good bytes, far beyond what a refusal names.
// In the last, 40 arguments of 5000 bytes are too much only in sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandedArguments,
    ::testing::Values(
        HandedCase{"None", {}}, HandedCase{"Link", {LINK}}, HandedCase{"Login", {"--login", LINK}},
        HandedCase{"LongestLink", {"orvinta://server/" + repeated("%D0%96", 338)}},
        HandedCase{"OverlongLink", {"orvinta://server/" + LONG_ADDRESS}},
        HandedCase{"OverlongCyrillicLink", {"orvinta://server/" + repeated("ж", 40000)}},
        HandedCase{"OverlongLinkOfFourByteCharacters",
                   {"orvinta://server/" + repeated("\xF0\x9F\x98\x80", 20000)}},
        HandedCase{"LoginOverlongLink", {"--login", "orvinta://server/" + repeated("ж", 40000)}},
        HandedCase{"OverlongBrokenLink", {"orvinta://server/" + LONG_ADDRESS + "\xFF"}},
        HandedCase{"OverlongSwitch", {"--" + repeated("ж", 40000)}},
        HandedCase{"BrokenLateInALongArgument", {"-" + repeated("ж", 9000) + "\xFF"}},
        HandedCase{"LinkAndAnOverlongArgument", {LINK, LONG_ADDRESS}},
        HandedCase{"ManyArguments", std::vector<std::string>(40, repeated("x", 5000))}),
    [](const auto& info) { return info.param.name; });

// The texts are compared whole because they are shown to the user as they are.
TEST(StartArguments, MessagesShownForRefusals) {
    EXPECT_EQ(state::refusal_message(parse_start_arguments({"orvinta://server/a#b"})),
              "⚠ Ссылка не понята: в ссылке есть часть после «#»");
    EXPECT_EQ(state::refusal_message(parse_start_arguments({"--help"})),
              "⚠ Не понятны аргументы запуска: --help");
    // No arguments are no refusal, so there is no message and a caller can use the empty text as a
    // sign that nothing needs showing.
    EXPECT_EQ(state::refusal_message(parse_start_arguments({})), "");
    EXPECT_EQ(state::link_selected_message("Кафе"),
              "Сервер «Кафе» выбран по ссылке. Enter — войти");
    EXPECT_EQ(state::link_unknown_server_message(parse_start_arguments({"orvinta://server/h"})),
              "⚠ Сервера h нет в списке");
    // The server is named in its tidied form: the port loses its leading zero and the path its
    // final slash, while the capital H stays.
    EXPECT_EQ(state::link_unknown_server_message(
                  parse_start_arguments({"orvinta://server/H:08081/resto2/"})),
              "⚠ Сервера H:8081/resto2 нет в списке");
    EXPECT_EQ(state::link_unknown_server_message(parse_start_arguments({"orvinta://server/h:1"})),
              "⚠ Сервера h:1 нет в списке");
    // The message names the server with port and path, so the user can tell which login was
    // dropped when several servers share a host.
    EXPECT_EQ(state::link_login_dropped_message(
                  parse_start_arguments({"--login", "orvinta://server/h:8081/resto2"})),
              "⚠ Вход по ссылке на сервер h:8081/resto2 пропущен: идёт другой вход");
}

}  // namespace
