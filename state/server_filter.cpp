/*
 * Picks the servers of a list to show and the colour of each. filter_servers() walks the list once
 * and drops servers by view, then by search text, then by colour; what is left goes out as an
 * index into the full list with its colour. ColorIndex looks colours up in the JSON map, and
 * FoldCache keeps case-folded names and addresses from one search to the next.
 */
#include "state/server_filter.h"

#include <optional>

#include "iiko_core/server_identity.h"
#include "iiko_core/text.h"
#include "state/colors.h"

namespace state {

ColorIndex::ColorIndex(const nlohmann::ordered_json& server_colors,
                       const iiko_core::ServerRecords& listed)
    : listed_(listed) {
    if (!server_colors.is_object()) {
        return;
    }
    by_key_.reserve(server_colors.size());
    // The index keeps pointers to the map's values, so server_colors must outlive it unchanged.
    for (auto it = server_colors.begin(); it != server_colors.end(); ++it) {
        // The first entry of a key wins, as a lookup in the map itself would find it.
        by_key_.emplace(std::string_view(it.key()), &it.value());
    }
}

const nlohmann::ordered_json* ColorIndex::find(std::string_view key) const {
    const auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : it->second;
}

std::string ColorIndex::color_of(const iiko_core::ServerRecordView& server) const {
    if (by_key_.empty()) {
        return "";
    }
    const nlohmann::ordered_json* color = nullptr;
    if (iiko_core::is_plain_address(server)) {
        color = find(server.addr);
    } else {
        color = find(iiko_core::server_key(server));
        // A bare address could mean any of several servers on that host, so it is used only when
        // its count is 1. The counts are built on first need and kept for later calls.
        if (!color && by_key_.contains(server.addr)) {
            if (!host_counts_) {
                host_counts_.emplace(listed_);
            }
            if (host_counts_->at(server.addr) == 1) {
                color = find(server.addr);
            }
        }
    }
    // The name is tried last: an entry found under the address or the key wins whatever its value.
    if (!color) {
        color = find(server.name);
    }
    return color ? normalize_color(*color) : std::string();
}

FoldCache::Folded FoldCache::fold(std::size_t index, const iiko_core::ServerRecordView& server) {
    if (index >= entries_.size()) {
        entries_.resize(index + 1);
    }
    Entry& entry = entries_[index];
    // The key is the address itself for most servers; it is built only for the others.
    const bool plain = iiko_core::is_plain_address(server);
    std::string key = plain ? std::string() : iiko_core::server_key(server);
    const std::string_view shown = plain ? server.addr : std::string_view(key);
    // Entries go by position in the list, so after a removal an index may hold another server;
    // comparing name and address catches that and folds again.
    if (!entry.valid || entry.name != server.name || entry.addr != shown) {
        entry.name = server.name;
        entry.addr = shown;
        entry.folded_name = iiko_core::casefold(server.name);
        entry.folded_addr = iiko_core::casefold(shown);
        entry.valid = true;
    }
    return {entry.folded_name, entry.folded_addr};
}

ListView list_view(std::string_view label) {
    if (label == VIEW_OWN_LABEL) {
        return ListView::OWN;
    }
    if (label == VIEW_TEAM_LABEL) {
        return ListView::TEAM;
    }
    // An unknown label hides nothing.
    return ListView::ALL;
}

std::vector<VisibleServer> filter_servers(const iiko_core::ServerRecords& servers,
                                          const nlohmann::ordered_json& server_colors,
                                          std::string_view search_text,
                                          std::string_view filter_label, FoldCache* cache,
                                          const ServerSources& sources, ListView view) {
    const std::string query = iiko_core::casefold(iiko_core::trim_unicode_ws(search_text));

    const bool by_color = filter_label != ALL_COLORS_LABEL;
    std::string wanted;
    if (by_color) {
        std::optional<std::string_view> filter_color;
        for (const auto& entry : COLOR_FILTERS) {
            if (entry.label == filter_label) {
                filter_color = entry.color;
                break;
            }
        }
        // Normalized like the colours from color_of(), so that the two compare as plain strings.
        wanted = normalize_color(filter_color);
    }

    const ColorIndex colors(server_colors, servers);
    std::vector<VisibleServer> shown;
    shown.reserve(servers.size());
    const bool has_team = sources.team_color && !sources.team_color->empty();
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const iiko_core::ServerRecordView server = servers.view(i);
        // Without team colours this view hides nothing; with them and an own_count of 3, indexes 0
        // to 2 stay.
        if (view == ListView::OWN && i >= sources.own_count && has_team) {
            continue;
        }
        if (view == ListView::TEAM && !sources.in_team(i)) {
            continue;
        }
        if (!query.empty()) {
            bool found;
            if (cache) {
                const auto folded = cache->fold(i, server);
                found = folded.name.find(query) != std::string::npos ||
                        folded.addr.find(query) != std::string::npos;
            } else {
                found = iiko_core::casefold(server.name).find(query) != std::string::npos ||
                        iiko_core::casefold(iiko_core::server_key(server)).find(query) !=
                            std::string::npos;
            }
            if (!found) {
                continue;
            }
        }
        std::string color = colors.color_of(server);
        if (color.empty() && has_team && sources.in_team(i)) {
            // A team colour fills in where server_colors yields none. It is taken without
            // normalize_color(), so a filter matches it just when it is already in that form.
            color = *(*sources.team_color)[i];
        }
        // Tested after the team colour is filled in, so the filter goes by the colour shown.
        if (by_color && color != wanted) {
            continue;
        }
        shown.push_back({i, std::move(color)});
    }
    return shown;
}

std::string list_count_text(std::size_t shown, std::size_t total, std::string_view search_text,
                            std::string_view filter_label, ListView view) {
    // Goes by the controls, not the counts: a search that matches all 5 servers still reads
    // "показано 5 из 5", while one of spaces alone counts as no search.
    const bool narrowed =
        view != ListView::ALL || filter_label != ALL_COLORS_LABEL || !iiko_core::trim_unicode_ws(search_text).empty();
    if (!narrowed) {
        return "всего " + std::to_string(total);
    }
    return "показано " + std::to_string(shown) + " из " + std::to_string(total);
}

}  // namespace state
