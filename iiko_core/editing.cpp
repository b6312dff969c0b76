#include "iiko_core/editing.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "iiko_core/domain_folder.h"
#include "iiko_core/kept_profile.h"
#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/servers.h"
#include "iiko_core/text.h"
#include "iiko_core/text_edits.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace iiko_core {
namespace {

std::string shown(const fs::path& path) {
    return platform::path_to_utf8(path);
}

// The line for an add that the profile's text refused; nothing was written.
std::string add_refused_line(const std::string& name, EditRefusal why) {
    if (why == EditRefusal::RootEndNotSingle) {
        return "❌ Сервер '" + name + "' не добавлен: закрывающий тег </config> должен быть в " +
               shown(DEFAULT_CONFIG) + " ровно один раз, файл оставлен без изменений";
    }
    return "❌ Сервер '" + name + "' не добавлен: после правки " + shown(DEFAULT_CONFIG) +
           " перестал бы быть корректным XML, файл оставлен без изменений";
}

enum class Removal { NoProfile, NotInDocument, NoBlock, Cut };

// Steps of a removal that touch the profile; the caller holds lock_profiles().
Removal cut_from_default_locked(const std::string& addr) {
    if (!platform::is_file(DEFAULT_CONFIG)) {
        return Removal::NoProfile;
    }
    ProfileText profile = read_profile_text(DEFAULT_CONFIG);
    if (!profile.parse) {
        // Parsed once more for the error that names the file and the place.
        profile.parse = parse_profile_layout(profile.text, DEFAULT_CONFIG);
    }
    // One parse serves the question and the cut.
    const bool listed = std::any_of(profile.parse->entries.begin(), profile.parse->entries.end(),
                                    [&](const ServerEntryTexts& e) { return e.addr == addr; });
    if (!listed) {
        keep_profile_text(DEFAULT_CONFIG, std::move(profile));
        return Removal::NotInDocument;
    }
    TextEditResult edit = cut_server_entry(profile.text, addr, profile.parse);
    if (!edit.ok()) {
        keep_profile_text(DEFAULT_CONFIG, std::move(profile));
        return Removal::NoBlock;
    }
    write_text_file(DEFAULT_CONFIG, edit.text, profile_line_end());
    if (edit.parse_follows) {
        keep_profile_text(DEFAULT_CONFIG, {std::move(edit.text), std::move(profile.parse)});
    }
    return Removal::Cut;
}

}  // namespace

bool add_server(const std::string& name, const std::string& addr, const LogCallback& log) {
    const LogCallback out = log_or_stdout(log);
    std::optional<std::string> refusal_line;
    {
        const auto lock = lock_profiles();
        if (!platform::is_file(DEFAULT_CONFIG)) {
            refusal_line = "❌ Не найден " + shown(DEFAULT_CONFIG);
        } else {
            ProfileText profile = read_profile_text(DEFAULT_CONFIG);
            TextEditResult edit;
            if (holds_server_addr(profile.text, addr)) {
                refusal_line = "❌ Сервер с адресом '" + addr + "' уже есть";
            } else {
                edit = append_server_entry(profile.text, name, addr, profile.parse);
                if (!edit.ok()) {
                    refusal_line = add_refused_line(name, edit.refusal);
                }
            }
            if (refusal_line) {
                keep_profile_text(DEFAULT_CONFIG, std::move(profile));
            } else {
                write_text_file(default_config_backup(), profile.text, profile_line_end());
                write_text_file(DEFAULT_CONFIG, edit.text, profile_line_end());
                if (edit.parse_follows) {
                    keep_profile_text(DEFAULT_CONFIG,
                                      {std::move(edit.text), std::move(profile.parse)});
                }
            }
        }
    }
    if (refusal_line) {
        out(*refusal_line);
        return false;
    }
    out("✅ Сервер '" + name + "' добавлен (" + addr + ")");
    return true;
}

bool remove_server(const std::string& addr, const LogCallback& log) {
    const LogCallback out = log_or_stdout(log);
    Removal removal = Removal::NoProfile;
    {
        const auto lock = lock_profiles();
        removal = cut_from_default_locked(addr);
    }
    switch (removal) {
        case Removal::NoProfile:
            return false;
        case Removal::NotInDocument:
            out("❌ Сервер с адресом '" + addr + "' не найден");
            return false;
        case Removal::NoBlock:
            out("❌ Не удалось найти отдельный блок для '" + addr + "'");
            return false;
        case Removal::Cut:
            break;
    }
    out("✅ Сервер '" + addr + "' удалён из конфига");
    remove_domain_folder(domain_from_addr(addr), out);
    return true;
}

}  // namespace iiko_core
