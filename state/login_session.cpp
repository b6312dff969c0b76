#include "state/login_session.h"

#include <exception>

#include "iiko_core/server_identity.h"
#include "iiko_core/text.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "state/client_choice.h"
#include "state/credentials.h"

namespace state {

namespace {

const std::string INDIVIDUAL_NOTE =
    "Индивидуальные пароли хранятся отдельно для каждого сервера в системном хранилище "
    "Windows";

const std::string NO_LOGIN_TITLE = "Нет логина";
const std::string NO_PASSWORD_TITLE = "Нет пароля";

Box refusal(std::string title, std::string text) {
    return Box{Box::Kind::Error, std::move(title), std::move(text)};
}

bool names_a_file(const std::string& path) {
    try {
        return platform::is_file(platform::path_from_utf8(path));
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::optional<StartField> field_to_fill(const Box& refusal) {
    if (refusal.title == NO_LOGIN_TITLE) {
        return StartField::login;
    }
    if (refusal.title == NO_PASSWORD_TITLE) {
        return StartField::password;
    }
    return std::nullopt;
}

LoginSession::LoginSession(Settings& settings, platform::CredentialStore& store, Log log)
    : settings_(settings), store_(store), log_(std::move(log)) {}

void LoginSession::save_settings() {
    state::save_settings(settings_, log_);
}

Credentials LoginSession::shared_credentials() const {
    return {settings_.get(LOGIN), settings_.get(SAVE_PASSWORD)
                                      ? read_password(store_, CREDENTIAL_USER)
                                      : platform::SecretString()};
}

StartField LoginSession::start_field(const Credentials& fields) const {
    if (!shared_mode()) {
        return StartField::search;
    }
    // The same emptiness that prepare_login refuses: a login of blanks is empty.
    if (iiko_core::trim_unicode_ws(fields.login).empty()) {
        return StartField::login;
    }
    if (fields.password.empty()) {
        return StartField::password;
    }
    return StartField::search;
}

Credentials LoginSession::server_credentials(const ServerKeys& keys) const {
    Credentials own{settings_.server_login(keys.own),
                    read_password(store_, server_credential_user(keys.own))};
    if (keys.fallback.empty() || !own.login.empty() || !own.password.empty()) {
        return own;
    }
    return {settings_.server_login(keys.fallback),
            read_password(store_, server_credential_user(keys.fallback))};
}

std::optional<Credentials> LoginSession::credentials_for_selection(
    const std::vector<ServerKeys>& selected) const {
    if (!individual_mode() || selected.size() != 1) {
        return std::nullopt;
    }
    return server_credentials(selected.front());
}

void LoginSession::store_server_credentials(const std::string& key, const std::string& login,
                                            const std::string& password) {
    settings_.set_server_login(key, login);
    try {
        write_password(store_, server_credential_user(key), password);
    } catch (const std::exception& e) {
        log_("Не удалось сохранить пароль для " + key + ": " + e.what());
    }
    save_settings();
}

void LoginSession::set_save_password(bool on, const std::string& password_field,
                                     std::string_view login_field) {
    settings_.set(SAVE_PASSWORD, on);
    if (individual_mode()) {
        // Each server's password is stored at its login; the shared entry is not touched.
        log_(INDIVIDUAL_NOTE);
    } else if (!on) {
        delete_password(store_, CREDENTIAL_USER);
        log_("Пароль удалён из системного хранилища");
    } else if (!password_field.empty()) {
        try {
            write_password(store_, CREDENTIAL_USER, password_field);
            log_("Пароль сохранён в системном хранилище");
        } catch (const std::exception& e) {
            log_(std::string("Не удалось сохранить пароль: ") + e.what());
        }
    }
    // With an empty field nothing is stored now; the next login with saving on does it.
    if (shared_mode()) {
        settings_.set(LOGIN, std::string(login_field));
    }
    save_settings();
}

ModeChange LoginSession::change_login_mode(std::string mode,
                                           const std::vector<ServerKeys>& selected) {
    settings_.set(LOGIN_MODE, std::move(mode));
    return fields_for_mode(selected);
}

ModeChange LoginSession::fields_for_mode(const std::vector<ServerKeys>& selected) const {
    ModeChange change;
    if (individual_mode()) {
        if (selected.size() == 1) {
            change.fields = server_credentials(selected.front());
        } else {
            change.pick_one_server = true;
        }
    } else {
        // The shared values come back; whatever the fields held is dropped unsaved.
        change.fields = shared_credentials();
    }
    return change;
}

std::variant<Box, LoginJob> LoginSession::prepare_login(
    const LoginRequest& request, const std::vector<iiko_core::ServerRecord>& servers) {
    if (request.selected.size() != 1) {
        return refusal("Нужен один сервер", "Выберите ровно один сервер для входа.");
    }
    const std::string& key = request.selected.front().own;
    // Where the list holds a server twice, the first record of it is the server.
    const iiko_core::ServerRecord* server = nullptr;
    for (const auto& record : servers) {
        if (iiko_core::server_key(record) == key) {
            server = &record;
            break;
        }
    }

    const std::string iiko_exe = settings_.get(IIKO_EXE);  // as set, not trimmed
    // The server's version picks its client; a server missing from the list is refused
    // below, after the login and the password, so its client is the main one here.
    const ClientChoice client =
        choose_client(settings_.get(IIKO_EXE_BY_VERSION), server ? server->version : "", iiko_exe);
    if (!names_a_file(client.path)) {
        return refusal("Файл не найден", "Не найден BackOffice.exe:\n" + client.path +
                                             "\n\nПроверьте путь в настройках.");
    }

    const std::string login = iiko_core::trim_unicode_ws(request.login);
    const platform::SecretString& password = request.password;
    if (individual_mode()) {
        // Stored before the checks below, so also an empty login or password.
        store_server_credentials(key, login, password.str());
    }
    if (login.empty()) {
        return refusal(NO_LOGIN_TITLE, "Введите логин для входа.");
    }
    if (password.empty()) {
        return refusal(NO_PASSWORD_TITLE, "Введите пароль для входа.");
    }

    if (!server) {
        return refusal("Сервер не найден", "Сервер «" + key + "» отсутствует в конфигурации.");
    }

    if (shared_mode() && settings_.get(SAVE_PASSWORD)) {
        try {
            write_password(store_, CREDENTIAL_USER, password.str());
        } catch (const std::exception& e) {
            log_(std::string("Не удалось сохранить пароль: ") + e.what());
        }
    }

    settings_.set(IIKO_EXE, iiko_exe);
    if (shared_mode()) {
        settings_.set(LOGIN, request.login);  // as the field holds it
    } else if (!settings_.has(LOGIN)) {
        settings_.set(LOGIN, std::string());
    }
    settings_.set(LAST_SERVER, key);
    save_settings();  // a failure is logged there; the login goes on

    return LoginJob{client.path,
                    login,
                    password,
                    *server,
                    settings_.get(CLOSE_AFTER_LAUNCH),
                    settings_.get(CLOSE_EXISTING_BACKOFFICE),
                    client.log_line};
}

}  // namespace state
