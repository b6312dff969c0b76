#include "gui/check_scheduler.h"

#include <algorithm>
#include <span>
#include <utility>

#include <QTimer>

#include "gui/server_list_model.h"
#include "gui/window_support.h"
#include "state/check_texts.h"

namespace gui {

CheckScheduler::CheckScheduler(ServerListModel& model, QObject* parent,
                               state::ServerChecker::Options options)
    : QObject(parent), model_(model), debounce_(new QTimer(this)), login_wait_(new QTimer(this)) {
    // Outcomes arrive on the checker's threads and are posted to this object: what is
    // still queued when it goes is dropped with it, and the checker, destroyed first,
    // makes no call afterwards.
    checker_ = std::make_unique<state::ServerChecker>(
        [this](const state::CheckTarget& target, const state::CheckOutcome& outcome) {
            QMetaObject::invokeMethod(
                this, [this, target, outcome] { on_outcome(target, outcome); },
                Qt::QueuedConnection);
        },
        std::move(options));
    debounce_->setSingleShot(true);
    debounce_->setInterval(SELECTION_DEBOUNCE_MS);
    connect(debounce_, &QTimer::timeout, this, &CheckScheduler::ask_selected);
    login_wait_->setSingleShot(true);
    login_wait_->setInterval(static_cast<int>(LOGIN_LIMIT.count()));
    connect(login_wait_, &QTimer::timeout, this, [this] { finish_login(std::nullopt); });
    // Every replacement of the list resets the model (a search only shows other rows of
    // the same list, which forget_unlisted leaves alone).
    connect(&model_, &QAbstractItemModel::modelReset, this, &CheckScheduler::forget_unlisted);
}

CheckScheduler::~CheckScheduler() {
    checker_.reset();
}

void CheckScheduler::set_enabled(bool on) {
    if (enabled_ == on) {
        return;
    }
    enabled_ = on;
    if (!on) {
        debounce_->stop();
        debounced_.reset();
        drop_requests();
        model_.clear_outcomes();
    }
}

void CheckScheduler::drop_requests() {
    checker_->cancel_pending();
    asked_.reset();
    end_batch(true);
    if (login_done_) {
        finish_login(std::nullopt);
    }
}

void CheckScheduler::selection_changed(const std::vector<iiko_core::ServerRecord>& selected) {
    debounce_->stop();
    debounced_.reset();
    if (!enabled_ || selected.size() != 1) {
        return;
    }
    debounced_ = selected.front();
    debounce_->start();
}

void CheckScheduler::drop_selection_check() {
    debounce_->stop();
    debounced_.reset();
}

void CheckScheduler::ask_selected() {
    if (!debounced_ || !enabled_) {
        return;
    }
    const iiko_core::ServerRecord record = std::move(*debounced_);
    debounced_.reset();
    if (model_.list().has_fresh_outcome(state::check_target(record), checker_->now())) {
        return;
    }
    asked_ = record;
    checker_->check(record);  // one already in flight reports when it ends
}

void CheckScheduler::check_all(const std::vector<iiko_core::ServerRecord>& shown) {
    if (!enabled_ || checking_all()) {
        return;
    }
    // Each target once, though the list may hold it twice; the records at one address on
    // other ports or paths are each asked. The outcomes come through the event loop, so
    // the count starts before any of them.
    batch_.clear();
    for (const auto& record : shown) {
        if (batch_.insert(state::check_target(record)).second) {
            checker_->check(record);
        }
    }
    if (batch_.empty()) {
        return;
    }
    batch_running_ = true;
    batch_total_ = batch_.size();
    tally_ = state::CheckTally{};
    tally_.total = batch_total_;
    emit check_started(batch_total_);
    emit check_progress(0, batch_total_);
}

void CheckScheduler::stop_all() {
    // Every request goes: also the selected server's and a login's, which the user
    // stopped with the rest.
    if (checking_all()) {
        drop_requests();
    }
}

void CheckScheduler::end_batch(bool stopped) {
    if (!checking_all()) {
        return;
    }
    state::CheckTally tally = tally_;
    tally.stopped = stopped && !batch_.empty();
    batch_.clear();
    batch_running_ = false;
    batch_total_ = 0;
    emit check_ended(tally);
}

bool CheckScheduler::check_for_login(const iiko_core::ServerRecord& record,
                                     std::function<void(std::optional<state::CheckOutcome>)> done) {
    const state::CheckTarget target = state::check_target(record);
    const state::CheckOutcome* fresh =
        enabled_ && model_.list().has_fresh_outcome(target, checker_->now())
            ? model_.list().outcome(target)
            : nullptr;
    if (!enabled_ || fresh) {
        // Posted, as a wait would call back: the caller's state is the same either way.
        std::optional<state::CheckOutcome> known =
            fresh ? std::optional<state::CheckOutcome>(*fresh) : std::nullopt;
        QMetaObject::invokeMethod(
            this, [done = std::move(done), known] { done(known); }, Qt::QueuedConnection);
        return false;
    }
    login_target_ = target;
    login_done_ = std::move(done);
    // A request already in flight for it (the selection's) is waited for as well.
    checker_->check(record, LOGIN_LIMIT);
    login_wait_->start();
    return true;
}

void CheckScheduler::finish_login(std::optional<state::CheckOutcome> outcome) {
    login_wait_->stop();
    auto done = std::move(login_done_);
    login_done_ = nullptr;
    login_target_.reset();
    if (done) {
        done(std::move(outcome));
    }
}

bool CheckScheduler::listed(const state::CheckTarget& target) const {
    // Through the list's address index: asked for every target of a check of all after
    // a read, a pass over the whole list each time would be quadratic.
    const state::ServerList& list = model_.list();
    const std::span<const std::size_t> places = list.places_of(target.addr);
    return std::any_of(places.begin(), places.end(), [&](std::size_t place) {
        return state::check_target(list.view(place)) == target;
    });
}

void CheckScheduler::forget_unlisted() {
    if (debounced_ && !listed(state::check_target(*debounced_))) {
        debounce_->stop();
        debounced_.reset();
    }
    if (asked_ && !listed(state::check_target(*asked_))) {
        asked_.reset();
    }
    if (!checking_all()) {
        return;
    }
    const std::size_t before = batch_.size();
    std::erase_if(batch_, [this](const state::CheckTarget& target) { return !listed(target); });
    if (const std::size_t gone = before - batch_.size(); gone > 0) {
        batch_total_ -= gone;
        tally_.total -= gone;
        if (batch_.empty()) {
            end_batch(false);
        } else {
            emit check_progress(tally_.done, batch_total_);
        }
    }
}

void CheckScheduler::on_outcome(const state::CheckTarget& target,
                                const state::CheckOutcome& outcome) {
    // A login waiting for the server hears its answer all the same: it refuses a server
    // no longer listed itself.
    const bool still_listed = listed(target);
    if (still_listed) {
        model_.record_outcome(target, outcome);
    }
    if (asked_ && state::check_target(*asked_) == target) {
        const std::string name = asked_->name;
        asked_.reset();
        if (still_listed) {
            emit selected_checked(target, qs(state::selected_check_line(name, outcome)),
                                  qs(state::log_detail(outcome)));
        }
    }
    if (checking_all() && batch_.erase(target) > 0) {
        tally_.count(outcome);
        emit check_progress(tally_.done, batch_total_);
        if (batch_.empty()) {
            end_batch(false);
        }
    }
    if (login_done_ && login_target_ == target) {
        finish_login(outcome);
    }
}

}  // namespace gui
