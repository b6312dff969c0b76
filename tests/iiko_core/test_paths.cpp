// Where the client's profiles lie, and which domains may name a profile folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "iiko_core/paths.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "sandbox.h"

namespace fs = std::filesystem;
using namespace iiko_core;

// The folder functions take no base argument: they build on RMS_DIR and DEFAULT_CONFIG, which
// set_appdata fills. A test that asks for a folder therefore has to call set_appdata with its own
// temporary folder first.
TEST(ProfilePaths, FollowFromAppdata) {
    test_support::TempDir appdata;
    set_appdata(appdata.path());
    EXPECT_EQ(RMS_DIR, appdata.path() / "iiko" / "RMS");
    EXPECT_EQ(DEFAULT_CONFIG,
              appdata.path() / "iiko" / "RMS" / "Default" / "config" / "backclient.config.xml");
    // The backup keeps the whole file name and adds .bak after .xml instead of replacing the
    // extension, so it lies beside the profile it copies.
    EXPECT_EQ(default_config_backup(),
              appdata.path() / "iiko" / "RMS" / "Default" / "config" / "backclient.config.xml.bak");
    EXPECT_EQ(domain_dir("shop"), appdata.path() / "iiko" / "RMS" / "shop");
    EXPECT_EQ(domain_config_path("shop"),
              appdata.path() / "iiko" / "RMS" / "shop" / "config" / "backclient.config.xml");
}

TEST(ProfilePaths, CyrillicDomainNamesItsFolderInUtf8) {
    test_support::TempDir appdata;
    set_appdata(appdata.path());
    // The folder is made on disk and found again by listing, so the name is checked as the file
    // system returns it, not merely as a path object holds it.
    platform::create_dirs(domain_dir("Кафе"));
    int found = 0;
    for (const auto& entry : fs::directory_iterator(RMS_DIR)) {
        // On Windows a path's plain string() uses the local code page, which may have no Cyrillic;
        // path_to_utf8 gives the same bytes on either platform.
        EXPECT_EQ(platform::path_to_utf8(entry.path().filename()), "Кафе");
        ++found;
    }
    // Without this count an empty listing would pass, since the loop would compare nothing.
    EXPECT_EQ(found, 1);
}

TEST(ProfilePaths, RefusedBeforeAppdataIsKnown) {
    // Without a base folder a domain folder would be relative to the working folder.
    const auto saved = std::pair{RMS_DIR, DEFAULT_CONFIG};
    // Both paths are globals that outlive a test. Clearing them recreates the state before
    // set_appdata; the copies taken above are put back at the end so that later tests see what
    // they had.
    RMS_DIR.clear();
    DEFAULT_CONFIG.clear();
    // A call made too early is a logic_error, while an empty base handed to set_appdata is the
    // narrower invalid_argument.
    EXPECT_THROW(domain_dir("shop"), std::logic_error);
    EXPECT_THROW(default_config_backup(), std::logic_error);
    EXPECT_THROW(set_appdata(fs::path()), std::invalid_argument);
    // The checks above are EXPECT, not ASSERT, so a failed one still lets the test reach this
    // restoring step.
    RMS_DIR = saved.first;
    DEFAULT_CONFIG = saved.second;
}

TEST(Domains, ArePartBeforeFirstDot) {
    // The cut is made at the first dot and nowhere else. "shop.example.com:443" loses its port
    // only because the port lies after that dot; "host:8080" has no dot and stays whole, to be
    // refused later by is_usable_domain. A leading dot leaves an empty domain.
    const std::pair<std::string, std::string> cases[] = {
        {"shop.iiko.it", "shop"},
        {"shop.example.com:443", "shop"},
        {"localhost", "localhost"},
        {"host:8080", "host:8080"},
        {"10.0.0.1", "10"},
        {".hidden", ""},
        {"a..b", "a"},
        {"", ""},
        {"Кафе.рф", "Кафе"},
    };
    for (const auto& [addr, domain] : cases) {
        EXPECT_EQ(domain_from_addr(addr), domain) << addr;
    }
    // Two addresses with one first label share one domain profile.
    EXPECT_EQ(domain_dir(domain_from_addr("shop.one.ru")),
              domain_dir(domain_from_addr("shop.two.ru")));
}

