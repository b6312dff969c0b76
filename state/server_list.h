#pragma once
// The server list below the window, the one place it lives: the records as last read
// from the Default profile, each known by its place there; the color labels as the
// settings hold them; what each server's check came to; and the rules that read them
// together (a row's version, mark and tooltip, the record a login takes, which records
// a search and a color filter show). state::ServerChecker feeds it the outcomes; the
// list model shows it. No Qt; one thread (the window's).
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "iiko_core/server_records.h"
#include "state/check_texts.h"
#include "state/server_checker.h"
#include "state/server_filter.h"
#include "state/team_list.h"

namespace state {

// A record known across a fresh read of the profile: its address and which record of
// that address it is (0 for the first). Addresses are unique in a well-kept profile;
// where one holds an address twice, both records are listed and stay apart.
struct RecordKey {
    std::string addr;
    std::size_t occurrence = 0;
    auto operator<=>(const RecordKey&) const = default;
};

class ServerList {
public:
    // How long an outcome spares a server another request.
    static constexpr std::chrono::minutes FRESH_FOR{5};

    // The records: the Default profile's in profile order, then the team's list's that
    // the profile does not hold (by server_identity), in the file's order. A record's
    // place is its index here.
    const iiko_core::ServerRecords& records() const { return records_; }
    // How many of the records are the profile's: places below it.
    std::size_t own_count() const { return own_count_; }
    bool is_own(std::size_t place) const { return place < own_count_; }
    // The profile's records alone (a copy).
    iiko_core::ServerRecords own_records() const;
    std::size_t size() const { return records_.size(); }
    // The record at `place`, which must be below size(): in place, or a copy.
    iiko_core::ServerRecordView view(std::size_t place) const { return records_.view(place); }
    iiko_core::ServerRecord record(std::size_t place) const { return records_[place]; }

    // A fresh read of the profile: its records replace these. The outcomes of the
    // targets still listed are kept, the others dropped; the colors are the settings'
    // and stay as they are.
    void set_records(iiko_core::ServerRecords records);
    // The team's list as last looked at: its rows join the records (a server the profile
    // holds too stays one record, the profile's). None: no team's list.
    void set_team(std::optional<TeamList> team);
    bool has_team() const { return team_.has_value(); }
    const std::optional<TeamList>& team() const { return team_; }
    // The team's row of the record at `place` (below size()); null when the team's list
    // does not hold that server.
    const TeamRow* team_row(std::size_t place) const;
    // The color labels, address (older entries: name) -> color, as the settings hold
    // them; anything but an object is no colors.
    void set_colors(nlohmann::ordered_json colors);

    // An outcome of the check of `target`: kept when a listed record has that target,
    // dropped when none has (a check that ended after a read removed it). Returns the
    // places of the records it belongs to, empty when it was dropped.
    std::vector<std::size_t> record_outcome(const CheckTarget& target, const CheckOutcome& outcome);
    // The last outcome kept for the target; null when there is none.
    const CheckOutcome* outcome(const CheckTarget& target) const;
    // Whether the target has an outcome younger than `max_age` at `now` (by the
    // checker's clock, which stamped it).
    bool has_fresh_outcome(const CheckTarget& target, std::chrono::system_clock::time_point now,
                           std::chrono::system_clock::duration max_age = FRESH_FOR) const;
    // Drops every outcome (the checks turned off): the rows show the profile's versions.
    // Whether there was any.
    bool clear_outcomes();

    // The places of the records at `addr`, in profile order; empty when none. Valid
    // until the next set_records.
    std::span<const std::size_t> places_of(std::string_view addr) const;
    // The key of the record at `place` (below size()), and the places of the records
    // the keys name that are still listed, in profile order.
    RecordKey key_of(std::size_t place) const;
    std::vector<std::size_t> places_of(const std::vector<RecordKey>& keys) const;

    // What the row of the record at `place` shows: its version (the answered one, else
    // the profile's, muted), its mark and its tooltip.
    ShownVersion shown_version(std::size_t place) const;
    CheckMark check_mark(std::size_t place) const;
    std::string tooltip(std::size_t place) const;

    // The records shown for a search text and a color filter label, in profile order
    // (see filter_servers).
    std::vector<VisibleServer> filter(std::string_view search_text, std::string_view filter_label,
                                      FoldCache* cache = nullptr,
                                      ListView view = ListView::ALL) const;

    // The record a login takes: the one at `place` (below size()), with the version the
    // login chose (`version`: what its server answered, or the profile's) in place of
    // the profile's when given.
    iiko_core::ServerRecord login_record(std::size_t place,
                                         const std::optional<LoginVersion>& version) const;

private:
    // The places of the records by address: the records' places grouped by address,
    // each group in profile order, and an open-addressing table of the groups. It holds
    // only indices, no copy of an address: at 10,000 records a quarter of a megabyte
    // built in one pass, where a map of address strings to vectors took 1.6 MB.
    struct AddressIndex {
        std::vector<std::size_t> places;       // grouped by address
        std::vector<std::uint32_t> group_end;  // group g: places[end[g-1] .. end[g])
        std::vector<std::uint32_t> table;      // 0 empty, else group + 1; a power of two
    };
    const AddressIndex& address_index() const;
    std::optional<CheckOutcome> outcome_at(std::size_t place) const;

    // The profile's records and the team's after them (see records()).
    void join_team();

    iiko_core::ServerRecords records_;
    std::size_t own_count_ = 0;
    std::optional<TeamList> team_;
    // Per record while a team's list is shown: the team's row + 1, 0 for none; and the
    // team's color of each, for the filter (see ServerSources). Empty without one.
    std::vector<std::uint32_t> team_of_;
    std::vector<std::optional<std::string>> team_colors_;
    nlohmann::ordered_json colors_ = nlohmann::ordered_json::object();
    // Built at the first places_of after a read, not by the read itself: nothing asks it
    // before the first outcome, a login or a kept selection, and a start with thousands
    // of servers would otherwise spend its time and memory before the first frame.
    mutable std::optional<AddressIndex> places_;
    std::map<CheckTarget, CheckOutcome> outcomes_;  // target -> last one
};

}  // namespace state
