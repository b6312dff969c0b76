#pragma once
// Removing a removed server's domain folder, and the line for one kept. Which folders
// those are is decided with the profiles (domain_profiles.h); kept apart from the
// profile edits (it needs no XML reader), so the Windows checks can run it on a real
// Windows file system.
#include <string>

#include "iiko_core/log.h"

namespace iiko_core {

// Removes RMS_DIR/domain with everything in it and logs "🗑 Удалена папка
// домена: …", or "⚠ Не удалось удалить папку …: …" when some of it stays. Nothing for an empty
// domain or a folder that does not exist. A domain that cannot name a profile folder
// (is_usable_domain) or that names the Default profile's folder (names_default_profile_folder) is
// never removed: a "⚠ Папка домена '…' не удалена: …" line says why. Never throws for a folder that
// cannot be removed; takes lock_profiles() itself, so the caller must not hold it.
void remove_domain_folder(const std::string& domain, const LogCallback& out);

// Logs that the folder of `domain` stays because the server `user_key` still uses it:
// "Папка домена {path} оставлена: её использует сервер '{user_key}'".
void keep_domain_folder(const std::string& domain, const std::string& user_key,
                        const LogCallback& out);

}  // namespace iiko_core
