/*
 * Carries out the add, delete and color actions on the server list as plain functions that return
 * values and boxes and keep no state of their own between calls. For an add, the typed fields are
 * trimmed and checked, an address is split into its parts, the result is compared with the listed
 * servers, and only then is the profile written. A delete turns the selected places into exact
 * entries, removes them in one edit and sorts the chosen servers into removed and not removed by
 * what the edit reports. Both then read the list again, since what the file holds after a write is
 * what the window has to show. The color labels are edited in place in the map the caller passes,
 * and saving it is left to the caller.
 */
#include "state/server_list_actions.h"

#include <chrono>
#include <map>
#include <string_view>
#include <unordered_map>

#include "iiko_core/domain_profiles.h"
#include "iiko_core/editing.h"
#include "iiko_core/paths.h"
#include "iiko_core/server_identity.h"
#include "iiko_core/server_url.h"
#include "iiko_core/servers.h"
#include "iiko_core/text.h"
#include "platform/env.h"
#include "state/profile_backups.h"
#include "state/profile_messages.h"
#include "state/server_keys.h"

namespace state {
namespace {

// The items one per line.
std::string lines_of(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        // The separator goes in front of an item once there is text, so the result has no trailing
        // newline and no items give an empty string.
        if (!text.empty()) {
            text += "\n";
        }
        text += item;
    }
    return text;
}

// The list read anew, or why it could not be.
struct Reread {
    // Absent exactly when the read threw, and then the error holds the description. Callers test
    // the list, not the error.
    std::optional<iiko_core::ServerListRead> list;
    std::string error;
};

// The exception is turned into a value because the callers read after a write was tried: they
// still have to return what became of it, even when the profile cannot be read.
Reread read_list_again() {
    Reread result;
    try {
        result.list = iiko_core::read_server_list();
    } catch (const std::exception& e) {
        result.error = describe_profile_error(e);
    }
    return result;
}

const char* const NOT_REREAD_TEXT =
    "Профиль клиента Default не удалось прочитать заново, в списке показано прежнее "
    "содержимое.";

}  // namespace

iiko_core::ServerAddress check_server_address(std::string_view addr) {
    iiko_core::ServerAddress parts = iiko_core::parse_server_address(addr);
    // The dot rule is applied only where the parser found no problem, so a more specific problem
    // keeps its own warning. "localhost" has neither a bracket nor a dot and is refused here,
    // while "[2001:db8::1]" passes by its bracket.
    if (parts.problem == iiko_core::AddressProblem::NONE && !parts.host.starts_with('[') &&
        parts.host.find('.') == std::string::npos) {
        // All the parts are reset, not just the problem set, so that a refused address carries no
        // host, port or path a caller could take up.
        parts = {};
        parts.problem = iiko_core::AddressProblem::BAD_HOST;
    }
    return parts;
}

namespace {

// What the add dialog says about an address's problem.
std::string_view address_problem_text(iiko_core::AddressProblem problem) {
    using Problem = iiko_core::AddressProblem;
    switch (problem) {
        case Problem::USER_OR_PASSWORD:
            return "Уберите из адреса имя пользователя и пароль: в списке серверов они не "
                   "хранятся, логин и пароль вводятся отдельно.";
        case Problem::QUERY:
            return "Уберите из адреса часть после «?»: в адресе сервера нет параметров.";
        case Problem::FRAGMENT:
            return "Уберите из адреса часть после «#»: в адресе сервера её нет.";
        case Problem::OTHER_SCHEME:
            return "Адрес сервера начинается с http:// или https:// либо указывается без "
                   "протокола.";
        case Problem::IPV6_WITHOUT_BRACKETS:
            return "Адрес IPv6 укажите в квадратных скобках, например [2001:db8::1] или "
                   "https://[2001:db8::1]:8080.";
        case Problem::BAD_IPV6:
            return "В квадратных скобках должен быть адрес IPv6, например [2001:db8::1].";
        case Problem::BAD_PORT:
            return "Порт в адресе должен быть числом от 1 до 65535.";
        case Problem::BAD_PATH:
            return "Путь в адресе может содержать только латинские буквы, цифры и знаки, без "
                   "пробелов, «%», «\\» и «//».";
        // These share the text after the switch, as would a value that has no case. NONE does not
        // come here from check_server_fields, which asks for a text only when there is a problem.
        case Problem::BAD_HOST:
        case Problem::NONE:
            break;
    }
    return "Введите доменное имя сервера без пробелов.";
}

}  // namespace

