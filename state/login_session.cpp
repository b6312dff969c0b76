/*
 * Works out which login and password belong to a server, runs the checks that can refuse a login,
 * and stores what was typed. refusal_before_version and prepare_login both go through check_login,
 * which changes nothing, and leave the storing of server values to store_typed. access_of decides
 * whose credentials apply, both for the fields shown and for the values stored, so the two agree.
 * Passwords go to the credential store; logins, modes and choices change in settings_ and are
 * written out by save_settings. A password the store refuses is logged and does not stop a login.
 */
#include "state/login_session.h"

#include <algorithm>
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

// These two titles also serve as identifiers: field_to_fill recognizes a refusal by comparing its
// title with them, so check_login has to build its boxes from the same constants.
const std::string NO_LOGIN_TITLE = "Нет логина";
const std::string NO_PASSWORD_TITLE = "Нет пароля";

Box refusal(std::string title, std::string text) {
    return Box{Box::Kind::FAILURE, std::move(title), std::move(text)};
}

// A path that cannot be converted or examined counts as a missing file, so the user gets the
// ordinary refusal instead of an exception.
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
        return StartField::LOGIN;
    }
    if (refusal.title == NO_PASSWORD_TITLE) {
        return StartField::PASSWORD;
    }
    return std::nullopt;
}

std::string refusal_line(const Box& refusal) {
    std::string text;
    std::size_t from = 0;
    // Empty lines add nothing: "A\n\nB" gives pieces at 0, 2 and 3, the middle one empty, and the
    // result is "A B". When no line break is left, `end` becomes the size and `from` moves past
    // it, which ends the loop, also for an empty text.
    while (from <= refusal.text.size()) {
        const std::size_t end = std::min(refusal.text.find('\n', from), refusal.text.size());
        if (end > from) {
            if (!text.empty()) {
                text += ' ';
            }
            text.append(refusal.text, from, end - from);
        }
        from = end + 1;
    }
    return "⚠ Вход не выполнен: " + text;
}

// `log` must hold a callable, since log_ is called without a test; `ask` may be empty. named_ is
// built on the same settings and store, so a save here also covers what it changed in the
// settings.
LoginSession::LoginSession(Settings& settings, platform::CredentialStore& store, Log log, Ask ask)
    : settings_(settings),
      store_(store),
      log_(std::move(log)),
      ask_(std::move(ask)),
      named_(settings, store) {}

std::string access_assigned_line(const std::optional<std::string>& name, std::size_t count) {
    const std::string tail = " назначен серверам: " + std::to_string(count);
    return name ? "Доступ «" + *name + "»" + tail : "Свой доступ" + tail;
}

ResolvedAccess LoginSession::access_of(const ServerKeys& keys) const {
    std::optional<std::string> choice = named_.choice(keys.own);
    // The fallback key is asked only when the own key holds no choice at all. A choice that is
    // present ends the search, whatever it says.
    if (!choice && !keys.fallback.empty()) {
        choice = named_.choice(keys.fallback);
    }
    std::optional<TeamAccess> team;
    if (team_access_) {
        team = team_access_(keys);
    }
    return resolve_access(choice, team, named_.list());
}

void LoginSession::assign_access(const std::vector<ServerKeys>& keys,
                                 const std::optional<std::string>& name) {
    std::vector<std::string> own;
    for (const ServerKeys& k : keys) {
        own.push_back(k.own);
    }
    // Only own keys are passed on, and access_of asks for the own key before the fallback.
    named_.assign(own, name);
    save_settings();
    log_(access_assigned_line(name, own.size()));
}

void LoginSession::save_settings() {
    // The qualified name is needed: inside the class a plain save_settings would find this member
    // instead of the free function.
    state::save_settings(settings_, log_);
}

Credentials LoginSession::shared_credentials() const {
    return {settings_.get(LOGIN), settings_.get(SAVE_PASSWORD)
                                      ? read_password(store_, CREDENTIAL_USER)
                                      : platform::SecretString()};
}

StartField LoginSession::start_field(const Credentials& fields) const {
    // Holds for every mode but the shared one, including a mode the program does not know.
    if (!shared_mode()) {
        return StartField::SEARCH;
    }
    // The same emptiness that prepare_login refuses: a login of blanks is empty.
    if (iiko_core::trim_unicode_ws(fields.login).empty()) {
        return StartField::LOGIN;
    }
    if (fields.password.empty()) {
        return StartField::PASSWORD;
    }
    return StartField::SEARCH;
}

Credentials LoginSession::server_credentials(const ServerKeys& keys) const {
    const ResolvedAccess access = access_of(keys);
    switch (access.kind) {
        case ResolvedAccess::Kind::NAMED:
            return {access.login, named_.password(access.name)};
        case ResolvedAccess::Kind::TEAM_MISSING:
            // The password is left empty, and check_login refuses an empty one, so the user has to
            // type it before the first login with this access.
            return {access.login, {}};
        case ResolvedAccess::Kind::OWN:
            break;
    }
    Credentials own = own_credentials(keys);
    // A server of the team's list the user has no login of their own for takes the
    // team's; the password is always the user's own.
    if (own.login.empty() && team_access_) {
        if (const std::optional<TeamAccess> team = team_access_(keys)) {
            own.login = team->login;
        }
    }
    return own;
}

