#pragma once
// The program's own settings: the file settings.json, and the typed object the program
// reads them through.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace state {

// The file's content: an ordered map from key to JSON value; keys keep the order in
// which they entered it, so a save writes them in the file's order, unknown keys and
// values of an unexpected kind included.
using SettingsMap = nlohmann::ordered_json;

// The login modes as the file holds them. In the shared mode one login and password
// serve every server; the file's word for it is "unified".
inline constexpr std::string_view LOGIN_MODE_SHARED = "unified";
inline constexpr std::string_view LOGIN_MODE_INDIVIDUAL = "individual";

// A client kept for the servers of one version: the servers whose version begins with
// `prefix`, by whole dot-separated parts, are signed in to through the BackOffice.exe at
// `path`.
struct VersionClient {
    std::string prefix;  // "8.4", "8.4.6023"
    std::string path;
    bool operator==(const VersionClient&) const = default;
};
// In the file's order; each prefix once.
using VersionClients = std::vector<VersionClient>;

// One setting of the program, whose value is a T: its row in the table of settings
// (settings.cpp), which gives its key in the file, its default and when a save writes it.
// The code speaks of the setting; only the table names its key.
template <class T>
struct Setting {
    std::size_t row;
};

// The settings, in the order of the table's rows.
// LOGIN_MODE_SHARED (the default), LOGIN_MODE_INDIVIDUAL, or whatever a hand-edited file
// holds.
inline constexpr Setting<std::string> LOGIN_MODE{0};
// Close the program after a successful start of the client.
inline constexpr Setting<bool> CLOSE_AFTER_LAUNCH{1};
// End running clients before a new login.
inline constexpr Setting<bool> CLOSE_EXISTING_BACKOFFICE{2};
// The full path of BackOffice.exe; the client's usual install path when absent.
inline constexpr Setting<std::string> IIKO_EXE{3};
// The login of the shared mode; "" when absent.
inline constexpr Setting<std::string> LOGIN{4};
// The address of the server of the last login that passed its checks; never read.
inline constexpr Setting<std::string> LAST_SERVER{5};
// The shared password is kept in the credential store.
inline constexpr Setting<bool> SAVE_PASSWORD{6};
// The main window stays above all other windows.
inline constexpr Setting<bool> TOPMOST{7};
// Address (older files: a server's name) -> color, in the file's order.
inline constexpr Setting<SettingsMap> SERVER_COLORS{8};
// Address -> {"login": text}, the login kept for each server; read and set through
// Settings::server_login.
inline constexpr Setting<SettingsMap> SERVER_LOGINS{9};
// The clients kept for servers of given versions, in the file's order; none when absent,
// or when the value is not a map of texts (a hand edit).
inline constexpr Setting<VersionClients> IIKO_EXE_BY_VERSION{10};
// Servers are asked their state and version (true when absent); off, the program sends
// nothing of its own.
inline constexpr Setting<bool> CHECK_SERVERS{11};
// The folder of the file the last import read, where the next one's file dialog opens;
// "" (and no key in the file) until a first import.
inline constexpr Setting<std::string> LAST_IMPORT_DIR{12};
// The named credentials, name -> {"login": text}, in the order they were added; their
// passwords are in the credential store alone (state/named_credentials.h).
inline constexpr Setting<SettingsMap> NAMED_CREDENTIALS{13};
// Server key -> the name of the named credential chosen for it, or "" for its own login
// and password chosen on purpose; a server without an entry has made no choice.
inline constexpr Setting<SettingsMap> SERVER_ACCESS{14};
// The list's view while a team's list is set: "Все" (the default), "Мои" or "Команда".
inline constexpr Setting<std::string> LIST_VIEW{15};
// The team's list (state/team_list.h): the path of its CSV file exactly as the user gave
// it (a UNC path, a mapped drive, a synced folder); "" (and no key in the file) for none.
inline constexpr Setting<std::string> TEAM_LIST{16};

