/*
 * Makes a .desktop entry in two stages: the whole text goes to a dot-named temporary file in the
 * target folder, which is made executable and then hard-linked to the first free name. The
 * temporary name is removed once the link exists, or when the chmod or the linking fails. The
 * desktop folder lookup gives nothing here.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/link_handler.h"
#include "platform/shortcut.h"

namespace platform {

namespace fs = std::filesystem;

std::filesystem::path create_shortcut(const Shortcut& shortcut) {
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        desktop_string_value(shortcut.name) + "\n";
    if (!shortcut.description.empty()) {
        text += "Comment=" + desktop_string_value(shortcut.description) + "\n";
    }
    text += "Exec=" + desktop_exec_line(shortcut.program, shortcut.arguments) + "\n";
    if (!shortcut.icon.empty()) {
        text += "Icon=" + desktop_string_value(path_to_utf8(shortcut.icon)) + "\n";
    }
    text += "Terminal=false\n";

    const std::string base = shortcut_file_name(shortcut.name);
    // Written whole under a name of its own, then linked to the first free name: link()
    // never replaces a file, so a name taken meanwhile is passed over too.
    const fs::path temporary =
        shortcut.folder / ("." + base + ".tmp-" + std::to_string(::getpid()) + ".desktop");
    write_file_atomic(temporary, text);
    // The mode belongs to the file, not to its name, so setting it before link() means the
    // shortcut is already executable when its final name appears.
    if (::chmod(temporary.c_str(), 0755) != 0) {
        // Kept before unlink(), which may change errno.
        const int err = errno;
        ::unlink(temporary.c_str());
        throw Error("не удалось сделать ярлык исполняемым \"" + path_to_utf8(temporary) +
                        "\": " + std::strerror(err),
                    err);
    }
    for (int n = 1;; ++n) {
        const fs::path target =
            shortcut.folder /
            path_from_utf8(base + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".desktop");
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return target;
        }
        const int err = errno;
        // Only a taken name leads to another try, "Name.desktop" and then "Name (2).desktop"; any
        // other error, or a taken name at n = 1000, ends the loop.
        if (err != EEXIST || n >= 1000) {
            ::unlink(temporary.c_str());
            throw Error(
                "не удалось создать ярлык \"" + path_to_utf8(target) + "\": " + std::strerror(err),
                err);
        }
    }
}

std::optional<std::filesystem::path> desktop_folder() {
    return std::nullopt;
}

}  // namespace platform
