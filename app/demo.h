#pragma once
// The demo sandbox: on a machine without the client and without APPDATA (any Linux
// machine), the program runs on a folder of its own that stands in for APPDATA,
// seeded on first use with a sample Default profile of a dozen servers, a team's list in
// a folder of its own and settings whose client is the stand-in client, so the whole
// program can be tried.
#include <filesystem>
#include <optional>
#include <string>

namespace gui::demo {

// The sandbox folder when the program should run on it: not on Windows, and only when
// APPDATA is not set. $XDG_DATA_HOME/orvinta-demo, else ~/.local/share/orvinta-demo.
std::optional<std::filesystem::path> wanted_folder();

// The port of the demo's stand-in iiko server (tools/standin_iiko, started by
// scripts/run.sh with scripts/demo-standin.table): the sample servers on loopback
// addresses are asked there.
inline constexpr int STANDIN_IIKO_PORT = 18461;

struct Sandbox {
    std::filesystem::path appdata;  // the folder itself, used as APPDATA
    std::filesystem::path app_dir;  // <folder>/orvinta: the settings
    std::filesystem::path client;   // <folder>/client/BackOffice.exe: the stand-in's copy
};

// Makes the sandbox ready. What is missing is seeded (the Default profile, the
// settings); what exists is left alone, so the user's changes survive. The stand-in
// client at `standin` (if it exists) is copied in again each time, so the copy stays
// current with the build. Throws on a file-system error.
Sandbox prepare(const std::filesystem::path& folder, const std::filesystem::path& standin);

// The sample Default profile, a team's list, and settings (the settings name `client` as
// the client and `team_list`, unless empty, as the team's list).
std::string sample_default_profile();
std::string sample_team_list();
std::string sample_settings(const std::filesystem::path& client,
                            const std::filesystem::path& team_list = {});

}  // namespace gui::demo
