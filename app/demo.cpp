#include "app/demo.h"

#include <system_error>

#include "platform/env.h"
#include "platform/fs.h"
#include "state/settings.h"

namespace fs = std::filesystem;

namespace gui::demo {

namespace {

struct SampleServer {
    const char* name;
    const char* addr;
    const char* color;     // "" for none
    bool standin = false;  // asked at the stand-in iiko server (http, STANDIN_IIKO_PORT)
    const char* port = "443";  // of a server that is not at the stand-in
};

// Russian names as the users' own lists hold them, a few with color labels; ".example"
// addresses, which never reach a real server.
constexpr SampleServer SAMPLE_SERVERS[] = {
    {"Кафе «Ромашка»", "romashka.iiko.example", "#D9F2E2"},
    {"Ресторан «Белые ночи»", "belye-nochi.iiko.example", ""},
    // A second restaurant on the same host, on a port of its own.
    {"Ресторан «Белые ночи» (банкетный зал)", "belye-nochi.iiko.example", "", false, "8081"},
    {"Пиццерия «Тесто»", "testo-pizza.iiko.example", "#FFF0C2"},
    {"Кофейня на Арбате", "arbat-coffee.iiko.example", ""},
    {"Столовая №1", "stolovaya1.iiko.example", ""},
    {"Бистро «Ёлка»", "yolka.iiko.example", "#DCEBFF"},
    {"Суши-бар «Васаби»", "wasabi.iiko.example", ""},
    {"Пекарня «Колосок»", "kolosok.iiko.example", "#D9F2E2"},
    {"Гриль-бар «Угли»", "ugli-grill.iiko.example", "#FBE0E2"},
    {"Чайхана «Самовар»", "samovar.iiko.example", ""},
    {"Бургерная «Жара»", "zhara-burger.iiko.example", "#EAE2FF"},
    {"Ресторан «Волга» (тест)", "volga-test.iiko.example", ""},
    // Served by the stand-in iiko server while the demo runs (scripts/demo-standin.table):
    // two answer with the versions of two clients, one never answers. The made-up names
    // above simply do not resolve.
    {"Ресторан «Причал» (стенд 8.4)", "127.0.0.71", "", true},
    {"Кафе «Маяк» (стенд 9.1)", "127.0.0.72", "", true},
    {"Бар «Тишина» (стенд, не отвечает)", "127.0.0.73", "", true},
};

void write_if_missing(const fs::path& file, const std::string& text) {
    if (platform::is_file(file)) {
        return;
    }
    platform::create_dirs(file.parent_path());
    platform::write_file_atomic(file, text);
}

// Replaces `target` with a copy of `source` in one step, so a copy that is running at
// that moment is not disturbed.
void install_copy(const fs::path& source, const fs::path& target) {
    platform::create_dirs(target.parent_path());
    fs::path part = target;
    part += ".part";
    fs::copy_file(source, part, fs::copy_options::overwrite_existing);
    fs::permissions(part, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::rename(part, target);
}

}  // namespace

std::optional<fs::path> wanted_folder() {
#ifdef _WIN32
    return std::nullopt;
#else
    if (platform::get_env("APPDATA")) {
        return std::nullopt;
    }
    if (auto data = platform::get_env("XDG_DATA_HOME"); data && !data->empty()) {
        return platform::path_from_utf8(*data) / "orvinta-demo";
    }
    if (auto home = platform::get_env("HOME"); home && !home->empty()) {
        return platform::path_from_utf8(*home) / ".local" / "share" / "orvinta-demo";
    }
    return std::nullopt;
#endif
}

std::string sample_default_profile() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<config xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    for (const auto& server : SAMPLE_SERVERS) {
        xml += "  <ServersList>\n";
        xml += "    <ServerName>" + std::string(server.name) + "</ServerName>\n";
        xml += "    <Edition>default</Edition>\n";
        xml += "    <Version></Version>\n";
        xml += "    <ComputerName></ComputerName>\n";
        xml += "    <ServerState>STARTED_SUCCESSFULLY</ServerState>\n";
        xml +=
            server.standin ? "    <Protocol>http</Protocol>\n" : "    <Protocol>https</Protocol>\n";
        xml += "    <ServerAddr>" + std::string(server.addr) + "</ServerAddr>\n";
        xml += "    <ServerSubUrl>/resto</ServerSubUrl>\n";
        xml += "    <Port>" +
               (server.standin ? std::to_string(STANDIN_IIKO_PORT) : std::string(server.port)) +
               "</Port>\n";
        xml += "    <IsPresent>true</IsPresent>\n";
        xml += "  </ServersList>\n";
    }
    xml += "  <serverChooserIsOpened>true</serverChooserIsOpened>\n";
    xml += "  <Login>demo</Login>\n";
    xml += "  <UICultureName>ru-RU</UICultureName>\n";
    xml += "</config>\n";
    return xml;
}

std::string sample_team_list() {
    // The export's form (state/team_list.h): one server the user's own list holds too
    // (shown once, in the user's color), two of the team's alone, one with the login the
    // team uses there.
    return "\xEF\xBB\xBF"
           "Название;Адрес;Протокол;Порт;Путь;Версия;Цвет;Логин\r\n"
           "Кафе «Ромашка»;romashka.iiko.example;https;443;/resto;;Синий;\r\n"
           "Сеть «Олива» (центральный офис);oliva-hq.iiko.example;https;443;/resto;;Фиолетовый;"
           "admin\r\n"
           "Сеть «Олива» (Невский);oliva-nevsky.iiko.example;https;443;/resto;;Фиолетовый;"
           "admin\r\n";
}

std::string sample_settings(const fs::path& client, const fs::path& team_list) {
    state::Settings settings;
    settings.set(state::IIKO_EXE, platform::path_to_utf8(client));
    // The versions the demo's stand-in servers answer: a login to one of them names the
    // client its version takes (the same stand-in here).
    settings.set(state::IIKO_EXE_BY_VERSION, {{"8.4", platform::path_to_utf8(client)},
                                              {"9.1", platform::path_to_utf8(client)}});
    settings.set(state::LOGIN, "demo");
    state::SettingsMap colors = state::SettingsMap::object();
    for (const auto& server : SAMPLE_SERVERS) {
        if (*server.color) {
            colors[server.addr] = server.color;
        }
    }
    settings.set(state::SERVER_COLORS, std::move(colors));
    if (!team_list.empty()) {
        settings.set(state::TEAM_LIST, platform::path_to_utf8(team_list));
    }
    return state::format_settings(settings.map(), "\n");
}

Sandbox prepare(const fs::path& folder, const fs::path& standin) {
    Sandbox sandbox{folder, folder / "orvinta", folder / "client" / "BackOffice.exe"};
    platform::create_dirs(sandbox.app_dir);
    write_if_missing(folder / "iiko" / "RMS" / "Default" / "config" / "backclient.config.xml",
                     sample_default_profile());
    std::error_code ec;
    if (!standin.empty() && fs::is_regular_file(standin, ec)) {
        install_copy(standin, sandbox.client);
    }
    const fs::path team_list = folder / "team" / "servers.csv";
    write_if_missing(team_list, sample_team_list());
    write_if_missing(sandbox.app_dir / "settings.json", sample_settings(sandbox.client, team_list));
    return sandbox;
}

}  // namespace gui::demo
