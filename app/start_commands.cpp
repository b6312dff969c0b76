/*
 * Carries out the two requests that end the program without a window: the link scheme is
 * registered or removed through the platform layer, and the outcome is shown to the user as a
 * notice. main calls this before it creates QApplication, so nothing here may rely on Qt being up.
 * An empty result lets the start go on; a number ends the program with that exit code.
 */
#include "app/start_commands.h"

#include <exception>
#include <string>

#include "platform/env.h"
#include "platform/link_handler.h"
#include "platform/notice.h"
#include "state/server_link.h"

namespace gui {

namespace {

constexpr char TITLE[] = "Orvinta";

}  // namespace

std::optional<int> run_start_command(const state::StartRequest& request) {
    using Action = state::StartRequest::Action;
    // Past this check, anything but REGISTER_LINKS is taken as removal, in the branches and in the
    // failure text alike; a third action let through here would need its own.
    if (request.action != Action::REGISTER_LINKS && request.action != Action::UNREGISTER_LINKS) {
        return std::nullopt;
    }
    const std::string scheme(state::LINK_SCHEME);
    try {
        if (request.action == Action::REGISTER_LINKS) {
            const std::string place =
                platform::register_link_handler({scheme, TITLE, platform::executable_path()});
            platform::tell_user(TITLE,
                                "Ссылки orvinta:// теперь открывает эта программа.\n"
                                "Записано: " +
                                    place,
                                false);
        } else if (const auto place = platform::unregister_link_handler(scheme)) {
            platform::tell_user(TITLE,
                                "Ссылки orvinta:// больше не открываются этой программой.\n"
                                "Удалено: " +
                                    *place,
                                false);
        } else {
            // Finding nothing to remove is no failure: the exit code is still 0.
            platform::tell_user(TITLE,
                                "Ссылки orvinta:// и так не были назначены этой программе: " +
                                    platform::link_handler_place(scheme) + " не найдено.",
                                false);
        }
        return 0;
    } catch (const std::exception& e) {
        platform::tell_user(
            TITLE,
            std::string(request.action == Action::REGISTER_LINKS
                            ? "Не удалось назначить программу для ссылок orvinta://: "
                            : "Не удалось снять назначение ссылок orvinta://: ") +
                e.what(),
            true);
        return 1;
    }
}

}  // namespace gui
