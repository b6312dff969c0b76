#include "state/settings.h"

#include <algorithm>
#include <cstddef>
#include <deque>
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
        const auto found = f.keys.find(std::string_view(k));
        if (found != f.keys.end()) {
            slot_ = &f.members[found->second].second;
            return true;
        }
        f.members.emplace_back(std::move(k), nullptr);
        f.keys.emplace(std::string_view(f.members.back().first), f.members.size() - 1);
        slot_ = &f.members.back().second;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t /*pos*/, const std::string& /*token*/, const Exception& /*e*/) {
        return false;
    }

private:
    // An object's members are gathered here until it closes, then moved into it at
    // their final count: the ordered map's pairs have const keys, so a map grown member
    // by member copied every key at each doubling. A deque never moves what it holds, so
    // the index can view the keys in place instead of keeping copies of them.
    struct Frame {
        SettingsMap* container;
        std::deque<std::pair<SettingsMap::string_t, SettingsMap>> members;  // objects only
        std::unordered_map<std::string_view, std::size_t> keys;             // into members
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
        stack_.push_back({container, {}, {}});
        return deepest_ <= MAX_NESTING;
    }

    bool close() {
        Frame& f = stack_.back();
        if (f.container->is_object()) {
            auto& object = f.container->get_ref<SettingsMap::object_t&>();
            object.reserve(f.members.size());
            for (auto& [k, v] : f.members) {
                object.emplace_back(std::move(k), std::move(v));
            }
        }
        stack_.pop_back();
        return true;
    }

    SettingsMap& root_;
    std::deque<Frame> stack_;  // a frame never moves: slots and key views point into it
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

SettingsRead::SettingsRead()
    : result_(std::async(std::launch::async, [] { return Settings(load_settings()); })) {}

SettingsRead::~SettingsRead() {
    if (result_.valid()) {
        result_.wait();
    }
}

Settings SettingsRead::take() {
    // The read's end happens before get() returns, its note of an unreadable file included.
    return result_.get();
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

// When a save writes a setting.
enum class Written {
    ALWAYS,                // every save, a default as well
    ONCE_READ_OR_SET,      // once it was read or set
    ONCE_READ_OR_CHANGED,  // once it was read or set to a value other than the one it has
};

// One row of the table of settings.
struct Row {
    const char* key;
    Settings::Value default_value;
    Written written;
};

template <class T>
std::pair<std::size_t, Row> row(Setting<T> setting, const char* key, T default_value,
                                Written written) {
    return {setting.row,
            Row{key, Settings::Value(std::in_place_type<T>, std::move(default_value)), written}};
}

// The table of settings: each setting's key in settings.json, named here alone, its
// default and when a save writes it. A key new to the file takes its place in it in the
// order of these rows.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = [] {
        const std::pair<std::size_t, Row> numbered[] = {
            row(LOGIN_MODE, "login_mode", std::string(LOGIN_MODE_SHARED), Written::ALWAYS),
            row(CLOSE_AFTER_LAUNCH, "close_after_launch", false, Written::ONCE_READ_OR_SET),
            row(CLOSE_EXISTING_BACKOFFICE, "close_existing_backoffice", false,
                Written::ONCE_READ_OR_SET),
            row(IIKO_EXE, "iiko_exe", std::string(iiko_core::IIKO_EXE_DEFAULT), Written::ALWAYS),
            row(LOGIN, "login", std::string(), Written::ONCE_READ_OR_SET),
            row(LAST_SERVER, "last_server", std::string(), Written::ONCE_READ_OR_SET),
            row(SAVE_PASSWORD, "save_password", false, Written::ALWAYS),
            row(TOPMOST, "topmost", false, Written::ALWAYS),
            row(SERVER_COLORS, "server_colors", SettingsMap::object(), Written::ALWAYS),
            row(SERVER_LOGINS, "server_logins", SettingsMap::object(), Written::ALWAYS),
            // Set only when changed: the settings dialog's table left alone keeps a
            // hand-edited value it could not show, and a file without clients by version
            // gains no empty key.
            row(IIKO_EXE_BY_VERSION, "iiko_exe_by_version", VersionClients(),
                Written::ONCE_READ_OR_CHANGED),
            row(CHECK_SERVERS, "check_servers", true, Written::ONCE_READ_OR_CHANGED),
            row(LAST_IMPORT_DIR, "last_import_dir", std::string(), Written::ONCE_READ_OR_CHANGED),
            // Set only when changed: a file of a user who never named a credential gains
            // no empty keys.
            row(NAMED_CREDENTIALS, "named_credentials", SettingsMap::object(),
                Written::ONCE_READ_OR_CHANGED),
            row(SERVER_ACCESS, "server_access", SettingsMap::object(),
                Written::ONCE_READ_OR_CHANGED),
            row(LIST_VIEW, "list_view", std::string("Все"), Written::ONCE_READ_OR_CHANGED),
            row(TEAM_LIST, "team_list", std::string(), Written::ONCE_READ_OR_CHANGED),
        };
        std::vector<Row> table;
        for (const auto& [number, r] : numbered) {
            if (number != table.size()) {
                throw std::logic_error(std::string("the setting ") + r.key +
                                       " is not numbered by its row");
            }
            table.push_back(r);
        }
        return table;
    }();
    return table;
}

