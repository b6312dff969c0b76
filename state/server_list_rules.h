#pragma once
// The rules of the server list's actions (add, delete, color labels) and of a save of
// the settings dialog, without any window: what is checked, what is written, which
// box the user is shown and what the list becomes. The window asks these functions,
// shows the boxes they return through its prompter and redraws the list they give.
// Everything here runs on the main thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/log.h"
#include "iiko_core/server_record.h"
#include "platform/fs.h"
#include "state/login_session.h"
#include "state/settings.h"

namespace state {

// A message box to show: its kind, title and text, exactly as the user sees them.
struct Box {
    enum class Kind { Info, Warning, Error };
    Kind kind = Kind::Info;
    std::string title;
    std::string text;

    bool operator==(const Box&) const = default;
};

// Why a profile could not be read or changed, for a box: the file and what went
// wrong. A parse error gives the line and the column; any other error its own message
// (which for a file error is the system's), after the Default profile's path.
std::string describe_profile_error(const std::exception& error);

// The log line when the Default profile changed on disk but could not be read again:
// one line, the list kept as it was. A parse error gives the line and the column; any
// other error its own message.
std::string profile_reread_failed_line(const std::exception& error);

// The log line when the list was replaced by the Default profile as it changed on disk.
std::string profile_reread_line(std::size_t servers);

// ---- Adding a server ----

// The add dialog's fields after their check: the name and the address trimmed of
// Unicode white space, or the warning that keeps the dialog open.
struct ServerFields {
    std::string name;
    std::string addr;
    std::optional<Box> refusal;
};
// Both fields must be non-empty after trimming; the address must hold no white space
// and at least one ".". Nothing else is checked.
ServerFields check_server_fields(std::string_view name, std::string_view addr);

// An address as compared against the list: trimmed, Unicode full case folding, every
// trailing "/" removed, in this order.
std::string normalize_addr(std::string_view addr);

// The first listed server whose address normalises to the same text as `addr`.
const iiko_core::ServerRecord* find_listed_addr(const std::vector<iiko_core::ServerRecord>& servers,
                                                std::string_view addr);

// The box that refuses an address already listed; `addr` as typed.
Box duplicate_addr_box(std::string_view addr, std::string_view listed_name);

// The error box of an add or a delete refused because the Default profile could not be
// read at start-up (`load_error` says why, as describe_profile_error gave it).
Box unread_list_box(std::string_view load_error);

// What an add came to.
struct AddOutcome {
    // True only when the server was added and the list read again: the dialog closes.
    bool close_dialog = false;
    // A box for the dialog (a duplicate, an error); none for a refusal that add_server
    // reported in the log.
    std::optional<Box> box;
    // The list read anew; the window replaces its list with it (keeping the selection).
    // Absent when nothing needs redrawing or the profile could not be read again.
    std::optional<std::vector<iiko_core::ServerRecord>> fresh_servers;
    // The stamp of the profile that fresh_servers were read from.
    platform::FileStamp fresh_stamp;
};

// The add of a server whose fields passed check_server_fields, against the list the
// window shows (`servers`). Nothing is written when `load_error` is set (the list was
// never read) or the address is listed; otherwise iiko_core::add_server reports through
// `log` and the list is read again. File and parse errors are caught and become an
// error box; the list is then read again when the profile can be read, as the entry may
// have been written.
AddOutcome add_listed_server(const std::vector<iiko_core::ServerRecord>& servers,
                             const std::optional<std::string>& load_error, const std::string& name,
                             const std::string& addr, const iiko_core::LogCallback& log);

// ---- Deleting servers ----

// The box that refuses a delete before the question: a list that was never read
// (error; its rows are empty anyway) or nothing selected (information). None when the
// question may be asked.
std::optional<Box> delete_refusal(const std::vector<std::string>& addrs,
                                  const std::optional<std::string>& load_error);

// The question's title and text for these addresses, in this order.
inline constexpr std::string_view DELETE_QUESTION_TITLE = "Подтверждение удаления";
std::string delete_question(const std::vector<std::string>& addrs);

// What a delete came to.
struct DeleteOutcome {
    std::vector<std::string> removed;      // removed from the Default profile, in order
    std::vector<std::string> not_removed;  // refused, failed, or not tried after a failure
    std::optional<Box> box;                // an error to show after the redraw
    std::optional<std::vector<iiko_core::ServerRecord>> fresh_servers;  // as for an add
    platform::FileStamp fresh_stamp;                                    // likewise
};

// Removes the servers at `addrs` one by one with iiko_core::remove_server (reporting
// through `log`), stopping at the first file or parse error. For each server actually
// removed, its color entries go from `server_colors`: the one under its address and the
// one under the name of the last listed record with that address. Afterwards the list is
// read again. The window then saves the settings and redraws the list, whatever the
// outcome.
DeleteOutcome delete_servers(const std::vector<iiko_core::ServerRecord>& servers,
                             const std::vector<std::string>& addrs, Settings& server_colors,
                             const iiko_core::LogCallback& log);

// ---- Color labels ----

// The box shown instead of the picker when nothing is selected.
Box color_refusal_box();

// Sets `color` under each address, or for the empty color removes the entry under the
// address and the one under the name of the first server with exactly that address.
// An entry under a name is never touched by a color that is set.
void apply_server_color(Settings& server_colors,
                        const std::vector<iiko_core::ServerRecord>& servers,
                        const std::vector<std::string>& addrs, const std::string& color);

// The log line after a color was applied to `count` servers.
std::string color_applied_line(std::size_t count);

// ---- The settings dialog ----

// The five values the settings dialog shows and hands back.
struct SettingsValues {
    std::string iiko_exe;
    bool close_after_launch = false;
    bool close_existing_backoffice = false;
    bool topmost = false;
    std::string login_mode = std::string(LOGIN_MODE_UNIFIED);

    bool operator==(const SettingsValues&) const = default;
};

// The values a dialog opens with: the path, always-on-top and the login mode as the
// window holds them, the two closing options from the settings (false when absent).
SettingsValues settings_dialog_values(const Settings& cfg, std::string iiko_exe, bool topmost,
                                      std::string login_mode);

// The window's side of a save, one step each.
struct SettingsSaveSteps {
    std::function<void(const std::string&)> set_iiko_exe;
    // Sets the value and the main window's always-on-top state at once.
    std::function<void(bool)> set_topmost;
    // Stores the two closing options: after a launch, and of running clients.
    std::function<void(bool, bool)> set_close_options;
    std::function<std::string()> login_mode;
    std::function<void(const std::string&)> set_login_mode;
    // Refills the credential fields for the new mode (and saves on its own).
    std::function<void()> on_credential_mode_change;
    std::function<void()> save_all;
    std::function<void(const std::string&)> log;
};

// A save of the settings dialog, in this order: the path, always-on-top, the two
// closing options, the login mode (the refill only when it changed), the
// settings written, then the log line "Настройки сохранены".
void apply_settings_values(const SettingsValues& values, const SettingsSaveSteps& steps);

}  // namespace state
