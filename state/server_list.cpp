/*
 * Holds one list in which the user's own records come first and the team's servers that match none
 * of them follow, together with colors and check outcomes. Replacing the records or the team ends
 * in join_team, which rebuilds what is derived from them and drops outcomes that no record has as
 * its target any more. Lookups by address go through an index built when first needed and
 * discarded at the next join. Versions, marks, tooltips and filter results are worked out from
 * this state on request.
 */
#include "state/server_list.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

#include "iiko_core/server_identity.h"

namespace state {

void ServerList::set_records(iiko_core::ServerRecords records) {
    records_ = std::move(records);
    // Taken before join_team appends team rows: this count is the only border between own records
    // and the team's.
    own_count_ = records_.size();
    join_team();
}

void ServerList::set_team(std::optional<TeamList> team) {
    // Cuts off the rows the last join appended; otherwise the old team would stay in the list and
    // pass for part of the records the new one is joined to.
    records_.truncate(own_count_);
    team_ = std::move(team);
    join_team();
}

namespace {

// One text per server identity, for a hash map: the parts cannot hold a line feed.
std::string identity_text(const iiko_core::ServerRecordView& server) {
    iiko_core::ServerIdentity id = iiko_core::server_identity(server);
    // Without separators, host "a" with port "18080" and host "a1" with port "8080" would run
    // together into the same text.
    return std::move(id.host) + '\n' + id.port + '\n' + id.path;
}

}  // namespace

void ServerList::join_team() {
    // The index describes the places before the join. It has to go before places_of is called at
    // the end, which builds a new one if there are outcomes to look up.
    places_.reset();
    team_of_.clear();
    team_colors_.clear();
    if (team_ && !team_->rows.empty()) {
        // Per place, the team row's number plus 1, or 0 for a server the team does not have.
        // Without team rows the vector stays empty, hence the size check in team_row.
        team_of_.assign(own_count_, 0);
        std::unordered_map<std::string, std::size_t> own;
        own.reserve(own_count_);
        for (std::size_t place = 0; place < own_count_; ++place) {
            own.try_emplace(identity_text(records_.view(place)), place);  // the first one holds it
        }
        for (std::size_t row = 0; row < team_->rows.size(); ++row) {
            const TeamRow& team_row = team_->rows[row];
            const auto uid = static_cast<std::uint32_t>(row + 1);
            // A row that matches an own record is attached to it, so the server is not listed
            // twice; of several rows matching one record the last one holds. Appended rows are not
            // entered in `own`, so later rows are matched against the user's records alone.
            if (const auto it = own.find(identity_text(team_row.server)); it != own.end()) {
                team_of_[it->second] = uid;
            } else {
                records_.push_back(team_row.server);
                team_of_.push_back(uid);
            }
        }
        team_colors_.resize(records_.size());
        for (std::size_t place = 0; place < records_.size(); ++place) {
            if (team_of_[place] != 0) {
                team_colors_[place] = team_->rows[team_of_[place] - 1].color;
            }
        }
    }
    // An outcome stays while a record still has its target. Without outcomes (the
    // start, the checks turned off) there is nothing to look up, and nothing is built.
    std::erase_if(outcomes_, [&](const auto& entry) {
        const CheckTarget& target = entry.first;
        // The address only narrows the search; the whole target decides, since records sharing an
        // address can differ in the rest.
        return std::ranges::none_of(places_of(target.addr), [&](std::size_t place) {
            return check_target(records_.view(place)) == target;
        });
    });
}

void ServerList::set_colors(nlohmann::ordered_json colors) {
    // Anything but an object, null included, becomes an empty object, so the filter is handed an
    // object in every case.
    colors_ = colors.is_object() ? std::move(colors) : nlohmann::ordered_json::object();
}

iiko_core::ServerRecords ServerList::own_records() const {
    return records_.first(own_count_);
}

// The row belongs to team_, so the pointer must not be kept across set_team.
const TeamRow* ServerList::team_row(std::size_t place) const {
    if (place >= team_of_.size() || team_of_[place] == 0) {
        return nullptr;
    }
    return &team_->rows[team_of_[place] - 1];
}

std::vector<std::size_t> ServerList::record_outcome(const CheckTarget& target,
                                                    const CheckOutcome& outcome) {
    std::vector<std::size_t> places;
    for (const std::size_t place : places_of(target.addr)) {
        if (check_target(records_.view(place)) == target) {
            places.push_back(place);
        }
    }
    // A check may finish after its server has left the list. Its outcome is then not stored, which
    // keeps the rule of join_team that each outcome has a record.
    if (!places.empty()) {
        outcomes_.insert_or_assign(target, outcome);
    }
    return places;
}

// The pointer is into the map and ends with its entry, which join_team or clear_outcomes may
// erase; outcome_at gives a copy instead.
const CheckOutcome* ServerList::outcome(const CheckTarget& target) const {
    const auto it = outcomes_.find(target);
    return it == outcomes_.end() ? nullptr : &it->second;
}

bool ServerList::has_fresh_outcome(const CheckTarget& target,
                                   std::chrono::system_clock::time_point now,
                                   std::chrono::system_clock::duration max_age) const {
    const CheckOutcome* o = outcome(target);
    // An outcome exactly max_age old no longer counts as fresh.
    return o && now - o->at < max_age;
}

bool ServerList::clear_outcomes() {
    const bool had = !outcomes_.empty();
    outcomes_.clear();
    return had;
}

// Groups the places by address: `places` holds them group after group, ascending within each,
// `group_end` says where each group ends, and `table` maps a hash slot to a group's number plus 1,
// with 0 for free. The result is kept in places_ and stays valid until the next join.
const ServerList::AddressIndex& ServerList::address_index() const {
    if (places_) {
        return *places_;
    }
    const std::size_t count = records_.size();
    AddressIndex index;
    std::size_t capacity = 8;
    while (capacity < count + count / 2) {  // at most two thirds full
        capacity *= 2;
    }
    index.table.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    // One pass to find each record's group (a group is known by its first record),
    // one to count them, one to place them.
    std::vector<std::uint32_t> group_of(count);
    std::vector<std::size_t> first_of;
    for (std::size_t place = 0; place < count; ++place) {
        const std::string_view addr = records_.addr(place);
        std::size_t slot = std::hash<std::string_view>{}(addr) & mask;
        // Addresses are compared byte for byte, so two spellings that differ in case are two
        // groups.
        while (index.table[slot] != 0 && records_.addr(first_of[index.table[slot] - 1]) != addr) {
            slot = (slot + 1) & mask;
        }
        if (index.table[slot] == 0) {
            first_of.push_back(place);
            index.table[slot] = static_cast<std::uint32_t>(first_of.size());
        }
        group_of[place] = index.table[slot] - 1;
    }
    index.group_end.assign(first_of.size(), 0);
    for (const std::uint32_t group : group_of) {
        ++index.group_end[group];
    }
    std::uint32_t start = 0;
    for (std::uint32_t& end : index.group_end) {  // each group's start, for now
        // Addresses a, b, a give counts 2 and 1, which become the starts 0 and 2. The exchange
        // puts the running start in place of the count and hands the count back to be added.
        start += std::exchange(end, start);
    }
    index.places.resize(count);
    for (std::size_t place = 0; place < count; ++place) {
        // Each placing moves its group's start on by one. In the example `places` becomes 0, 2, 1
        // and the starts 0 and 2 become the ends 2 and 3.
        index.places[index.group_end[group_of[place]]++] = place;  // ends at the group's end
    }
    return places_.emplace(std::move(index));
}

// The span looks into the index, so it must not be held across set_records or set_team. An unknown
// address gives an empty one.
std::span<const std::size_t> ServerList::places_of(std::string_view addr) const {
    const AddressIndex& index = address_index();
    const std::size_t mask = index.table.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(addr) & mask; index.table[slot] != 0;
         slot = (slot + 1) & mask) {
        const std::uint32_t group = index.table[slot] - 1;
        // A group begins where the one before it ends. It has at least one place, so the first can
        // be read to learn its address.
        const std::uint32_t begin = group == 0 ? 0 : index.group_end[group - 1];
        if (records_.addr(index.places[begin]) == addr) {
            return {index.places.data() + begin, index.group_end[group] - begin};
        }
    }
    return {};
}