// The settings read from the file's map, as the program holds them while it runs. get()
// gives a setting's value when its key is present and of the setting's kind, otherwise its
// default (a text where a map belongs counts as absent); a map set to anything but a map
// becomes an empty one.
//
// map() is what a save writes: the file's map with the values the program holds. As its
// row in the table says, a setting is written by every save (a default as well; a value
// of the wrong kind becomes the default), or once it was read or set, or once it was
// read or set to a value other than the one it has (a set that changes nothing adds no
// key); until then a value of the wrong kind stays as it was. Keys keep the order in
// which they first entered the map: the file's keys in the file's order, then each key
// new to it where a map() first wrote it, in the order of the table's rows for keys new
// at the same map(), so a save writes the keys of every earlier save of the run in their
// places. Keys the program does not use stay as they were read.
class Settings {
public:
    using Value = std::variant<bool, std::string, SettingsMap, VersionClients>;

    // Anything but an object counts as an empty map.
    explicit Settings(SettingsMap map = SettingsMap::object());

    template <class T>
    const T& get(Setting<T> setting) const {
        return std::get<T>(value(setting.row));
    }
    template <class T>
    void set(Setting<T> setting, std::type_identity_t<T> value) {
        set_value(setting.row, Value(std::in_place_type<T>, std::move(value)));
    }
    // The setting's key is in the file (of whatever kind) or the setting was set.
    template <class T>
    bool has(Setting<T> setting) const {
        return has_row(setting.row);
    }

    // The login kept for the server at `addr` ("" when none), and a new one for it.
    std::string server_login(const std::string& addr) const;
    void set_server_login(const std::string& addr, std::string login);

    SettingsMap map() const;

private:
    const Value& value(std::size_t row) const;
    void set_value(std::size_t row, Value value);
    bool has_row(std::size_t row) const;

    // As read, then as the last map() wrote it: key order, unknown keys, values of an
    // unexpected kind. map() keeps its result here, so that a key it added keeps its place
    // at the next one; the values it holds are the settings' own, so nothing observable
    // changes.
    mutable SettingsMap file_;
    // By row: the value read or set; none while the setting has its default.
    std::vector<std::optional<Value>> values_;
};

// The keys of the table of settings, in the order of its rows.
std::vector<std::string_view> setting_keys();

// The settings folder and file. Fixed once at start by init_app_dir.
extern std::filesystem::path APP_DIR;
extern std::filesystem::path SETTINGS_FILE;

// Packaged build: APP_DIR is <appdata>/orvinta, created with its parents.
// Developer run: the folder that holds the program (`program_dir`); nothing created.
// Throws platform::Error when the folder cannot be created.
void init_app_dir(const std::filesystem::path& appdata, const std::filesystem::path& program_dir);
bool is_packaged_build();

// Never fails: a missing, unreadable or malformed file, or one whose top level is not
// an object, gives an empty map. A leading UTF-8 BOM is accepted. A file that exists
// but gives no map is remembered: the next save_settings first keeps its bytes as
// settings.json.bad beside it, so a hand-edit gone wrong is not lost.
SettingsMap load_settings();
// The settings' read at start-up: Settings(load_settings()), begun on a thread of its own
// as soon as it is made, after init_app_dir, so that the file (thousands of colors and
// per-server logins on a long list, some milliseconds to parse) is read while the window
// system starts, not on the main thread before the window is built. Until take() has
// returned, nothing else may load or save the settings or fix the folder: the read notes
// a file it cannot parse for the next save. Its destructor waits for the read when nobody
// took it.
class SettingsRead {
public:
    SettingsRead();
    ~SettingsRead();
    SettingsRead(const SettingsRead&) = delete;
    SettingsRead& operator=(const SettingsRead&) = delete;

    // The settings read, once the read is done; what the read threw is thrown here.
    // Once only.
    Settings take();

private:
    std::future<Settings> result_;
};
// Writes the whole map in the file's layout, every key as it stands (also values of a
// kind the program does not expect). A null map is written as an empty one. A
// file-system error reaches the caller; then the file is left as it was.
void save_settings(const SettingsMap& data);
// Writes `settings` (their map()). A file that cannot be written is logged ("Не удалось
// сохранить настройки: …"); the values stay in memory and the next save writes them all
// again.
void save_settings(const Settings& settings, const std::function<void(const std::string&)>& log);

// The file's exact text for `data`: 2-space layout, non-ASCII as is, `line_end`
// between lines, none after the final brace.
std::string format_settings(const SettingsMap& data, std::string_view line_end);

}  // namespace state
