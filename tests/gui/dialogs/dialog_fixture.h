#pragma once
// What the dialogs' suites share: a prompter that records every box and answers as
// told, a temporary APPDATA with the client's profile and the settings file, the
// list actions wired as the main window wires them, and the offscreen environment.
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "gui/dialogs/color_picker.h"
#include "gui/prompter.h"
#include "iiko_core/server_record.h"
#include "state/server_list_actions.h"
#include "state/settings.h"

namespace dialog_test {

// One box or file dialog as it was shown.
struct Shown {
    QString kind;  // "info", "warning", "error", "ask", "open_file"
    QString title;
    QString text;  // for "open_file": the filters
    QWidget* owner;
    QString start_dir;
};

class RecordingPrompter : public orvinta::Prompter {
public:
    void info(QWidget* owner, const QString& title, const QString& text) override;
    void warning(QWidget* owner, const QString& title, const QString& text) override;
    void error(QWidget* owner, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text) override;
    QString open_file(QWidget* owner, const QString& title, const QString& start_dir,
                      const QString& filters) override;

    std::vector<Shown> shown;
    bool answer_yes = false;
    // The files "chosen" in turn; an empty answer (or none left) is a cancel.
    std::deque<QString> files;
};

// A temporary folder used as APPDATA and as the settings folder for the life of the
// object; profile writes use LF line ends.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    std::filesystem::path path() const;

    // A Default profile with these (name, address) entries; an empty name leaves the
    // entry without a name (the list does not show it).
    void write_profile(const std::vector<std::pair<std::string, std::string>>& servers) const;
    void write_raw_profile(const std::string& bytes) const;
    std::string read_profile() const;  // "" when there is none
    bool has_profile() const;

private:
    QTemporaryDir dir_;
};

// The main window's side of the list actions, as it wires them to the dialogs and the
// rules: its list, its colors, the start-up read error, the log and the prompter.
class ListWindow {
public:
    ListWindow();  // reads the list as the main window does at start
    QWidget& root() { return root_; }

    // The add dialog's callback.
    bool on_add(const std::string& name, const std::string& addr, QWidget* dialog);
    // "Удалить" with these rows selected.
    void delete_selected(const std::vector<std::string>& addrs);
    // "🎨 Назначить цвет" with these rows selected: the picker, or a box and nullptr.
    orvinta::ColorPicker* open_color_picker(const std::vector<std::string>& addrs);
    // The picker's callback with these rows selected.
    void apply_color(const std::vector<std::string>& addrs, const std::string& color);
    // The settings file with the colors, as the main window writes it after a change.
    void save_all();

    RecordingPrompter prompter;
    std::vector<iiko_core::ServerRecord> servers;
    std::optional<std::string> load_error;
    state::SettingsMap server_colors = state::SettingsMap::object();
    std::vector<std::string> log_lines;
    int saves = 0;    // settings writes
    int redraws = 0;  // list redraws

private:
    QWidget root_;
};

// The addresses of a list, in order.
std::vector<std::string> addrs_of(const std::vector<iiko_core::ServerRecord>& servers);

// Types `text` into `widget` one key event per character (Cyrillic included).
void type(QWidget* widget, const QString& text);
// Lets queued calls and deferred deletes run.
void settle();

void prepare_environment();

}  // namespace dialog_test

#define ORVINTA_DIALOG_TEST_MAIN(TestClass)     \
    int main(int argc, char** argv) {           \
        dialog_test::prepare_environment();     \
        QApplication application(argc, argv);   \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
