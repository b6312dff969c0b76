// The domain folder step of a removal on a real Windows file system, where "default",
// "DEFAULT" and "Default " all name the Default profile's folder: that folder, with the
// server list and its backup, is never removed on behalf of a domain.
#include "win_support.h"

#include <vector>

#include "iiko_core/domain_folder.h"
#include "iiko_core/paths.h"

namespace {

using namespace win_test;

struct Lines {
    std::vector<std::string> lines;
    iiko_core::LogCallback callback() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

TEST(WindowsDomainFolder, TheDefaultProfileStaysWhateverSpellingNamesIt) {
    AppdataSandbox box;
    iiko_core::set_appdata(box.path());
    const std::string profile = "<config>\r\n  <Login>u</Login>\r\n</config>\r\n";
    platform::create_dirs(iiko_core::DEFAULT_CONFIG.parent_path());
    platform::write_file_atomic(iiko_core::DEFAULT_CONFIG, profile);
    platform::write_file_atomic(iiko_core::default_config_backup(), "the backup");
    for (const std::string addr :
         {"Default.example", "default.example", "DEFAULT.x", "Default .example", "Default..x"}) {
        SCOPED_TRACE(addr);
        const std::string domain = iiko_core::domain_from_addr(addr);
        // The system itself takes these names, as the last name of a path, for the
        // Default profile's folder.
        ASSERT_TRUE(platform::is_dir(iiko_core::domain_dir(domain)));
        Lines log;
        iiko_core::remove_domain_folder(domain, log.callback());
        EXPECT_EQ(log.lines, std::vector<std::string>{
                                 "⚠ Папка домена '" + domain +
                                 "' не удалена: это папка профиля Default со списком серверов"});
        EXPECT_EQ(platform::read_file(iiko_core::DEFAULT_CONFIG), profile);
        EXPECT_EQ(platform::read_file(iiko_core::default_config_backup()), "the backup");
    }
}

TEST(WindowsDomainFolder, DeviceNamesAreNoFoldersAndNothingIsRemoved) {
    AppdataSandbox box;
    iiko_core::set_appdata(box.path());
    platform::create_dirs(iiko_core::RMS_DIR);
    platform::write_file_atomic(iiko_core::RMS_DIR / L"keep.txt", "x");
    for (const std::string domain : {"CON", "nul", "Aux ", "COM1", "lpt9"}) {
        SCOPED_TRACE(domain);
        Lines log;
        iiko_core::remove_domain_folder(domain, log.callback());
        EXPECT_EQ(log.lines, std::vector<std::string>{
                                 "⚠ Папка домена '" + domain +
                                 "' не удалена: домен не может быть именем папки профиля"});
    }
    EXPECT_EQ(platform::read_file(iiko_core::RMS_DIR / L"keep.txt"), "x");
}

TEST(WindowsDomainFolder, AnOrdinaryDomainFolderGoes) {
    AppdataSandbox box;
    iiko_core::set_appdata(box.path());
    const auto profile = iiko_core::domain_config_path("Кафе");
    platform::create_dirs(profile.parent_path());
    platform::write_file_atomic(profile, "<config/>");
    Lines log;
    iiko_core::remove_domain_folder("Кафе", log.callback());
    EXPECT_EQ(log.lines, std::vector<std::string>{"🗑 Удалена папка домена: " +
                                                  path_to_utf8(iiko_core::domain_dir("Кафе"))});
    EXPECT_FALSE(platform::is_dir(iiko_core::domain_dir("Кафе")));
    EXPECT_TRUE(platform::is_dir(iiko_core::RMS_DIR));
}

// APPDATA written with forward slashes ("C:/users/..."): the log still names the folder
// with Windows' own separators.
TEST(WindowsDomainFolder, TheLogNamesTheFolderWithWindowsSeparators) {
    AppdataSandbox box;
    iiko_core::set_appdata(fs::path(box.path().generic_wstring()));
    const auto profile = iiko_core::domain_config_path("Кафе");
    platform::create_dirs(profile.parent_path());
    platform::write_file_atomic(profile, "<config/>");
    Lines log;
    iiko_core::remove_domain_folder("Кафе", log.callback());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].ends_with("\\iiko\\RMS\\Кафе")) << log.lines[0];
    EXPECT_EQ(log.lines[0].find('/'), std::string::npos) << log.lines[0];
}

}  // namespace