Credentials LoginSession::own_credentials(const ServerKeys& keys) const {
    Credentials own{settings_.server_login(keys.own),
                    read_password(store_, server_credential_user(keys.own))};
    // One value under the own key is enough to stay with it. A login stored there without a
    // password comes back with the password empty; it is not completed from the fallback, so a
    // login and a password from different keys are never paired.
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
    // The exception ends here so that the settings, which already hold the new login, are still
    // saved below.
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
        // The check box stays on when the store refuses: the setting was changed above and is
        // saved at the end either way.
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
    // Has to come first, because fields_for_mode reads the mode from the settings.
    settings_.set(LOGIN_MODE, std::move(mode));
    return fields_for_mode(selected);
}

ModeChange LoginSession::fields_for_mode(const std::vector<ServerKeys>& selected) const {
    ModeChange change;
    if (individual_mode()) {
        if (selected.size() == 1) {
            change.fields = server_credentials(selected.front());
        } else {
            // The fields stay as constructed, with an empty login and password.
            change.pick_one_server = true;
        }
    } else {
        // The shared values come back; whatever the fields held is dropped unsaved.
        change.fields = shared_credentials();
    }
    return change;
}

// Stops at the first refusal, in this order: selection, client file, login, password, presence in
// the list. Being const, it stores nothing, so it can run twice for one login. The result keeps
// what was worked out before a refusal, which store_typed then uses.
LoginSession::Checked LoginSession::check_login(const LoginRequest& request,
                                                const iiko_core::ServerRecords& servers,
                                                bool version_to_come) const {
    Checked checked;
    if (request.selected.size() != 1) {
        checked.refusal = refusal("Нужен один сервер", "Выберите ровно один сервер для входа.");
        return checked;
    }
    const std::string& key = request.selected.front().own;
    // Where the list holds a server twice, the first record of it is the server.
    for (std::size_t place = 0; place < servers.size(); ++place) {
        if (iiko_core::server_key(servers.view(place)) == key) {
            // The record is kept by value in the result, from where it goes into the job.
            checked.server = servers[place];
            break;
        }
    }

    const std::string& iiko_exe = settings_.get(IIKO_EXE);
    const VersionClients& by_version = settings_.get(IIKO_EXE_BY_VERSION);
    // The server's version picks its client; a server missing from the list is refused
    // below, after the login and the password, so its client is the main one here.
    checked.client =
        choose_client(by_version, checked.server ? checked.server->version : "", iiko_exe);
    bool client_found = names_a_file(checked.client.path);
    if (!client_found && version_to_come) {
        // Another version than the one known now may choose a client that is there.
        client_found = names_a_file(iiko_exe) ||
                       std::any_of(by_version.begin(), by_version.end(),
                                   [](const VersionClient& c) { return names_a_file(c.path); });
    }
    // Example: the server's version is 8.4, the client kept for 8.4 is missing and the main one
    // exists. With version_to_come the login goes on, as the answer may lead to the main client;
    // without it the login is refused here, since the chosen path is the one that would run.
    if (!client_found) {
        checked.refusal =
            refusal("Файл не найден", "Не найден BackOffice.exe:\n" + checked.client.path +
                                          "\n\nПроверьте путь в настройках.");
        return checked;
    }

    // Set before the two fields are tested, because store_typed goes by this flag: an empty login
    // or password still reaches it, while a wrong selection or a missing client returns earlier
    // and stores nothing.
    checked.fields_reached = true;
    checked.login = iiko_core::trim_unicode_ws(request.login);
    if (checked.login.empty()) {
        checked.refusal = refusal(NO_LOGIN_TITLE, "Введите логин для входа.");
    } else if (request.password.empty()) {
        checked.refusal = refusal(NO_PASSWORD_TITLE, "Введите пароль для входа.");
    } else if (!checked.server) {
        // Comes last, so an empty field is reported ahead of a missing server. A result without a
        // refusal therefore has a server, which prepare_login relies on.
        checked.refusal =
            refusal("Сервер не найден", "Сервер «" + key + "» отсутствует в конфигурации.");
    }
    return checked;
}

void LoginSession::store_typed(const LoginRequest& request, const Checked& checked) {
    if (!checked.fields_reached || !individual_mode()) {
        return;
    }
    // front() is valid here: fields_reached is set only after check_login has found exactly one
    // selected server.
    const ServerKeys& keys = request.selected.front();
    const ResolvedAccess access = access_of(keys);
    switch (access.kind) {
        case ResolvedAccess::Kind::OWN:
            // Stored before the login and the password are checked, so also an empty one.
            store_server_credentials(keys.own, checked.login, request.password.str());
            break;
        case ResolvedAccess::Kind::NAMED:
            store_typed_named(access, keys.own, checked.login, request.password);
            break;
        case ResolvedAccess::Kind::TEAM_MISSING:
            // Nothing of the server's own: the credential is made once a login passes.
            break;
    }
}

