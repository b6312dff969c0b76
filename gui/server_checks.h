#pragma once
// The window's side of asking servers their state and version: which servers are asked
// and when (the one selected, once the selection has rested; every shown one on
// "Проверить"; the one of a login), the count of a check of all, and the outcomes
// brought to the main thread. The requests themselves run on the checker's threads
// (state/server_checker.h); nothing here waits for one.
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
#include "state/server_checker.h"

class QTimer;

namespace orvinta {

class ServerChecks : public QObject {
    Q_OBJECT

public:
    // How long a selection of one server rests before it is asked, so that arrowing
    // through the list sends nothing.
    static constexpr int SELECTION_REST_MS = 300;
    // How long a login waits for its server's answer.
    static constexpr std::chrono::milliseconds LOGIN_LIMIT{3000};

    explicit ServerChecks(QObject* parent, state::ServerChecker::Options options = {});
    // Aborts the requests out: returns within a second, whatever their time limits.
    ~ServerChecks() override;

    // Off: nothing is sent from now on and what is queued or out is dropped.
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }

    // The run's last outcome for the server at `addr`.
    std::optional<state::ServerOutcome> outcome(const std::string& addr) const;

    // The selection changed: exactly one server is asked once it has rested, unless the
    // run has a fresh outcome for it or a request for it is out.
    void selection_changed(const std::vector<iiko_core::ServerRecord>& selected);

    // "Проверить": every server of `shown`, at most a few at a time. While it runs,
    // check_progress() reports the count; stop_all() ends it.
    void check_all(const std::vector<iiko_core::ServerRecord>& shown);
    void stop_all();
    bool checking_all() const { return batch_total_ > 0; }

    // A login's server: `done` is called on the main thread with the outcome, through
    // the event loop when the run has a fresh one, else once the server has answered, or
    // with none once LOGIN_LIMIT has passed or the checks were stopped. Checking off:
    // through the event loop with none.
    void check_for_login(const iiko_core::ServerRecord& record,
                         std::function<void(std::optional<state::ServerOutcome>)> done);

signals:
    // An outcome arrived (the list repaints the server's row).
    void outcome_arrived(const QString& addr);
    // The check of the selected server ended; `line` is its status and log line.
    void selected_checked(const QString& line);
    // A check of all: started (done 0) and after each outcome; ended at its end or stop.
    void check_progress(std::size_t done, std::size_t total);
    void check_started(std::size_t total);
    void check_ended(std::size_t done, std::size_t answering, std::size_t silent);

private:
    void on_outcome(const std::string& addr, const state::ServerOutcome& outcome);
    void ask_selected();
    void end_batch();
    // Drops what is queued or out, ends a check of all and lets a waiting login go on.
    void drop_requests();
    void finish_login(bool answered_now);

    std::unique_ptr<state::ServerChecker> checker_;
    bool enabled_ = true;
    QTimer* rest_ = nullptr;
    std::optional<iiko_core::ServerRecord> resting_;  // the selected server, till asked
    std::optional<iiko_core::ServerRecord> asked_;    // the selected server, while asked
    // A check of all: the addresses not yet answered, the totals so far.
    std::set<std::string> batch_;
    std::size_t batch_total_ = 0;
    std::size_t batch_done_ = 0;
    std::size_t batch_answering_ = 0;
    // The login waiting for its server.
    std::string login_addr_;
    std::function<void(std::optional<state::ServerOutcome>)> login_done_;
    QTimer* login_wait_ = nullptr;
};

}  // namespace orvinta
