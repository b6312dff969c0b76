#pragma once
// A message box the window is to show: what a refused login, a refused or failed list
// action and an unreadable server list come to.
#include <string>

namespace state {

// Its kind, title and text, exactly as the user sees them.
struct Box {
    enum class Kind { INFO, WARNING, FAILURE };
    Kind kind = Kind::INFO;
    std::string title;
    std::string text;

    bool operator==(const Box&) const = default;
};

}  // namespace state
