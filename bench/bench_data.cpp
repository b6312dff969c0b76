/*
 * Builds repeatable benchmark inputs from an index alone, with no random source or clock.
 * generated_server() turns an index into one server, and the profile, settings and team list
 * builders each run it over 0 to count - 1. An index therefore gives the same address in all three
 * outputs, which is what lets colors and logins keyed by address match the profile's entries. The
 * builders return text in memory; Sandbox owns a temporary folder, and write_bytes() puts the text
 * on disk.
 */
#include "bench/bench_data.h"

#include <stdlib.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "iiko_core/text.h"
#include "platform/env.h"
#include "state/colors.h"
#include "state/settings.h"
#include "state/team_list.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

constexpr std::array<const char*, 12> KINDS = {
    "Кафе", "Ресторан", "Пиццерия",  "Бистро",  "Столовая", "Кофейня",
    "Бар",  "Пекарня",  "Гриль-бар", "Чайхана", "Суши-бар", "Бургерная",
};
constexpr std::array<const char*, 16> TITLES = {
    "Ромашка", "Белые ночи", "Ёлка",    "Тесто",  "Васаби",     "Колосок",       "Угли",  "Самовар",
    "Жара",    "Волга",      "Берёзка", "Огонёк", "Щи да каша", "Пельмени & Co", "Чайка", "Юла",
};
constexpr std::array<const char*, 10> CITIES = {
    "Москва", "Санкт-Петербург", "Казань", "Екатеринбург",   "Новосибирск",
    "Самара", "Нижний Новгород", "Уфа",    "Ростов-на-Дону", "Владивосток",
};
// Paired with TITLES by index, as CITY_SLUGS is with CITIES: reorder or extend both together, or
// addresses stop matching names.
constexpr std::array<const char*, 16> TITLE_SLUGS = {
    "romashka", "belye-nochi", "yolka",    "testo",   "wasabi",      "kolosok", "ugli",   "samovar",
    "zhara",    "volga",       "beryozka", "ogonyok", "shchi-kasha", "pelmeni", "chaika", "yula",
};
constexpr std::array<const char*, 10> CITY_SLUGS = {
    "msk", "spb", "kzn", "ekb", "nsk", "sam", "nnov", "ufa", "rnd", "vvo",
};
// The palette and two older spellings that settings files still hold.
constexpr std::array<const char*, 7> COLORS = {
    "#D9F2E2", "#FFF0C2", "#FBE0E2", "#DCEBFF", "#EAE2FF", "#fff3cd", "#d4edda",
};

}  // namespace

// Depends on nothing but `i`. For 17: kind 17 % 12 = 5, title 17 / 12 = 1, city 17 / 7 = 2, giving
// "Кофейня «Белые ночи» — Казань, №17" at belye-nochi-kzn-17.iiko.it.
GeneratedServer generated_server(std::size_t i) {
    // The divisor 12 equals KINDS.size(), so a title stays until each kind has been used with it
    // once.
    const std::size_t title = (i / 12) % TITLES.size();
    const std::size_t city = (i / 7) % CITIES.size();
    const std::string n = std::to_string(i);
    GeneratedServer s;
    s.name = std::string(KINDS[i % KINDS.size()]) + " «" + TITLES[title] + "» — " + CITIES[city] +
             ", №" + n;
    // A chain's test server shares the domain of its production server.
    const bool test_server = i % 25 == 24;
    // The number keeps addresses unique once titles and cities repeat. A test server takes i - 1,
    // the number its predecessor also has, so there the different domain ending keeps the two
    // apart.
    const std::string label = std::string(TITLE_SLUGS[title]) + "-" + CITY_SLUGS[city] + "-" +
                              std::to_string(test_server ? i - 1 : i);
    s.addr = test_server ? label + ".test.iiko.example" : label + ".iiko.it";
    // Indexes 0, 5, 10 and so on step through COLORS, so 25 gets entry 5, "#fff3cd", and 35 starts
    // over.
    s.color = i % 5 == 0 ? COLORS[(i / 5) % COLORS.size()] : "";
    // Logins repeat between servers: 3 and 123 both get "manager3".
    s.login = i % 3 == 0 ? "manager" + std::to_string(i % 40) : "";
    s.port = i % 11 == 0 ? "8080" : "443";
    s.protocol = i % 11 == 0 ? "http" : "https";
    return s;
}

