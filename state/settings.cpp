#include "state/settings.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>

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
constexpr int MAX_NESTING = 512;

// The settings file that the last load found unreadable or malformed. Its bytes are
// kept beside it before the next save replaces them.
std::optional<fs::path> g_unreadable_file;

fs::path bad_copy_path(const fs::path& file) {
    fs::path copy = file;
    copy += ".bad";
    return copy;
}

std::optional<Settings> parse_settings(const std::string& text) {
    int deepest = 0;
    const Settings::parser_callback_t track_depth = [&deepest](int depth, Settings::parse_event_t,
                                                               Settings&) {
        deepest = std::max(deepest, depth);
        return true;
    };
    // nlohmann's parser skips a leading UTF-8 BOM, rejects bytes that are not UTF-8
    // and unpaired surrogate escapes, and keeps the keys in the file's order.
    Settings parsed = Settings::parse(text, track_depth, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object() || deepest > MAX_NESTING) {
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