ServerFields check_server_fields(std::string_view name, std::string_view addr) {
    // Trimmed before the test below, so a field of nothing but spaces counts as empty.
    ServerFields fields{iiko_core::trim_unicode_ws(name), iiko_core::trim_unicode_ws(addr), {}};
    // Emptiness is tested first: an empty address gets the request to fill in both fields, not a
    // warning about its form. One refusal at most is set.
    if (fields.name.empty() || fields.addr.empty()) {
        fields.refusal =
            Box{Box::Kind::WARNING, "Не все поля заполнены", "Укажите название и адрес сервера."};
    } else if (const auto problem = check_server_address(fields.addr).problem;
               problem != iiko_core::AddressProblem::NONE) {
        fields.refusal =
            Box{Box::Kind::WARNING, "Проверьте адрес", std::string(address_problem_text(problem))};
    }
    return fields;
}

NewServer check_new_server(std::string_view name, std::string_view addr) {
    ServerFields fields = check_server_fields(name, addr);
    // The name and the trimmed address are filled in even when there is a refusal, so callers must
    // look at the refusal before using the server.
    NewServer checked{{fields.name, fields.addr, "", "", "", ""}, std::move(fields.refusal)};
    if (checked.refusal) {
        return checked;
    }
    // Taken apart a second time, as check_server_fields hands back only the text. The address has
    // passed that check, so the parts can be used without testing the problem again.
    iiko_core::ServerAddress parts = check_server_address(checked.server.addr);
    checked.server.addr = std::move(parts.host);
    if (parts.bare_host()) {
        // The empty protocol left here is what later makes add_listed_server choose the short form
        // of add_server, with name and address alone.
        return checked;
    }
    iiko_core::ServerRecord& server = checked.server;
    // The protocol is settled before the port because the default port depends on it. For example,
    // "example.org:8080" gets "https", keeps 8080 and takes the default sub URL.
    server.protocol = parts.protocol.empty() ? std::string("https") : std::move(parts.protocol);
    server.port = parts.port.empty() ? std::string(iiko_core::default_port(server.protocol))
                                     : std::move(parts.port);
    server.server_sub_url =
        parts.path.empty() ? std::string(iiko_core::DEFAULT_SUB_URL) : std::move(parts.path);
    return checked;
}

std::string normalize_addr(std::string_view addr) {
    // Trimming comes first, so that white space after the last slash does not hide it from the
    // loop. " Example.ORG// " becomes "example.org//" and then "example.org"; an address of
    // slashes alone ends up empty.
    std::string folded = iiko_core::casefold(iiko_core::trim_unicode_ws(addr));
    while (!folded.empty() && folded.back() == '/') {
        folded.pop_back();
    }
    return folded;
}

iiko_core::ServerIdentity duplicate_identity(const iiko_core::ServerRecordView& server) {
    iiko_core::ServerIdentity id = iiko_core::server_identity(server);
    // Only the host is replaced; the port and path stay as server_identity gave them. Both sides
    // of a comparison must come through this function, or hosts differing only in case would not
    // match.
    id.host = normalize_addr(server.addr);
    return id;
}

std::optional<iiko_core::ServerRecord> find_listed_server(
    const iiko_core::ServerRecords& servers, const iiko_core::ServerRecord& server) {
    // Worked out once, before the walk, as it is the same for every record.
    const iiko_core::ServerIdentity wanted = duplicate_identity(server);
    for (std::size_t place = 0; place < servers.size(); ++place) {
        // The walk compares views and stops at the first match, so where two records have the same
        // identity the earlier one is named in the box.
        if (duplicate_identity(servers.view(place)) == wanted) {
            return servers[place];
        }
    }
    return std::nullopt;
}

Box duplicate_server_box(const iiko_core::ServerRecord& listed) {
    return Box{
        Box::Kind::WARNING, "Сервер уже добавлен",
        "Сервер с адресом «" + iiko_core::server_key(listed) + "» уже существует:\n" + listed.name};
}

AddOutcome add_listed_server(const iiko_core::ServerRecords& servers,
                             const std::optional<std::string>& load_error, const std::string& name,
                             const std::string& addr, const iiko_core::LogCallback& log) {
    // The empty protocol, port and sub URL route this server to the short form of add_server in
    // the overload below.
    return add_listed_server(servers, load_error,
                             iiko_core::ServerRecord{name, addr, "", "", "", ""}, log);
}

