#pragma once
// The profile sandbox that is the program's settings folder as well: the settings file
// lies in <sandbox>/orvinta for the life of the object. Plain C++, for the tests of the
// layers that read the settings (state and the window).
#include <filesystem>
#include <string>
#include <string_view>

#include "profile_sandbox.h"
#include "sandbox.h"
#include "state/settings.h"

namespace test_support {

class SettingsSandbox : public profile_test::Sandbox {
public:
    SettingsSandbox() {
        state::APP_DIR = root() / "orvinta";
        state::SETTINGS_FILE = state::APP_DIR / "settings.json";
        std::filesystem::create_directories(state::APP_DIR);
    }

    const std::filesystem::path& settings_file() const { return state::SETTINGS_FILE; }
    // The settings file as the program writes it (2-space layout).
    void write_settings(const state::SettingsMap& settings) const {
        write_raw_settings(settings.dump(2));
    }
    void write_raw_settings(std::string_view bytes) const { write_bytes(settings_file(), bytes); }
    // "" when there is no settings file.
    std::string read_settings_text() const {
        return std::filesystem::exists(settings_file()) ? read_bytes(settings_file())
                                                        : std::string();
    }
    // The settings file parsed, keys in the file's order; null when there is none or it
    // is no JSON. Kept in a non-const value, a key the file lacks reads as null, so a
    // comparison fails instead of the test stopping.
    state::SettingsMap read_settings() const {
        state::SettingsMap parsed = state::SettingsMap::parse(read_settings_text(), nullptr, false);
        return parsed.is_discarded() ? state::SettingsMap() : parsed;
    }
};

}  // namespace test_support
