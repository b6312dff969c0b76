#pragma once
// What the login suites share: the stand-in client installed in the sandbox as
// BackOffice.exe with a record file of its own, and waiting for a login to end.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QtTest>

#include "gui/login_worker.h"
#include "gui/main_window.h"
#include "gui_fixture.h"
#include "log_lines.h"
#include "sandbox.h"

namespace gui_test {

// The stand-in client copied to <sandbox>/<folder>/BackOffice.exe. It records the
// arguments it was started with in this test's own file: the variable is set here,
// and the client inherits it from the test process. Stand-ins in several folders of
// one sandbox share the file; the first argument tells which one was started.
class StandinClient {
public:
    explicit StandinClient(const Sandbox& sandbox, const std::string& folder = "client")
        : exe_(sandbox.root() / folder / "BackOffice.exe"),
          record_(sandbox.root() / "client-args.txt") {
        std::filesystem::create_directories(exe_.parent_path());
        std::filesystem::copy_file(ORVINTA_STANDIN_CLIENT, exe_,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(exe_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        qputenv("ORVINTA_STANDIN_ARGS_FILE", QByteArray::fromStdString(record_.string()));
        qunsetenv("ORVINTA_STANDIN_LINGER_MS");
    }
    ~StandinClient() { qunsetenv("ORVINTA_STANDIN_ARGS_FILE"); }

    const std::filesystem::path& exe() const { return exe_; }
    QString exe_text() const { return QString::fromStdString(exe_.string()); }
    const std::filesystem::path& record() const { return record_; }

    // The arguments of the client's start, once it has recorded them; empty when no
    // client was started within the wait.
    std::vector<std::string> recorded(int timeout_ms = 10000) const {
        if (!QTest::qWaitFor([this] { return std::filesystem::exists(record_); }, timeout_ms)) {
            return {};
        }
        std::ifstream in(record_, std::ios::binary);
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);) {
            args.push_back(line);
        }
        return args;
    }

private:
    std::filesystem::path exe_;
    std::filesystem::path record_;
};

// A home folder of the test's own while it lives, so that the desktop Qt reports (where
// shortcuts are made) is in it; no Desktop folder is made.
class Home {
public:
    Home() : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", QByteArray::fromStdString(dir_.path().string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir_ / "config").string()));
    }
    ~Home() {
        qputenv("HOME", home_);
        qputenv("XDG_CONFIG_HOME", config_);
    }
    std::filesystem::path desktop() const { return dir_ / "Desktop"; }

private:
    QByteArray home_;
    QByteArray config_;
    test_support::TempDir dir_;
};

// Waits, running the event loop, until the login's finish notice has run (the login
// button is enabled again) and its worker has ended.
inline bool wait_for_login_end(const Window& window, int timeout_ms = 20000) {
    return QTest::qWaitFor(
        [&window] {
            return window.login_button()->isEnabled() && gui::login_workers_running() == 0;
        },
        timeout_ms);
}

// The messages of the log (without their times), from the last one that starts with
// `first` on.
inline QStringList messages_from(const QStringList& lines, const QString& first) {
    QStringList messages;
    for (const QString& line : lines) {
        messages << test_support::log_message(line);
    }
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].startsWith(first)) {
            return messages.mid(i);
        }
    }
    return {};
}

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The row menu of the selection, open (Shift+F10 in the search, as a user opens it); null
// when it did not open.
inline QMenu* open_row_menu(Window& window) {
    // The menu's keys belong to the active window; a dialog closed just before leaves none.
    QApplication::setActiveWindow(&window.root());
    window.search_field()->setFocus();
    QTest::keyClick(window.search_field(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = nullptr;
    if (!QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
            2000)) {
        qWarning("the row menu did not open");
    }
    return menu;
}

inline QAction* menu_action(QMenu* menu, const char* object_name) {
    return menu ? menu->findChild<QAction*>(QString::fromLatin1(object_name)) : nullptr;
}

// Chooses the row menu's item `object_name` for the selection; false when the menu did
// not open or the item is missing or disabled.
inline bool choose_from_menu(Window& window, const char* object_name) {
    QMenu* menu = open_row_menu(window);
    QAction* action = menu_action(menu, object_name);
    if (menu) {
        menu->close();
    }
    if (!action || !action->isEnabled()) {
        return false;
    }
    action->trigger();
    Window::settle();
    return true;
}

}  // namespace gui_test
