// The server list below the window: what a fresh read of the profile keeps, how a
// record is known across reads, and what a row shows once its server's check came back.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "server_records.h"
#include "state/server_list.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using state::CheckMark;
using state::CheckOutcome;
using state::RecordKey;
using state::ServerList;
using test_support::servers_of;
using Places = std::vector<std::size_t>;

const auto AT = std::chrono::system_clock::time_point(std::chrono::hours(480000));

CheckOutcome answered(const std::string& version, const std::string& server_state) {
    CheckOutcome o;
    o.kind = CheckOutcome::Kind::ANSWERED;
    o.page = {version, server_state, "Сервер", "default"};
    o.at = AT;
    return o;
}

// What the records of servers_of are asked at.
state::CheckTarget at(const std::string& addr) {
    return {"https", addr, "443", "/resto"};
}

CheckOutcome silent() {
    CheckOutcome o;
    o.kind = CheckOutcome::Kind::NO_ANSWER;
    o.why = "соединение отклонено";
    o.at = AT;
    return o;
}

TEST(ServerList, AFreshReadKeepsOutcomesAndColorsOfTheAddressesStillListed) {
    ServerList list;
    list.set_colors({{"a.example", "#D9F2E2"}, {"Бета", "#FBE0E2"}, {"c.example", "#DCEBFF"}});
    list.set_records(
        servers_of({{"Альфа", "a.example"}, {"Бета", "b.example"}, {"Гамма", "c.example"}}));
    list.record_outcome(at("a.example"), answered("8.4.6023.0", "STARTED_SUCCESSFULLY"));
    list.record_outcome(at("c.example"), silent());

    // c is gone, b moved to the front, d is new.
    list.set_records(
        servers_of({{"Бета", "b.example"}, {"Альфа", "a.example"}, {"Дельта", "d.example"}}));
    ASSERT_NE(list.outcome(at("a.example")), nullptr);
    EXPECT_EQ(list.outcome(at("a.example"))->page.version, "8.4.6023.0");
    EXPECT_EQ(list.shown_version(1).text, "8.4.6023.0");
    EXPECT_EQ(list.check_mark(1), CheckMark::RUNNING);
    EXPECT_EQ(list.outcome(at("c.example")), nullptr);
    EXPECT_EQ(list.check_mark(2), CheckMark::NONE);
    const auto rows = list.filter("", "Все");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].color, "#FBE0E2");  // by name
    EXPECT_EQ(rows[1].color, "#D9F2E2");
    EXPECT_EQ(rows[2].color, "");
    EXPECT_EQ(list.filter("", "Зелёный").front().index, 1u);

    // An address read anew after it was gone starts without the outcome it had.
    list.set_records(servers_of({{"Гамма", "c.example"}}));
    EXPECT_EQ(list.outcome(at("c.example")), nullptr);
    EXPECT_EQ(list.filter("", "Синий").size(), 1u);  // its color is the settings', kept
}

TEST(ServerList, AnOutcomeIsKeptOnlyForAListedAddressAndNamesItsRecords) {
    ServerList list;
    list.set_records(servers_of({{"A", "a.example"}, {"B", "b.example"}, {"A2", "a.example"}}));
    EXPECT_EQ(list.record_outcome(at("a.example"), silent()), (Places{0, 2}));
    EXPECT_EQ(list.check_mark(2), CheckMark::SILENT);
    // A check that ended after a read removed its server.
    EXPECT_TRUE(list.record_outcome(at("gone.example"), silent()).empty());
    EXPECT_EQ(list.outcome(at("gone.example")), nullptr);
    // The last outcome wins.
    list.record_outcome(at("a.example"), answered("9.1", "STARTING"));
    EXPECT_EQ(list.check_mark(0), CheckMark::WARNING);
    EXPECT_EQ(list.shown_version(0).text, "9.1");
    EXPECT_FALSE(list.shown_version(0).from_profile);
}

