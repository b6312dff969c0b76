// Which servers the list shows for a search text and a color filter, and the color each
// is shown in: the filter as a function of the server list, the colors and the two
// inputs, without a window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server_records.h"
#include "state/colors.h"
#include "state/server_filter.h"

namespace {

using json = nlohmann::ordered_json;
using state::filter_servers;
using state::normalize_color;

using test_support::servers_of;

// Keeps only the indices, in the order the filter returned the rows, so a comparison checks the
// order of the list as well as its contents. The color of a row is lost here and is compared
// separately where it matters.
std::vector<std::size_t> shown(const std::vector<state::VisibleServer>& rows) {
    std::vector<std::size_t> indices;
    for (const auto& row : rows) {
        indices.push_back(row.index);
    }
    return indices;
}

// --- Colors ---

struct ColorCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* name;
    // nullopt stands for a server without a stored color, while "" is an entry that is there but
    // empty. Both are expected to come out as "".
    std::optional<std::string> stored;
    std::string shown;
};

class NormalizeColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(NormalizeColor, MapsOlderAndLowerCaseValues) {
    const ColorCase& c = GetParam();
    // Both arms of the conditional need one type, hence the explicit empty optional. The view
    // points into the parameter, which outlives the call.
    EXPECT_EQ(normalize_color(c.stored ? std::optional<std::string_view>(*c.stored)
                                       : std::optional<std::string_view>()),
              c.shown);
    // The JSON overload is checked with the same text. An absent value has no text to wrap; JSON
    // null has its own check in the next test.
    if (c.stored) {
        EXPECT_EQ(normalize_color(json(*c.stored)), c.shown);  // as the settings hold it
    }
}