// The key of a server's own login inside its entry of server_logins.
constexpr const char* SERVER_LOGIN = "login";

// The value of `json` when it is of the kind of `like`; a map of clients by version must
// be a map of texts, whole.
std::optional<Settings::Value> read_value(const SettingsMap& json, const Settings::Value& like) {
    return std::visit(
        [&](const auto& kind) -> std::optional<Settings::Value> {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, bool>) {
                if (json.is_boolean())
                    return Settings::Value(std::in_place_type<bool>, json.get<bool>());
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (json.is_string())
                    return Settings::Value(std::in_place_type<std::string>,
                                           json.get<std::string>());
            } else if constexpr (std::is_same_v<T, SettingsMap>) {
                if (json.is_object())
                    return Settings::Value(std::in_place_type<SettingsMap>, json);
            } else {
                if (!json.is_object())
                    return std::nullopt;
                VersionClients clients;
                for (const auto& [prefix, path] : json.items()) {
                    if (!path.is_string()) {
                        return std::nullopt;
                    }
                    clients.push_back({prefix, path.template get<std::string>()});
                }
                return Settings::Value(std::in_place_type<VersionClients>, std::move(clients));
            }
            return std::nullopt;
        },
        like);
}

SettingsMap to_json(const Settings::Value& value) {
    return std::visit(
        [](const auto& v) -> SettingsMap {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, VersionClients>) {
                SettingsMap clients = SettingsMap::object();
                for (const VersionClient& client : v) {
                    clients[client.prefix] = client.path;
                }
                return clients;
            } else {
                return SettingsMap(v);
            }
        },
        value);
}

}  // namespace

std::vector<std::string_view> setting_keys() {
    std::vector<std::string_view> keys;
    for (const Row& r : rows()) {
        keys.emplace_back(r.key);
    }
    return keys;
}

Settings::Settings(SettingsMap map)
    : file_(map.is_object() ? std::move(map) : SettingsMap::object()), values_(rows().size()) {
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const auto it = file_.find(rows()[i].key);
        if (it == file_.end()) {
            continue;
        }
        // A map (the colors and the logins: thousands of entries on a long list) moves
        // into its value instead of being copied, which held it twice: map() writes every
        // value read back in its key's place, so the file's own copy was never read again.
        if (std::holds_alternative<SettingsMap>(rows()[i].default_value) && it->is_object()) {
            values_[i].emplace(std::in_place_type<SettingsMap>, std::move(*it));
        } else {
            values_[i] = read_value(*it, rows()[i].default_value);
        }
    }
}

const Settings::Value& Settings::value(std::size_t row) const {
    return values_[row] ? *values_[row] : rows()[row].default_value;
}

void Settings::set_value(std::size_t row, Value value) {
    if (auto* map = std::get_if<SettingsMap>(&value); map && !map->is_object()) {
        *map = SettingsMap::object();
    }
    if (rows()[row].written == Written::ONCE_READ_OR_CHANGED && value == this->value(row)) {
        return;
    }
    values_[row] = std::move(value);
}

bool Settings::has_row(std::size_t row) const {
    return values_[row] || file_.contains(rows()[row].key);
}

SettingsMap Settings::map() const {
    // Written into the kept map itself: see file_.
    SettingsMap& map = file_;
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const Row& r = rows()[i];
        if (values_[i]) {
            map[r.key] = to_json(*values_[i]);
        } else if (r.written == Written::ALWAYS) {
            map[r.key] = to_json(r.default_value);
        }
    }
    return map;
}

std::string Settings::server_login(const std::string& addr) const {
    const SettingsMap& logins = get(SERVER_LOGINS);
    const auto entry = logins.find(addr);
    if (entry == logins.end() || !entry->is_object()) {
        return "";
    }
    const auto login = entry->find(SERVER_LOGIN);
    return login != entry->end() && login->is_string() ? login->get<std::string>() : "";
}

void Settings::set_server_login(const std::string& addr, std::string login) {
    if (!values_[SERVER_LOGINS.row]) {
        values_[SERVER_LOGINS.row] = rows()[SERVER_LOGINS.row].default_value;
    }
    std::get<SettingsMap>(*values_[SERVER_LOGINS.row])[addr] =
        SettingsMap{{SERVER_LOGIN, std::move(login)}};
}

void save_settings(const Settings& settings, const std::function<void(const std::string&)>& log) {
    try {
        save_settings(settings.map());
    } catch (const std::exception& e) {
        log(std::string("Не удалось сохранить настройки: ") + e.what());
    }
}

}  // namespace state
