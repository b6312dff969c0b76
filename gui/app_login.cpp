// The credential fields' check boxes, the two login modes and the login workflow of
// App: the checks of run_login, the worker thread that prepares the client's profiles
// and starts the client, and the way back from that thread to the window.
//
// The worker may outlive the window: the user can close the window while a login
// runs, and nothing waits for the worker. So the worker holds only copies of what it
// needs and a shared MainThreadLink; it never touches the App, and whatever it posts
// after the App is gone is dropped. At the end of the program end_program makes sure
// a profile write in progress is finished first.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

#include "iiko_core/login.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/text.h"
#include "gui/app.h"
#include "gui/window_support.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "state/credentials.h"

namespace orvinta {

namespace {

std::atomic<int> workers_running{0};

// Overwrites the whole buffer of `text` with zeros before it is released, so a
// password does not linger in freed memory. The volatile writes are not optimised away.
void secure_clear(std::string& text) noexcept {
    text.resize(text.capacity());  // no reallocation: the whole buffer becomes the text
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = '\0';
    }
    text.clear();
}

// A password as UTF-8, wiped when it goes.
class SecretText {
public:
    explicit SecretText(const QString& text) {
        QByteArray bytes = text.toUtf8();
        text_.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        bytes.fill('\0');
    }
    SecretText(const SecretText& other) : text_(other.text_) {}
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { secure_clear(text_); }
    const std::string& str() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

// What a worker is handed when it starts, fixed from then on.
struct LoginJob {
    std::string exe;
    std::string login;
    SecretText pwd;
    iiko_core::ServerRecord server;
    bool close_after;
    bool close_existing;
};

const QString INDIVIDUAL_NOTE = QStringLiteral(
    "Индивидуальные пароли хранятся отдельно для каждого сервера в системном хранилище "
    "Windows");

}  // namespace

// --- The way back to the main thread ---

bool MainThreadLink::post(std::function<void(App&)> call) {
    // Under the lock the receiver cannot be deleted: the App's destructor cuts the link
    // under the same lock before its receiver goes, and deleting the receiver drops
    // whatever was queued for it.
    const std::lock_guard lock(mutex_);
    if (!receiver_) {
        return false;
    }
    App* app = app_;
    return QMetaObject::invokeMethod(
        receiver_, [app, call = std::move(call)] { call(*app); }, Qt::QueuedConnection);
}

void MainThreadLink::cut() {
    const std::lock_guard lock(mutex_);
    app_ = nullptr;
    receiver_ = nullptr;
}

int App::login_workers_running() {
    return workers_running.load();
}

void end_program(int exit_code) {
    iiko_core::hold_profile_edits_for_exit();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

// --- The credential check boxes and the login modes ---

void App::toggle_show_pwd() {
    // The text in the field never changes; only how it is shown.
    pwd_entry->setEchoMode(show_pwd_var.get() ? QLineEdit::Normal : QLineEdit::Password);
}

void App::on_save_pwd_toggle() {
    if (login_mode_var.get() == LOGIN_MODE_INDIVIDUAL) {
        // Each server's password is stored at its login; the shared entry is not touched.
        write_log(INDIVIDUAL_NOTE);
        _save_all();
        return;
    }
    if (!save_pwd_var.get()) {
        state::delete_password(credentials(), state::CREDENTIAL_USER);
        write_log(QStringLiteral("Пароль удалён из системного хранилища"));
    } else if (!password_var.get().isEmpty()) {
        const SecretText password(password_var.get());
        try {
            state::write_password(credentials(), state::CREDENTIAL_USER, password.str());
            write_log(QStringLiteral("Пароль сохранён в системном хранилище"));
        } catch (const std::exception& e) {
            write_log(std::string("Не удалось сохранить пароль: ") + e.what());
        }
    }
    // With an empty field nothing is stored now; the next login with saving on does it.
    _save_all();
}

void App::on_credential_mode_change() {
    if (login_mode_var.get() == LOGIN_MODE_INDIVIDUAL) {
        const std::vector<std::string> addrs = _selected_addrs();
        if (addrs.size() == 1) {
            load_server_credentials(addrs.front());
        } else {
            login_var.set(QString());
            password_var.set(QString());
            status_var.set(
                QStringLiteral("Выберите один сервер для его индивидуальных учётных данных"));
        }
    } else {
        // The shared login and password come back; whatever the fields held is dropped.
        login_var.set(qs(state::get_text(cfg, "login")));
        password_var.set(save_pwd_var.get()
                             ? qs(state::read_password(credentials(), state::CREDENTIAL_USER))
                             : QString());
    }
    _save_all();
}

// --- The login workflow ---

void App::run_login() {
    // A request while a login runs (Enter, a double click) is dropped without a message.
    if (_login_running) {
        return;
    }
    // A selection change still waiting to be reported (Enter pressed right after an
    // arrow key) is handled first, so the fields hold the selected server's own values.
    flush_pending_select();
    const QString exe = iiko_exe_var.get();

    const std::vector<std::string> addrs = _selected_addrs();
    if (addrs.size() != 1) {
        prompter().error(root, QStringLiteral("Нужен один сервер"),
                         QStringLiteral("Выберите ровно один сервер для входа."));
        return;
    }

    bool exe_is_file = false;
    try {
        exe_is_file = platform::is_file(platform::path_from_utf8(u8(exe)));
    } catch (const std::exception&) {
        exe_is_file = false;
    }
    if (!exe_is_file) {
        prompter().error(root, QStringLiteral("Файл не найден"),
                         QStringLiteral("Не найден BackOffice.exe:\n") + exe +
                             QStringLiteral("\n\nПроверьте путь в настройках."));
        return;
    }

    const std::string addr = addrs.front();
    const std::string login = iiko_core::trim_unicode_ws(u8(login_var.get()));
    const SecretText password(password_var.get());
    const QString mode = login_mode_var.get();
    if (mode == LOGIN_MODE_INDIVIDUAL) {
        // Stored before the checks below, so also an empty login or password.
        save_current_credentials(addr, login, password.str());
    }

    if (login.empty()) {
        prompter().error(root, QStringLiteral("Нет логина"),
                         QStringLiteral("Введите логин для входа."));
        return;
    }
    if (password.empty()) {
        prompter().error(root, QStringLiteral("Нет пароля"),
                         QStringLiteral("Введите пароль для входа."));
        return;
    }

    // Where the list holds an address twice, the first record of it is the server.
    const iiko_core::ServerRecord* server = nullptr;
    for (const auto& record : servers) {
        if (record.addr == addr) {
            server = &record;
            break;
        }
    }
    if (!server) {
        prompter().error(root, QStringLiteral("Сервер не найден"),
                         QStringLiteral("Сервер «") + qs(addr) +
                             QStringLiteral("» отсутствует в конфигурации."));
        return;
    }

    if (mode == LOGIN_MODE_UNIFIED && save_pwd_var.get()) {
        try {
            state::write_password(credentials(), state::CREDENTIAL_USER, password.str());
        } catch (const std::exception& e) {
            write_log(std::string("Не удалось сохранить пароль: ") + e.what());
        }
    }

    cfg["iiko_exe"] = u8(exe);
    if (mode == LOGIN_MODE_UNIFIED) {
        cfg["login"] = login;
    } else if (!cfg.contains("login")) {
        cfg["login"] = "";
    }
    cfg["last_server"] = addr;
    cfg["save_password"] = save_pwd_var.get();
    cfg["login_mode"] = u8(mode);
    _save_all();  // a failure is logged there; the login goes on

    _login_running = true;
    login_button->setEnabled(false);
    write_log("Подключение к серверу «" + server->name + "»…");

    auto job = std::make_unique<LoginJob>(
        LoginJob{u8(exe), login, password, *server, state::get_bool(cfg, "close_after_launch"),
                 state::get_bool(cfg, "close_existing_backoffice")});
    ++workers_running;
    try {
        // Detached: it never keeps the program alive (see end_program).
        std::thread([link = link_, job = std::move(job)]() mutable {
            try {
                _login_thread(link, job->exe, job->login, job->pwd.str(), job->server,
                              job->close_after, job->close_existing);
            } catch (...) {
                // Only a failure to post could get here; nothing is left to tell.
            }
            job.reset();  // wipes the worker's copy of the password
            link.reset();
            --workers_running;
        }).detach();
    } catch (const std::exception& e) {
        // No thread could be started: no login runs, so the button comes back.
        --workers_running;
        write_log(std::string("Ошибка входа: ") + e.what());
        _login_finished();
    }
}

void App::_login_thread(const std::shared_ptr<MainThreadLink>& link, const std::string& exe,
                        const std::string& login, const std::string& pwd,
                        const iiko_core::ServerRecord& server, bool close_after,
                        bool close_existing) {
    // Every line goes to the main thread; none of them holds the password.
    const iiko_core::LogCallback log = [link](const std::string& line) {
        link->post([line](App& app) { app.write_log(line); });
    };
    try {
        iiko_core::do_login(exe, login, pwd, server, log, close_existing);
        log("Авторизация запущена для сервера «" + server.name + "»");
        if (close_after) {
            // A timer cannot be started from this thread: the main thread starts it, bound
            // to the App, so it cannot fire once the App is gone.
            link->post([](App& app) {
                QWidget* window = app.root;
                QTimer::singleShot(CLOSE_AFTER_LAUNCH_MS, app.context_.get(),
                                   [window] { window->close(); });
            });
        }
    } catch (const std::exception& e) {
        log(std::string("Ошибка входа: ") + e.what());
    } catch (...) {
        log("Ошибка входа: неизвестная ошибка");
    }
    link->post([](App& app) { app._login_finished(); });
}

void App::_login_finished() {
    _login_running = false;
    if (login_button) {
        login_button->setEnabled(true);
    }
}

}  // namespace orvinta
