#include "state/profile_messages.h"

#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "platform/env.h"

namespace state {
namespace {

const char* const FIX_AND_RESTART = "\n\nФайл не изменён. Исправьте его и перезапустите программу.";

}  // namespace

std::string describe_profile_error(const std::exception& error) {
    if (const auto* parse = dynamic_cast<const iiko_core::ProfileParseError*>(&error)) {
        return "Файл: " + platform::path_to_utf8(parse->file()) + "\nСтрока " +
               std::to_string(parse->line()) + ", столбец " + std::to_string(parse->column()) +
               ": " + parse->message();
    }
    // A file error names the file it failed on; the Default profile is named first
    // since the failing file may be its backup or a domain folder.
    return "Файл: " + platform::path_to_utf8(iiko_core::DEFAULT_CONFIG) + "\n" + error.what();
}

Box unread_at_start_box(std::string_view load_error) {
    return Box{Box::Kind::FAILURE, "Список серверов не прочитан",
               "Профиль клиента Default не удалось прочитать, список серверов пуст.\n\n" +
                   std::string(load_error) + FIX_AND_RESTART};
}

Box unread_list_box(std::string_view load_error) {
    return Box{Box::Kind::FAILURE, "Список серверов не прочитан",
               "Профиль клиента Default не удалось прочитать при запуске, поэтому список "
               "серверов нельзя изменить.\n\n" +
                   std::string(load_error) + FIX_AND_RESTART};
}

std::string profile_reread_failed_line(const std::exception& error) {
    std::string why;
    if (const auto* parse = dynamic_cast<const iiko_core::ProfileParseError*>(&error)) {
        why = "строка " + std::to_string(parse->line()) + ", столбец " +
              std::to_string(parse->column()) + ": " + parse->message();
    } else {
        why = error.what();
    }
    // A system message may end its own line; the log keeps one line per event.
    for (char& c : why) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return "⚠ Профиль клиента Default изменён, но не прочитан (" + why +
           "), список серверов оставлен прежним";
}

std::string profile_reread_line(std::size_t servers) {
    return "Список серверов обновлён по профилю клиента Default, серверов: " +
           std::to_string(servers);
}

}  // namespace state
