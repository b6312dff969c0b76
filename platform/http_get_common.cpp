/*
 * Passes a cancel from one thread to a request on another: a wake still set when the cancel comes
 * is called once, and one offered later is refused.
 */
#include "platform/http_get.h"

namespace platform {

void HttpCancel::cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    if (wake_) {
        // Runs under the lock, so clear_wake cannot return while a wake is running, and a wake
        // must not call back into this object.
        wake_();
        wake_ = nullptr;
    }
}

bool HttpCancel::is_cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool HttpCancel::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (cancelled_) {
        return false;
    }
    wake_ = std::move(wake);
    return true;
}

void HttpCancel::clear_wake() {
    std::lock_guard lock(mutex_);
    wake_ = nullptr;
}

}  // namespace platform
