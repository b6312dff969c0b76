#include "iiko_core/kept_profile.h"

#include <optional>
#include <utility>

#include "iiko_core/text.h"

namespace iiko_core {
namespace {

struct KeptProfile {
    std::filesystem::path path;
    ProfileText profile;
};

// Never destroyed, like the lock that guards it: a detached worker may still edit a
// profile while static objects go away at exit.
std::optional<KeptProfile>& kept() {
    static auto* const entry = new std::optional<KeptProfile>;
    return *entry;
}

}  // namespace

ProfileText read_profile_text(const std::filesystem::path& path) {
    std::optional<KeptProfile>& entry = kept();
    std::optional<KeptProfile> mine;
    if (entry && entry->path == path) {
        mine = std::move(entry);
        entry.reset();
    }
    ProfileText read{read_text_file(path), std::nullopt};
    if (mine && mine->profile.text == read.text) {
        read.parse = std::move(mine->profile.parse);
    } else {
        read.parse = parse_if_well_formed(read.text);
    }
    return read;
}

void keep_profile_text(const std::filesystem::path& path, ProfileText profile) {
    std::optional<KeptProfile>& entry = kept();
    entry.reset();
    if (profile.text.find('\r') != std::string::npos) {
        return;
    }
    entry.emplace(KeptProfile{path, std::move(profile)});
}

void forget_kept_profile_text() {
    kept().reset();
}

}  // namespace iiko_core
