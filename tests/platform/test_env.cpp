// Environment variables, the APPDATA folder and UTF-8 <-> path conversions.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/fs.h"
#include "sandbox.h"

namespace {

// Sets (or, with nullopt, unsets) a variable for the life of the object.
class ScopedEnv {
public:
    // getenv hands out a pointer into the environment, which setenv or unsetenv may invalidate, so
    // the old value is copied into old_ before apply changes anything.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        apply(value);
    }
    // An empty old_ means the variable did not exist before, so it is unset again, not left behind
    // as an empty string.
    ~ScopedEnv() { apply(old_); }
    // A copy would restore the variable a second time, at a moment nobody expects.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // nullopt removes the variable while "" stores an empty value; the tests below depend on the
    // two staying distinct.
    void apply(const std::optional<std::string>& v) {
        if (v) {
            ::setenv(name_.c_str(), v->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

TEST(Env, ReadsVariablesAsUtf8AndTellsUnsetFromEmpty) {
    ScopedEnv a("ORVINTA_TEST_VALUE", "C:\\Users\\Пользователь\\AppData");
    ScopedEnv b("ORVINTA_TEST_EMPTY", "");
    ScopedEnv c("ORVINTA_TEST_UNSET", std::nullopt);
    EXPECT_EQ(platform::get_env("ORVINTA_TEST_VALUE"), "C:\\Users\\Пользователь\\AppData");
    EXPECT_EQ(platform::get_env("ORVINTA_TEST_EMPTY"), "");
    // Compared as an optional, so returning "" for an unset variable would fail here.
    EXPECT_EQ(platform::get_env("ORVINTA_TEST_UNSET"), std::nullopt);
}

TEST(Env, AppdataFallsBackToXdgConfigThenHome) {
    struct Case {
        std::optional<std::string> appdata, xdg, home;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/data/Иван", "/xdg", "/home/u", "/data/Иван"},
        {std::nullopt, "/xdg", "/home/u", "/xdg"},
        {"", "/xdg", "/home/u", "/xdg"},  // an empty value names no folder
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config"},
        {std::nullopt, "", "/home/u", "/home/u/.config"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The guards live for one row and are undone in reverse order at its end, also when a
        // failed ASSERT leaves the test early, so no row sees the values of another.
        ScopedEnv a("APPDATA", c.appdata);
        ScopedEnv x("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv h("HOME", c.home);
        auto dir = platform::appdata_dir();
        if (c.expected) {
            // Must be an ASSERT: the next line dereferences dir.
            ASSERT_TRUE(dir.has_value()) << *c.expected;
            EXPECT_EQ(platform::path_to_utf8(*dir), *c.expected);
        } else {
            EXPECT_FALSE(dir.has_value());
        }
    }
}

TEST(Env, CyrillicNamesSurviveThePathConversionsOnDisk) {
    test_support::TempDir tmp;
    const std::string name = "Профиль Ёлка №1";
    const auto dir = tmp.path() / platform::path_from_utf8(name);
    platform::create_dirs(dir);
    // What the system lists is the same UTF-8 text.
    std::string listed;
    // The loop keeps the last name it sees, so the check relies on the new folder being the only
    // entry.
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        listed = platform::path_to_utf8(entry.path().filename());
    }
    EXPECT_EQ(listed, name);
    EXPECT_EQ(platform::path_to_utf8(platform::path_from_utf8(name)), name);
}

TEST(Env, ExecutableDirHoldsTheRunningProgram) {
    const auto dir = platform::executable_dir();
    // Tied to the name of the test program: renaming the executable breaks this check.
    EXPECT_TRUE(platform::is_file(dir / "test_env")) << platform::path_to_utf8(dir);
}

}  // namespace