TEST(ServerList, AnOutcomeIsFreshForFiveMinutesByTheCheckersClock) {
    ServerList list;
    list.set_records(servers_of({{"A", "a.example"}}));
    EXPECT_FALSE(list.has_fresh_outcome(at("a.example"), AT));
    list.record_outcome(at("a.example"), silent());
    const struct {
        std::chrono::system_clock::duration after;
        bool fresh;
    } cases[] = {{0s, true}, {4min + 59s, true}, {5min, false}, {1h, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.has_fresh_outcome(at("a.example"), AT + c.after), c.fresh)
            << c.after.count();
    }
}

TEST(ServerList, ARecordIsKnownAcrossAFreshReadByItsAddressAndOccurrence) {
    ServerList list;
    list.set_records(servers_of(
        {{"A", "a.example"}, {"B", "b.example"}, {"A bis", "a.example"}, {"C", "c.example"}}));
    EXPECT_EQ(list.key_of(2), (RecordKey{"a.example", 1}));
    EXPECT_EQ(list.key_of(3), (RecordKey{"c.example", 0}));
    const std::vector<RecordKey> keys = {list.key_of(2), list.key_of(1), list.key_of(3)};

    // b is gone; the second a and c moved; the first a is another record now.
    list.set_records(servers_of({{"C", "c.example"}, {"A", "a.example"}, {"A bis", "a.example"}}));
    EXPECT_EQ(list.places_of(keys), (Places{0, 2}));
    // With one a left, its second record is no longer listed.
    list.set_records(servers_of({{"A", "a.example"}, {"C", "c.example"}}));
    EXPECT_EQ(list.places_of(keys), (Places{1}));
}

Places places_at(const ServerList& list, const std::string& addr) {
    const auto places = list.places_of(addr);
    return {places.begin(), places.end()};
}

TEST(ServerList, EachReadIsLookedUpByAddressAnewAndKeepsTheOutcomesStillListed) {
    ServerList list;
    list.set_records(servers_of({{"A", "a.example"}, {"B", "b.example"}, {"A2", "a.example"}}));
    EXPECT_EQ(places_at(list, "a.example"), (Places{0, 2}));  // looked up before a re-read
    list.record_outcome(at("a.example"), answered("8.4.6023.0", "STARTED_SUCCESSFULLY"));
    list.record_outcome(at("b.example"), silent());

    const struct {
        std::vector<std::pair<std::string, std::string>> read;
        Places a, b, c;
        bool a_kept, b_kept;
    } reads[] = {
        // b moved to the front and is there twice; a once, last; c new.
        {{{"B", "b.example"}, {"C", "c.example"}, {"B2", "b.example"}, {"A", "a.example"}},
         {3}, {0, 2}, {1}, true, true},
        // b gone: its outcome with it, a's stays.
        {{{"A", "a.example"}, {"C", "c.example"}}, {0}, {}, {1}, true, false},
        {{}, {}, {}, {}, false, false},
    };
    for (const auto& r : reads) {
        list.set_records(servers_of(r.read));
        SCOPED_TRACE(r.read.size());
        EXPECT_EQ(places_at(list, "a.example"), r.a);
        EXPECT_EQ(places_at(list, "b.example"), r.b);
        EXPECT_EQ(places_at(list, "c.example"), r.c);
        EXPECT_TRUE(places_at(list, "a.exampl").empty());
        EXPECT_EQ(list.outcome(at("a.example")) != nullptr, r.a_kept);
        EXPECT_EQ(list.outcome(at("b.example")) != nullptr, r.b_kept);
        if (r.a_kept) {
            EXPECT_EQ(list.shown_version(r.a.front()).text, "8.4.6023.0");
        }
    }
}

TEST(ServerList, ALongListWithManyRepeatedAddressesIsLookedUpAsAScanWouldFindIt) {
    // Enough addresses for the lookup to run into its neighbours, each listed 1 to 3
    // times, scattered over the list.
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < 3000; ++i) {
        const std::size_t n = (i * 7919) % 1700;
        entries.push_back({"S" + std::to_string(i), "srv" + std::to_string(n) + ".example"});
    }
    ServerList list;
    list.set_records(servers_of(entries));
    for (std::size_t n = 0; n < 1800; ++n) {
        const std::string addr = "srv" + std::to_string(n) + ".example";
        Places scanned;
        for (std::size_t place = 0; place < entries.size(); ++place) {
            if (entries[place].second == addr) {
                scanned.push_back(place);
            }
        }
        ASSERT_EQ(places_at(list, addr), scanned) << addr;
        for (std::size_t k = 0; k < scanned.size(); ++k) {
            ASSERT_EQ(list.key_of(scanned[k]), (RecordKey{addr, k}));
        }
    }
}

