#pragma once
// This program as the handler of a link scheme (orvinta:) for the current user, and the
// desktop entries and shortcuts that start it.
//
// Windows: the key HKEY_CURRENT_USER\Software\Classes\{scheme} with "URL Protocol",
// DefaultIcon and shell\open\command = "{program}" "%1".
// Elsewhere: a desktop entry {scheme}-links.desktop with MimeType=x-scheme-handler/{scheme};
// in the user's applications folder ($XDG_DATA_HOME/applications, else
// ~/.local/share/applications), made the default handler in the user's mimeapps.list
// ($XDG_CONFIG_HOME, else ~/.config), written here, so no xdg-utils are needed.
//
// Every failure throws platform::Error with the system's reason and the place concerned.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct LinkHandler {
    std::string scheme;             // "orvinta": ASCII letters, digits, "+", "-", "."
    std::string name;               // what the system shows for it, "Orvinta"
    std::filesystem::path program;  // started with the link as its only argument
};

// Makes `handler.program` the handler of `handler.scheme` links, replacing whatever was
// registered for it. Gives where it was registered (the key, or the desktop entry's path).
std::string register_link_handler(const LinkHandler& handler);

// Removes the handler of `scheme` links registered for the current user. Gives where it
// was removed from, or nullopt when none was registered.
std::optional<std::string> unregister_link_handler(const std::string& scheme);

// Where the current user's registration lives, registered or not: the key
// ("HKEY_CURRENT_USER\Software\Classes\orvinta") or the desktop entry's path.
std::string link_handler_place(const std::string& scheme);

// A value of a Desktop Entry's Exec key that starts `program` with `arguments`: each
// quoted, `"`, "`", "$" and "\" escaped inside the quotes, then the value escaped as a
// string value ("\" doubled) and "%" doubled. A field code such as %u is added by the
// caller after it. Throws platform::Error for control characters, which an Exec line
// cannot hold.
std::string desktop_exec_line(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments);

// `text` as a Desktop Entry string value: "\" and line breaks, tabs escaped, other
// control characters dropped.
std::string desktop_string_value(const std::string& text);

}  // namespace platform
