#pragma once
// Inputs the benchmarks make for themselves: Default profiles of any size written as
// the client writes them (byte-order mark, CR LF, Cyrillic names, the usual elements
// around the ones we read), the program's settings with color labels and per-server
// logins, and a temporary folder that stands in for APPDATA. Plain C++, no Qt.
#include <cstddef>
#include <filesystem>
#include <string>

namespace bench {

// The i-th generated server. Names are Cyrillic ("Кафе «Берёзка» — Казань, №17"),
// some hold "&"; addresses are unique and every 25th shares its first label (its
// domain) with the one before it, as chains with a test server do.
struct GeneratedServer {
    std::string name;      // as the program shows it
    std::string addr;      // unique
    std::string color;     // a palette or older color value, "" for most servers
    std::string login;     // a per-server login for every third server, "" otherwise
    std::string port;      // "443" mostly
    std::string protocol;  // "https" mostly
};
GeneratedServer generated_server(std::size_t i);

// A whole Default profile with `entries` server entries, as stored (UTF-8 with BOM,
// CR LF line ends).
std::string default_profile(std::size_t entries);

// settings.json for `entries` generated servers: shared login with the password saved,
// `client` as the client, the colors and per-server logins of generated_server(); and
// `team_list` as the team's list file when it is not empty.
std::string settings_json(std::size_t entries, const std::filesystem::path& client,
                          const std::filesystem::path& team_list = {});

// A team's list of `rows` generated servers (0 to rows - 1, so the first ones are those
// of a generated Default profile too) as the export writes it: servers_csv's text with
// their colors, and the "Логин" column of their per-server logins.
std::string team_list_file(std::size_t rows);

// A fresh temporary folder (removed with everything in it when this goes), used as
// APPDATA: the Default profile lies at <folder>/iiko/RMS/Default/config/.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path default_config() const;
    // Writes default_profile(entries) to default_config(); gives its size in bytes.
    std::size_t write_default_profile(std::size_t entries) const;

private:
    std::filesystem::path root_;
};

// Writes `bytes` to `path` as they are, creating the parent folders.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace bench