AddOutcome add_listed_server(const iiko_core::ServerRecords& servers,
                             const std::optional<std::string>& load_error,
                             const iiko_core::ServerRecord& server,
                             const iiko_core::LogCallback& log) {
    const std::string& name = server.name;
    const std::string& addr = server.addr;
    AddOutcome outcome;
    // Tested before the duplicates: against a list that was never read, finding no duplicate would
    // prove nothing.
    if (load_error) {
        outcome.box = unread_list_box(*load_error);
        return outcome;
    }
    if (const auto listed = find_listed_server(servers, server)) {
        outcome.box = duplicate_server_box(*listed);
        return outcome;
    }
    bool added = false;
    try {
        // A server without a protocol of its own gets exactly today's entry.
        added = server.protocol.empty() ? iiko_core::add_server(name, addr, log)
                                        : iiko_core::add_server(server, log);
    } catch (const std::exception& e) {
        outcome.box = Box{Box::Kind::FAILURE, "Сервер не добавлен",
                          "Не удалось добавить сервер «" + name +
                              "» в профиль клиента Default.\n\n" + describe_profile_error(e)};
        // The entry may have been written before the error: show what the file holds
        // now when it can be read; otherwise the old list stays and this box says why.
        outcome.fresh = read_list_again().list;
        return outcome;
    }
    if (!added) {
        return outcome;  // add_server logged why; the dialog stays open
    }
    Reread reread = read_list_again();
    if (!reread.list) {
        // The server is in the profile at this point and only the redraw failed, so the box says
        // both. No fresh list is given and the dialog is not told to close.
        outcome.box =
            Box{Box::Kind::FAILURE, "Список серверов не обновлён",
                "Сервер «" + name + "» добавлен. " + NOT_REREAD_TEXT + "\n\n" + reread.error};
        return outcome;
    }
    outcome.fresh = std::move(reread.list);
    outcome.close_dialog = true;
    return outcome;
}

std::optional<Box> delete_refusal(const std::vector<std::string>& keys,
                                  const std::optional<std::string>& load_error) {
    // A list never read shows no rows to select: say why rather than ask for one.
    if (load_error) {
        return unread_list_box(*load_error);
    }
    if (keys.empty()) {
        return Box{Box::Kind::INFO, "Удаление", "Сначала выберите сервер(а)."};
    }
    return std::nullopt;
}

std::string delete_question(const iiko_core::ServerRecords& servers,
                            const std::vector<std::size_t>& selected) {
    std::vector<std::string> keys;
    std::vector<iiko_core::ServerRecord> deleted;
    // Marked by place, not by address: when one of two entries with the same address is selected,
    // the other still counts among the remaining and can keep its folder. With three servers and
    // places 0 and 2 selected, only the one at 1 remains.
    std::vector<bool> chosen(servers.size(), false);
    for (const std::size_t place : selected) {
        keys.push_back(iiko_core::server_key(servers.at(place)));
        deleted.push_back(servers[place]);
        chosen[place] = true;
    }
    std::vector<iiko_core::ServerRecord> remaining;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (!chosen[i]) {
            remaining.push_back(servers[i]);
        }
    }
    bool folders_go = false;
    try {
        for (const auto& fate : iiko_core::domain_folders_after_delete(deleted, remaining)) {
            // A fate with no kept_for is a folder that would go, and a single one is enough for
            // the warning.
            folders_go = folders_go || !fate.kept_for;
        }
    } catch (const std::exception&) {
        folders_go = true;  // not known here; the delete itself decides folder by folder
    }
    std::string text =
        "Удалить " + std::to_string(keys.size()) + " сервер(ов)?\n\n" + lines_of(keys);
    if (folders_go) {
        text += "\n\nБудут удалены папки доменов в %APPDATA%\\iiko\\RMS\\.";
    }
    return text;
}

