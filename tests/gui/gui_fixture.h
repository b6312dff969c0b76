#pragma once
// Shared pieces of the GUI suites: a main window built on the sandbox (APPDATA and
// settings folder) with an in-memory credential store and a prompter that records
// every box, and the offscreen environment. The tests reach the window's widgets, and
// the dialogs it opens, as a user or a screen reader would: by object name and
// accessible name.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>

#include "gui/main_window.h"
#include "gui/qt_translation.h"
#include "memory_credential_store.h"
#include "recording_prompter.h"
#include "settings_sandbox.h"
#include "state/server_checker.h"
#include "state/settings.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace gui {
class ServerListPanel;
}

namespace gui_test {

using RecordingPrompter = test_support::RecordingPrompter;
using Shown = test_support::Shown;
// The sandbox of every GUI suite: APPDATA with the client's profile, and the settings
// folder.
using Sandbox = test_support::SettingsSandbox;

// The first widget of kind T under `parent` that screen readers know as `name`.
template <class T>
T* find_by_accessible_name(const QWidget& parent, const QString& name) {
    for (T* widget : parent.findChildren<T*>()) {
        if (widget->accessibleName() == name) {
            return widget;
        }
    }
    return nullptr;
}

// The widget of kind T named `object_name` under `parent`; the test fails (a fatal
// message) when there is none, since every test below would be meaningless.
template <class T>
T* find_named(const QWidget& parent, const char* object_name) {
    T* widget = parent.findChild<T*>(QString::fromLatin1(object_name));
    if (!widget) {
        qFatal("no widget named %s", object_name);
    }
    return widget;
}

using MemoryCredentialStore = test_support::MemoryCredentialStore;

// A main window on the sandbox. The window is shown (offscreen) unless told not to.
// It runs on `store` (a fresh one when none is given), or on `other_store` when that is
// given (then store() must not be used).
class Window {
public:
    // The settings come from `settings_read` when given, as at the program's start.
    explicit Window(bool show = true, std::unique_ptr<MemoryCredentialStore> store = nullptr,
                    std::unique_ptr<platform::CredentialStore> other_store = nullptr,
                    std::unique_ptr<state::SettingsRead> settings_read = nullptr);
    ~Window();
    gui::MainWindow& main() { return *window_; }
    // Shows a window made hidden, as the constructor shows one, and lets it settle.
    void show();
    QWidget& root() { return *window_; }
    MemoryCredentialStore& store() { return *store_; }
    // Every box and file dialog shown so far.
    std::vector<Shown>& shown() { return prompter_->shown; }
    RecordingPrompter& prompter() { return *prompter_; }
    // From now on every yes/no question is answered Yes.
    void prompter_answers_yes() { prompter_->answer_yes = true; }

    // Presses the button named `object_name` in the main window (or in `parent`), as a
    // click would, and lets what it started settle.
    void click(const char* object_name) { click(root(), object_name); }
    static void click(QWidget& parent, const char* object_name);
    // The dialogs named `object_name` that the window has open, the oldest first; the
    // newest of them, or nullptr when none is open.
    QList<QDialog*> dialogs(const char* object_name);
    QDialog* dialog(const char* object_name);

    // The widgets: the fields by their accessible names, the rest by object name.
    QLineEdit* login_field() const;
    QLineEdit* password_field() const;
    QLineEdit* search_field() const;
    QComboBox* color_filter() const;
    QTreeView* list() const;
    QCheckBox* save_password_check() const;
    QCheckBox* show_password_box() const;
    QPushButton* login_button() const;
    QLabel* status_label() const;
    gui::ServerListPanel* server_list() const;

    // The addresses of the selected rows, top to bottom, as the list shows them.
    std::vector<std::string> selected_addresses() const;
    // Chooses a login mode as the user does: "Настройки", the radio button named
    // `radio_name` ("shared_radio", "individual_radio"), "Сохранить".
    void choose_login_mode(const char* radio_name);

    QString status() const;
    const QStringList& log_lines() const;
    // The messages of the log, without their times, from `first` on (the line index).
    QStringList messages_after(qsizetype first) const;

    // The names of the rows as shown, top to bottom ("Серверы не найдены" for the
    // placeholder row); their addresses; the selected rows, top to bottom; a row's tint
    // (invalid for none); the count beside the list's heading.
    QStringList row_names() const;
    QStringList row_addresses() const;
    std::vector<int> selected_rows() const;
    QColor row_color(int row) const;
    QString count_text() const;
    // Selects exactly these rows (model rows), as a click and Ctrl+clicks would.
    void select_rows(const std::vector<int>& rows);
    // A new text in a field, as an edit by the user leaves it.
    static void set_text(QLineEdit* field, const QString& text);
    // Types into a line edit as the user would: one key event per character (also
    // for Cyrillic, which QTest::keyClicks cannot send).
    static void type(QWidget* widget, const QString& text);
    // Lets queued calls (selection reports, posted log lines) and deferred deletes (of
    // closed dialogs) run.
    static void settle();

private:
    RecordingPrompter* prompter_ = nullptr;
    MemoryCredentialStore* store_ = nullptr;
    std::unique_ptr<gui::MainWindow> window_;
};

// How the suites' windows ask servers their state and version: servers on the loopback
// (the stand-in iiko server) for real; any other is never asked, its request waiting
// unanswered until the window goes, so no suite sends anything beyond this machine.
state::ServerChecker::Options loopback_checks();

// Sets up the offscreen environment (no display, a private runtime folder) before
// QApplication is made.
void prepare_environment();

}  // namespace gui_test

// Qt's own texts are in Russian, as the program sets them up at its start.
#define ORVINTA_GUI_TEST_MAIN(TestClass)                          \
    int main(int argc, char** argv) {                             \
        gui_test::prepare_environment();                          \
        QApplication application(argc, argv);                     \
        if (!gui::install_qt_translation()) {                 \
            qFatal("Qt's Russian translation could not be read"); \
        }                                                         \
        TestClass test;                                           \
        return QTest::qExec(&test, argc, argv);                   \
    }
