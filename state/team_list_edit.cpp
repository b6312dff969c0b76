#include "state/team_list_edit.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "iiko_core/server_identity.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "state/colors.h"
#include "state/profile_backups.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace state {
namespace {

using Result = TeamEditResult;
using Outcome = TeamEditResult::Outcome;

std::int64_t now_ms() {
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::mt19937_64& random_source() {
    thread_local std::mt19937_64 gen{std::random_device{}() ^ (platform::process_id() << 32) ^
                                     static_cast<std::uint64_t>(now_ms())};
    return gen;
}

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// ---- The lock file ----

// What a lock file says of its holder. `token` is unique to one take of the lock.
struct LockInfo {
    std::string user;
    std::string host;
    std::string token;
    std::optional<std::int64_t> time_ms;  // since the epoch, by the holder's clock
};

std::string lock_text(const std::string& token) {
    return "Orvinta: список команды правится\r\nuser=" + platform::user_name() +
           "\r\nhost=" + platform::host_name() +
           "\r\npid=" + std::to_string(platform::process_id()) +
           "\r\ntime=" + std::to_string(now_ms()) + "\r\ntoken=" + token + "\r\n";
}

LockInfo parse_lock(std::string_view text) {
    LockInfo info;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        const std::string value(line.substr(eq + 1));
        if (key == "user") {
            info.user = value;
        } else if (key == "host") {
            info.host = value;
        } else if (key == "token") {
            info.token = value;
        } else if (key == "time") {
            try {
                std::size_t used = 0;
                const long long ms = std::stoll(value, &used);
                if (used == value.size()) {
                    info.time_ms = ms;
                }
            } catch (const std::exception&) {
            }
        }
    }
    // A token is only good with the time beside it: a file cut short is judged by its
    // stamp instead.
    if (!info.time_ms) {
        info.token.clear();
    }
    return info;
}

// One lock file as found: what it says, and the name of this very file among all that
// will have its path: its token, or for one that says nothing readable (its writer
// crashed between the create and the write) its stamp.
struct FoundLock {
    LockInfo info;
    std::string id;
    std::int64_t age_ms = 0;
};

std::optional<FoundLock> look_at_lock(const fs::path& lock) {
    try {
        const platform::FileStamp stamp = platform::file_stamp(lock);
        if (!stamp.exists) {
            return std::nullopt;
        }
        FoundLock found;
        found.info = parse_lock(platform::read_file(lock));
        if (!found.info.token.empty()) {
            found.id = found.info.token;
            found.age_ms = now_ms() - *found.info.time_ms;
        } else {
            found.id = "f" + hex(stamp.file_id) + "-" + hex(stamp.size) + "-" +
                       hex(static_cast<std::uint64_t>(stamp.write_time));
            const auto written = std::chrono::time_point_cast<milliseconds>(
                fs::file_time_type::clock::to_sys(fs::last_write_time(lock)));
            found.age_ms = now_ms() - written.time_since_epoch().count();
        }
        return found;
    } catch (const std::exception&) {
        return std::nullopt;  // gone between the look and the read
    }
}

bool is_stale(const FoundLock& found, const TeamLockTiming& timing) {
    return found.age_ms > timing.stale_after.count();
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

fs::path claim_file(const fs::path& lock, const std::string& id, int n) {
    return lock.parent_path() /
           platform::path_from_utf8(platform::path_to_utf8(lock.filename()) + "." + id + "-" +
                                    std::to_string(n) + ".break");
}

// Removes the stale lock `stale` when this process wins the one claim on it. True when
// the lock is gone now (removed here, or by another), so the create can be tried again.
bool break_stale_lock(const fs::path& lock, const FoundLock& stale, const TeamLockTiming& timing) {
    for (int n = 1; n <= 64; ++n) {
        const fs::path claim = claim_file(lock, stale.id, n);
        bool claimed = false;
        try {
            claimed = platform::create_file_exclusive(claim, lock_text(hex(random_source()())));
        } catch (const std::exception&) {
            return false;
        }
        if (claimed) {
            // Nobody else removes this lock while the claim is ours, so the lock checked
            // here is the lock removed.
            const std::optional<FoundLock> now = look_at_lock(lock);
            if (now && now->id == stale.id) {
                remove_quietly(lock);
            }
            for (int k = n; k >= 1; --k) {
                remove_quietly(claim_file(lock, stale.id, k));
            }
            return true;
        }
        const std::optional<FoundLock> other = look_at_lock(claim);
        if (!other) {
            return true;  // its claimant is done: the lock is gone or another's by now
        }
        if (!is_stale(*other, timing)) {
            return false;  // another writer is removing it
        }
        // That claimant crashed while it held the claim: the next number is free.
    }
    return false;
}

std::string write_reason(const platform::Error& e, std::string_view other) {
    switch (platform::error_kind(e.code())) {
        case platform::ErrorKind::ACCESS_DENIED:
            return "нет прав на запись в папку списка";
        case platform::ErrorKind::BUSY:
            return "файл занят другой программой";
        case platform::ErrorKind::NOT_FOUND:
        case platform::ErrorKind::UNREACHABLE:
            return "папка недоступна";
        case platform::ErrorKind::OTHER:
            break;
    }
    return std::string(other) + platform::error_words(e.code());
}

struct LockTake {
    std::optional<std::string> token;  // held
    std::string why;                   // else why not
};

LockTake take_lock(const fs::path& lock, const TeamLockTiming& timing) {
    const auto deadline = std::chrono::steady_clock::now() + timing.wait_at_most;
    std::optional<LockInfo> holder;
    for (;;) {
        const std::string token = hex(random_source()());
        try {
            if (platform::create_file_exclusive(lock, lock_text(token))) {
                return {token, {}};
            }
        } catch (const platform::Error& e) {
            return {std::nullopt, write_reason(e, "не удалось создать файл блокировки: ")};
        } catch (const std::exception& e) {
            return {std::nullopt, std::string("не удалось создать файл блокировки: ") + e.what()};
        }
        const std::optional<FoundLock> found = look_at_lock(lock);
        if (!found) {
            continue;  // dropped right now: try again at once
        }
        holder = found->info;
        if (is_stale(*found, timing) && break_stale_lock(lock, *found, timing)) {
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (holder->user.empty() && holder->host.empty()) {
                return {std::nullopt, "список команды правит другой пользователь"};
            }
            return {std::nullopt,
                    "список команды правит " +
                        (holder->user.empty() ? "другой пользователь" : holder->user) +
                        (holder->host.empty() ? "" : " на " + holder->host)};
        }
        std::uniform_int_distribution<int> pause(1, 5);
        std::this_thread::sleep_for(milliseconds(pause(random_source())));
    }
}

bool still_ours(const fs::path& lock, const std::string& token) {
    const std::optional<FoundLock> found = look_at_lock(lock);
    return found && found->info.token == token;
}

// Drops the lock when it goes out of scope, while it is still ours.
class HeldLock {
public:
    HeldLock(fs::path lock, std::string token) : lock_(std::move(lock)), token_(std::move(token)) {}
    ~HeldLock() {
        if (still_ours(lock_, token_)) {
            remove_quietly(lock_);
        }
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool still_held() const { return still_ours(lock_, token_); }

private:
    fs::path lock_;
    std::string token_;
};

Result failed(std::string why) {
    Result result;
    result.outcome = Outcome::FAILED;
    result.why = std::move(why);
    return result;
}

// The one change of an edit, made to the rows as the file holds them now: nullopt when
// made, else why it no longer makes sense.
using Change = std::function<std::optional<std::string>(std::vector<TeamRow>&)>;

// The new files of writers that died between writing and replacing (`.{name}.tmp-…`,
// as platform::write_file_atomic names them). Only the lock's holder writes one, so
// while this edit holds the lock any such file is a dead writer's half-done work, which
// would otherwise stay beside the list in the shared folder for good.
void remove_dead_writers_files(const fs::path& file) {
    // In the system's own characters: a list's name may be Cyrillic.
    const fs::path::string_type prefix =
        fs::path(".").native() + file.filename().native() + fs::path(".tmp-").native();
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename().native().starts_with(prefix)) {
            remove_quietly(it->path());
        }
    }
}

Result edit_team_list(const fs::path& file, const TeamEditOptions& options, bool keep_copy,
                      const Change& change) {
    const std::function<void(TeamEditStage)> stage = [&](TeamEditStage s) {
        if (options.on_stage) {
            options.on_stage(s);
        }
    };
    const fs::path lock_path = team_lock_file(file);
    LockTake take = take_lock(lock_path, options.timing);
    if (!take.token) {
        return failed(std::move(take.why));
    }
    const HeldLock held(lock_path, *take.token);
    struct Unlocking {
        const std::function<void(TeamEditStage)>& stage;
        ~Unlocking() { stage(TeamEditStage::UNLOCKING); }
    } const unlocking{stage};
    stage(TeamEditStage::LOCKED);
    remove_dead_writers_files(file);

    TeamRead read = read_team_list(file);
    if (!read.ok()) {
        return failed(std::move(read.why));
    }
    std::vector<TeamRow> rows = read.list->rows;
    if (std::optional<std::string> refusal = change(rows)) {
        Result result;
        result.outcome = Outcome::REFUSED;
        result.why = std::move(*refusal);
        result.list = std::move(read.list);
        return result;
    }
    Result result;
    if (keep_copy) {
        try {
            const fs::path dir =
                options.copies_dir.empty() ? profile_copies_dir() : options.copies_dir;
            result.copy =
                keep_file_copy(read.bytes, dir, std::chrono::system_clock::now(), "Team-", ".csv");
        } catch (const std::exception& e) {
            return failed(std::string("не удалось сохранить копию списка: ") + e.what());
        }
    }
    std::string bytes;
    try {
        bytes = team_list_csv(rows);
    } catch (const std::exception& e) {
        return failed(std::string("не удалось записать файл: ") + e.what());
    }
    if (!held.still_held()) {
        return failed("список команды правит другой пользователь");
    }
    try {
        platform::write_file_atomic(file, bytes);
    } catch (const platform::Error& e) {
        return failed(write_reason(e, "не удалось записать файл: "));
    } catch (const std::exception& e) {
        return failed(std::string("не удалось записать файл: ") + e.what());
    }
    stage(TeamEditStage::REPLACED);
    try {
        if (platform::read_file(file) != bytes) {
            return failed("после записи в файле не то, что записано");
        }
    } catch (const std::exception&) {
        return failed("после записи в файле не то, что записано");
    }
    result.outcome = Outcome::DONE;
    result.list = TeamList{std::move(rows), 0, {}};
    return result;
}

auto same_server(const iiko_core::ServerRecord& server) {
    return [id = iiko_core::server_identity(server)](const TeamRow& row) {
        return iiko_core::server_identity(row.server) == id;
    };
}

}  // namespace

