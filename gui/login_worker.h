#pragma once
// The login worker: one thread per login that passed its checks, which prepares the
// client's profiles and starts the client, and its only way back to the main thread.
//
// The worker may outlive the window: the user can close the window while a login runs,
// and nothing waits for the worker. So the worker holds its own job and a shared
// MainThreadLink; it never touches the window, and whatever it posts after the window
// is gone is dropped. At the end of the program end_program makes sure a profile write
// in progress is finished first.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "state/login_session.h"

class QObject;

namespace gui {

// How long after a successful start the window closes when close_after_launch is on.
inline constexpr int CLOSE_AFTER_LAUNCH_MS = 1500;

// What a login worker reports, received on the main thread in the order it was posted.
class LoginEvents {
public:
    virtual ~LoginEvents() = default;
    virtual void login_line(const std::string& message) = 0;
    // The client was started and the window is to close after CLOSE_AFTER_LAUNCH_MS.
    virtual void close_after_launch() = 0;
    // The last report of every run, successful or not.
    virtual void login_finished() = 0;
};

// The worker's only way back to the main thread, shared by the window and its workers.
// Qt's queued call drops a call whose receiver is gone, but a worker could still reach a
// receiver being deleted while it posts: the lock here is what Qt does not give.
// The window's destructor cuts the link, and from then on whatever a worker posts is
// dropped. A posted call runs on the main thread, after every call posted before it,
// and only while the window exists.
class MainThreadLink {
public:
    // `receiver` lives on the main thread and goes with `events`; deleting it drops the
    // calls still queued for it.
    MainThreadLink(LoginEvents& events, QObject& receiver)
        : events_(&events), receiver_(&receiver) {}
    // Queues `call` for the main thread; false when the window is gone (nothing queued).
    bool post(std::function<void(LoginEvents&)> call);
    // Called by the window's destructor on the main thread.
    void cut();

private:
    std::mutex mutex_;
    LoginEvents* events_;
    QObject* receiver_;
};

// Starts one detached worker for `job`. A std::thread, not a QThread: a QThread must
// not be destroyed while it runs, and the worker may outlive the window and the program. Throws
// std::system_error when no thread can be started (then nothing runs and nothing is posted).
void start_login_worker(std::shared_ptr<MainThreadLink> link, const state::LoginJob& job);

// The body of the worker: do_login with the job's values, every line through `link`,
// then the delayed close after a successful start when the job asks for it, and last
// of all login_finished. Every error is reported as "Ошибка входа: {error}".
void run_login_job(const std::shared_ptr<MainThreadLink>& link, const state::LoginJob& job);

// Login workers of this process still running.
int login_workers_running();

// Ends the program once the event loop has returned: waits for a profile write in
// progress and keeps later ones from starting, flushes the standard streams, and ends
// the process without running static destructors, since a login worker may still be
// running and use them. A worker never keeps the program alive.
[[noreturn]] void end_program(int exit_code);

}  // namespace gui
