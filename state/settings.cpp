#include "state/settings.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "iiko_core/paths.h"
#include "iiko_core/text.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace state {

fs::path APP_DIR;
fs::path SETTINGS_FILE;

namespace {

// Deeper nesting than any settings file needs; refused so that writing it back can
// never exhaust the stack.
constexpr std::size_t MAX_NESTING = 512;

// The settings file that the last load found unreadable or malformed. Its bytes are
// kept beside it before the next save replaces them.
std::optional<fs::path> g_unreadable_file;

fs::path bad_copy_path(const fs::path& file) {
    fs::path copy = file;
    copy += ".bad";
    return copy;
}

// Builds the settings map from nlohmann's SAX events as its own DOM parser does (a key
// that comes twice keeps its first place and takes its last value), but finds a key
// already in an object through a hash index: the ordered map alone searches its keys
// one by one, quadratic in the thousands of colors and per-server logins. Containers
// nested deeper than MAX_NESTING stop the parse.
class SettingsBuilder {
public:
    explicit SettingsBuilder(SettingsMap& root) : root_(root) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(SettingsMap::number_integer_t v) { return value(v); }
    bool number_unsigned(SettingsMap::number_unsigned_t v) { return value(v); }
    bool number_float(SettingsMap::number_float_t v, const SettingsMap::string_t& /*text*/) {
        return value(v);
    }
    bool string(SettingsMap::string_t& v) { return value(std::move(v)); }
    bool binary(SettingsMap::binary_t& v) { return value(SettingsMap::binary(std::move(v))); }

