// Secrets in memory: wiping leaves zeros in the whole buffer, and a SecretString's
// copies, moves and appends keep the text while leaving nothing readable behind.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/secret.h"

namespace {

// Every byte of the buffer that `text` still owns (its capacity) is zero.
bool all_zero(const std::string& text) {
    const char* p = text.data();
    for (std::size_t i = 0; i < text.capacity(); ++i) {
        if (p[i] != '\0') {
            return false;
        }
    }
    return true;
}

TEST(Wipe, ZeroesTheWholeBufferOfShortAndLongTexts) {
    for (const std::size_t length : {std::size_t{3}, std::size_t{15}, std::size_t{200}}) {
        std::string text(length, 'p');
        text.resize(1);  // what was beyond the end is still in the buffer
        platform::wipe(text);
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(all_zero(text)) << length;
    }
    std::wstring wide(50, L'п');
    platform::wipe(wide);
    EXPECT_TRUE(wide.empty());
    std::vector<wchar_t> buffer(50, L'п');
    const wchar_t* at = buffer.data();
    platform::wipe(buffer);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(at[i], L'\0');
    }
}

TEST(Wipe, ArgumentsAreWipedHoweverTheScopeIsLeft) {
    std::vector<std::string> args{"client.exe", "/password=" + std::string(40, 's')};
    try {
        const platform::WipeArgsOnExit wipe(args);
        throw 1;
    } catch (int) {
    }
    for (const auto& a : args) {
        EXPECT_TRUE(a.empty());
        EXPECT_TRUE(all_zero(a));
    }
}

TEST(SecretString, KeepsItsTextThroughCopiesMovesAndAppends) {
    for (const std::string& text : {std::string("short"), std::string(100, 'L') + "ё"}) {
        SCOPED_TRACE(text.size());
        platform::SecretString a(text);
        const platform::SecretString copy(a);
        platform::SecretString moved(std::move(a));
        EXPECT_TRUE(a.empty());  // NOLINT: the moved-from secret is empty by contract
        EXPECT_TRUE(all_zero(a.str()));
        EXPECT_EQ(copy, text);
        EXPECT_EQ(moved, text);
        moved.append(" и ещё");
        EXPECT_EQ(moved.view(), text + " и ещё");
        platform::SecretString assigned;
        assigned = copy;
        EXPECT_EQ(assigned, text);
        assigned = std::move(moved);
        EXPECT_EQ(assigned, text + " и ещё");
        EXPECT_TRUE(moved.empty());  // NOLINT
        assigned.clear();
        EXPECT_TRUE(assigned.empty());
        EXPECT_TRUE(all_zero(assigned.str()));
    }
}

}  // namespace
