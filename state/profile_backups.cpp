#include "state/profile_backups.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "state/settings.h"

namespace fs = std::filesystem;

namespace state {
namespace {

constexpr std::string_view PROFILE_PREFIX = "Default-";
constexpr std::string_view PROFILE_EXTENSION = ".xml";

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The place of a copy's name in time: its second ("YYYYMMDD-HHMMSS") and its number
// within that second (1 for none); nullopt for any other file.
std::optional<std::pair<std::string, unsigned long>> copy_order(const std::string& name,
                                                                std::string_view prefix,
                                                                std::string_view extension) {
    if (name.size() < prefix.size() + 15 + extension.size() || !name.starts_with(prefix) ||
        !name.ends_with(extension)) {
        return std::nullopt;
    }
    const std::string_view stem = std::string_view(name).substr(
        prefix.size(), name.size() - prefix.size() - extension.size());
    const std::string_view second = stem.substr(0, 15);
    if (!all_digits(second.substr(0, 8)) || second[8] != '-' || !all_digits(second.substr(9))) {
        return std::nullopt;
    }
    const std::string_view rest = stem.substr(15);
    if (rest.empty()) {
        return std::pair{std::string(second), 1UL};
    }
    if (rest.size() > 10 || rest[0] != '-' || !all_digits(rest.substr(1))) {
        return std::nullopt;
    }
    return std::pair{std::string(second), std::stoul(std::string(rest.substr(1)))};
}

void remove_oldest_copies(const fs::path& dir, std::string_view prefix,
                          std::string_view extension) {
    std::vector<std::pair<std::pair<std::string, unsigned long>, fs::path>> copies;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto order =
                copy_order(platform::path_to_utf8(it->path().filename()), prefix, extension)) {
            copies.emplace_back(std::move(*order), it->path());
        }
    }
    if (copies.size() <= PROFILE_COPIES_KEPT) {
        return;
    }
    std::sort(copies.begin(), copies.end());
    for (std::size_t i = 0; i + PROFILE_COPIES_KEPT < copies.size(); ++i) {
        fs::remove(copies[i].second, ec);  // one that stays does no harm
    }
}

}  // namespace

fs::path profile_copies_dir() {
    // An empty APP_DIR would give the relative path "backups", under whatever the current folder
    // is.
    if (APP_DIR.empty()) {
        throw std::logic_error("the settings folder is not known yet (init_app_dir)");
    }
    return APP_DIR / "backups";
}

fs::path keep_file_copy(std::string_view bytes, const fs::path& dir,
                        std::chrono::system_clock::time_point now, std::string_view prefix,
                        std::string_view extension) {
    const std::tm local = platform::local_time(std::chrono::system_clock::to_time_t(now));
    char second[32];
    std::strftime(second, sizeof second, "%Y%m%d-%H%M%S", &local);
    platform::create_dirs(dir);
    const std::string stem = std::string(prefix) + second;
    fs::path copy = dir / platform::path_from_utf8(stem + std::string(extension));
    for (int n = 2; fs::exists(copy); ++n) {
        copy =
            dir / platform::path_from_utf8(stem + "-" + std::to_string(n) + std::string(extension));
    }
    platform::write_file_atomic(copy, bytes);
    remove_oldest_copies(dir, prefix, extension);
    return copy;
}

fs::path keep_profile_copy(std::string_view bytes, const fs::path& dir,
                           std::chrono::system_clock::time_point now) {
    try {
        return keep_file_copy(bytes, dir, now, PROFILE_PREFIX, PROFILE_EXTENSION);
    } catch (const std::exception& e) {
        throw std::runtime_error("Не удалось сохранить копию профиля Default в " +
                                 platform::path_to_utf8(dir) + ": " + e.what());
    }
}

std::string profile_copy_line(const fs::path& copy) {
    return "Копия профиля Default: " + platform::path_to_utf8(copy);
}

}  // namespace state