    bool start_object(std::size_t /*len*/) { return open(SettingsMap::object()); }
    bool start_array(std::size_t /*len*/) { return open(SettingsMap::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(SettingsMap::string_t& k) {
        note_depth();
        Frame& f = stack_.back();
        auto& object = f.container->get_ref<SettingsMap::object_t&>();
        const auto [at, added] = f.keys.try_emplace(k, object.size());
        if (added) {
            object.emplace_back(std::move(k), nullptr);
        }
        // By position: the ordered map's own operator[] takes a key.
        slot_ = &(object.begin() + static_cast<std::ptrdiff_t>(at->second))->second;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t /*pos*/, const std::string& /*token*/, const Exception& /*e*/) {
        return false;
    }

private:
    struct Frame {
        SettingsMap* container;
        std::unordered_map<std::string, std::size_t> keys;  // objects only
    };

    // How deep the parser reports an event: the containers open around it.
    void note_depth() { deepest_ = std::max(deepest_, stack_.size()); }

    // Where the next value goes: the root, the end of an array, or the key just read.
    template <class Value>
    SettingsMap* place(Value&& v) {
        note_depth();
        if (stack_.empty()) {
            root_ = SettingsMap(std::forward<Value>(v));
            return &root_;
        }
        SettingsMap& container = *stack_.back().container;
        if (container.is_array()) {
            auto& array = container.get_ref<SettingsMap::array_t&>();
            array.emplace_back(std::forward<Value>(v));
            return &array.back();
        }
        *slot_ = SettingsMap(std::forward<Value>(v));
        return slot_;
    }

    template <class Value>
    bool value(Value&& v) {
        place(std::forward<Value>(v));
        return deepest_ <= MAX_NESTING;
    }

    bool open(SettingsMap&& empty) {
        SettingsMap* container = place(std::move(empty));
        stack_.push_back({container, {}});
        return deepest_ <= MAX_NESTING;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    SettingsMap& root_;
    std::vector<Frame> stack_;
    SettingsMap* slot_ = nullptr;
    std::size_t deepest_ = 0;
};

std::optional<SettingsMap> parse_settings(const std::string& text) {
    // nlohmann's parser skips a leading UTF-8 BOM, rejects bytes that are not UTF-8
    // and unpaired surrogate escapes; the builder keeps the keys in the file's order.
    SettingsMap parsed;
    SettingsBuilder builder(parsed);
    if (!SettingsMap::sax_parse(text, &builder) || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

bool is_packaged_build() {
#if defined(ORVINTA_PACKAGED) && ORVINTA_PACKAGED
    return true;
#else
    return false;
#endif
}

void init_app_dir(const fs::path& appdata, const fs::path& program_dir) {
    fs::path dir;
    if (is_packaged_build()) {
        if (appdata.empty()) {
            throw platform::Error("APPDATA не задан: папку настроек создать негде");
        }
        dir = appdata / "orvinta";
        platform::create_dirs(dir);
    } else {
        dir = program_dir;
    }
    APP_DIR = dir;
    SETTINGS_FILE = dir / "settings.json";
    g_unreadable_file.reset();
}

SettingsMap load_settings() {
    const fs::path file = SETTINGS_FILE;
    std::error_code ec;
    if (file.empty() || !fs::exists(file, ec)) {
        return SettingsMap::object();
    }
    std::optional<SettingsMap> parsed;
    try {
        parsed = parse_settings(platform::read_file(file));
    } catch (const std::exception&) {
        // A file that cannot be read counts as one that cannot be parsed.
    }
    if (!parsed) {
        g_unreadable_file = file;
        return SettingsMap::object();
    }
    if (g_unreadable_file == file) {
        g_unreadable_file.reset();
    }
    return std::move(*parsed);
}

void save_settings(const SettingsMap& data) {
    const fs::path file = SETTINGS_FILE;
    if (file.empty()) {
        throw std::logic_error("the settings folder is not known yet (init_app_dir)");
    }
    const std::string text = format_settings(data, iiko_core::NATIVE_LINE_END);

    if (g_unreadable_file == file) {
        // The file that could not be read is about to be replaced: keep its bytes as
        // settings.json.bad first. If that fails, the error reaches the caller and the
        // file stays untouched.
        std::error_code ec;
        if (fs::exists(file, ec)) {
            platform::write_file_atomic(bad_copy_path(file), platform::read_file(file));
        }
    }
    platform::write_file_atomic(file, text);
    if (g_unreadable_file == file) {
        g_unreadable_file.reset();
    }
}

std::string format_settings(const SettingsMap& data, std::string_view line_end) {
    if (!data.is_null() && !data.is_object()) {
        throw std::invalid_argument("settings must be a map");
    }
    // A map that never received a key is still a map.
    const std::string text = data.is_null() ? std::string("{}")
                                            : data.dump(2, ' ', /*ensure_ascii=*/false,
                                                        SettingsMap::error_handler_t::strict);
    if (line_end == "\n") {
        return text;
    }
    // JSON strings hold line breaks only as escapes, so every LF here is a line end.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            out.append(line_end);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

namespace {

// The keys of settings.json, each named here alone, in the order a key new to the file
// takes in it.
constexpr const char* LOGIN_MODE = "login_mode";
constexpr const char* CLOSE_AFTER_LAUNCH = "close_after_launch";
constexpr const char* CLOSE_EXISTING_BACKOFFICE = "close_existing_backoffice";
constexpr const char* IIKO_EXE = "iiko_exe";
constexpr const char* LOGIN = "login";
constexpr const char* LAST_SERVER = "last_server";
constexpr const char* SAVE_PASSWORD = "save_password";
constexpr const char* TOPMOST = "topmost";
constexpr const char* SERVER_COLORS = "server_colors";
constexpr const char* SERVER_LOGINS = "server_logins";
constexpr const char* IIKO_EXE_BY_VERSION = "iiko_exe_by_version";
constexpr const char* CHECK_SERVERS = "check_servers";

const SettingsMap& empty_map() {
    static const SettingsMap empty = SettingsMap::object();
    return empty;
}

// The value under `key` when it is present and of the member's kind.
template <class T>
void read(const SettingsMap& file, const char* key, std::optional<T>& member) {
    const auto it = file.find(key);
    if (it == file.end()) {
        return;
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean())
            member = it->template get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string())
            member = it->template get<std::string>();
    } else {
        if (it->is_object())
            member = *it;
    }
}

// A map from version prefix to path; anything else, or a path that is not text, leaves
// the member absent.
void read(const SettingsMap& file, const char* key, std::optional<VersionClients>& member) {
    const auto it = file.find(key);
    if (it == file.end() || !it->is_object()) {
        return;
    }
    VersionClients clients;
    for (const auto& [prefix, path] : it->items()) {
        if (!path.is_string()) {
            return;
        }
        clients.push_back({prefix, path.get<std::string>()});
    }
    member = std::move(clients);
}

void write(SettingsMap& map, const char* key, const std::optional<VersionClients>& member) {
    if (!member) {
        return;
    }
    SettingsMap clients = SettingsMap::object();
    for (const VersionClient& client : *member) {
        clients[client.prefix] = client.path;
    }
    map[key] = std::move(clients);
}

template <class T>
void write(SettingsMap& map, const char* key, const std::optional<T>& member) {
    if (member) {
        map[key] = *member;
    }
}

}  // namespace

Settings::Settings(SettingsMap map) : file_(map.is_object() ? std::move(map) : empty_map()) {
    read(file_, LOGIN_MODE, login_mode_);
    read(file_, CLOSE_AFTER_LAUNCH, close_after_launch_);
    read(file_, CLOSE_EXISTING_BACKOFFICE, close_existing_backoffice_);
    read(file_, IIKO_EXE, iiko_exe_);
    read(file_, LOGIN, login_);
    read(file_, LAST_SERVER, last_server_);
    read(file_, SAVE_PASSWORD, save_password_);
    read(file_, TOPMOST, topmost_);
    read(file_, SERVER_COLORS, server_colors_);
    read(file_, SERVER_LOGINS, server_logins_);
    read(file_, IIKO_EXE_BY_VERSION, iiko_exe_by_version_);
    read(file_, CHECK_SERVERS, check_servers_);
}

SettingsMap Settings::map() const {
    // Written into the kept map itself: see file_.
    SettingsMap& map = file_;
    // Every save writes the values the program always holds, a default as well; the
    // others only once they were read or set.
    map[LOGIN_MODE] = login_mode();
    write(map, CLOSE_AFTER_LAUNCH, close_after_launch_);
    write(map, CLOSE_EXISTING_BACKOFFICE, close_existing_backoffice_);
    map[IIKO_EXE] = iiko_exe();
    write(map, LOGIN, login_);
    write(map, LAST_SERVER, last_server_);
    map[SAVE_PASSWORD] = save_password();
    map[TOPMOST] = topmost();
    map[SERVER_COLORS] = server_colors();
    map[SERVER_LOGINS] = server_logins_ ? *server_logins_ : empty_map();
    write(map, IIKO_EXE_BY_VERSION, iiko_exe_by_version_);
    write(map, CHECK_SERVERS, check_servers_);
    return map;
}

std::string Settings::iiko_exe() const {
    return iiko_exe_.value_or(std::string(iiko_core::IIKO_EXE_DEFAULT));
}

bool Settings::has_login() const {
    return login_ || file_.contains(LOGIN);
}

const SettingsMap& Settings::server_colors() const {
    return server_colors_ ? *server_colors_ : empty_map();
}

void Settings::set_server_colors(SettingsMap colors) {
    server_colors_ = colors.is_object() ? std::move(colors) : SettingsMap::object();
}

std::string Settings::server_login(const std::string& addr) const {
    if (!server_logins_) {
        return "";
    }
    const auto entry = server_logins_->find(addr);
    if (entry == server_logins_->end() || !entry->is_object()) {
        return "";
    }
    const auto login = entry->find(LOGIN);
    return login != entry->end() && login->is_string() ? login->get<std::string>() : "";
}

const VersionClients& Settings::iiko_exe_by_version() const {
    static const VersionClients none;
    return iiko_exe_by_version_ ? *iiko_exe_by_version_ : none;
}

void Settings::set_server_login(const std::string& addr, std::string login) {
    if (!server_logins_) {
        server_logins_ = SettingsMap::object();
    }
    (*server_logins_)[addr] = SettingsMap{{LOGIN, std::move(login)}};
}

}  // namespace state
