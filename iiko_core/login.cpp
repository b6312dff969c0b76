#include "iiko_core/login.h"

#include <optional>
#include <vector>

#include "iiko_core/domain_profiles.h"
#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/servers.h"
#include "iiko_core/text.h"
#include "iiko_core/text_edits.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/secret.h"

namespace fs = std::filesystem;

namespace iiko_core {
namespace {

std::string shown(const fs::path& path) {
    return platform::path_to_utf8(path);
}

[[noreturn]] void refuse_login_edit(const fs::path& cfg_path, EditRefusal why) {
    const std::string file = shown(cfg_path);
    if (why == EditRefusal::ROOT_END_NOT_SINGLE) {
        throw ProfileEditError("логин не записан в " + file +
                               ": закрывающий тег </config> должен быть в файле ровно один "
                               "раз, файл оставлен без изменений");
    }
    throw ProfileEditError("логин не записан в " + file +
                           ": после правки файл перестал бы быть корректным XML, файл "
                           "оставлен без изменений");
}

// The stamp of a file, or none when the system cannot describe it: then a write is not
// noted, and whoever shows the list merely reads it once more.
std::optional<platform::FileStamp> stamp_of(const fs::path& path) {
    try {
        return platform::file_stamp(path);
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

// The login written into the profile at `cfg_path`; the caller holds lock_profiles().
// False when there is no such file.
bool update_login_locked(const fs::path& cfg_path, const std::string& login) {
    if (!platform::is_file(cfg_path)) {
        return false;
    }
    const auto before = cfg_path == DEFAULT_CONFIG ? stamp_of(cfg_path) : std::nullopt;
    const std::string text = read_text_file(cfg_path);
    const TextEditResult edit = set_login_in_text(text, login);
    if (!edit.ok()) {
        refuse_login_edit(cfg_path, edit.refusal);
    }
    if (edit.text != text) {
        write_text_file(cfg_path, edit.text, profile_line_end());
        // Only the Login changed, so whoever shows the list read before it may skip
        // reading it again.
        if (before) {
            if (const auto after = stamp_of(cfg_path)) {
                note_list_kept_write(*before, *after);
            }
        }
    }
    return true;
}

// A new domain profile; the caller holds lock_profiles().
void create_domain_profile_locked(const fs::path& path, const ServerRecord& server,
                                  const std::string& login) {
    const std::string text = fill_minimal_template(server, login);
    try {
        parse_server_entries(text, path);
    } catch (const ProfileParseError&) {
        // A value holding characters XML cannot carry would make a profile the client
        // cannot read.
        throw ProfileEditError("конфиг домена " + shown(path) +
                               " не создан: имя, адрес, порт, протокол или логин содержат "
                               "символы, недопустимые в XML");
    }
    platform::create_dirs(path.parent_path());
    write_text_file(path, text, profile_line_end());
}

std::string exists_line(const std::string& folder) {
    return "Конфиг домена '" + folder + "' уже есть — обновляю логин";
}

constexpr std::string_view PASSWORD_SWITCH = "/password=";

// Starts the client. Should a start failure ever quote the command line, the password
// is masked before the error goes on to be logged.
void start_client(const std::vector<std::string>& args, const std::string& password_arg) {
    try {
        platform::spawn_detached(args);
    } catch (const platform::Error& e) {
        std::string text = e.what();
        const platform::WipeOnExit wipe_text(text);
        for (std::size_t at = text.find(password_arg); at != std::string::npos;
             at = text.find(password_arg, at)) {
            text.replace(at, password_arg.size(), std::string(PASSWORD_SWITCH) + "***");
        }
        throw platform::Error(text, e.code());
    }
}

}  // namespace

void update_login_in_file(const fs::path& cfg_path, const std::string& login) {
    const auto lock = lock_profiles();
    update_login_locked(cfg_path, login);
}

std::pair<std::string, fs::path> ensure_domain_config(const ServerRecord& server,
                                                      const std::string& login,
                                                      const LogCallback& log) {
    const LogCallback out = log_or_stdout(log);
    DomainChoice choice;
    try {
        const auto lock = lock_profiles();
        choice = choose_domain_profile_locked(server);
        if (choice.exists) {
            update_login_locked(choice.config, login);
        } else {
            create_domain_profile_locked(choice.config, server, login);
        }
    } catch (...) {
        if (choice.exists) {
            out(exists_line(choice.folder));  // the step had begun; its line comes before the error
        }
        throw;
    }
    out(choice.exists ? exists_line(choice.folder)
                      : "Создан конфиг домена: " + shown(choice.config));
    return {choice.folder, choice.config};
}

void close_all_backoffice(const LogCallback& log) noexcept {
    try {
        const LogCallback out = log_or_stdout(log);
        try {
            const int code = platform::kill_by_image_name(CLIENT_IMAGE_NAME);
            out(code == 0 ? "Закрыты все процессы BackOffice.exe"
                          : "Процессов BackOffice.exe не найдено");
        } catch (const std::exception& e) {
            out(std::string("⚠ taskkill: ") + e.what());
        } catch (...) {
            out("⚠ taskkill: неизвестная ошибка");
        }
    } catch (...) {
        // Even a failing log sink must not stop the login.
    }
}

void do_login(const std::string& exe, const std::string& login, std::string_view password,
              const ServerRecord& server, const LogCallback& log, bool close_existing) {
    const LogCallback out = log_or_stdout(log);
    out("Сервер: " + server.name + " (" + server.addr + ")");

    // Chosen before anything is written: nothing of a login that cannot go anywhere, nor
    // of one whose profile would open the client on another server. The profile step
    // below chooses again under its own hold of the lock.
    try {
        const auto lock = lock_profiles();
        choose_domain_profile_locked(server);
    } catch (const UnusableDomainError& e) {
        out("❌ Вход невозможен: адрес '" + server.addr + "' даёт " + e.what() +
            ", BackOffice не запускается");
        throw;
    }

    bool default_updated = false;
    {
        const auto lock = lock_profiles();
        default_updated = update_login_locked(DEFAULT_CONFIG, login);
    }
    if (default_updated) {
        out("Обновлён <Login> в Default-конфиге: " + login);
    }

    const auto [domain, path] = ensure_domain_config(server, login, out);
    out("Домен: " + domain);

    if (close_existing) {
        close_all_backoffice(out);
    } else {
        out("Оставляю уже открытые окна BackOffice без изменений");
    }

    // The password argument is built in a buffer of its final size, so no copy of it
    // is left behind by growing, and every argument is wiped once the start is over.
    std::vector<std::string> args;
    args.reserve(3);
    args.push_back(exe);
    args.push_back("/AdditionalTmpFolder=" + domain);
    args.emplace_back().reserve(PASSWORD_SWITCH.size() + password.size());
    args.back().append(PASSWORD_SWITCH).append(password);
    const platform::WipeArgsOnExit wipe_args(args);
    out("Запуск: " + exe + " /AdditionalTmpFolder=" + domain + " /password=***");
    start_client(args, args.back());
    out("✅ Готово. iiko запускается на сервере: " + server.name);
}

}  // namespace iiko_core
