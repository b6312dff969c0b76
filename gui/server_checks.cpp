#include "gui/server_checks.h"

#include <utility>

#include <QTimer>

#include "gui/window_support.h"
#include "state/check_texts.h"

namespace orvinta {

ServerChecks::ServerChecks(QObject* parent, state::ServerChecker::Options options)
    : QObject(parent), rest_(new QTimer(this)), login_wait_(new QTimer(this)) {
    // Outcomes arrive on the checker's threads and are posted to this object: what is
    // still queued when it goes is dropped with it, and the checker, destroyed first,
    // makes no call afterwards.
    checker_ = std::make_unique<state::ServerChecker>(
        [this](const std::string& addr, const state::ServerOutcome& outcome) {
            QMetaObject::invokeMethod(
                this, [this, addr, outcome] { on_outcome(addr, outcome); }, Qt::QueuedConnection);
        },
        std::move(options));
    rest_->setSingleShot(true);
    rest_->setInterval(SELECTION_REST_MS);
    connect(rest_, &QTimer::timeout, this, &ServerChecks::ask_selected);
    login_wait_->setSingleShot(true);
    login_wait_->setInterval(static_cast<int>(LOGIN_LIMIT.count()));
    connect(login_wait_, &QTimer::timeout, this, [this] { finish_login(false); });
}

ServerChecks::~ServerChecks() {
    checker_.reset();
}

void ServerChecks::set_enabled(bool on) {
    if (enabled_ == on) {
        return;
    }
    enabled_ = on;
    if (!on) {
        rest_->stop();
        resting_.reset();
        drop_requests();
    }
}

void ServerChecks::drop_requests() {
    checker_->cancel_pending();
    asked_.reset();
    end_batch();
    if (login_done_) {
        finish_login(false);
    }
}

std::optional<state::ServerOutcome> ServerChecks::outcome(const std::string& addr) const {
    return checker_->outcome(addr);
}

void ServerChecks::selection_changed(const std::vector<iiko_core::ServerRecord>& selected) {
    rest_->stop();
    resting_.reset();
    if (!enabled_ || selected.size() != 1) {
        return;
    }
    resting_ = selected.front();
    rest_->start();
}

void ServerChecks::ask_selected() {
    if (!resting_ || !enabled_) {
        return;
    }
    const iiko_core::ServerRecord record = std::move(*resting_);
    resting_.reset();
    if (checker_->has_fresh_outcome(record.addr)) {
        return;
    }
    asked_ = record;
    checker_->check(record);  // one already out reports when it ends
}

void ServerChecks::check_all(const std::vector<iiko_core::ServerRecord>& shown) {
    if (!enabled_ || checking_all()) {
        return;
    }
    // Each address once, though the list may hold it twice. The outcomes come through
    // the event loop, so the count starts before any of them.
    batch_.clear();
    for (const auto& record : shown) {
        if (batch_.insert(record.addr).second) {
            checker_->check(record);
        }
    }
    if (batch_.empty()) {
        return;
    }
    batch_total_ = batch_.size();
    batch_done_ = 0;
    batch_answering_ = 0;
    emit check_started(batch_total_);
    emit check_progress(0, batch_total_);
}

void ServerChecks::stop_all() {
    // Every request goes: also the selected server's and a login's, which the user
    // stopped with the rest.
    if (checking_all()) {
        drop_requests();
    }
}

void ServerChecks::end_batch() {
    if (!checking_all()) {
        return;
    }
    const std::size_t done = batch_done_;
    const std::size_t answering = batch_answering_;
    batch_.clear();
    batch_total_ = 0;
    emit check_ended(done, answering, done - answering);
}

void ServerChecks::check_for_login(const iiko_core::ServerRecord& record,
                                   std::function<void(std::optional<state::ServerOutcome>)> done) {
    if (!enabled_ || checker_->has_fresh_outcome(record.addr)) {
        // Posted, as a wait would call back: the caller's state is the same either way.
        std::optional<state::ServerOutcome> known =
            enabled_ ? checker_->outcome(record.addr) : std::nullopt;
        QMetaObject::invokeMethod(
            this, [done = std::move(done), known] { done(known); }, Qt::QueuedConnection);
        return;
    }
    login_addr_ = record.addr;
    login_done_ = std::move(done);
    // A request already out for it (the selection's) is waited for as well.
    checker_->check(record, LOGIN_LIMIT);
    login_wait_->start();
}

void ServerChecks::finish_login(bool answered_now) {
    login_wait_->stop();
    auto done = std::move(login_done_);
    login_done_ = nullptr;
    const std::string addr = std::move(login_addr_);
    login_addr_.clear();
    if (done) {
        done(answered_now ? checker_->outcome(addr) : std::optional<state::ServerOutcome>());
    }
}

void ServerChecks::on_outcome(const std::string& addr, const state::ServerOutcome& outcome) {
    emit outcome_arrived(qs(addr));
    if (asked_ && asked_->addr == addr) {
        const std::string name = asked_->name;
        asked_.reset();
        emit selected_checked(qs(state::selected_check_line(name, outcome)));
    }
    if (checking_all() && batch_.erase(addr) > 0) {
        ++batch_done_;
        if (outcome.result == state::CheckResult::answered) {
            ++batch_answering_;
        }
        emit check_progress(batch_done_, batch_total_);
        if (batch_.empty()) {
            end_batch();
        }
    }
    if (login_done_ && login_addr_ == addr) {
        finish_login(true);
    }
}

}  // namespace orvinta