RecordKey ServerList::key_of(std::size_t place) const {
    const std::string_view addr = records_.addr(place);
    const std::span<const std::size_t> places = places_of(addr);
    // The binary search relies on places ascending within a group. With the address at places 1, 4
    // and 7, place 4 has occurrence 1.
    const auto it = std::lower_bound(places.begin(), places.end(), place);
    return {std::string(addr), static_cast<std::size_t>(it - places.begin())};
}

std::vector<std::size_t> ServerList::places_of(const std::vector<RecordKey>& keys) const {
    std::vector<std::size_t> found;
    for (const RecordKey& key : keys) {
        const std::span<const std::size_t> places = places_of(key.addr);
        // A key whose occurrence the list no longer reaches is left out.
        if (key.occurrence < places.size()) {
            found.push_back(places[key.occurrence]);
        }
    }
    // The result is in list order, not in that of the keys; unique needs the sorting, as it
    // removes only neighbors that are equal.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::optional<CheckOutcome> ServerList::outcome_at(std::size_t place) const {
    const CheckOutcome* o = outcome(check_target(records_.view(place)));
    return o ? std::optional<CheckOutcome>(*o) : std::nullopt;
}

ShownVersion ServerList::shown_version(std::size_t place) const {
    return state::shown_version(records_.view(place), outcome_at(place));
}

CheckMark ServerList::check_mark(std::size_t place) const {
    return state::check_mark(outcome_at(place));
}

std::string ServerList::tooltip(std::size_t place) const {
    return server_tooltip(records_.view(place), outcome_at(place));
}

std::vector<VisibleServer> ServerList::filter(std::string_view search_text,
                                              std::string_view filter_label,
                                              FoldCache* cache, ListView view) const {
    // Empty just when no team rows are joined; `view` then has no effect.
    if (team_colors_.empty()) {
        return filter_servers(records_, colors_, search_text, filter_label, cache);
    }
    return filter_servers(records_, colors_, search_text, filter_label, cache,
                          {own_count_, &team_colors_}, view);
}

iiko_core::ServerRecord ServerList::login_record(std::size_t place,
                                                 const std::optional<LoginVersion>& version) const {
    // A copy, so the version used for a login leaves the listed record as it was.
    iiko_core::ServerRecord record = records_[place];
    if (version) {
        record.version = version->version;
    }
    return record;
}

}  // namespace state
