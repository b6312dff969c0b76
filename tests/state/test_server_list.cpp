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
    o.kind = CheckOutcome::Kind::answered;
    o.page = {version, server_state, "Сервер", "default"};
    o.at = AT;
    return o;
}

CheckOutcome silent() {
    CheckOutcome o;
    o.kind = CheckOutcome::Kind::no_answer;
    o.why = "соединение отклонено";
    o.at = AT;
    return o;
}

TEST(ServerList, AFreshReadKeepsOutcomesAndColorsOfTheAddressesStillListed) {
    ServerList list;
    list.set_colors({{"a.example", "#D9F2E2"}, {"Бета", "#FBE0E2"}, {"c.example", "#DCEBFF"}});
    list.set_records(
        servers_of({{"Альфа", "a.example"}, {"Бета", "b.example"}, {"Гамма", "c.example"}}));
    list.record_outcome("a.example", answered("8.4.6023.0", "STARTED_SUCCESSFULLY"));
    list.record_outcome("c.example", silent());

    // c is gone, b moved to the front, d is new.
    list.set_records(
        servers_of({{"Бета", "b.example"}, {"Альфа", "a.example"}, {"Дельта", "d.example"}}));
    ASSERT_NE(list.outcome("a.example"), nullptr);
    EXPECT_EQ(list.outcome("a.example")->page.version, "8.4.6023.0");
    EXPECT_EQ(list.shown_version(1).text, "8.4.6023.0");
    EXPECT_EQ(list.check_mark(1), CheckMark::running);
    EXPECT_EQ(list.outcome("c.example"), nullptr);
    EXPECT_EQ(list.check_mark(2), CheckMark::none);
    const auto rows = list.filter("", "Все");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].color, "#FBE0E2");  // by name
    EXPECT_EQ(rows[1].color, "#D9F2E2");
    EXPECT_EQ(rows[2].color, "");
    EXPECT_EQ(list.filter("", "Зелёный").front().index, 1u);

    // An address read anew after it was gone starts without the outcome it had.
    list.set_records(servers_of({{"Гамма", "c.example"}}));
    EXPECT_EQ(list.outcome("c.example"), nullptr);
    EXPECT_EQ(list.filter("", "Синий").size(), 1u);  // its color is the settings', kept
}

TEST(ServerList, AnOutcomeIsKeptOnlyForAListedAddressAndNamesItsRecords) {
    ServerList list;
    list.set_records(servers_of({{"A", "a.example"}, {"B", "b.example"}, {"A2", "a.example"}}));
    EXPECT_EQ(list.record_outcome("a.example", silent()), (Places{0, 2}));
    EXPECT_EQ(list.check_mark(2), CheckMark::silent);
    // A check that ended after a read removed its server.
    EXPECT_TRUE(list.record_outcome("gone.example", silent()).empty());
    EXPECT_EQ(list.outcome("gone.example"), nullptr);
    // The last outcome wins.
    list.record_outcome("a.example", answered("9.1", "STARTING"));
    EXPECT_EQ(list.check_mark(0), CheckMark::warning);
    EXPECT_EQ(list.shown_version(0).text, "9.1");
    EXPECT_FALSE(list.shown_version(0).from_profile);
}

TEST(ServerList, AnOutcomeIsFreshForFiveMinutesByTheCheckersClock) {
    ServerList list;
    list.set_records(servers_of({{"A", "a.example"}}));
    EXPECT_FALSE(list.has_fresh_outcome("a.example", AT));
    list.record_outcome("a.example", silent());
    const struct {
        std::chrono::system_clock::duration after;
        bool fresh;
    } cases[] = {{0s, true}, {4min + 59s, true}, {5min, false}, {1h, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.has_fresh_outcome("a.example", AT + c.after), c.fresh) << c.after.count();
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

TEST(ServerList, ALoginTakesTheFirstRecordOfItsAddressWithTheVersionItChose) {
    ServerList list;
    list.set_records({{"Офис", "a.example", "443", "https", "8.4.1.0"},
                      {"Офис 2", "a.example", "8080", "http", "7.0"}});
    const auto as_read = list.login_record("a.example", std::nullopt);
    ASSERT_TRUE(as_read);
    EXPECT_EQ(*as_read, list.record(0));
    const auto answered_version =
        list.login_record("a.example", state::LoginVersion{"9.0.1.0", {}});
    ASSERT_TRUE(answered_version);
    EXPECT_EQ(answered_version->version, "9.0.1.0");
    EXPECT_EQ(answered_version->port, "443");
    EXPECT_EQ(list.record(0).version, "8.4.1.0");  // the list keeps what the profile says
    EXPECT_FALSE(list.login_record("b.example", std::nullopt));
}

}  // namespace
