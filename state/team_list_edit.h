#pragma once
// Edits of the team's list (state/team_list.h) by many computers at once. Each edit is
// one change made to the file as it is at that moment, never a rewrite of what one
// window saw: under the lock file "{name}.lock" beside it, the file is read, the change
// applied, the new file written beside it and put in the old one's place in one step,
// read back and compared, and the lock dropped. So two engineers who add a server each
// at the same moment both find theirs in the file, and a crash at any moment leaves the
// file whole, as it was before the edit or after it.
//
// The lock is a file made by an atomic create (platform::create_file_exclusive) that
// names who holds it (user, computer, process) and since when. One older than the stale
// age belongs to a writer that crashed and is taken over. That takeover is a race of its
// own, settled so that two writers never both hold the lock: a writer that finds a stale
// lock first claims it by creating "{name}.lock.{its token}-{n}.break" exclusively, the
// one claim per stale lock that can exist; only the claim's holder removes that lock,
// after checking that it is still the one it found stale, and every writer then tries
// the exclusive create again. A claim older than the stale age is a crashed claimant's,
// and the next number is claimed. A holder checks the lock is still its own before it
// replaces the file, and drops it only while it is.
//
// Everything here blocks (up to the lock wait, plus the share's own delays): call it
// off the window's thread. Nothing here throws.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "iiko_core/server_record.h"
#include "state/team_list.h"

namespace state {

// How long a lock is taken as live, and how long an edit waits for another's.
struct TeamLockTiming {
    std::chrono::milliseconds stale_after{30'000};
    std::chrono::milliseconds wait_at_most{5'000};
};

// Where an edit has got to, for a caller that watches (the crash tests stop a writer
// there).
enum class TeamEditStage {
    LOCKED,     // the lock is held, the file not read yet
    REPLACED,   // the new file is in place, the lock still held
    UNLOCKING,  // the lock is about to be dropped (after every edit that took it)
};

struct TeamEditOptions {
    TeamLockTiming timing;
    // The folder of the copies kept before a delete; empty: profile_copies_dir().
    std::filesystem::path copies_dir;
    std::function<void(TeamEditStage)> on_stage;  // may be empty
};

struct TeamEditResult {
    enum class Outcome {
        DONE,  // the change is in the file
        REFUSED,  // it no longer makes sense: "уже в списке", "уже удалён"; nothing written
        FAILED,  // it could not be made; the file is as it was
    };
    Outcome outcome = Outcome::FAILED;
    // For Refused and Failed, the reason in Russian, in lower case: "уже в списке",
    // "уже удалён", "список команды правит {user} на {computer}" (the lock not had in
    // time), "файл не найден", "папка недоступна", "нет доступа к файлу", "нет прав на
    // запись в папку списка", "файл занят другой программой", a NotTeamListError's
    // reason, "не удалось сохранить копию списка: …", "не удалось записать файл: …",
    // "после записи в файле не то, что записано".
    std::string why;
    std::optional<TeamList> list;               // the file as this edit left it (Done, Refused)
    std::optional<std::filesystem::path> copy;  // the copy kept before a delete
    bool done() const { return outcome == Outcome::DONE; }
};

// Adds `row` at the end. Refused, "уже в списке", when the file has a row of the same
// server (iiko_core::server_identity).
TeamEditResult add_team_server(const std::filesystem::path& file, const TeamRow& row,
                               const TeamEditOptions& options = {});

// Removes every row of `server`'s identity, after keeping a copy of the file as it was
// ("Team-YYYYMMDD-HHMMSS.csv" in the copies' folder; a copy that cannot be written stops
// the delete). Refused, "уже удалён", when the file has none.
TeamEditResult remove_team_server(const std::filesystem::path& file,
                                  const iiko_core::ServerRecord& server,
                                  const TeamEditOptions& options = {});

// Gives the rows of `server`'s identity the color `color` ("" for none; normalised as
// normalize_color does). Refused, "уже удалён", when the file has none.
TeamEditResult set_team_color(const std::filesystem::path& file,
                              const iiko_core::ServerRecord& server, const std::string& color,
                              const TeamEditOptions& options = {});

// Makes an empty list (the header alone) where there is none, by an exclusive create, so
// a list another computer made meanwhile is left as it is. Done with the list as the
// file now holds it; Failed, with the reason, when it can neither be made nor read.
TeamEditResult create_team_list(const std::filesystem::path& file);

// Why this user cannot edit the list, or nullopt when they can: a file marked read-only
// ("файл только для чтения") or a folder where no file may be made (write_reason's words:
// "нет прав на запись в папку списка", "папка недоступна", ...). It makes and removes a
// small file of its own in the folder to find out. Blocks like an edit.
std::optional<std::string> team_list_not_writable(const std::filesystem::path& file);

// The lock file of a list.
std::filesystem::path team_lock_file(const std::filesystem::path& file);

}  // namespace state
