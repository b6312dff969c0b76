#pragma once
// A shortcut that starts a program with arguments: on Windows a .lnk (IShellLinkW saved
// through IPersistFile), elsewhere an executable .desktop entry.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Shortcut {
    std::filesystem::path folder;        // where it is made (a desktop folder); must exist
    std::string name;                    // what it is called (UTF-8), made into a file name
    std::filesystem::path program;       // what it starts
    std::vector<std::string> arguments;  // with these arguments (UTF-8)
    std::filesystem::path icon;          // its icon (Windows: the icon file or program,
                                         // first icon); empty: the program's own
    std::string description;             // a tooltip (Windows) or Comment (desktop entry)
};

// Makes the shortcut in `shortcut.folder`, named shortcut_file_name(name) with ".lnk" or
// ".desktop" after it; when that file exists, " (2)", " (3)" and so on before the
// extension: an existing file is never overwritten. Nothing half-written is left behind
// on failure. Gives the path of the file made. Throws platform::Error with the reason.
std::filesystem::path create_shortcut(const Shortcut& shortcut);

// `name` as a file name on every system: the characters Windows does not allow in one
// (control characters, < > : " / \ | ? *) become "_", leading and trailing spaces and
// trailing dots are dropped, a reserved device name (CON, NUL, COM1, ...) gets "_"
// after it, and more than 100 characters are cut; empty becomes "Сервер".
std::string shortcut_file_name(const std::string& name);

// Windows: the current user's desktop folder (SHGetKnownFolderPath). Elsewhere nullopt:
// the window asks its toolkit there.
std::optional<std::filesystem::path> desktop_folder();

}  // namespace platform
