#include "gui/login_worker.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

#include <QObject>

#include "iiko_core/login.h"
#include "iiko_core/profile_store.h"

namespace gui {

namespace {
std::atomic<int> workers_running{0};
}

bool MainThreadLink::post(std::function<void(LoginEvents&)> call) {
    // Under the lock the receiver cannot be deleted: the window's destructor cuts the
    // link under the same lock before its receiver goes, and deleting the receiver drops
    // whatever was queued for it.
    const std::lock_guard lock(mutex_);
    if (!receiver_) {
        return false;
    }
    LoginEvents* events = events_;
    return QMetaObject::invokeMethod(
        receiver_, [events, call = std::move(call)] { call(*events); }, Qt::QueuedConnection);
}

void MainThreadLink::cut() {
    const std::lock_guard lock(mutex_);
    events_ = nullptr;
    receiver_ = nullptr;
}

void start_login_worker(std::shared_ptr<MainThreadLink> link, const state::LoginJob& job) {
    auto own = std::make_unique<state::LoginJob>(job);
    ++workers_running;
    try {
        // Detached: it never keeps the program alive (see end_program).
        std::thread([link = std::move(link), job = std::move(own)]() mutable {
            try {
                run_login_job(link, *job);
            } catch (...) {
                // Only a failure to post could get here; nothing is left to tell.
            }
            job.reset();  // wipes the worker's copy of the password
            link.reset();
            --workers_running;
        }).detach();
    } catch (...) {
        --workers_running;
        throw;
    }
}

void run_login_job(const std::shared_ptr<MainThreadLink>& link, const state::LoginJob& job) {
    // Every line goes to the main thread; none of them holds the password.
    const iiko_core::LogCallback log = [link](const std::string& line) {
        link->post([line](LoginEvents& events) { events.login_line(line); });
    };
    try {
        iiko_core::do_login(job.iiko_exe, job.login, job.password.str(), job.server, log,
                            job.close_existing_backoffice);
        log("Авторизация запущена для сервера «" + job.server.name + "»");
        if (job.close_after_launch) {
            // A timer cannot be started from this thread: the window starts it.
            link->post([](LoginEvents& events) { events.close_after_launch(); });
        }
    } catch (const std::exception& e) {
        log(std::string("Ошибка входа: ") + e.what());
    } catch (...) {
        log("Ошибка входа: неизвестная ошибка");
    }
    link->post([](LoginEvents& events) { events.login_finished(); });
}

int login_workers_running() {
    return workers_running.load();
}

void end_program(int exit_code) {
    iiko_core::hold_profile_edits_for_exit();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

}  // namespace gui
