// Environment and paths on POSIX systems: paths are byte strings, taken as UTF-8.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/env.h"
#include "platform/error.h"

namespace platform {

std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied at once, because a later change to the environment may invalidate the pointer getenv
    // returned. A variable set to nothing gives an empty string, not nullopt.
    return std::string(value);
}

std::optional<std::filesystem::path> appdata_dir() {
    // An empty value names no folder; it counts as not set.
    for (const char* name : {"APPDATA", "XDG_CONFIG_HOME"}) {
        if (auto value = get_env(name); value && !value->empty()) {
            return path_from_utf8(*value);
        }
    }
    // Reached only when both variables above are unset or empty: HOME=/home/u gives
    // /home/u/.config. The folder is neither checked nor created here.
    if (auto home = get_env("HOME"); home && !home->empty()) {
        return path_from_utf8(*home) / ".config";
    }
    return std::nullopt;
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return path.native();
}

std::filesystem::path executable_dir() {
    return executable_path().parent_path();
}

std::filesystem::path executable_path() {
    std::error_code ec;
    // The kernel keeps this link to the running binary, so the result depends on neither argv[0]
    // nor the working directory. The error_code overload lets a failure leave as platform Error.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw Error("не удалось найти папку программы: " + ec.message(), ec.value());
    }
    return exe;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        out.emplace_back(argv[i]);
    }
    return out;
}

std::tm local_time(std::time_t time) {
    std::tm out{};
    // Fills our own struct, whereas localtime would return a static one shared between callers.
    localtime_r(&time, &out);
    return out;
}

std::string user_name() {
    // The account's own name first: USER can be anything a shell was given.
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        return found->pw_name;
    }
    return get_env("USER").value_or("");
}

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return name;
}

std::uint64_t process_id() {
    return static_cast<std::uint64_t>(::getpid());
}

}  // namespace platform
