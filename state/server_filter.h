#pragma once
// Which servers the list shows for a search text and a color filter, and with what
// color. Plain C++: the list model only shows what this decides.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "iiko_core/server_records.h"
#include "state/server_keys.h"

namespace state {

// A lookup over the colors map. The settings keep the map in file order, where a
// lookup is a linear scan; the list looks up every server on every keystroke, so it
// indexes the map once per refresh.
class ColorIndex {
public:
    // `listed`: the list the servers asked about belong to, which must outlive the index.
    ColorIndex(const nlohmann::ordered_json& server_colors, const iiko_core::ServerRecords& listed);
    // Not of a list made for the call (a vector packed on the way): it would be gone.
    ColorIndex(const nlohmann::ordered_json& server_colors, iiko_core::ServerRecords&& listed) = delete;
    // The server's shown color: the entry under its key when there is one (even empty),
    // else the one under its fallback (state/server_keys.h), else the one under its name,
    // normalised; "" when none.
    std::string color_of(const iiko_core::ServerRecordView& server) const;

private:
    const nlohmann::ordered_json* find(std::string_view key) const;

    std::unordered_map<std::string_view, const nlohmann::ordered_json*> by_key_;
    const iiko_core::ServerRecords& listed_;
    // Counted at the first server whose fallback is asked: most lists have none.
    mutable std::optional<HostCounts> host_counts_;
};

// The case-folded name and shown address (the key: iiko_core::server_key) of each server, kept from one rebuild to the next:
// folding is most of a keystroke's cost. (Qt's filter model folds case simply, ß stays
// ß, and would fold every row again at every keystroke.) An entry is used only while its record
// still holds the same name and address, so a new server list can never be matched against stale
// folds.
class FoldCache {
public:
    struct Folded {
        const std::string& name;
        const std::string& addr;
    };
    Folded fold(std::size_t index, const iiko_core::ServerRecordView& server);

private:
    struct Entry {
        std::string name, addr, folded_name, folded_addr;
        bool valid = false;
    };
    std::vector<Entry> entries_;
};

// Which servers the list shows by where they come from: "Все", the user's own ("Мои":
// the Default profile's), or the team's ("Команда": those the team's list holds, also
// when the user's own list holds them too).
enum class ListView { ALL, OWN, TEAM };
inline constexpr std::string_view VIEW_ALL_LABEL = "Все";
inline constexpr std::string_view VIEW_OWN_LABEL = "Мои";
inline constexpr std::string_view VIEW_TEAM_LABEL = "Команда";
// The view a label names; ALL for anything else (a hand-edited setting).
ListView list_view(std::string_view label);

// Where the servers of a list come from, for a list that shows a team's servers beside
// the user's own: the first `own_count` are the user's; `team_color` has one entry per
// server, the team's color for a server of the team's list ("" for none), nullopt for a
// server the team's list does not hold. Empty `team_color`: no team's list.
struct ServerSources {
    std::size_t own_count = 0;
    const std::vector<std::optional<std::string>>* team_color = nullptr;
    bool in_team(std::size_t index) const {
        return team_color && index < team_color->size() && (*team_color)[index].has_value();
    }
};

struct VisibleServer {
    std::size_t index;  // position in the server list
    std::string color;  // normalised; "" for no color
};

// The servers shown, in list order: those whose case-folded name or key contains
// the trimmed, case-folded search text (every server for an empty one), and, unless
// the filter label is "Все", whose color equals the filter's color ("" for a label
// that is not in the palette). With `sources`, a server's color is the team's where the
// user gave it none of their own, and `view` keeps the user's or the team's alone.
std::vector<VisibleServer> filter_servers(const iiko_core::ServerRecords& servers,
                                          const nlohmann::ordered_json& server_colors,
                                          std::string_view search_text,
                                          std::string_view filter_label,
                                          FoldCache* cache = nullptr,
                                          const ServerSources& sources = {},
                                          ListView view = ListView::ALL);

// The count beside the list's title: "всего 12" for the whole list, or "показано 3 из
// 340" while the search text (trimmed) or the color filter narrows it, also when
// everything still matches: the count then says that a search or a filter is on.
// A view other than "Все" narrows the list as a filter does.
std::string list_count_text(std::size_t shown, std::size_t total, std::string_view search_text,
                            std::string_view filter_label, ListView view = ListView::ALL);

}  // namespace state