std::string default_profile(std::size_t entries) {
    std::string doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<config xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n";
    // A rough size per entry, to spare repeated regrowth on long lists; a wrong guess costs only
    // time or memory.
    doc.reserve(entries * 480 + 1024);
    for (std::size_t i = 0; i < entries; ++i) {
        const GeneratedServer s = generated_server(i);
        doc += "  <ServersList>\r\n    <ServerName>";
        // Names need escaping because one title holds "&"; the other generated values are plain
        // ASCII without markup characters.
        doc += iiko_core::xml_escape(s.name);
        doc += "</ServerName>\r\n    <Edition>default</Edition>\r\n    <Version>8.";
        // Varies by index: entry 1234 gets 8.4.6234.0.
        doc += std::to_string(i % 10);
        doc += ".";
        doc += std::to_string(6000 + i % 500);
        doc +=
            ".0</Version>\r\n    <ComputerName></ComputerName>\r\n"
            "    <ServerState>STARTED_SUCCESSFULLY</ServerState>\r\n    <Protocol>";
        doc += s.protocol;
        doc += "</Protocol>\r\n    <ServerAddr>";
        doc += s.addr;
        doc += "</ServerAddr>\r\n    <ServerSubUrl>/resto</ServerSubUrl>\r\n    <Port>";
        doc += s.port;
        doc += "</Port>\r\n    <IsPresent>true</IsPresent>\r\n  </ServersList>\r\n";
    }
    doc +=
        "  <serverChooserIsOpened>true</serverChooserIsOpened>\r\n"
        "  <Login>admin</Login>\r\n"
        "  <UICultureName>ru-RU</UICultureName>\r\n"
        "</config>\r\n";
    return doc;
}

std::string settings_json(std::size_t entries, const fs::path& client, const fs::path& team_list) {
    state::Settings settings;
    settings.set(state::IIKO_EXE, platform::path_to_utf8(client));
    settings.set(state::LOGIN, "admin");
    settings.set(state::SAVE_PASSWORD, true);
    state::SettingsMap colors = state::SettingsMap::object();
    for (std::size_t i = 0; i < entries; ++i) {
        const GeneratedServer s = generated_server(i);
        if (!s.color.empty()) {
            colors[s.addr] = s.color;
        }
        // Servers without a login of their own get no entry, which keeps the per-server data
        // sparse.
        if (!s.login.empty()) {
            settings.set_server_login(s.addr, s.login);
        }
    }
    settings.set(state::SERVER_COLORS, std::move(colors));
    if (!team_list.empty()) {
        settings.set(state::TEAM_LIST, platform::path_to_utf8(team_list));
    }
    return state::format_settings(settings.map(), "\n");
}

std::string team_list_file(std::size_t rows) {
    std::vector<state::TeamRow> team;
    team.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        GeneratedServer s = generated_server(i);
        // `s` is a fresh value on each pass, so its strings can be moved out. The color goes
        // through normalize_color() because COLORS also holds older spellings; settings_json()
        // stores them unchanged.
        team.push_back({{std::move(s.name), std::move(s.addr), std::move(s.port),
                         std::move(s.protocol), "", "/resto"},
                        state::normalize_color(s.color),
                        std::move(s.login)});
    }
    return state::team_list_csv(team);
}

Sandbox::Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "orvinta-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` then holds
    // the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    root_ = pattern;
}

Sandbox::~Sandbox() {
    // With an error code, a failed removal is not thrown out of the destructor; the folder may
    // then stay behind.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path Sandbox::default_config() const {
    return root_ / "iiko" / "RMS" / "Default" / "config" / "backclient.config.xml";
}

std::size_t Sandbox::write_default_profile(std::size_t entries) const {
    const std::string doc = default_profile(entries);
    write_bytes(default_config(), doc);
    return doc.size();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps the bytes, line ends included, from being translated.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers opening, writing and flushing, since a failure in an earlier step leaves
    // the stream in a failed state.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace bench
