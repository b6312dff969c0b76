#pragma once
// Which servers are asked their state and version, and when: the one selected, once the
// selection is debounced; every shown one on "Проверить"; the one of a login. It keeps
// the count of a check of all and brings each outcome to the main thread, into the list
// model, which keeps it and redraws its rows. A server the list no longer holds (deleted,
// or gone from the profile) is asked nothing more: its check not yet sent is not sent,
// the check of all no longer counts it, and an answer still on its way is dropped. The
// requests themselves run on the checker's threads (state/server_checker.h); nothing
// here waits for one.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "iiko_core/server_record.h"
#include "state/check_texts.h"
#include "state/server_checker.h"

class QTimer;

namespace gui {

class ServerListModel;

class CheckScheduler : public QObject {
    Q_OBJECT

public:
    // How long the selection of one server is debounced before it is asked, so that
    // arrowing through the list sends nothing.
    static constexpr int SELECTION_DEBOUNCE_MS = 300;
    // How long a login waits for its server's answer.
    static constexpr std::chrono::milliseconds LOGIN_LIMIT{3000};

    // Outcomes go into `model`, which must outlive this object.
    CheckScheduler(ServerListModel& model, QObject* parent,
                   state::ServerChecker::Options options = {});
    // Aborts the requests in flight: returns within a second, whatever their time limits.
    ~CheckScheduler() override;

    // Off: nothing is sent from now on, what is queued or in flight is dropped, and the
    // outcomes of the run go from the list (its rows show the profile's versions).
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }

    // The selection changed: exactly one server is asked once the selection is
    // debounced, unless the list has a fresh outcome for it or a request for it is in
    // flight.
    void selection_changed(const std::vector<iiko_core::ServerRecord>& selected);
    // The selection's check not yet sent is not sent (a login of the selected server
    // went ahead of it). One in flight still reports.
    void drop_selection_check();

    // "Проверить": every distinct server (CheckTarget) of `shown`, at most a few at a
    // time. While it runs,
    // check_progress() reports the count; stop_all() ends it.
    void check_all(const std::vector<iiko_core::ServerRecord>& shown);
    void stop_all();
    bool checking_all() const { return batch_running_; }

    // A login's server: `done` is called on the main thread with the outcome, through
    // the event loop when the list has a fresh one, else once the server has answered, or
    // with none once LOGIN_LIMIT has passed or the checks were stopped. Checking off:
    // through the event loop with none. Returns whether the server is asked (the login
    // waits for its answer).
    bool check_for_login(const iiko_core::ServerRecord& record,
                         std::function<void(std::optional<state::CheckOutcome>)> done);

signals:
    // The check of the selected server `target` ended; `line` is its status and log line,
    // and `detail` what the log line adds to it (the library's own words), "" for none.
    // The selection may have moved on since: the receiver compares.
    void selected_checked(const state::CheckTarget& target, const QString& line,
                          const QString& detail);
    // A check of all: started (done 0) and after each outcome; ended at its end or stop.
    void check_progress(std::size_t done, std::size_t total);
    void check_started(std::size_t total);
    // `tally.stopped` when "Остановить" (or the checks turned off) ended it.
    void check_ended(const state::CheckTally& tally);

private:
    void on_outcome(const state::CheckTarget& target, const state::CheckOutcome& outcome);
    // Whether the list holds a record of `target`.
    bool listed(const state::CheckTarget& target) const;
    // The list was replaced: what concerns servers it no longer holds is dropped.
    void forget_unlisted();
    void ask_selected();
    void end_batch(bool stopped);
    // Drops what is queued or in flight, ends a check of all and lets a waiting login go
    // on.
    void drop_requests();
    void finish_login(std::optional<state::CheckOutcome> outcome);

    ServerListModel& model_;
    std::unique_ptr<state::ServerChecker> checker_;
    bool enabled_ = true;
    QTimer* debounce_ = nullptr;
    std::optional<iiko_core::ServerRecord> debounced_;  // the selected server, till asked
    std::optional<iiko_core::ServerRecord> asked_;      // the selected server, while asked
    // A check of all: the targets not yet answered, the totals so far.
    std::set<state::CheckTarget> batch_;
    bool batch_running_ = false;
    std::size_t batch_total_ = 0;
    state::CheckTally tally_;
    // The login waiting for its server.
    std::optional<state::CheckTarget> login_target_;
    std::function<void(std::optional<state::CheckOutcome>)> login_done_;
    QTimer* login_wait_ = nullptr;
};

}  // namespace gui