fs::path team_lock_file(const fs::path& file) {
    fs::path lock = file;
    lock += ".lock";
    return lock;
}

TeamEditResult add_team_server(const fs::path& file, const TeamRow& row,
                               const TeamEditOptions& options) {
    return edit_team_list(file, options, false,
                          [&](std::vector<TeamRow>& rows) -> std::optional<std::string> {
                              if (std::any_of(rows.begin(), rows.end(), same_server(row.server))) {
                                  return "уже в списке";
                              }
                              TeamRow added = row;
                              added.color = normalize_color(row.color);
                              rows.push_back(std::move(added));
                              return std::nullopt;
                          });
}

TeamEditResult remove_team_server(const fs::path& file, const iiko_core::ServerRecord& server,
                                  const TeamEditOptions& options) {
    return edit_team_list(
        file, options, true, [&](std::vector<TeamRow>& rows) -> std::optional<std::string> {
            const auto gone = std::remove_if(rows.begin(), rows.end(), same_server(server));
            if (gone == rows.end()) {
                return "уже удалён";
            }
            rows.erase(gone, rows.end());
            return std::nullopt;
        });
}

TeamEditResult set_team_color(const fs::path& file, const iiko_core::ServerRecord& server,
                              const std::string& color, const TeamEditOptions& options) {
    const std::string wanted = normalize_color(color);
    return edit_team_list(file, options, false,
                          [&](std::vector<TeamRow>& rows) -> std::optional<std::string> {
                              bool found = false;
                              for (TeamRow& row : rows) {
                                  if (same_server(server)(row)) {
                                      row.color = wanted;
                                      found = true;
                                  }
                              }
                              if (!found) {
                                  return "уже удалён";
                              }
                              return std::nullopt;
                          });
}

