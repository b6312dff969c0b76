#pragma once
// Shared test fixtures: a private temporary folder (used as APPDATA), file helpers
// and the stand-in client.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with its content when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// Raw bytes in and out, creating parent folders on write.
void write_bytes(const std::filesystem::path& file, std::string_view bytes);
std::string read_bytes(const std::filesystem::path& file);

// The stand-in client built with the project.
std::filesystem::path standin_client();

// Copies the stand-in client to `dir`/`name` (for example "BackOffice.exe") and
// returns the new path.
std::filesystem::path install_standin_client(const std::filesystem::path& dir,
                                             const std::string& name = "BackOffice.exe");

// The arguments the stand-in recorded in `record_file`, one per line; waits up to
// `timeout_ms` for the file to appear. Empty when it never appears.
std::vector<std::string> wait_for_recorded_args(const std::filesystem::path& record_file,
                                                int timeout_ms = 5000);

}  // namespace test_support
