#pragma once
// The program's own settings file.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace state {

// An ordered map from key to JSON value; keys keep the order in which they entered.
using Settings = nlohmann::ordered_json;

#ifdef _WIN32
inline constexpr std::string_view NATIVE_LINE_END = "\r\n";
#else
inline constexpr std::string_view NATIVE_LINE_END = "\n";
#endif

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
Settings load_settings();
// Writes the whole map in the file's layout, every key as it stands (also values of a
// kind the program does not expect). A null map is written as an empty one. A
// file-system error reaches the caller; then the file is left as it was.
void save_settings(const Settings& data);

// The file's exact text for `data`: 2-space layout, non-ASCII as is, `line_end`
// between lines, none after the final brace.
std::string format_settings(const Settings& data, std::string_view line_end);

// Typed reads of one key: the value when it is present and of the expected kind,
// otherwise the fallback (a text where a map belongs counts as absent).
std::string get_text(const Settings& data, std::string_view key, std::string_view fallback = {});
bool get_bool(const Settings& data, std::string_view key, bool fallback = false);
Settings get_map(const Settings& data, std::string_view key);  // an empty map otherwise

}  // namespace state
