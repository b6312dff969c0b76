/*
 * Holds the server list together with its colors and the latest check outcome for each target.
 * Places are indexes into the records; set_records rebuilds the index from address to places and
 * drops outcomes whose target is no longer listed. The methods that take a place do not check it,
 * so it must come from the current list. A RecordKey, an address and its occurrence, is what can
 * be carried over a reload and turned back into places.
 */
#include "state/server_list.h"

#include <algorithm>
#include <set>

namespace state {

namespace {

// places_of returns a reference, so an unknown address needs an empty vector that outlives the
// call.
const std::vector<std::size_t> NO_PLACES;

}  // namespace

void ServerList::set_records(std::vector<iiko_core::ServerRecord> records) {
    records_ = std::move(records);
    places_.clear();
    places_.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        // Places are appended in rising order, which the binary search in key_of relies on.
        places_[records_[i].addr].push_back(i);
    }
    std::set<CheckTarget> listed;
    for (const auto& record : records_) {
        listed.insert(check_target(record));
    }
    std::erase_if(outcomes_, [&](const auto& entry) { return !listed.contains(entry.first); });
}

// Anything but a JSON object is replaced by an empty one, so colors_ is an object after each call.
void ServerList::set_colors(nlohmann::ordered_json colors) {
    colors_ = colors.is_object() ? std::move(colors) : nlohmann::ordered_json::object();
}

// Returns the places the outcome applies to. The address narrows the search, then the whole target
// is compared, as records with one address may differ in the rest.
std::vector<std::size_t> ServerList::record_outcome(const CheckTarget& target,
                                                    const CheckOutcome& outcome) {
    std::vector<std::size_t> places;
    for (const std::size_t place : places_of(target.addr)) {
        if (check_target(records_[place]) == target) {
            places.push_back(place);
        }
    }
    // An outcome that arrives after its server left the list is dropped, and the caller gets no
    // places.
    if (!places.empty()) {
        outcomes_.insert_or_assign(target, outcome);
    }
    return places;
}

// The pointer leads into outcomes_, so it must not be kept past a call that removes entries.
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

const std::vector<std::size_t>& ServerList::places_of(const std::string& addr) const {
    const auto it = places_.find(addr);
    return it == places_.end() ? NO_PLACES : it->second;
}

// The occurrence counts from zero among records with the same address: if they stand at 2, 5 and
// 9, place 5 gives 1.
RecordKey ServerList::key_of(std::size_t place) const {
    const std::string& addr = records_[place].addr;
    const std::vector<std::size_t>& places = places_of(addr);
    const auto it = std::lower_bound(places.begin(), places.end(), place);
    return {addr, static_cast<std::size_t>(it - places.begin())};
}

// Keys whose occurrence no longer exists are passed over. The result is in list order without
// repeats, whatever the order of the keys.
std::vector<std::size_t> ServerList::places_of(const std::vector<RecordKey>& keys) const {
    std::vector<std::size_t> found;
    for (const RecordKey& key : keys) {
        const std::vector<std::size_t>& places = places_of(key.addr);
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
    // The namespace is spelled out because the member of the same name hides the free function.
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
    // A copy, so the version chosen for a login does not change the listed record.
    iiko_core::ServerRecord record = records_[place];
    if (version) {
        record.version = version->version;
    }
    return record;
}

}  // namespace state