TEST(ServerList, ALoginTakesItsRowsOwnRecordWithTheVersionItChose) {
    ServerList list;
    list.set_records({{"Офис", "a.example", "443", "https", "8.4.1.0"},
                      {"Офис 2", "a.example", "8080", "http", "7.0", "/resto2"}});
    EXPECT_EQ(list.login_record(0, std::nullopt), list.record(0));
    const auto second = list.login_record(1, state::LoginVersion{"9.0.1.0", {}});
    EXPECT_EQ(second.name, "Офис 2");
    EXPECT_EQ(second.version, "9.0.1.0");
    EXPECT_EQ(second.port, "8080");
    EXPECT_EQ(second.protocol, "http");
    EXPECT_EQ(second.server_sub_url, "/resto2");
    EXPECT_EQ(list.record(1).version, "7.0");  // the list keeps what the profile says
}

TEST(ServerList, OutcomesAreKeptPerProtocolAddressPortAndPath) {
    ServerList list;
    list.set_records({{"Кафе 1", "10.0.0.5", "8080", "http", "8.4"},
                      {"Кафе 2", "10.0.0.5", "8081", "http", "8.4"},
                      {"Кафе 2 снова", "10.0.0.5", "8081", "http", "8.4"},
                      {"Кафе 3", "10.0.0.5", "8080", "http", "8.4", "/other"},
                      {"Кафе 4", "10.0.0.5", "8080", "https", "8.4"}});
    const state::CheckTarget second{"http", "10.0.0.5", "8081", "/resto"};
    EXPECT_EQ(state::check_target(list.record(1)), second);
    // An answer on one port paints its own records only: the same target twice.
    EXPECT_EQ(list.record_outcome(second, answered("9.1", "STARTED_SUCCESSFULLY")), (Places{1, 2}));
    EXPECT_EQ(list.check_mark(0), CheckMark::NONE);
    EXPECT_EQ(list.check_mark(1), CheckMark::RUNNING);
    EXPECT_EQ(list.check_mark(2), CheckMark::RUNNING);
    EXPECT_EQ(list.check_mark(3), CheckMark::NONE);
    EXPECT_EQ(list.check_mark(4), CheckMark::NONE);
    // A refused port shows red though another port at the address answered.
    list.record_outcome(state::check_target(list.record(0)), silent());
    EXPECT_EQ(list.check_mark(0), CheckMark::SILENT);
    EXPECT_EQ(list.check_mark(1), CheckMark::RUNNING);
    EXPECT_EQ(list.shown_version(0).text, "8.4");
    EXPECT_TRUE(list.shown_version(0).from_profile);
    // A port no record has any more is not kept; one still listed is.
    EXPECT_TRUE(list.record_outcome({"http", "10.0.0.5", "9999", "/resto"}, silent()).empty());
    list.set_records({{"Кафе 2", "10.0.0.5", "8081", "http", "8.4"}});
    EXPECT_NE(list.outcome(second), nullptr);
    EXPECT_EQ(list.outcome({"http", "10.0.0.5", "8080", "/resto"}), nullptr);
}

TEST(ServerList, OutcomesClearedShowTheProfilesVersionsAgain) {
    ServerList list;
    list.set_records({{"Офис", "a.example", "443", "https", "8.4.1.0"}});
    EXPECT_FALSE(list.clear_outcomes());
    list.record_outcome(state::check_target(list.record(0)),
                        answered("9.1", "STARTED_SUCCESSFULLY"));
    EXPECT_EQ(list.shown_version(0).text, "9.1");
    EXPECT_TRUE(list.clear_outcomes());
    EXPECT_EQ(list.shown_version(0).text, "8.4.1.0");
    EXPECT_TRUE(list.shown_version(0).from_profile);
    EXPECT_EQ(list.check_mark(0), CheckMark::NONE);
}