TeamEditResult create_team_list(const fs::path& file) {
    TeamEditResult result;
    try {
        // An exclusive create: a list another computer made meanwhile is never replaced.
        platform::create_file_exclusive(file, team_list_csv({}));
    } catch (const platform::Error& e) {
        return failed(write_reason(e, "не удалось записать файл: "));
    } catch (const std::exception& e) {
        return failed(std::string("не удалось записать файл: ") + e.what());
    }
    TeamRead read = read_team_list(file);
    if (!read.ok()) {
        return failed(std::move(read.why));
    }
    result.outcome = Outcome::DONE;
    result.list = std::move(read.list);
    return result;
}

std::optional<std::string> team_list_not_writable(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!ec && fs::exists(status) &&
        (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
        return "файл только для чтения";
    }
    const fs::path probe =
        file.parent_path() / (".orvinta-probe-" + hex(random_source()()) + ".tmp");
    try {
        if (!platform::create_file_exclusive(probe, "")) {
            return std::nullopt;  // a name taken by chance: the folder takes new files
        }
    } catch (const platform::Error& e) {
        return write_reason(e, "не удалось создать файл в папке списка: ");
    } catch (const std::exception& e) {
        return std::string("не удалось создать файл в папке списка: ") + e.what();
    }
    remove_quietly(probe);
    return std::nullopt;
}

}  // namespace state
