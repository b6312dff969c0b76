#pragma once
// Shared pieces of the GUI suites: a private sandbox used as APPDATA and settings
// folder, a main window built on it with an in-memory credential store and a
// prompter that records every box, and the offscreen environment. The tests reach the
// window's widgets as a user or a screen reader would: by object name and accessible
// name.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "gui/main_window.h"
#include "gui/prompter.h"
#include "iiko_core/server_record.h"
#include "memory_credential_store.h"
#include "state/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace orvinta {
class ServerListPanel;
}

namespace gui_test {

// What a box showed.
struct Shown {
    QString kind;  // "info", "warning", "error", "ask", "open_file"
    QString title;
    QString text;
    QWidget* owner;
};

class RecordingPrompter : public orvinta::Prompter {
public:
    explicit RecordingPrompter(std::vector<Shown>& log) : log_(log) {}
    void info(QWidget* owner, const QString& title, const QString& text) override {
        log_.push_back({QStringLiteral("info"), title, text, owner});
    }
    void warning(QWidget* owner, const QString& title, const QString& text) override {
        log_.push_back({QStringLiteral("warning"), title, text, owner});
    }
    void error(QWidget* owner, const QString& title, const QString& text) override {
        log_.push_back({QStringLiteral("error"), title, text, owner});
    }
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text) override {
        log_.push_back({QStringLiteral("ask"), title, text, owner});
        return answer_yes;
    }
    QString open_file(QWidget* owner, const QString& title, const QString&,
                      const QString&) override {
        log_.push_back({QStringLiteral("open_file"), title, QString(), owner});
        return QString();
    }
    bool answer_yes = false;

private:
    std::vector<Shown>& log_;
};

// A temporary folder used as APPDATA and as the settings folder; the profile store
// and the settings point into it for the life of the object.
class Sandbox {
public:
    Sandbox();
    std::filesystem::path path() const;
    std::filesystem::path default_config() const;
    std::filesystem::path settings_file() const;

    // A Default profile with these (name, address) entries, in order.
    void write_profile(const std::vector<std::pair<std::string, std::string>>& servers) const;
    void write_raw_profile(const std::string& bytes) const;
    void write_settings(const state::SettingsMap& settings) const;
    void write_raw_settings(const std::string& bytes) const;
    std::string read_settings_text() const;

private:
    QTemporaryDir dir_;
};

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
    explicit Window(bool show = true, std::unique_ptr<MemoryCredentialStore> store = nullptr,
                    std::unique_ptr<platform::CredentialStore> other_store = nullptr);
    ~Window();
    orvinta::MainWindow& main() { return *window_; }
    // Shows a window made hidden, as the constructor shows one, and lets it settle.
    void show();
    QWidget& root() { return *window_; }
    MemoryCredentialStore& store() { return *store_; }
    std::vector<Shown>& shown() { return shown_; }
    // From now on every yes/no question is answered Yes.
    void prompter_answers_yes() { prompter_->answer_yes = true; }

    // The widgets: the fields by their accessible names, the rest by object name.
    QLineEdit* login_field() const;
    QLineEdit* password_field() const;
    QLineEdit* search_field() const;
    QComboBox* color_filter() const;
    QTreeView* list() const;
    QCheckBox* save_password_box() const;
    QCheckBox* show_password_box() const;
    QPushButton* login_button() const;
    QLabel* status_label() const;
    orvinta::ServerListPanel* server_list() const;

    QString status() const;
    const QStringList& log_lines() const;
    // The messages of the log, without their times, from `first` on (the line index).
    QStringList messages_after(qsizetype first) const;

    // The names of the rows as shown, top to bottom ("Серверы не найдены" for the
    // placeholder row).
    QStringList row_names() const;
    // Selects exactly these rows (model rows), as a click and Ctrl+clicks would.
    void select_rows(const std::vector<int>& rows);
    // A new text in a field, as an edit by the user leaves it.
    static void set_text(QLineEdit* field, const QString& text);
    // Types into a line edit as the user would: one key event per character (also
    // for Cyrillic, which QTest::keyClicks cannot send).
    static void type(QWidget* widget, const QString& text);
    // Lets queued calls (selection reports, posted log lines) run.
    static void settle();

private:
    std::vector<Shown> shown_;
    RecordingPrompter* prompter_ = nullptr;
    MemoryCredentialStore* store_ = nullptr;
    std::unique_ptr<orvinta::MainWindow> window_;
};

// Sets up the offscreen environment (no display, a private runtime folder) before
// QApplication is made.
void prepare_environment();

}  // namespace gui_test

#define ORVINTA_GUI_TEST_MAIN(TestClass)        \
    int main(int argc, char** argv) {           \
        gui_test::prepare_environment();        \
        QApplication application(argc, argv);   \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
