#include "state/named_credentials.h"

#include <algorithm>
#include <utility>

#include "iiko_core/text.h"
#include "state/credentials.h"

namespace state {

namespace {

// The key of a credential's login inside its entry of named_credentials.
constexpr const char* LOGIN_KEY = "login";

std::string login_of(const SettingsMap& entry) {
    if (!entry.is_object()) {
        return "";
    }
    const auto login = entry.find(LOGIN_KEY);
    return login != entry.end() && login->is_string() ? login->get<std::string>() : "";
}

bool has_name(const std::vector<NamedCredential>& have, const std::string& name) {
    return std::any_of(have.begin(), have.end(),
                       [&](const NamedCredential& c) { return c.name == name; });
}

}  // namespace

std::string named_credential_user(std::string_view name) {
    return "set:" + std::string(name);
}

ResolvedAccess resolve_access(const std::optional<std::string>& user_choice,
                              const std::optional<TeamAccess>& team,
                              const std::vector<NamedCredential>& have) {
    const auto named = [&](const std::string& name) {
        const auto it = std::find_if(have.begin(), have.end(),
                                     [&](const NamedCredential& c) { return c.name == name; });
        return ResolvedAccess{ResolvedAccess::Kind::NAMED, it->name, it->login};
    };
    if (user_choice) {
        // A name the user has since deleted leaves the server on its own, as the delete
        // itself does.
        if (!user_choice->empty() && has_name(have, *user_choice)) {
            return named(*user_choice);
        }
        return {};
    }
    if (team && !team->name.empty()) {
        if (has_name(have, team->name)) {
            return named(team->name);
        }
        return {ResolvedAccess::Kind::TEAM_MISSING, team->name, team->login};
    }
    return {};
}

NamedCredentials::NamedCredentials(Settings& settings, platform::CredentialStore& store)
    : settings_(settings), store_(store) {}

std::vector<NamedCredential> NamedCredentials::list() const {
    std::vector<NamedCredential> out;
    for (const auto& [name, entry] : settings_.get(NAMED_CREDENTIALS).items()) {
        out.push_back({name, login_of(entry)});
    }
    return out;
}

std::optional<NamedCredential> NamedCredentials::find(std::string_view name) const {
    const SettingsMap& named = settings_.get(NAMED_CREDENTIALS);
    const auto it = named.find(std::string(name));
    if (it == named.end()) {
        return std::nullopt;
    }
    return NamedCredential{std::string(name), login_of(*it)};
}

platform::SecretString NamedCredentials::password(std::string_view name) const {
    return read_password(store_, named_credential_user(name));
}

std::string NamedCredentials::checked_new_name(const SettingsMap& named, const std::string& name) {
    std::string trimmed = iiko_core::trim_unicode_ws(name);
    if (trimmed.empty()) {
        throw NamedCredentialError("Введите название доступа.");
    }
    if (named.contains(trimmed)) {
        throw NamedCredentialError("Доступ «" + trimmed + "» уже есть.");
    }
    return trimmed;
}

void NamedCredentials::add(const std::string& name, const std::string& login,
                           const std::string& password) {
    SettingsMap named = settings_.get(NAMED_CREDENTIALS);
    const std::string checked = checked_new_name(named, name);
    // The password first: a store that refuses leaves no credential without it.
    if (!password.empty()) {
        write_password(store_, named_credential_user(checked), password);
    }
    named[checked] = SettingsMap{{LOGIN_KEY, login}};
    settings_.set(NAMED_CREDENTIALS, std::move(named));
}

void NamedCredentials::rename(const std::string& name, const std::string& new_name) {
    const SettingsMap& named = settings_.get(NAMED_CREDENTIALS);
    if (!named.contains(name) || iiko_core::trim_unicode_ws(new_name) == name) {
        return;
    }
    const std::string checked = checked_new_name(named, new_name);
    // The entry is copied before the old one goes, so a store that refuses loses nothing.
    platform::SecretString secret = password(name);
    if (!secret.empty()) {
        write_password(store_, named_credential_user(checked), secret.str());
    }
    delete_password(store_, named_credential_user(name));

    // The renamed credential keeps its place in the list.
    SettingsMap renamed = SettingsMap::object();
    for (const auto& [key, entry] : named.items()) {
        renamed[key == name ? checked : key] = entry;
    }
    settings_.set(NAMED_CREDENTIALS, std::move(renamed));
    SettingsMap access = settings_.get(SERVER_ACCESS);
    for (auto& [key, chosen] : access.items()) {
        if (chosen.is_string() && chosen.get<std::string>() == name) {
            chosen = checked;
        }
    }
    settings_.set(SERVER_ACCESS, std::move(access));
}

void NamedCredentials::set_login(const std::string& name, const std::string& login) {
    SettingsMap named = settings_.get(NAMED_CREDENTIALS);
    if (!named.contains(name)) {
        return;
    }
    named[name] = SettingsMap{{LOGIN_KEY, login}};
    settings_.set(NAMED_CREDENTIALS, std::move(named));
}

void NamedCredentials::set_password(const std::string& name, const std::string& password) {
    if (!find(name)) {
        return;
    }
    if (password.empty()) {
        clear_password(name);
    } else {
        write_password(store_, named_credential_user(name), password);
    }
}

void NamedCredentials::clear_password(const std::string& name) {
    delete_password(store_, named_credential_user(name));
}

std::size_t NamedCredentials::remove(const std::string& name) {
    SettingsMap named = settings_.get(NAMED_CREDENTIALS);
    if (!named.contains(name)) {
        return 0;
    }
    const std::vector<std::string> users = keys_using(name);
    // Its users are on their own login and password by choice now: a team name for them
    // does not take them over.
    assign(users, std::nullopt);
    named.erase(name);
    settings_.set(NAMED_CREDENTIALS, std::move(named));
    delete_password(store_, named_credential_user(name));
    return users.size();
}

std::optional<std::string> NamedCredentials::choice(const std::string& key) const {
    const SettingsMap& access = settings_.get(SERVER_ACCESS);
    const auto it = access.find(key);
    if (it == access.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

void NamedCredentials::assign(const std::vector<std::string>& keys,
                              const std::optional<std::string>& name) {
    if (keys.empty()) {
        return;
    }
    SettingsMap access = settings_.get(SERVER_ACCESS);
    for (const std::string& key : keys) {
        access[key] = name.value_or("");
    }
    settings_.set(SERVER_ACCESS, std::move(access));
}

std::size_t NamedCredentials::users(std::string_view name) const {
    return keys_using(name).size();
}

std::vector<std::string> NamedCredentials::keys_using(std::string_view name) const {
    std::vector<std::string> keys;
    if (name.empty()) {
        return keys;
    }
    for (const auto& [key, chosen] : settings_.get(SERVER_ACCESS).items()) {
        if (chosen.is_string() && chosen.get<std::string>() == name) {
            keys.push_back(key);
        }
    }
    return keys;
}

}  // namespace state