void LoginSession::store_typed_named(const ResolvedAccess& access, const std::string& key,
                                     const std::string& login,
                                     const platform::SecretString& password) {
    // A field left empty is refused below; it never empties a credential others use.
    if (login.empty() || password.empty()) {
        return;
    }
    // Unchanged values end here without a question. The login arrives trimmed by check_login,
    // while the password is compared exactly as typed.
    const platform::SecretString stored = named_.password(access.name);
    if (login == access.login && password.view() == stored.view()) {
        return;
    }
    // The list serves only to count the servers for the question and the log. If three others use
    // the name and this one is not among them, it is added and the user reads 4.
    std::vector<std::string> users = named_.keys_using(access.name);
    if (std::find(users.begin(), users.end(), key) == users.end()) {
        users.push_back(key);  // a server on the team's name has made no choice of its own
    }
    const std::string count = std::to_string(users.size());
    // Without an ask_ callback this is false, so the shared credential stays unchanged.
    const bool agreed = ask_ && ask_("Изменить доступ?",
                                     "Доступ «" + access.name + "» используют серверов: " + count +
                                         ".\nИзменить его логин и пароль для всех?");
    if (!agreed) {
        // This login takes what was typed; the credential stays as it is.
        return;
    }
    named_.set_login(access.name, login);
    try {
        named_.set_password(access.name, password.str());
    } catch (const std::exception& e) {
        log_("Не удалось сохранить пароль доступа «" + access.name + "»: " + e.what());
    }
    save_settings();
    log_("Доступ «" + access.name + "» изменён для серверов: " + count);
}

void LoginSession::create_team_credential(const ResolvedAccess& access, const std::string& login,
                                          const platform::SecretString& password) {
    try {
        named_.add(access.name, login, password.str());
    } catch (const std::exception& e) {
        log_("Не удалось сохранить доступ «" + access.name + "»: " + e.what());
        // Nothing was created, so the save and the success line are skipped. prepare_login still
        // goes on with the typed values.
        return;
    }
    save_settings();
    log_("Доступ «" + access.name + "» создан из введённых логина и пароля");
}

std::optional<Box> LoginSession::refusal_before_version(
    const LoginRequest& request, const iiko_core::ServerRecords& servers) {
    const Checked checked = check_login(request, servers, true);
    if (checked.refusal) {
        // Stored only on a refusal, because no later step would do it then. When the login may go
        // on, prepare_login runs the checks again and stores; doing it here as well could put the
        // question about a named credential to the user twice.
        store_typed(request, checked);
    }
    return checked.refusal;
}

std::variant<Box, LoginJob> LoginSession::prepare_login(
    const LoginRequest& request, const iiko_core::ServerRecords& servers) {
    const Checked checked = check_login(request, servers, false);
    // Comes before the refusal is returned, since a login refused for an empty field still stores
    // the typed values in individual mode. store_typed itself passes over refusals that came
    // earlier.
    store_typed(request, checked);
    if (checked.refusal) {
        return *checked.refusal;
    }
    const std::string& key = request.selected.front().own;
    const platform::SecretString& password = request.password;

    if (individual_mode() && settings_.get(SAVE_PASSWORD)) {
        // store_typed left this kind alone, so the credential is created only now that every check
        // has passed. With saving off none is created, and the login runs on the typed values.
        if (const ResolvedAccess access = access_of(request.selected.front());
            access.kind == ResolvedAccess::Kind::TEAM_MISSING) {
            create_team_credential(access, checked.login, password);
        }
    }
    if (shared_mode() && settings_.get(SAVE_PASSWORD)) {
        // A failure is only logged, because the job carries the typed password itself and does not
        // read it back from the store.
        try {
            write_password(store_, CREDENTIAL_USER, password.str());
        } catch (const std::exception& e) {
            log_(std::string("Не удалось сохранить пароль: ") + e.what());
        }
    }

    // Held as a copy, so that the set below is not handed a reference into the very entry it
    // writes.
    const std::string iiko_exe = settings_.get(IIKO_EXE);  // as set, not trimmed
    settings_.set(IIKO_EXE, iiko_exe);
    if (shared_mode()) {
        settings_.set(LOGIN, request.login);  // as the field holds it
    } else if (!settings_.has(LOGIN)) {
        // Outside the shared mode the login setting is filled only when absent. A shared login
        // kept earlier survives logins in individual mode and shows again when the mode is
        // switched back.
        settings_.set(LOGIN, std::string());
    }
    // Recorded before the worker starts, so this is the last server a login was prepared for,
    // whether or not the client then runs.
    settings_.set(LAST_SERVER, key);
    save_settings();  // a failure is logged there; the login goes on

    // Takes the path check_login chose, which can differ from the main path set above when a
    // client is kept for the version. The server can be dereferenced because a login without one
    // was refused.
    return LoginJob{checked.client.path,
                    checked.login,
                    password,
                    *checked.server,
                    settings_.get(CLOSE_AFTER_LAUNCH),
                    settings_.get(CLOSE_EXISTING_BACKOFFICE),
                    checked.client.log_line};
}

}  // namespace state
