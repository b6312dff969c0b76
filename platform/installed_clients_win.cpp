// The installed clients on Windows: the install folders from the environment, the
// version from each file's version resource (GetFileVersionInfoW, VerQueryValueW).
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <system_error>

#include "platform/env.h"
#include "platform/installed_clients.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Compares the last path component only, in lower case: "BackOffice.EXE" matches,
// "BackOffice.exe.bak" does not.
bool is_client_name(const fs::path& file) {
    std::wstring name = file.filename().wstring();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return name == L"backoffice.exe";
}

// The BackOffice.exe files under `root`, sorted by path; none when it cannot be read.
std::vector<fs::path> clients_under(const fs::path& root) {
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        return found;
    }
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    // Stepped with increment(ec), since ++ would throw on a folder error. An error ends the walk,
    // and the files found so far are kept.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, so a file whose type cannot be read is skipped without ending the
        // walk.
        std::error_code kind;
        if (it->is_regular_file(kind) && is_client_name(it->path())) {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

bool can_find_installed_clients() {
    return true;
}

std::vector<InstalledClient> find_installed_clients() {
    std::vector<InstalledClient> clients;
    std::vector<fs::path> roots;
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"}) {
        const auto value = get_env(variable);
        // An empty value would leave the relative path "iiko", searched under the current folder.
        if (value && !value->empty()) {
            roots.push_back(path_from_utf8(*value) / "iiko");
        }
    }
    for (const fs::path& root : roots) {
        for (const fs::path& exe : clients_under(root)) {
            // On a 32-bit system both variables may name one folder.
            const bool listed = std::any_of(clients.begin(), clients.end(), [&](const auto& c) {
                std::error_code ec;
                // Compares the files themselves, not the spelling of their paths. An error yields
                // false, so a client that cannot be compared is listed rather than dropped.
                return fs::equivalent(c.exe, exe, ec);
            });
            if (!listed) {
                clients.push_back({exe, file_version(exe)});
            }
        }
    }
    return clients;
}

std::string file_version(const fs::path& exe) {
    const std::wstring file = exe.wstring();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0) {
        return "";
    }
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
        return "";
    }
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // On success info points into data, so it is not freed and is valid only while data lives.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD) {
        return "";
    }
    // Each 32-bit half holds two numbers, the high word first: MS 0x00080004 and LS 0x17870000
    // give "8.4.6023.0".
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace platform
