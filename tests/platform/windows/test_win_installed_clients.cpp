// The installed clients under Wine: the BackOffice.exe files under the folder "iiko" of
// a sandbox %ProgramFiles% and %ProgramFiles(x86)%, with the versions of their version
// resources; other files and folders are passed over, nothing is started.
#include "platform/installed_clients.h"
#include "win_support.h"

namespace {

using namespace win_test;

// A stand-in BackOffice.exe of the build (versioned_client.rc.in), copied to `target`.
fs::path install_stand_in(const char* built, const fs::path& target) {
    platform::create_dirs(target.parent_path());
    const fs::path source = platform::executable_dir() / built;
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
        throw std::runtime_error("cannot copy " + path_to_utf8(source));
    }
    return target;
}

// %ProgramFiles% and %ProgramFiles(x86)% pointed into a sandbox for one test.
class ProgramFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"ProgramFiles", "ProgramFiles(x86)"}) {
            saved_.emplace_back(name, platform::get_env(name).value_or(""));
        }
        set_env("ProgramFiles", path_to_utf8(box_ / "Program Files"));
        set_env("ProgramFiles(x86)", path_to_utf8(box_ / "Program Files (x86)"));
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            set_env(name.c_str(), value);
        }
    }

    AppdataSandbox box_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ProgramFiles, FindsEveryClientUnderIikoWithItsVersion) {
    const fs::path old_client =
        install_stand_in("orvinta_backoffice_8_4.exe",
                         box_ / "Program Files/iiko/iikoRMS 8.4/Office/BackOffice.exe");
    const fs::path new_client = install_stand_in(
        "orvinta_backoffice_9_1.exe", box_ / "Program Files (x86)/iiko/Офис 9.1/backoffice.exe");
    // Passed over: another name under iiko, and a client outside iiko.
    install_stand_in("orvinta_backoffice_9_1.exe",
                     box_ / "Program Files/iiko/iikoRMS 8.4/Office/BackOfficeHelper.exe");
    install_stand_in("orvinta_backoffice_9_1.exe", box_ / "Program Files/Other/BackOffice.exe");
    // A client without a version resource is found, with no version.
    const fs::path plain =
        install_reporter(box_ / "Program Files/iiko/Без версии", "BackOffice.exe");

    const std::vector<platform::InstalledClient> found = platform::find_installed_clients();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].exe, old_client);
    EXPECT_EQ(found[0].version, "8.4.6023.0");
    EXPECT_EQ(found[1].exe, plain);
    EXPECT_EQ(found[1].version, "");
    EXPECT_EQ(found[2].exe, new_client);
    EXPECT_EQ(found[2].version, "9.1.1012.7");
    EXPECT_EQ(running_named("BackOffice.exe"), 0);
}

TEST_F(ProgramFiles, NoInstallFoldersNoClients) {
    EXPECT_TRUE(platform::can_find_installed_clients());
    EXPECT_TRUE(platform::find_installed_clients().empty());
    set_env("ProgramFiles", "");
    set_env("ProgramFiles(x86)", "");
    EXPECT_TRUE(platform::find_installed_clients().empty());
}

TEST(FileVersion, IsEmptyForAFileWithoutOneOrNoFile) {
    AppdataSandbox box;
    platform::write_file_atomic(box / "text.exe", "not a program");
    EXPECT_EQ(platform::file_version(box / "text.exe"), "");
    EXPECT_EQ(platform::file_version(box / "missing.exe"), "");
}

}  // namespace
