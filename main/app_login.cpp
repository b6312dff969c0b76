// The credential fields' check boxes and the login workflow of App.
//
// The full workflow arrives with its own change: the credential modes
// (on_save_pwd_toggle, on_credential_mode_change) and, after the checks below,
// storing the credentials and settings, the worker thread (_login_thread) and its
// finish notice (_login_finished). They belong in this file.
#include <QLineEdit>

#include "main/app.h"
#include "main/ui_common.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace orvinta {

void App::toggle_show_pwd() {
    // The text in the field never changes; only how it is shown.
    pwd_entry->setEchoMode(show_pwd_var.get() ? QLineEdit::Normal : QLineEdit::Password);
}

void App::on_save_pwd_toggle() {
    // Storing and deleting the shared password arrives with the credential modes; until
    // then the box only records its value, which the next save writes.
}

void App::on_credential_mode_change() {
    // Arrives with the credential modes (the settings dialog is its only caller).
}

void App::run_login() {
    // A request while a login runs is dropped without a message.
    if (_login_running) {
        return;
    }
    const QString exe = iiko_exe_var.get();

    if (_selected_addrs().size() != 1) {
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

    // The remaining steps (credentials, settings, the worker) arrive with the login
    // workflow.
}

}  // namespace orvinta
