#include "state/settings.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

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
    explicit SettingsBuilder(Settings& root) : root_(root) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Settings::number_integer_t v) { return value(v); }
    bool number_unsigned(Settings::number_unsigned_t v) { return value(v); }
    bool number_float(Settings::number_float_t v, const Settings::string_t& /*text*/) {
        return value(v);
    }
    bool string(Settings::string_t& v) { return value(std::move(v)); }
    bool binary(Settings::binary_t& v) { return value(Settings::binary(std::move(v))); }

    bool start_object(std::size_t /*len*/) { return open(Settings::object()); }
    bool start_array(std::size_t /*len*/) { return open(Settings::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Settings::string_t& k) {
        note_depth();
        Frame& f = stack_.back();
        auto& object = f.container->get_ref<Settings::object_t&>();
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
        Settings* container;
        std::unordered_map<std::string, std::size_t> keys;  // objects only
    };

    // How deep the parser reports an event: the containers open around it.
    void note_depth() { deepest_ = std::max(deepest_, stack_.size()); }

    // Where the next value goes: the root, the end of an array, or the key just read.
    template <class Value>
    Settings* place(Value&& v) {
        note_depth();
        if (stack_.empty()) {
            root_ = Settings(std::forward<Value>(v));
            return &root_;
        }
        Settings& container = *stack_.back().container;
        if (container.is_array()) {
            auto& array = container.get_ref<Settings::array_t&>();
            array.emplace_back(std::forward<Value>(v));
            return &array.back();
        }
        *slot_ = Settings(std::forward<Value>(v));
        return slot_;
    }

    template <class Value>
    bool value(Value&& v) {
        place(std::forward<Value>(v));
        return deepest_ <= MAX_NESTING;
    }

    bool open(Settings&& empty) {
        Settings* container = place(std::move(empty));
        stack_.push_back({container, {}});
        return deepest_ <= MAX_NESTING;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    Settings& root_;
    std::vector<Frame> stack_;
    Settings* slot_ = nullptr;
    std::size_t deepest_ = 0;
};

std::optional<Settings> parse_settings(const std::string& text) {
    // nlohmann's parser skips a leading UTF-8 BOM, rejects bytes that are not UTF-8
    // and unpaired surrogate escapes; the builder keeps the keys in the file's order.
    Settings parsed;
    SettingsBuilder builder(parsed);
    if (!Settings::sax_parse(text, &builder) || !parsed.is_object()) {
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

Settings load_settings() {
    const fs::path file = SETTINGS_FILE;
    std::error_code ec;
    if (file.empty() || !fs::exists(file, ec)) {
        return Settings::object();
    }
    std::optional<Settings> parsed;
    try {
        parsed = parse_settings(platform::read_file(file));
    } catch (const std::exception&) {
        // A file that cannot be read counts as one that cannot be parsed.
    }
    if (!parsed) {
        g_unreadable_file = file;
        return Settings::object();
    }
    if (g_unreadable_file == file) {
        g_unreadable_file.reset();
    }
    return std::move(*parsed);
}

void save_settings(const Settings& data) {
    const fs::path file = SETTINGS_FILE;
    if (file.empty()) {
        throw std::logic_error("the settings folder is not known yet (init_app_dir)");
    }
    const std::string text = format_settings(data, NATIVE_LINE_END);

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

std::string format_settings(const Settings& data, std::string_view line_end) {
    if (!data.is_null() && !data.is_object()) {
        throw std::invalid_argument("settings must be a map");
    }
    // A map that never received a key is still a map.
    const std::string text = data.is_null() ? std::string("{}")
                                            : data.dump(2, ' ', /*ensure_ascii=*/false,
                                                        Settings::error_handler_t::strict);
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

std::string get_text(const Settings& data, std::string_view key, std::string_view fallback) {
    if (data.is_object()) {
        const auto it = data.find(std::string(key));
        if (it != data.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return std::string(fallback);
}

bool get_bool(const Settings& data, std::string_view key, bool fallback) {
    if (data.is_object()) {
        const auto it = data.find(std::string(key));
        if (it != data.end() && it->is_boolean()) {
            return it->get<bool>();
        }
    }
    return fallback;
}

Settings get_map(const Settings& data, std::string_view key) {
    if (data.is_object()) {
        const auto it = data.find(std::string(key));
        if (it != data.end() && it->is_object()) {
            return *it;
        }
    }
    return Settings::object();
}

}  // namespace state
