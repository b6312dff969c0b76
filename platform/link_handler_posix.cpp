/*
 * Registers a link scheme through two files: a desktop entry that says how to start the program,
 * and mimeapps.list, which names that entry as the default. Registering writes the entry first and
 * then points the list at it; unregistering edits the list first and deletes the entry last. Both
 * derive the paths and the entry's name from the scheme alone, so removal finds what registration
 * made. One text-editing function serves both directions.
 */
#include <sstream>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/link_handler.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view DEFAULTS_SECTION = "[Default Applications]";
constexpr std::string_view ADDED_SECTION = "[Added Associations]";

fs::path home() {
    const auto value = get_env("HOME");
    if (!value || value->empty()) {
        throw Error("не задана переменная окружения HOME");
    }
    return path_from_utf8(*value);
}

// An XDG base folder: the variable when it holds an absolute path, else ~/`fallback`.
fs::path xdg_folder(const char* variable, const char* fallback) {
    // An empty or relative value counts as unset. HOME is consulted only then, so a missing HOME
    // is no error while the variable is usable.
    if (const auto value = get_env(variable); value && !value->empty()) {
        const fs::path path = path_from_utf8(*value);
        if (path.is_absolute()) {
            return path;
        }
    }
    return home() / fallback;
}

std::string entry_name(const std::string& scheme) {
    return scheme + "-links.desktop";
}

fs::path entry_path(const std::string& scheme) {
    return xdg_folder("XDG_DATA_HOME", ".local/share") / "applications" / entry_name(scheme);
}

fs::path mimeapps_path() {
    return xdg_folder("XDG_CONFIG_HOME", ".config") / "mimeapps.list";
}

// A final line break yields no extra empty line, so edited_mimeapps can end each line with a break
// of its own without the text growing.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool is_section(const std::string& line) {
    return !line.empty() && line.front() == '[';
}

// mimeapps.list with `entry` dropped from the key `type` in both sections (the key
// dropped when nothing else is left in it), and, when `set`, the key replaced by
// `type=entry;` at the head of [Default Applications]. Every other line is kept
// as it was.
std::string edited_mimeapps(const std::string& text, const std::string& type,
                            const std::string& entry, bool set) {
    std::vector<std::string> out;
    bool in_ours = false;
    bool defaults_seen = false;
    // The "=" is part of the match, so the key for the scheme foo does not catch a line for
    // foobar.
    const std::string key = type + "=";
    for (const auto& line : lines_of(text)) {
        if (is_section(line)) {
            // Under any other header the flag goes false, and the same key there is copied through
            // untouched.
            in_ours = line == DEFAULTS_SECTION || line == ADDED_SECTION;
            out.push_back(line);
            if (line == DEFAULTS_SECTION) {
                defaults_seen = true;
                if (set) {
                    // Written right after the header, so older lines for this key, which follow
                    // it, can simply be skipped.
                    out.push_back(key + entry + ";");
                }
            }
            continue;
        }
        if (in_ours && line.starts_with(key)) {
            if (set) {
                continue;  // replaced by the line above
            }
            // Only our entry leaves the list; other handlers named beside it stay.
            std::string kept;
            // For the entry a.desktop, the list "a.desktop;b.desktop;" leaves "b.desktop;", while
            // "a.desktop;" leaves nothing and the whole line goes. Empty items between semicolons
            // are dropped too.
            std::istringstream values(line.substr(key.size()));
            for (std::string value; std::getline(values, value, ';');) {
                if (!value.empty() && value != entry) {
                    kept += value + ";";
                }
            }
            if (!kept.empty()) {
                out.push_back(key + kept);
            }
            continue;
        }
        out.push_back(line);
    }
    // The loop met no defaults header, so the section is added at the end, after a blank line
    // unless the text is empty or already ends with one.
    if (set && !defaults_seen) {
        if (!out.empty() && !out.back().empty()) {
            out.emplace_back();
        }
        out.emplace_back(DEFAULTS_SECTION);
        out.push_back(key + entry + ";");
    }
    std::string result;
    for (const auto& line : out) {
        result += line + "\n";
    }
    return result;
}

// A missing list reads as empty text, which lets the first registration create it.
std::string read_if_there(const fs::path& path) {
    return is_file(path) ? read_file(path) : std::string();
}

}  // namespace

std::string link_handler_place(const std::string& scheme) {
    return path_to_utf8(entry_path(scheme));
}

std::string register_link_handler(const LinkHandler& handler) {
    const fs::path entry = entry_path(handler.scheme);
    const std::string type = "x-scheme-handler/" + handler.scheme;
    // The %u stands outside desktop_exec_line because that function would double its percent sign.
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        desktop_string_value(handler.name) +
        "\n"
        "Exec=" +
        desktop_exec_line(handler.program, {}) +
        " %u\n"
        "MimeType=" +
        type +
        ";\n"
        "NoDisplay=true\n"
        "Terminal=false\n";
    create_dirs(entry.parent_path());
    write_file_atomic(entry, text);
    const fs::path mimeapps = mimeapps_path();
    create_dirs(mimeapps.parent_path());
    write_file_atomic(
        mimeapps, edited_mimeapps(read_if_there(mimeapps), type, entry_name(handler.scheme), true));
    return path_to_utf8(entry);
}

std::optional<std::string> unregister_link_handler(const std::string& scheme) {
    const fs::path entry = entry_path(scheme);
    const fs::path mimeapps = mimeapps_path();
    // The result depends on the entry file alone: the list is still cleaned when the entry is gone
    // and nullopt is returned.
    const bool had_entry = is_file(entry);
    if (is_file(mimeapps)) {
        const std::string before = read_file(mimeapps);
        const std::string after =
            edited_mimeapps(before, "x-scheme-handler/" + scheme, entry_name(scheme), false);
        if (after != before) {
            write_file_atomic(mimeapps, after);
        }
    }
    if (!had_entry) {
        return std::nullopt;
    }
    std::error_code ec;
    // remove also gives false, without an error, when the file has vanished since the check; only
    // a real error throws.
    if (!fs::remove(entry, ec) && ec) {
        throw Error("не удалось удалить \"" + path_to_utf8(entry) + "\": " + ec.message(),
                    ec.value());
    }
    return path_to_utf8(entry);
}

}  // namespace platform
