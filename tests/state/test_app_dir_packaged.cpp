// The settings folder of the packaged build: %APPDATA%\orvinta, created at start.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "sandbox.h"
#include "state/settings.h"

TEST(PackagedAppDir, CreatedUnderAppdataWithParents) {
    ASSERT_TRUE(state::is_packaged_build());
    test_support::TempDir dir;
    const auto appdata = dir / "Users" / "Пользователь" / "AppData" / "Roaming";
    state::init_app_dir(appdata, dir / "program");
    EXPECT_EQ(state::APP_DIR, appdata / "orvinta");
    EXPECT_EQ(state::SETTINGS_FILE, appdata / "orvinta" / "settings.json");
    EXPECT_TRUE(std::filesystem::is_directory(appdata / "orvinta"));
    EXPECT_FALSE(std::filesystem::exists(dir / "program"));

    // A folder that exists already is no error, and its settings stay.
    test_support::write_bytes(state::SETTINGS_FILE, "{\"login\": \"kept\"}");
    state::init_app_dir(appdata, dir / "program");
    EXPECT_EQ(state::load_settings().at("login"), "kept");
}

TEST(PackagedAppDir, FolderThatCannotBeCreatedIsAnError) {
    test_support::TempDir dir;
    test_support::write_bytes(dir / "file", "x");
    EXPECT_THROW(state::init_app_dir(dir / "file", dir.path()), platform::Error);
    EXPECT_THROW(state::init_app_dir(std::filesystem::path(), dir.path()), platform::Error);
}