DeleteOutcome delete_servers(const iiko_core::ServerRecords& servers,
                             const std::vector<std::size_t>& selected, SettingsMap& server_colors,
                             const iiko_core::LogCallback& log) {
    // Each row's entry: its address, and which of the listed entries with that address
    // (one pass over the list, so that a selection of thousands stays quick).
    std::vector<std::size_t> nth(servers.size());
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        nth[i] = seen[servers[i].addr]++;
    }
    std::vector<iiko_core::ServerRecord> chosen;
    std::vector<iiko_core::EntryToRemove> entries;
    for (const std::size_t place : selected) {
        chosen.push_back(servers.at(place));
        entries.push_back({{chosen.back().addr, nth[place]}, iiko_core::server_key(chosen.back())});
    }
    // Known before the delete: a server's fallback is the address it was alone at.
    const std::vector<ServerKeys> keys_of_chosen = server_keys(chosen, servers);
    // Receives the profile's bytes from remove_entries, stores them stamped with the current time,
    // and returns the line that names the copy.
    const auto keep_copy = [](std::string_view bytes) {
        return profile_copy_line(
            keep_profile_copy(bytes, profile_copies_dir(), std::chrono::system_clock::now()));
    };

    DeleteOutcome outcome;
    std::optional<std::string> failure;
    std::vector<std::string> cut_addrs;
    try {
        // If this throws, cut_addrs stays empty, so the loop below puts all the chosen servers in
        // not_removed without a case of its own for the failure.
        cut_addrs = iiko_core::remove_entries(entries, log, keep_copy);
    } catch (const std::exception& e) {
        failure = describe_profile_error(e);  // the profile stays as it was
    }
    // Which of the chosen were cut, in the order asked; an address cut twice counts twice.
    std::map<std::string, std::size_t> cut;
    for (const auto& addr : cut_addrs) {
        ++cut[addr];
    }
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        // This local name hides the function server_keys inside the loop; the keys themselves were
        // worked out before the delete.
        const ServerKeys& server_keys = keys_of_chosen[i];
        keys.push_back(server_keys.own);
        auto it = cut.find(chosen[i].addr);
        // Each match spends one of the cuts counted for the address. With two chosen rows at one
        // address and a single cut, the first takes it and the second finds 0 and is reported as
        // not removed.
        if (it == cut.end() || it->second == 0) {
            outcome.not_removed.push_back(server_keys.own);
            continue;
        }
        --it->second;
        outcome.removed.push_back(server_keys.own);
        // Its color goes with it: every entry it was shown from.
        if (server_colors.is_object()) {
            server_colors.erase(server_keys.own);
            if (!server_keys.fallback.empty()) {
                server_colors.erase(server_keys.fallback);
            }
            server_colors.erase(chosen[i].name);
        }
    }

    // Read again after a failure too, so that the window can show what the file holds now.
    Reread reread = read_list_again();
    outcome.fresh = std::move(reread.list);
    std::string text;
    if (failure) {
        text = "Профиль клиента Default не изменён, ни один сервер не удалён.\n\n" + *failure +
               "\n\nНе удалены:\n" + (keys.empty() ? std::string("—") : lines_of(keys));
    }
    // Independent of the failure above: when both happened, one box carries both texts, parted by
    // a blank line.
    if (!outcome.fresh) {
        if (!text.empty()) {
            text += "\n\n";
        }
        text += std::string(NOT_REREAD_TEXT) + "\n\n" + reread.error;
    }
    if (!text.empty()) {
        // The failed delete gives the title when both went wrong. Servers merely not found raise
        // no box; they are reported through not_removed.
        outcome.box = Box{Box::Kind::FAILURE,
                          failure ? "Серверы не удалены" : "Список серверов не обновлён", text};
    }
    return outcome;
}

Box color_refusal_box() {
    return Box{Box::Kind::INFO, "Цвет сервера", "Сначала выберите сервер или несколько серверов."};
}

void apply_server_color(SettingsMap& server_colors,
                        const iiko_core::ServerRecords& servers,
                        const std::vector<iiko_core::ServerRecord>& chosen,
                        const std::string& color) {
    // Anything but an object is replaced by an empty one, since the assignments below need keys.
    // This happens even when the color is being removed.
    if (!server_colors.is_object()) {
        server_colors = SettingsMap::object();
    }
    // Worked out against the whole list, not just the chosen servers; the result runs parallel to
    // chosen, which the loop relies on.
    const std::vector<ServerKeys> keys = server_keys(chosen, servers);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (!color.empty()) {
            server_colors[keys[i].own] = color;
            continue;
        }
        // Removing has to clear all the entries the color could be shown from. If only the own key
        // went, an entry under the fallback or the name could bring a color back.
        server_colors.erase(keys[i].own);
        if (!keys[i].fallback.empty()) {
            server_colors.erase(keys[i].fallback);
        }
        server_colors.erase(chosen[i].name);
    }
}

std::string color_applied_line(std::size_t count) {
    return "Обновлён цвет серверов: " + std::to_string(count);
}

}  // namespace state
