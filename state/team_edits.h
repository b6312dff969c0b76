#pragma once
// The window's edits of the team's list (state/team_list_edit.h) for the servers the user
// chose, and what they come to in the user's words: the question before a delete, the
// log lines, and the box when an edit was refused or failed. Each server is its own edit
// of the file as it is then, so one that fails leaves the others made. Plain C++; the
// edits block (call them off the window's thread), the texts do not.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "iiko_core/server_record.h"
#include "state/box.h"
#include "state/team_list.h"
#include "state/team_list_edit.h"

namespace state {

enum class TeamEditKind { ADD, REMOVE, COLOR };

struct TeamEditRequest {
    TeamEditKind kind = TeamEditKind::ADD;
    std::vector<iiko_core::ServerRecord> servers;
    std::string color;  // COLOR: "#RRGGBB", "" for none
};

struct TeamEditReport {
    std::vector<std::string> lines;  // for the log, one per server
    std::optional<Box> box;          // when any edit was refused or failed
    // The file as the last edit that read it left it; none when none read it.
    std::optional<TeamList> list;
    std::size_t done = 0;
};

// Makes the edits one after another and says what they came to.
TeamEditReport edit_team_list(const std::filesystem::path& file, const TeamEditRequest& request,
                              const TeamEditOptions& options = {});

// What edit_team_list says of `results` (one per server of the request, in its order).
TeamEditReport team_edit_report(const TeamEditRequest& request,
                                std::vector<TeamEditResult> results);

// The question before servers are removed from the team's list (its title is
// DELETE_QUESTION_TITLE).
std::string team_delete_question(const std::vector<iiko_core::ServerRecord>& servers);

// The reason edits are unavailable, as a tooltip says it: the copy shown while the file
// cannot be read ("Список команды недоступен (…)"), or a file the user may not change.
std::string team_read_only_tip(const std::string& why);

}  // namespace state
