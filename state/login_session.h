#pragma once
// The rules of a login, without a window: which login and password belong where in the
// two login modes, what is stored in the credential store and the settings and when, and
// the checks before a login, which end in either a job for the login worker or the reason
// for refusing.
//
// Everything here runs on the main thread. The window asks and shows the answers;
// the messages that this class reports go through the log callback it is given.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "iiko_core/server_records.h"
#include "platform/secret.h"
#include "state/box.h"
#include "state/client_choice.h"
#include "state/named_credentials.h"
#include "state/server_keys.h"
#include "state/settings.h"

namespace platform {
class CredentialStore;
}

namespace state {

// What the two credential fields show.
struct Credentials {
    std::string login;
    platform::SecretString password;
    bool operator==(const Credentials& other) const {
        return login == other.login && password.view() == other.password.view();
    }
};

// Where the keyboard focus starts when the window is shown.
enum class StartField { SEARCH, LOGIN, PASSWORD };

// The field a login refused with `refusal` found missing, which is typed next; none for
// another refusal.
std::optional<StartField> field_to_fill(const Box& refusal);

// The line the log of the run (and so the status line) gets for a login refused with
// `refusal`: "⚠ Вход не выполнен: {text}", the box's lines joined into one.
std::string refusal_line(const Box& refusal);

// A login asked for: what is selected and what the fields hold.
struct LoginRequest {
    std::vector<ServerKeys> selected;  // keys of the selected servers, top to bottom
    std::string login;                 // the login field as typed
    platform::SecretString password;   // the password field as typed
};

// A login that passed its checks: everything the worker needs, fixed when it starts.
struct LoginJob {
    // The client's path: the one kept for the server's version, or the main one.
    std::string iiko_exe;
    std::string login;  // trimmed
    platform::SecretString password;
    iiko_core::ServerRecord server;
    bool close_after_launch = false;
    bool close_existing_backoffice = false;
    // Which client was chosen and why, for the log of the run; empty when no clients by
    // version are kept.
    std::string client_line;
};

// What the fields show after a change of the login mode. `pick_one_server`: individual
// mode without exactly one selected server, so the status line asks for one.
struct ModeChange {
    Credentials fields;
    bool pick_one_server = false;
};

class LoginSession {
public:
    using Log = std::function<void(const std::string&)>;
    // A yes/no question to the user (title, text); true for Yes. None answers No.
    using Ask = std::function<bool(const std::string& title, const std::string& text)>;
    // What a team's list gives a server (state/named_credentials.h): a named credential
    // ("" for none) and the team's login, which fills in where the user has no login of
    // their own; none where it gives nothing or no team list is followed.
    using TeamAccessFor = std::function<std::optional<TeamAccess>(const ServerKeys&)>;

    // Works on `settings`, which the application holds and which must outlive the session,
    // as `store` must. Writes nothing. `ask` is asked before a change of the fields
    // changes a named credential for every server that uses it.
    LoginSession(Settings& settings, platform::CredentialStore& store, Log log, Ask ask = {});

    // The team's names from now on; none (the default) names nothing.
    void set_team_access(TeamAccessFor team_access) { team_access_ = std::move(team_access); }

    // The named credentials of these settings and this store.
    NamedCredentials& named() { return named_; }
    const NamedCredentials& named() const { return named_; }
    // Which login and password the server's fields take in the individual mode: the
    // user's choice under its own key (else under its fallback), the team's name, and
    // the named credentials the user has (resolve_access).
    ResolvedAccess access_of(const ServerKeys& keys) const;
    // `name` (none: the servers' own login and password) chosen for the servers of
    // `keys` (their own keys), the settings saved and the choice logged.
    void assign_access(const std::vector<ServerKeys>& keys, const std::optional<std::string>& name);

    // A mode other than these two (a hand-edited file) follows neither one's rules.
    bool individual_mode() const { return settings_.get(LOGIN_MODE) == LOGIN_MODE_INDIVIDUAL; }

    // --- What the credential fields show ---
    // The shared login, and the shared password when saving is on ("" when it is off,
    // nothing is stored or the store fails; the store is only read when saving is on).
    Credentials shared_credentials() const;
    // A server's own login and password ("" for what is not stored or cannot be read):
    // those under its own key, or, when that holds neither, those under its fallback.
    Credentials own_credentials(const ServerKeys& keys) const;
    // What the fields show for a server in the individual mode: its own credentials, the
    // login and password of the named credential it uses, or for a team's name the user
    // lacks the team's login and no password.
    Credentials server_credentials(const ServerKeys& keys) const;
    // The fields for a new selection: in individual mode with exactly one server
    // selected, that server's own credentials; otherwise the fields stay as they are.
    std::optional<Credentials> credentials_for_selection(
        const std::vector<ServerKeys>& selected) const;
    // Where the keyboard focus starts, given the fields as start-up filled them. In
    // shared mode a field that a login would refuse as empty is typed first, the login
    // before the password; otherwise the search comes first (in individual mode the
    // fields are filled only once a server is selected).
    StartField start_field(const Credentials& fields) const;

