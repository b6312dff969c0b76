// The program's entry point: fix the data folders, hand over to a copy already running
// on them, or build the main window, run the event loop until the window is closed, then
// end without waiting for a login worker.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include "app/demo.h"
#include "app/start_commands.h"
#include "gui/activity_log.h"
#include "gui/first_paint.h"
#include "gui/later_starts.h"
#include "gui/login_worker.h"
#include "gui/main_window.h"
#include "gui/profile_watcher.h"
#include "gui/prompter.h"
#include "gui/qt_translation.h"
#include "gui/window_support.h"
#include "iiko_core/paths.h"
#include "platform/credentials.h"
#include "platform/env.h"
#include "platform/single_instance.h"
#include "state/settings.h"
#include "state/start_arguments.h"

namespace {

int refuse_to_start(const QString& text) {
    QMessageBox::critical(nullptr, QStringLiteral("Orvinta"), text);
    return 1;
}

// How long a later start waits for the running copy to come forward.
constexpr std::chrono::milliseconds RUNNING_COPY_ANSWER_TIME{2000};

// The first place among the user's copies on the settings folder, or null when every
// start may open a window: ORVINTA_ALLOW_SECOND_INSTANCE=1 (the test suites that start
// many windows), or no place can be claimed here (then `failure` says why, and the
// program runs as if it were the only one).
std::unique_ptr<platform::SingleInstance> claim_first_place(std::optional<std::string>& failure) {
    if (platform::get_env("ORVINTA_ALLOW_SECOND_INSTANCE") == "1") {
        return nullptr;
    }
    try {
        return std::make_unique<platform::SingleInstance>(state::APP_DIR);
    } catch (const std::exception& e) {
        failure = e.what();
        return nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // What the arguments ask for; a start that opens no window ends here.
    const std::vector<std::string> arguments = platform::program_arguments(argc, argv);
    const state::StartRequest start_request = state::parse_start_arguments(arguments);
    if (const auto exit_code = gui::run_start_command(start_request)) {
        return *exit_code;
    }

    // The data folders are found, and the reads of the server list and of the settings
    // begun, before the window system starts: a long list, and the colors and logins of
    // its servers, are then read while Qt starts (the settings of ten thousand servers
    // took some 9 ms of the main thread before the window could be built).
    std::optional<QString> refusal;
    std::unique_ptr<gui::ProfileWatcher::FirstRead> first_read;
    std::unique_ptr<state::SettingsRead> settings_read;
    std::unique_ptr<platform::SingleInstance> instance;
    std::optional<std::string> instance_failure;
    bool running_copy_silent = false;
    try {
        std::filesystem::path appdata;
        std::filesystem::path program_dir = platform::executable_dir();
        if (auto folder = gui::demo::wanted_folder()) {
            const auto sandbox = gui::demo::prepare(*folder, ORVINTA_STANDIN_CLIENT_PATH);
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
            // Another copy of the user on this settings folder would keep settings of its
            // own in memory and overwrite this one's: it shows its window instead.
            instance = claim_first_place(instance_failure);
            if (instance && !instance->is_first()) {
                // The running copy acts on the arguments (a link, say) in its window;
                // overlong ones are cut to what the hand-over carries, refused as they are.
                if (instance->ask_first_to_come_forward(RUNNING_COPY_ANSWER_TIME,
                                                        state::handed_arguments(arguments))) {
                    return 0;
                }
                running_copy_silent = true;
            } else {
                first_read = std::make_unique<gui::ProfileWatcher::FirstRead>();
                settings_read = std::make_unique<state::SettingsRead>();
            }
        }
    } catch (const std::exception& e) {
        refusal = QStringLiteral("Не удалось подготовить папку настроек:\n") + gui::qs(e.what());
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    // Qt's own texts (the buttons of boxes and dialogs, the context menus) read in
    // Russian. Compiled in, so it cannot go missing; were it unreadable, Qt's texts
    // would stay English. The main window shows none of them: there it is installed
    // right after the first paint, before anything can open a box or a menu.
    if (refusal) {
        gui::install_qt_translation();
        return refuse_to_start(*refusal);
    }
    if (running_copy_silent) {
        gui::install_qt_translation();
        QMessageBox::warning(nullptr, QStringLiteral("Orvinta"),
                             QStringLiteral("Orvinta уже запущена, но не отвечает"));
        return 1;
    }

    gui::MainWindow window(platform::make_system_credential_store(),
                           std::make_unique<gui::QtPrompter>(), std::move(first_read),
                           std::move(settings_read));
    QObject* later_starts = nullptr;
    if (instance) {
        later_starts = gui::answer_later_starts(std::move(instance), window);
    } else if (instance_failure) {
        window.activity_log().write("⚠ Не удалось проверить, не запущена ли Orvinta уже: " +
                                    *instance_failure);
    }
    gui::after_first_paint(window, [] { gui::install_qt_translation(); });
    // A link, --login or arguments not understood: acted on once the window is up. The
    // hooks installed last run first, so this goes through the event loop once more,
    // after Qt's translation and the saved password the others bring.
    gui::after_first_paint(window, [&window, &start_request] {
        QMetaObject::invokeMethod(
            &window, [&window, &start_request] { window.act_on_start(start_request); },
            Qt::QueuedConnection);
    });
    gui::exit_after_first_paint_if_asked(window);
    // For the start-up guard test only (gui/first_paint.h): stopped after the first
    // paint, then every server checked, as by "Проверить".
    gui::stop_after_first_paint_if_asked(window, [&window] {
        if (auto* check = window.findChild<QAbstractButton*>(QStringLiteral("check_button"))) {
            check->click();
        }
    });
    window.show();
    const int exit_code = application.exec();
    // The first place is given up before the program ends, its socket removed with it.
    delete later_starts;
    // The event loop has ended; the window is closed but still exists, and end_program
    // does not return, so it is never destroyed. A login worker may still be running: the
    // program does not wait for it, only for a profile write it may have in progress.
    gui::end_program(exit_code);
}
