#include "state/server_list.h"

#include <algorithm>

namespace state {

namespace {

const std::vector<std::size_t> NO_PLACES;

}  // namespace

void ServerList::set_records(std::vector<iiko_core::ServerRecord> records) {
    records_ = std::move(records);
    places_.clear();
    places_.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        places_[records_[i].addr].push_back(i);
    }
    std::erase_if(outcomes_, [this](const auto& entry) { return !places_.contains(entry.first); });
}

void ServerList::set_colors(nlohmann::ordered_json colors) {
    colors_ = colors.is_object() ? std::move(colors) : nlohmann::ordered_json::object();
}

const std::vector<std::size_t>& ServerList::record_outcome(const std::string& addr,
                                                           const CheckOutcome& outcome) {
    const std::vector<std::size_t>& places = places_of(addr);
    if (!places.empty()) {
        outcomes_.insert_or_assign(addr, outcome);
    }
    return places;
}

const CheckOutcome* ServerList::outcome(const std::string& addr) const {
    const auto it = outcomes_.find(addr);
    return it == outcomes_.end() ? nullptr : &it->second;
}

bool ServerList::has_fresh_outcome(const std::string& addr,
                                   std::chrono::system_clock::time_point now,
                                   std::chrono::system_clock::duration max_age) const {
    const CheckOutcome* o = outcome(addr);
    return o && now - o->at < max_age;
}

const std::vector<std::size_t>& ServerList::places_of(const std::string& addr) const {
    const auto it = places_.find(addr);
    return it == places_.end() ? NO_PLACES : it->second;
}

RecordKey ServerList::key_of(std::size_t place) const {
    const std::string& addr = records_[place].addr;
    const std::vector<std::size_t>& places = places_of(addr);
    const auto it = std::lower_bound(places.begin(), places.end(), place);
    return {addr, static_cast<std::size_t>(it - places.begin())};
}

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
    const CheckOutcome* o = outcome(records_[place].addr);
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

std::optional<iiko_core::ServerRecord> ServerList::login_record(
    const std::string& addr, const std::optional<LoginVersion>& version) const {
    const std::vector<std::size_t>& places = places_of(addr);
    if (places.empty()) {
        return std::nullopt;
    }
    iiko_core::ServerRecord record = records_[places.front()];
    if (version) {
        record.version = version->version;
    }
    return record;
}

}  // namespace state
