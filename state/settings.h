#pragma once
// The program's own settings: the file settings.json, and the typed object the program
// reads them through.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace state {

// The file's content: an ordered map from key to JSON value; keys keep the order in
// which they entered it, so a save writes them in the file's order, unknown keys and
// values of an unexpected kind included.
using SettingsMap = nlohmann::ordered_json;

inline constexpr std::string_view LOGIN_MODE_UNIFIED = "unified";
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

// The settings, one member per key the program uses, read from the file's map. A
// getter gives the value when the key is present and of the expected kind, otherwise
// its default (a text where a map belongs counts as absent).
//
// map() is what a save writes: the file's map with the values the program holds. The
// login mode, the client path, save_password, topmost and both per-server maps are
// always in it (a default as well; a value of the wrong kind becomes the default); the
// login, last_server, the two closing options, the clients by version and check_servers once they
// were read or set (a value of the wrong kind stays as it was). Keys keep the order in which they
// first entered the map: the file's keys in the file's order, then each key new to it where a
// map() first wrote it, in the order of the members below for keys new at the same map(), so a
// save writes the keys of every earlier save of the run in their places. Keys the program does
// not use stay as they were read.
class Settings {
public:
    // Anything but an object counts as an empty map.
    explicit Settings(SettingsMap map = SettingsMap::object());

    // "unified" (the default), "individual", or whatever a hand-edited file holds.
    std::string login_mode() const { return login_mode_.value_or(std::string(LOGIN_MODE_UNIFIED)); }
    void set_login_mode(std::string mode) { login_mode_ = std::move(mode); }
    // Close the program after a successful start of the client.
    bool close_after_launch() const { return close_after_launch_.value_or(false); }
    void set_close_after_launch(bool on) { close_after_launch_ = on; }
    // End running clients before a new login.
    bool close_existing_backoffice() const { return close_existing_backoffice_.value_or(false); }
    void set_close_existing_backoffice(bool on) { close_existing_backoffice_ = on; }
    // The full path of BackOffice.exe; the client's usual install path when absent.
    std::string iiko_exe() const;
    void set_iiko_exe(std::string path) { iiko_exe_ = std::move(path); }
    // The shared login of unified mode; "" when absent.
    std::string login() const { return login_.value_or(std::string()); }
    bool has_login() const;  // present, of whatever kind
    void set_login(std::string login) { login_ = std::move(login); }
    // The address of the server of the last login that passed its checks; never read.
    void set_last_server(std::string addr) { last_server_ = std::move(addr); }
    // The shared password is kept in the credential store.
    bool save_password() const { return save_password_.value_or(false); }
    void set_save_password(bool on) { save_password_ = on; }
    // The main window stays above all other windows.
    bool topmost() const { return topmost_.value_or(false); }
    void set_topmost(bool on) { topmost_ = on; }
    // Address (older files: a server's name) -> color, in the file's order.
    const SettingsMap& server_colors() const;
    void set_server_colors(SettingsMap colors);
    // The login kept for the server at `addr` ("" when none), and a new one for it.
    std::string server_login(const std::string& addr) const;
    void set_server_login(const std::string& addr, std::string login);
    // The clients kept for servers of given versions, in the file's order; none when
    // absent, or when the value is not a map of texts (a hand edit).
    const VersionClients& iiko_exe_by_version() const;
    void set_iiko_exe_by_version(VersionClients clients) {
        iiko_exe_by_version_ = std::move(clients);
    }
    // Servers are asked their state and version (true when absent); off, the program
    // sends nothing of its own.
    bool check_servers() const { return check_servers_.value_or(true); }
    void set_check_servers(bool on) { check_servers_ = on; }

    SettingsMap map() const;

private:
    // As read, then as the last map() wrote it: key order, unknown keys, values of an
    // unexpected kind. map() keeps its result here, so that a key it added keeps its place
    // at the next one; the values it holds are the members' own, so nothing observable
    // changes.
    mutable SettingsMap file_;
    std::optional<std::string> login_mode_;
    std::optional<bool> close_after_launch_;
    std::optional<bool> close_existing_backoffice_;
    std::optional<std::string> iiko_exe_;
    std::optional<std::string> login_;
    std::optional<std::string> last_server_;
    std::optional<bool> save_password_;
    std::optional<bool> topmost_;
    std::optional<SettingsMap> server_colors_;
    std::optional<SettingsMap> server_logins_;  // address -> {"login": text}
    std::optional<VersionClients> iiko_exe_by_version_;
    std::optional<bool> check_servers_;
};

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
// Writes the whole map in the file's layout, every key as it stands (also values of a
// kind the program does not expect). A null map is written as an empty one. A
// file-system error reaches the caller; then the file is left as it was.
void save_settings(const SettingsMap& data);

// The file's exact text for `data`: 2-space layout, non-ASCII as is, `line_end`
// between lines, none after the final brace.
std::string format_settings(const SettingsMap& data, std::string_view line_end);

}  // namespace state