TEST(ServerList, AVersionIsShownAsAtMostFortyCharacters) {
    ServerList list;
    list.set_records({{"Офис", "a.example", "443", "https", std::string(60, '8')}});
    EXPECT_EQ(list.shown_version(0).text, std::string(39, '8') + "…");
    const std::string long_answer = "9.1.1012.7 " + std::string(45, 'x');
    list.record_outcome(state::check_target(list.record(0)),
                        answered(long_answer, "STARTED_SUCCESSFULLY"));
    EXPECT_EQ(list.shown_version(0).text, long_answer.substr(0, 39) + "…");
    // The tooltip holds it whole.
    EXPECT_NE(list.tooltip(0).find(long_answer), std::string::npos);
}

}  // namespace

// The team's list beside the user's own: one record per server (the profile's when both
// hold it), the team's only after the profile's, the team's color where the user gave
// none, and the views keeping either side.
namespace {

state::TeamRow team_row(const std::string& name, const std::string& addr,
                        const std::string& color = "", const std::string& port = "443") {
    state::TeamRow row;
    row.server.name = name;
    row.server.addr = addr;
    row.server.port = port;
    row.server.protocol = "https";
    row.color = color;
    return row;
}

std::vector<std::string> names(const ServerList& list, const std::vector<state::VisibleServer>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(list.record(row.index).name + (row.color.empty() ? "" : " " + row.color));
    }
    return out;
}

}  // namespace

TEST(ServerList, TheTeamsServersJoinTheOwnOnceEachWithTheirColorUnlessTheUserGaveOne) {
    ServerList list;
    list.set_colors({{"a.example", "#D9F2E2"}});
    list.set_records(servers_of({{"Альфа", "a.example"}, {"Бета", "b.example"}}));
    state::TeamList team;
    team.rows = {team_row("Альфа у команды", "A.EXAMPLE", "#FBE0E2"),  // the same server
                 team_row("Бета на 8080", "b.example", "#DCEBFF", "8080"),  // another port
                 team_row("Бета", "b.example", "#FFF0C2"),
                 team_row("Гамма", "g.example")};
    list.set_team(team);

    EXPECT_EQ(list.own_count(), 2u);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(names(list, list.filter("", "Все")),
              (std::vector<std::string>{"Альфа #D9F2E2", "Бета #FFF0C2", "Бета на 8080 #DCEBFF",
                                        "Гамма"}));
    EXPECT_EQ(names(list, list.filter("", "Все", nullptr, state::ListView::OWN)),
              (std::vector<std::string>{"Альфа #D9F2E2", "Бета #FFF0C2"}));
    EXPECT_EQ(names(list, list.filter("", "Все", nullptr, state::ListView::TEAM)),
              (std::vector<std::string>{"Альфа #D9F2E2", "Бета #FFF0C2", "Бета на 8080 #DCEBFF",
                                        "Гамма"}));
    // The user's own color wins, the team's shows for the filter as well.
    EXPECT_EQ(names(list, list.filter("", "Жёлтый")), (std::vector<std::string>{"Бета #FFF0C2"}));
    ASSERT_NE(list.team_row(0), nullptr);
    EXPECT_EQ(list.team_row(0)->server.name, "Альфа у команды");
    EXPECT_EQ(list.record(0).name, "Альфа");

    // A fresh read of the profile that now holds Гамма: still one row, now the profile's.
    list.set_records(servers_of({{"Альфа", "a.example"}, {"Бета", "b.example"},
                                 {"Гамма своя", "g.example"}}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.record(2).name, "Гамма своя");
    EXPECT_NE(list.team_row(2), nullptr);
    EXPECT_EQ(list.record(3).name, "Бета на 8080");
    EXPECT_EQ(list.own_records().size(), 3u);

    // The team's list gone: the profile's records alone, every view shows them.
    list.set_team(std::nullopt);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.team_row(0), nullptr);
    EXPECT_EQ(list.filter("", "Все", nullptr, state::ListView::TEAM).size(), 3u);
}
