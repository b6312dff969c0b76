#include "state/server_list.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace state {

void ServerList::set_records(std::vector<iiko_core::ServerRecord> records) {
    records_ = std::move(records);
    places_.reset();
    // An outcome stays while a record still has its target. Without outcomes (the
    // start, the checks turned off) there is nothing to look up, and nothing is built.
    std::erase_if(outcomes_, [&](const auto& entry) {
        const CheckTarget& target = entry.first;
        return std::ranges::none_of(places_of(target.addr), [&](std::size_t place) {
            return check_target(records_[place]) == target;
        });
    });
}

void ServerList::set_colors(nlohmann::ordered_json colors) {
    colors_ = colors.is_object() ? std::move(colors) : nlohmann::ordered_json::object();
}

std::vector<std::size_t> ServerList::record_outcome(const CheckTarget& target,
                                                    const CheckOutcome& outcome) {
    std::vector<std::size_t> places;
    for (const std::size_t place : places_of(target.addr)) {
        if (check_target(records_[place]) == target) {
            places.push_back(place);
        }
    }
    if (!places.empty()) {
        outcomes_.insert_or_assign(target, outcome);
    }
    return places;
}

const CheckOutcome* ServerList::outcome(const CheckTarget& target) const {
    const auto it = outcomes_.find(target);
    return it == outcomes_.end() ? nullptr : &it->second;
}

bool ServerList::has_fresh_outcome(const CheckTarget& target,
                                   std::chrono::system_clock::time_point now,
                                   std::chrono::system_clock::duration max_age) const {
    const CheckOutcome* o = outcome(target);
    return o && now - o->at < max_age;
}

bool ServerList::clear_outcomes() {
    const bool had = !outcomes_.empty();
    outcomes_.clear();
    return had;
}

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
        const std::string& addr = records_[place].addr;
        std::size_t slot = std::hash<std::string_view>{}(addr) & mask;
        while (index.table[slot] != 0 && records_[first_of[index.table[slot] - 1]].addr != addr) {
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
        start += std::exchange(end, start);
    }
    index.places.resize(count);
    for (std::size_t place = 0; place < count; ++place) {
        index.places[index.group_end[group_of[place]]++] = place;  // ends at the group's end
    }
    return places_.emplace(std::move(index));
}

std::span<const std::size_t> ServerList::places_of(std::string_view addr) const {
    const AddressIndex& index = address_index();
    const std::size_t mask = index.table.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(addr) & mask; index.table[slot] != 0;
         slot = (slot + 1) & mask) {
        const std::uint32_t group = index.table[slot] - 1;
        const std::uint32_t begin = group == 0 ? 0 : index.group_end[group - 1];
        if (records_[index.places[begin]].addr == addr) {
            return {index.places.data() + begin, index.group_end[group] - begin};
        }
    }
    return {};
}

RecordKey ServerList::key_of(std::size_t place) const {
    const std::string& addr = records_[place].addr;
    const std::span<const std::size_t> places = places_of(addr);
    const auto it = std::lower_bound(places.begin(), places.end(), place);
    return {addr, static_cast<std::size_t>(it - places.begin())};
}

std::vector<std::size_t> ServerList::places_of(const std::vector<RecordKey>& keys) const {
    std::vector<std::size_t> found;
    for (const RecordKey& key : keys) {
        const std::span<const std::size_t> places = places_of(key.addr);
        if (key.occurrence < places.size()) {
            found.push_back(places[key.occurrence]);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::optional<CheckOutcome> ServerList::outcome_at(std::size_t place) const {
    const CheckOutcome* o = outcome(check_target(records_[place]));
    return o ? std::optional<CheckOutcome>(*o) : std::nullopt;
}

ShownVersion ServerList::shown_version(std::size_t place) const {
    return state::shown_version(records_[place], outcome_at(place));
}

CheckMark ServerList::check_mark(std::size_t place) const {
    return state::check_mark(outcome_at(place));
}

std::string ServerList::tooltip(std::size_t place) const {
    return server_tooltip(records_[place], outcome_at(place));
}

std::vector<VisibleServer> ServerList::filter(std::string_view search_text,
                                              std::string_view filter_label,
                                              FoldCache* cache) const {
    return filter_servers(records_, colors_, search_text, filter_label, cache);
}

iiko_core::ServerRecord ServerList::login_record(std::size_t place,
                                                 const std::optional<LoginVersion>& version) const {
    iiko_core::ServerRecord record = records_[place];
    if (version) {
        record.version = version->version;
    }
    return record;
}

}  // namespace state