TEST(Domains, UsableOnlyAsPlainSingleFolderName) {
    // Strings with a NUL are given a length, because a plain literal would end at the NUL and test
    // a different name. The superscripts U+00B9 and U+00B3 count as port digits after LPT and COM,
    // whereas U+00B4 is an accent and makes an ordinary name.
    const std::pair<std::string, bool> cases[] = {
        {"shop", true},
        {"my-shop_1", true},
        {"Кафе", true},
        {"host name", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/etc", false},
        {"a\\b", false},
        {"\\\\server", false},
        {"c:", false},
        {"host:8080", false},
        {std::string("a\0b", 3), false},
        {std::string("\0", 1), false},
        {"   ", false},  // Windows would drop the spaces and name RMS_DIR itself
        {"...", false},
        {". .", false},
        // Names Windows takes for devices, in any case and with trailing spaces; names
        // that only begin like one are folders.
        {"CON", false},
        {"nul", false},
        {"aUx", false},
        {"prn", false},
        {"COM1", false},
        {"com0", false},
        {"LPT9", false},
        {"LPT\u00B9", false},
        {"com\u00B3", false},
        {"con.example", false},  // a server's own folder: the device with an extension
        {"nul .x", false},
        {"Lpt1.x", false},
        {"console.x", true},
        {"x.con", true},
        {"shop ", false},  // Windows would drop the space from a last name only
        {"Default ", false},
        {" shop", true},
        {"CONSOLE", true},
        {"COM10", true},
        {"LPT", true},
        {"nul1", true},
        {" CON", true},
        {"COM\u00B4", true},
    };
    for (const auto& [domain, usable] : cases) {
        // The brackets make leading and trailing spaces visible in a failure message.
        EXPECT_EQ(is_usable_domain(domain), usable) << "[" << domain << "]";
    }
}

TEST(Domains, DefaultProfileFolderAsWindowsComparesFolderNames) {
    // Case is ignored and trailing dots and spaces are dropped, so "Default. ." is the same folder
    // as "Default". A leading space is part of the name and makes another folder.
    const std::pair<std::string, bool> cases[] = {
        {"Default", true},    {"default", true},    {"DEFAULT", true},   {"dEfAuLt", true},
        {"Default ", true},   {"Default. .", true}, {" Default", false}, {"Defaults", false},
        {"Default_1", false}, {"Defau", false},     {"", false},
    };
    for (const auto& [domain, is_default] : cases) {
        EXPECT_EQ(names_default_profile_folder(domain), is_default) << "[" << domain << "]";
    }
    // Addresses that lead there.
    for (const char* addr :
         {"Default.example", "default.x", "DEFAULT.x", "Default .x", "Default..x"}) {
        // Cutting "Default .x" at its dot leaves "Default " with a trailing space, which still has
        // to be recognised.
        EXPECT_TRUE(names_default_profile_folder(domain_from_addr(addr))) << addr;
    }
}

TEST(Domains, UsableDomainFolderIsDirectChildOfRmsDir) {
    test_support::TempDir appdata;
    set_appdata(appdata.path());
    for (const char* addr : {"shop.iiko.it", "Кафе.рф", "host name.x", "localhost"}) {
        const std::string domain = domain_from_addr(addr);
        ASSERT_TRUE(is_usable_domain(domain)) << addr;
        // The parent being exactly RMS_DIR shows that the domain added one path component and
        // neither climbed out nor went deeper.
        EXPECT_EQ(domain_dir(domain).parent_path(), RMS_DIR) << addr;
    }
}