// A legacy code maps to its palette color in whatever case it is written: "#d4edda" and "#D4EDDA"
// both give "#D9F2E2". A value that is in neither set only changes to upper case, as "teal" to
// "TEAL".
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeColor,
                         ::testing::Values(ColorCase{"absent", std::nullopt, ""},
                                           ColorCase{"empty", "", ""},
                                           ColorCase{"palette", "#D9F2E2", "#D9F2E2"},
                                           ColorCase{"palette_lower_case", "#d9f2e2", "#D9F2E2"},
                                           ColorCase{"legacy", "#d4edda", "#D9F2E2"},
                                           ColorCase{"legacy_upper_case", "#D4EDDA", "#D9F2E2"},
                                           ColorCase{"legacy_mixed_case", "#Fff3Cd", "#FFF0C2"},
                                           ColorCase{"legacy_red", "#f8d7da", "#FBE0E2"},
                                           ColorCase{"legacy_blue", "#cce5ff", "#DCEBFF"},
                                           ColorCase{"legacy_violet", "#e2d9f3", "#EAE2FF"},
                                           ColorCase{"any_other_value", "teal", "TEAL"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Null, false, 0 and an empty object count as no color, but 12 turns into its text "12". This
// plain TEST can share its name with the fixture above because the parameterized cases are
// registered under "Cases/NormalizeColor".
TEST(NormalizeColor, HandEditedNonTextValuesCountAsNoneOrAsTheirText) {
    EXPECT_EQ(normalize_color(json(nullptr)), "");
    EXPECT_EQ(normalize_color(json(false)), "");
    EXPECT_EQ(normalize_color(json(0)), "");
    EXPECT_EQ(normalize_color(json::object()), "");
    EXPECT_EQ(normalize_color(json(12)), "12");
}

// Two signs go as well as one, "##EAE2FF" giving "color_EAE2FF", and a value without a sign just
// gets the prefix.
TEST(ColorTag, DropsEveryLeadingNumberSign) {
    EXPECT_EQ(state::color_tag("#D9F2E2"), "color_D9F2E2");
    EXPECT_EQ(state::color_tag("##EAE2FF"), "color_EAE2FF");
    EXPECT_EQ(state::color_tag("ZZZ"), "color_ZZZ");
}

// --- The search ---

const std::vector<std::pair<std::string, std::string>> SEARCH_SERVERS = {
    {"Кафе «Ромашка»", "romashka.iiko.example"}, {"Бистро ёлка", "yolka.iiko.example"},
    {"Straße Grill", "grill.iiko.example"},      {"Бар Елка", "bar.iiko.example"},
    {"STRASSE Kiosk", "kiosk.example.org"},
};

// The expected indices point into SEARCH_SERVERS, so a server put in the middle of that list
// shifts the numbers in the table below.
struct SearchCase {
    const char* name;
    std::string query;
    std::vector<std::size_t> shown;
};

class Search : public ::testing::TestWithParam<SearchCase> {};

// The colors are empty and the label is "Все", so the query alone decides which rows appear.
TEST_P(Search, MatchesFoldedNamesAndAddresses) {
    const SearchCase& c = GetParam();
    const auto servers = servers_of(SEARCH_SERVERS);
    EXPECT_EQ(shown(filter_servers(servers, json::object(), c.query, "Все")), c.shown);
    // The fold cache kept across keystrokes gives the same rows.
    state::FoldCache cache;
    // A search for something else uses the cache first. If anything in it depended on the query,
    // the next call would differ from the uncached result above.
    filter_servers(servers, json::object(), "x", "Все", &cache);
    EXPECT_EQ(shown(filter_servers(servers, json::object(), c.query, "Все", &cache)), c.shown);
}

// Folding turns "ß" into "ss", so "strasse" and "STRAßE" both find "Straße Grill" (2) and "STRASSE
// Kiosk" (4). "ё" and "е" stay different letters, which is why "ЁЛКА" gives 1 and "елка" gives 3.
// Blanks are trimmed at the ends only: the two spaces in "кафе  «" do not match the single one in
// the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Search,
    ::testing::Values(SearchCase{"empty_shows_all_in_profile_order", "", {0, 1, 2, 3, 4}},
                      SearchCase{"blanks_only_show_all", " \t  ", {0, 1, 2, 3, 4}},
                      SearchCase{"letter_case_and_surrounding_blanks", "  РОМАШКА ", {0}},
                      SearchCase{"unicode_blanks_around", "\u3000ромашка\u00a0\u001f", {0}},
                      SearchCase{"YO_upper_finds_yo_not_ye", "ЁЛКА", {1}},
                      SearchCase{"ye_finds_Ye_not_yo", "елка", {3}},
                      SearchCase{"ss_finds_sharp_s_and_SS", "strasse", {2, 4}},
                      SearchCase{"sharp_s_finds_SS", "STRAßE", {2, 4}},
                      SearchCase{"inside_the_address", "iiko.exam", {0, 1, 2, 3}},
                      SearchCase{"address_in_other_case", "KIOSK.Example", {4}},
                      SearchCase{"blank_inside_is_kept", "кафе  «", {}},
                      SearchCase{"no_match", "nothing", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first list is a temporary that is gone after its statement, while the cache lives on into
// the searches of the second list.
TEST(Search, AFoldCacheFollowsAReplacedServerList) {
    state::FoldCache cache;
    EXPECT_EQ(shown(filter_servers(servers_of({{"Альфа", "alpha.example"}, {"Гамма", "g.example"}}),
                                   json::object(), "альф", "Все", &cache)),
              std::vector<std::size_t>{0});
    // New records in the same places: their own names count, not the cached ones.
    const auto fresh = servers_of(
        {{"Бета", "beta.example"}, {"Гамма", "g.example"}, {"Альфа-2", "alpha2.example"}});
    // Place 0 held "Альфа" in the first list and holds "Бета" now. Folded text left over from
    // before would give 0 instead of 2.
    EXPECT_EQ(shown(filter_servers(fresh, json::object(), "альф", "Все", &cache)),
              std::vector<std::size_t>{2});
    // The other direction: the new name at place 0 must be found, not merely the old one
    // forgotten.
    EXPECT_EQ(shown(filter_servers(fresh, json::object(), "БЕТ", "Все", &cache)),
              std::vector<std::size_t>{0});
}

// --- The color filter ---

struct FilterCase {
    const char* name;
    // The text of the filter's choice as the user sees it, not a color code; filter_servers takes
    // it in this form.
    std::string label;
    std::vector<std::size_t> shown;
};

class ColorFilter : public ::testing::TestWithParam<FilterCase> {};

// The search text is empty, so only the label and the color map decide.
TEST_P(ColorFilter, ShowsTheServersOfTheChosenColor) {
    const FilterCase& c = GetParam();
    const auto servers = servers_of({{"A", "a.example"},
                                     {"B", "b.example"},
                                     {"C", "c.example"},
                                     {"D", "d.example"},
                                     {"E", "e.example"},
                                     {"F", "f.example"},
                                     {"G", "g.example"},
                                     {"H", "h.example"},
                                     {"I", "i.example"}});
    const json colors = {
        {"a.example", "#D9F2E2"}, {"b.example", "#d4edda"}, {"c.example", "#D4EDDA"},
        {"d.example", "#d9f2e2"}, {"E", "#FBE0E2"},         {"f.example", ""},
        {"F", "#DCEBFF"},         {"h.example", "#fff0c2"}, {"i.example", "not-a-color"}};
    EXPECT_EQ(shown(filter_servers(servers, colors, "", c.label)), c.shown);
}

// Green collects four spellings of one color, servers 0 to 3. "Без цвета" takes F, whose entry is
// empty, and G, which has none. Server 8 with its unknown value counts as colored, so of these
// labels only "Все" shows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorFilter,
    ::testing::Values(FilterCase{"all", "Все", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                      FilterCase{"green_palette_legacy_and_lower_case", "Зелёный", {0, 1, 2, 3}},
                      FilterCase{"red_keyed_by_name", "Красный", {4}},
                      FilterCase{"blue_the_empty_address_entry_wins", "Синий", {}},
                      FilterCase{"no_color", "Без цвета", {5, 6}},
                      FilterCase{"yellow", "Жёлтый", {7}},
                      FilterCase{"violet_none", "Фиолетовый", {}},
                      FilterCase{"a_label_not_in_the_palette_means_no_color", "Бирюзовый", {5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

// "Кафе 2" fits the search but is red, and "Бар" is green but does not fit the search, so only
// server 0 passes both conditions.
TEST(ColorFilter, SearchAndColorTogetherAndTheShownColor) {
    const auto servers = servers_of({{"Кафе 1", "one.example"},
                                     {"Кафе 2", "two.example"},
                                     {"Бар", "bar.example"},
                                     {"By name", "byname.example"}});
    const json colors = {{"one.example", "#d4edda"},
                         {"two.example", "#FBE0E2"},
                         {"bar.example", "#D9F2E2"},
                         {"By name", "##eae2ff"}};
    const auto rows = filter_servers(servers, colors, "кафе", "Зелёный");
    // Fatal on purpose, since the next check reads rows[0].
    ASSERT_EQ(shown(rows), std::vector<std::size_t>{0});
    EXPECT_EQ(rows[0].color, "#D9F2E2");  // the legacy value as the palette color
    const auto all = filter_servers(servers, colors, "", "Все");
    // With no search and no filter the four servers are all shown, so row 3 is server 3, "By
    // name", whose color is stored under its name.
    EXPECT_EQ(all[3].color, "##EAE2FF");  // an odd value in upper case, as it is
}

// --- The count beside the list's title ---

struct CountCase {
    const char* name;
    std::size_t shown, total;
    // The raw inputs as typed and chosen; list_count_text itself has to see that blanks are no
    // search.
    std::string search, filter;
    std::string text;
};

class ListCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ListCount, SaysTheTotalOrHowManyASearchOrFilterShows) {
    const CountCase& c = GetParam();
    EXPECT_EQ(state::list_count_text(c.shown, c.total, c.search, c.filter), c.text);
}

// The inputs choose the wording, not the numbers: a search that matches all 12 of 12 still says
// "показано 12 из 12", while 12 of 12 without a search or filter says "всего 12". Numbers are
// written without grouping, as 10000 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListCount,
    ::testing::Values(CountCase{"whole_list", 12, 12, "", "Все", "всего 12"},
                      CountCase{"empty_list", 0, 0, "", "Все", "всего 0"},
                      CountCase{"blanks_are_no_search", 12, 12, " \u00A0\t", "Все", "всего 12"},
                      CountCase{"search", 3, 340, "кафе", "Все", "показано 3 из 340"},
                      CountCase{"search_matching_all", 12, 12, "example", "Все",
                                "показано 12 из 12"},
                      CountCase{"search_matching_none", 0, 340, "нет", "Все", "показано 0 из 340"},
                      CountCase{"color_filter", 5, 340, "", "Без цвета", "показано 5 из 340"},
                      CountCase{"both", 1, 10000, " бар ", "Зелёный", "показано 1 из 10000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
