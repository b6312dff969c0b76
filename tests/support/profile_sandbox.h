#pragma once
// The sandbox of every test that reads or writes the client's profiles: a temporary
// APPDATA with the client's profile folders under it, and a log sink that keeps the
// lines. Plain C++, so the core's tests use it without Qt; settings_sandbox.h adds the
// program's settings folder for the tests above the core.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iiko_core/log.h"
#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/server_record.h"
#include "iiko_core/text.h"
#include "iiko_core/text_edits.h"
#include "profile_text.h"
#include "sandbox.h"

namespace profile_test {

// A Default profile as the client writes it, with one server and a login.
inline constexpr std::string_view DEFAULT_PROFILE =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<config xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "  <ServersList>\n"
    "    <ServerName>Alpha</ServerName>\n"
    "    <ServerAddr>alpha.example.com</ServerAddr>\n"
    "    <Port>8080</Port>\n"
    "  </ServersList>\n"
    "  <Login>old</Login>\n"
    "  <UICultureName>ru-RU</UICultureName>\n"
    "</config>\n";

// A temporary APPDATA made the profile store's for the test's lifetime; profile writes
// use LF line ends unless the test chooses CR LF.
class Sandbox {
public:
    Sandbox() {
        iiko_core::set_appdata(dir_.path());
        iiko_core::set_profile_line_end("\n");
    }
    ~Sandbox() { iiko_core::set_profile_line_end(iiko_core::NATIVE_LINE_END); }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path path(std::string_view rel) const { return dir_ / rel; }
    const std::filesystem::path& default_config() const { return iiko_core::DEFAULT_CONFIG; }

    void write_default(std::string_view bytes = DEFAULT_PROFILE) const {
        test_support::write_bytes(iiko_core::DEFAULT_CONFIG, bytes);
    }
    // A Default profile with these (name, address) entries, in order, and the login
    // "old"; an empty name leaves the entry without a name (the list does not show it).
    void write_profile(const std::vector<std::pair<std::string, std::string>>& servers) const {
        write_default(test_support::default_profile_text(servers));
    }
    std::string read_default() const { return test_support::read_bytes(iiko_core::DEFAULT_CONFIG); }
    bool has_default() const { return std::filesystem::exists(iiko_core::DEFAULT_CONFIG); }

private:
    test_support::TempDir dir_;
};

// Collects log lines; usable from several threads.
class LogLines {
public:
    iiko_core::LogCallback callback() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A domain profile in `folder` naming `server`, as a login makes it; gives its bytes.
inline std::string write_domain_profile(std::string_view folder,
                                        const iiko_core::ServerRecord& server) {
    const std::string text = iiko_core::fill_minimal_template(server, "u");
    test_support::write_bytes(iiko_core::domain_config_path(folder), text);
    return text;
}

}  // namespace profile_test
