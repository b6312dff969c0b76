/*
 * Deletes the profile folder named by a domain, or reports that it stays. The name is checked
 * before the profile lock is taken, the folder is looked up and deleted under the lock, and the
 * outcome is logged once the lock is released.
 */
#include "iiko_core/domain_folder.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace iiko_core {

void remove_domain_folder(const std::string& domain, const LogCallback& out) {
    if (domain.empty()) {
        return;
    }
    // On Windows "default", "DEFAULT" and "Default " all name the folder of the Default
    // profile, which holds the whole server list and its backup.
    if (names_default_profile_folder(domain)) {
        out("⚠ Папка домена '" + domain +
            "' не удалена: это папка профиля Default со списком серверов");
        return;
    }
    if (!is_usable_domain(domain)) {
        out("⚠ Папка домена '" + domain + "' не удалена: домен не может быть именем папки профиля");
        return;
    }
    const fs::path dir = domain_dir(domain);
    // Carries the error text out of the locked block, so the callback never runs while the profile
    // lock is held. A missing folder returns from inside the block without a line.
    std::optional<std::string> failure;
    {
        const auto lock = lock_profiles();
        if (!platform::is_dir(dir)) {
            return;
        }
        try {
            // An exception here becomes a log line instead of reaching the caller.
            platform::remove_tree(dir);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (failure) {
        out("⚠ Не удалось удалить папку " + platform::path_to_utf8(dir) + ": " + *failure);
    } else {
        out("🗑 Удалена папка домена: " + platform::path_to_utf8(dir));
    }
}

void keep_domain_folder(const std::string& domain, const std::string& user_key,
                        const LogCallback& out) {
    out("Папка домена " + platform::path_to_utf8(domain_dir(domain)) +
        " оставлена: её использует сервер '" + user_key + "'");
}

}  // namespace iiko_core
