// The program's entry point: fix the data folders, build the main window, run the
// event loop until the window is closed, then end without waiting for a login worker.
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include <QApplication>
#include <QMessageBox>

#include "app/demo.h"
#include "gui/first_paint.h"
#include "gui/login_worker.h"
#include "gui/main_window.h"
#include "gui/profile_watcher.h"
#include "gui/prompter.h"
#include "gui/window_support.h"
#include "iiko_core/paths.h"
#include "platform/credentials.h"
#include "platform/env.h"
#include "state/settings.h"

namespace {

int refuse_to_start(const QString& text) {
    QMessageBox::critical(nullptr, QStringLiteral("Orvinta"), text);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The data folders are found, and the server list's read begun, before the window
    // system starts: a long list is then read while Qt starts and the window is built.
    std::optional<QString> refusal;
    std::unique_ptr<orvinta::ProfileWatcher::FirstRead> first_read;
    try {
        std::filesystem::path appdata;
        std::filesystem::path program_dir = platform::executable_dir();
        if (auto folder = orvinta::demo::wanted_folder()) {
            const auto sandbox = orvinta::demo::prepare(*folder, ORVINTA_STANDIN_CLIENT_PATH);
            // The client started from here looks for its profiles under APPDATA too.
            qputenv("APPDATA", QByteArray::fromStdString(platform::path_to_utf8(sandbox.appdata)));
            appdata = sandbox.appdata;
            program_dir = sandbox.app_dir;  // a developer run keeps its settings here
        } else if (auto found = platform::appdata_dir()) {
            appdata = *found;
        } else {
            refusal = QStringLiteral(
                "Не задана переменная окружения APPDATA.\n\nБез неё программе негде найти "
                "профили клиента iiko и хранить свои настройки.");
        }
        if (!refusal) {
            iiko_core::set_appdata(appdata);
            state::init_app_dir(appdata, program_dir);
            first_read = std::make_unique<orvinta::ProfileWatcher::FirstRead>();
        }
    } catch (const std::exception& e) {
        refusal =
            QStringLiteral("Не удалось подготовить папку настроек:\n") + orvinta::qs(e.what());
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    if (refusal) {
        return refuse_to_start(*refusal);
    }

    orvinta::MainWindow window(platform::make_system_credential_store(),
                               std::make_unique<orvinta::QtPrompter>(), std::move(first_read));
    orvinta::exit_after_first_paint_if_asked(window);
    window.show();
    const int exit_code = application.exec();
    // The event loop has ended; the window is closed but still exists, and end_program
    // does not return, so it is never destroyed. A login worker may still be running: the
    // program does not wait for it, only for a profile write it may have in progress.
    orvinta::end_program(exit_code);
}