    // --- What is stored ---
    // A server's own login and password, then the settings. A store that refuses is
    // logged ("Не удалось сохранить пароль для {key}: …") and the login still kept.
    // Always under the own key: a fallback read once is not written again.
    void store_server_credentials(const std::string& key, const std::string& login,
                                  const std::string& password);
    // The check box "Сохранять пароль в системе" set to `on`. In shared mode the
    // shared entry is written from `password_field` (nothing when it is empty) or
    // deleted, and `login_field` becomes the shared login, untrimmed, so that the login
    // and the password kept belong together; in individual mode the store is not touched
    // and the shared login stays. Logs the outcome, saves the settings.
    void set_save_password(bool on, const std::string& password_field,
                           std::string_view login_field);
    // What the fields show in the login mode now held, after a change of the mode (by
    // the settings dialog). Saves nothing: the caller saves the settings.
    ModeChange fields_for_mode(const std::vector<ServerKeys>& selected) const;
    // The login mode set to `mode`, and fields_for_mode for it.
    ModeChange change_login_mode(std::string mode, const std::vector<ServerKeys>& selected);

    // --- A login ---
    // The checks before a login, in order, against `servers` (the list as shown; the
    // server is the first one with the selected key). The
    // client is the one kept for the server's version, else the main one; the check of
    // the client's path applies to the one chosen.
    // In individual mode the typed login and password are stored for the server before
    // the login and the password are checked; for a server on a named credential, typed
    // values other than its own change the credential, for every server that uses it,
    // once the user says yes to the question that names how many (an empty login or
    // password changes nothing); for a team's name the user lacks, a login that passes
    // with saving on creates the credential from what was typed. A login that passes stores the
    // shared password (shared mode with saving on), records the settings of the login (in shared
    // mode the login as typed, untrimmed) and saves them; it comes back as a job for the worker.
    std::variant<Box, LoginJob> prepare_login(const LoginRequest& request,
                                              const iiko_core::ServerRecords& servers);
    // The refusal of a login whose server is first asked its version (clients kept by
    // version), before it is asked: the checks of prepare_login in their order, on
    // `servers` with the versions they hold now, so that a login that cannot run is
    // refused at once instead of after the wait. The client is refused here only when no
    // version the server could answer would find one: the one chosen now, the main one
    // and every one kept by version are all missing; prepare_login checks the one the
    // answer chooses. A refusal stores what prepare_login stores when it refuses the
    // same way; none (the login may go on) stores nothing, prepare_login does it.
    std::optional<Box> refusal_before_version(const LoginRequest& request,
                                              const iiko_core::ServerRecords& servers);

private:
    // What the checks before a login came to: the refusal, if any, and what a login
    // that passes takes.
    struct Checked {
        std::optional<Box> refusal;
        // The checks came as far as the login and the password (individual mode stores
        // the typed values from there on).
        bool fields_reached = false;
        std::optional<iiko_core::ServerRecord> server;
        ClientChoice client;
        std::string login;  // trimmed
    };
    // `version_to_come`: the server is yet to be asked its version (see
    // refusal_before_version).
    Checked check_login(const LoginRequest& request,
                        const iiko_core::ServerRecords& servers,
                        bool version_to_come) const;
    // Individual mode: the typed values stored for the server once the checks reached them.
    void store_typed(const LoginRequest& request, const Checked& checked);
    // A named credential changed to the typed values, once the user agrees.
    void store_typed_named(const ResolvedAccess& access, const std::string& key,
                           const std::string& login, const platform::SecretString& password);
    // A team's name the user lacks, created from a login that passed.
    void create_team_credential(const ResolvedAccess& access, const std::string& login,
                                const platform::SecretString& password);
    void save_settings();
    bool shared_mode() const { return settings_.get(LOGIN_MODE) == LOGIN_MODE_SHARED; }

    Settings& settings_;
    platform::CredentialStore& store_;
    Log log_;
    Ask ask_;
    TeamAccessFor team_access_;
    NamedCredentials named_;
};

// The log's line for a choice of access given to `count` servers: "Доступ «{name}»
// назначен серверам: {count}", or for their own "Свой доступ назначен серверам: {count}".
std::string access_assigned_line(const std::optional<std::string>& name, std::size_t count);

}  // namespace state
