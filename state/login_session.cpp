#include "state/login_session.h"

#include <exception>

#include "iiko_core/paths.h"
#include "iiko_core/text.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "state/credentials.h"

namespace state {

namespace {

const std::string INDIVIDUAL_NOTE =
    "Индивидуальные пароли хранятся отдельно для каждого сервера в системном хранилище "
    "Windows";

bool names_a_file(const std::string& path) {
    try {
        return platform::is_file(platform::path_from_utf8(path));
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

LoginSession::LoginSession(Settings settings, platform::CredentialStore& store, Log log)
    : settings_(std::move(settings)), store_(store), log_(std::move(log)) {
    if (!settings_.is_object()) {
        settings_ = Settings::object();
    }
    client_path_ = get_text(settings_, "iiko_exe", iiko_core::IIKO_EXE_DEFAULT);
    login_mode_ = get_text(settings_, "login_mode", LOGIN_MODE_UNIFIED);
    if (!settings_.contains("login_mode")) {
        // In memory only: the file receives it with the next save.
        settings_["login_mode"] = std::string(LOGIN_MODE_UNIFIED);
    }
    server_logins_ = get_map(settings_, "server_logins");
    save_password_ = get_bool(settings_, "save_password");
    topmost_ = get_bool(settings_, "topmost");
    server_colors_ = get_map(settings_, "server_colors");
}

bool LoginSession::close_after_launch() const {
    return get_bool(settings_, "close_after_launch");
}

void LoginSession::set_close_after_launch(bool on) {
    settings_["close_after_launch"] = on;
}

bool LoginSession::close_existing_clients() const {
    return get_bool(settings_, "close_existing_backoffice");
}

void LoginSession::set_close_existing_clients(bool on) {
    settings_["close_existing_backoffice"] = on;
}

void LoginSession::set_server_colors(nlohmann::ordered_json colors) {
    server_colors_ = colors.is_object() ? std::move(colors) : nlohmann::ordered_json::object();
}

void LoginSession::save(std::string_view login_field) {
    write_settings(login_field);
}

void LoginSession::write_settings(std::optional<std::string_view> login_field) {
    // A key the map already holds keeps its place; new keys follow in this order.
    settings_["iiko_exe"] = client_path_;
    if (unified_mode() && login_field) {
        settings_["login"] = std::string(*login_field);
    }
    settings_["save_password"] = save_password_;
    settings_["topmost"] = topmost_;
    settings_["server_colors"] = server_colors_;
    settings_["login_mode"] = login_mode_;
    settings_["server_logins"] = server_logins_;
    try {
        save_settings(settings_);
    } catch (const std::exception& e) {
        log_(std::string("Не удалось сохранить настройки: ") + e.what());
    }
}

Credentials LoginSession::shared_credentials() const {
    return {shared_login(),
            save_password_ ? read_password(store_, CREDENTIAL_USER) : platform::SecretString()};
}

std::string LoginSession::shared_login() const {
    return get_text(settings_, "login");
}

StartField LoginSession::start_field(const Credentials& fields) const {
    if (!unified_mode()) {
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

Credentials LoginSession::server_credentials(const std::string& addr) const {
    Credentials credentials;
    if (auto entry = server_logins_.find(addr);
        entry != server_logins_.end() && entry->is_object()) {
        if (auto value = entry->find("login"); value != entry->end() && value->is_string()) {
            credentials.login = value->get<std::string>();
        }
    }
    credentials.password = read_password(store_, server_credential_user(addr));
    return credentials;
}

std::optional<Credentials> LoginSession::credentials_for_selection(
    const std::vector<std::string>& selected) const {
    if (!individual_mode() || selected.size() != 1) {
        return std::nullopt;
    }
    return server_credentials(selected.front());
}

void LoginSession::store_server_credentials(const std::string& addr, const std::string& login,
                                            const std::string& password) {
    server_logins_[addr] = nlohmann::ordered_json{{"login", login}};
    try {
        write_password(store_, server_credential_user(addr), password);
    } catch (const std::exception& e) {
        log_("Не удалось сохранить пароль для " + addr + ": " + e.what());
    }
    // Individual mode's store: the login field holds this server's login, not the
    // shared one.
    write_settings(std::nullopt);
}

void LoginSession::set_save_password(bool on, const std::string& password_field,
                                     std::string_view login_field) {
    save_password_ = on;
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
    save(login_field);
}

ModeChange LoginSession::change_login_mode(std::string mode,
                                           const std::vector<std::string>& selected) {
    login_mode_ = std::move(mode);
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

std::variant<LoginRefusal, LoginJob> LoginSession::prepare_login(
    const LoginRequest& request, const std::vector<iiko_core::ServerRecord>& servers) {
    if (request.selected.size() != 1) {
        return LoginRefusal{"Нужен один сервер", "Выберите ровно один сервер для входа."};
    }
    const std::string exe = client_path_;  // as set, not trimmed
    if (!names_a_file(exe)) {
        return LoginRefusal{"Файл не найден", "Не найден BackOffice.exe:\n" + exe +
                                                  "\n\nПроверьте путь в настройках."};
    }

    const std::string& addr = request.selected.front();
    const std::string login = iiko_core::trim_unicode_ws(request.login);
    const platform::SecretString& password = request.password;
    if (individual_mode()) {
        // Stored before the checks below, so also an empty login or password.
        store_server_credentials(addr, login, password.str());
    }
    if (login.empty()) {
        return LoginRefusal{"Нет логина", "Введите логин для входа."};
    }
    if (password.empty()) {
        return LoginRefusal{"Нет пароля", "Введите пароль для входа."};
    }

    // Where the list holds an address twice, the first record of it is the server.
    const iiko_core::ServerRecord* server = nullptr;
    for (const auto& record : servers) {
        if (record.addr == addr) {
            server = &record;
            break;
        }
    }
    if (!server) {
        return LoginRefusal{"Сервер не найден",
                            "Сервер «" + addr + "» отсутствует в конфигурации."};
    }

    if (unified_mode() && save_password_) {
        try {
            write_password(store_, CREDENTIAL_USER, password.str());
        } catch (const std::exception& e) {
            log_(std::string("Не удалось сохранить пароль: ") + e.what());
        }
    }

    settings_["iiko_exe"] = exe;
    if (unified_mode()) {
        settings_["login"] = login;
    } else if (!settings_.contains("login")) {
        settings_["login"] = "";
    }
    settings_["last_server"] = addr;
    settings_["save_password"] = save_password_;
    settings_["login_mode"] = login_mode_;
    save(request.login);  // a failure is logged there; the login goes on

    return LoginJob{exe, login, password, *server, close_after_launch(), close_existing_clients()};
}

}  // namespace state
