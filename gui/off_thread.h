#pragma once
// Work that may block for long (a share that is away answers a single call only after
// tens of seconds) run on a thread of its own, its result handed to an object on the
// window's thread. The thread is never joined: the window goes on, and may close, while
// it runs. A receiver gone by the time the work ends gets nothing, and nothing of it is
// touched: the thread only holds the shared guard, which the receiver clears as it goes.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <QMetaObject>
#include <QObject>

namespace gui {

class OffThread {
public:
    explicit OffThread(QObject* receiver) : guard_(std::make_shared<Guard>(receiver)) {}
    ~OffThread() {
        const std::lock_guard lock(guard_->mutex);
        guard_->receiver = nullptr;
    }
    OffThread(const OffThread&) = delete;
    OffThread& operator=(const OffThread&) = delete;

    // Runs `work` on a new thread, then `done` with its result on the receiver's thread,
    // unless the receiver (or this object) is gone by then. `work` must not throw and
    // must hold nothing of the receiver's. False, and nothing run, when no thread can be
    // had now.
    template <class Work, class Done>
    bool run(Work work, Done done) {
        try {
            start(std::move(work), std::move(done));
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

private:
    template <class Work, class Done>
    void start(Work work, Done done) {
        std::thread([guard = guard_, work = std::move(work), done = std::move(done)]() mutable {
            auto result = work();
            const std::lock_guard lock(guard->mutex);
            if (guard->receiver) {
                // Posted while the receiver is known to be there; a post to an object
                // deleted later is dropped with it.
                QMetaObject::invokeMethod(
                    guard->receiver,
                    [done = std::move(done), result = std::move(result)]() mutable {
                        done(std::move(result));
                    },
                    Qt::QueuedConnection);
            }
        }).detach();
    }

    struct Guard {
        explicit Guard(QObject* r) : receiver(r) {}
        std::mutex mutex;
        QObject* receiver;
    };
    std::shared_ptr<Guard> guard_;
};

}  // namespace gui
