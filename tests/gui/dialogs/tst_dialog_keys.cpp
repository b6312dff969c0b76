// Enter and Esc in every dialog, pressed where the focus is as a user would press them,
// each dialog opened through the main window's own button: Enter does what the primary
// button does (the add dialog adds the server, the settings dialog saves, the import's
// preview adds the rows checked, from its rows too, where Space ticks a row), and keeps
// its own meaning in the table of clients by version and in the log's text view; a
// focused button takes Enter itself; Esc closes each dialog with nothing saved.
#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include "gui_fixture.h"

using gui_test::Sandbox;
using gui_test::Window;
using json = nlohmann::ordered_json;

namespace {

// The widget the keys go to; the suite ends at once without one, since no key would
// reach the dialog.
QWidget* focused() {
    QWidget* widget = QApplication::focusWidget();
    if (!widget) {
        qFatal("no widget has the focus");
    }
    return widget;
}

void press(Qt::Key key) {
    QTest::keyClick(focused(), key);
    Window::settle();
}

void type(const QString& text) {
    Window::type(focused(), text);
}

// The dialog named `name` that the window has open, made the active window as the
// window system makes a new one.
QDialog* active_dialog(Window& window, const char* name) {
    QDialog* dialog = window.dialog(name);
    if (!dialog) {
        qFatal("no dialog %s is open", name);
    }
    QApplication::setActiveWindow(dialog);
    if (!QTest::qWaitForWindowActive(dialog)) {
        qWarning("the dialog %s did not become active", name);
    }
    return dialog;
}

bool lists_addr(const std::string& profile, const std::string& addr) {
    return profile.find("<ServerAddr>" + addr + "</ServerAddr>") != std::string::npos;
}

// A dialog opened through the window's button and changed as a user would before
// changing their mind; returns the dialog Esc then closes.
struct EscCase {
    const char* name;
    std::function<QDialog*(Window&)> open_and_change;
};

const std::vector<EscCase>& esc_cases() {
    static const std::vector<EscCase> cases{
        {"add server",
         [](Window& window) {
             window.click("add_button");
             QDialog* dialog = active_dialog(window, "add_server_dialog");
             type(QStringLiteral("Кафе"));
             press(Qt::Key_Tab);
             type(QStringLiteral("cafe.iiko.it"));
             return dialog;
         }},
        {"settings",
         [](Window& window) {
             window.click("settings_button");
             QDialog* dialog = active_dialog(window, "settings_dialog");
             gui_test::find_named<QCheckBox>(*dialog, "topmost_check")->click();
             QLineEdit* path = gui_test::find_named<QLineEdit>(*dialog, "iiko_exe_entry");
             path->setFocus();
             type(QStringLiteral("\\other.exe"));
             return dialog;
         }},
        {"color picker",
         [](Window& window) {
             window.select_rows({0});
             window.click("color_button");
             QDialog* dialog = active_dialog(window, "color_picker");
             press(Qt::Key_Tab);  // on to another swatch, none chosen
             return dialog;
         }},
        {"import preview",
         [](Window& window) {
             // The file is read when the preview opens; the folder may go afterwards.
             const test_support::TempDir folder;
             test_support::write_bytes(folder / "servers.csv",
                                       "Кафе;cafe.iiko.it\r\nБар;bar.iiko.it\r\n");
             window.prompter().files.push_back(
                 QString::fromStdString((folder / "servers.csv").string()));
             window.root().findChild<QAction*>(QStringLiteral("import_action"))->trigger();
             QDialog* dialog = active_dialog(window, "import_dialog");
             press(Qt::Key_Space);  // the first row no longer checked
             // The file dialog was answered; what Esc leaves behind is checked from here.
             window.shown().clear();
             return dialog;
         }},
        {"log window",
         [](Window& window) {
             window.click("settings_button");
             QDialog* settings = active_dialog(window, "settings_dialog");
             Window::click(*settings, "log_button");
             QDialog* log = active_dialog(window, "log_window");
             gui_test::find_named<QPlainTextEdit>(*log, "log_view")->setFocus();
             // Enter is the view's: the window stays.
             press(Qt::Key_Return);
             if (!log->isVisible()) {
                 qFatal("Enter closed the log window");
             }
             return log;
         }},
    };
    return cases;
}

}  // namespace

class TestDialogKeys : public QObject {
    Q_OBJECT

private slots:
    void name_tab_address_enter_adds_the_server_and_closes_the_dialog() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        Window window;
        window.click("add_button");
        QPointer<QDialog> dialog = active_dialog(window, "add_server_dialog");
        QCOMPARE(focused()->accessibleName(), QStringLiteral("Название"));

        // Enter with the fields empty: the field check's box, and the dialog stays.
        press(Qt::Key_Return);
        QCOMPARE(window.shown().size(), 1u);
        QCOMPARE(window.shown()[0].owner, dialog.data());
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        QCOMPARE(window.row_names(), QStringList{"Alpha"});

        type(QStringLiteral("Кафе «Ромашка»"));
        press(Qt::Key_Tab);
        QCOMPARE(focused()->accessibleName(),
                 QStringLiteral("Адрес (например, my-restaurant.iiko.it)"));
        type(QStringLiteral("cafe.iiko.it"));
        press(Qt::Key_Return);
        QVERIFY(dialog.isNull());
        QCOMPARE(window.shown().size(), 1u);
        QVERIFY(lists_addr(sandbox.read_default(), "cafe.iiko.it"));
        QVERIFY(window.row_names().contains(QStringLiteral("Кафе «Ромашка»")));
    }

    void enter_saves_the_settings_but_stays_in_the_table_of_clients() {
        Sandbox sandbox;
        sandbox.write_settings({{"iiko_exe", "C:\\iiko\\BackOffice.exe"},
                                {"iiko_exe_by_version", {{"8.4", "D:\\8.4\\BackOffice.exe"}}}});
        Window window;
        const qsizetype first = window.log_lines().size();
        const std::string before = sandbox.read_settings_text();
        window.click("settings_button");
        QPointer<QDialog> dialog = active_dialog(window, "settings_dialog");
        auto* table = gui_test::find_named<QTableWidget>(*dialog, "version_clients_table");

        // In the table, Enter neither saves nor closes: with a row chosen it does
        // nothing, and in a cell being edited it ends the edit.
        table->setFocus();
        table->setCurrentCell(0, 0);
        press(Qt::Key_Return);
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        press(Qt::Key_F2);
        QVERIFY(table->isAncestorOf(focused()));
        type(QStringLiteral("8.5"));
        press(Qt::Key_Return);
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("8.5"));
        QCOMPARE(sandbox.read_settings_text(), before);

        // In a field, Enter saves what the dialog shows, and the dialog closes.
        gui_test::find_named<QLineEdit>(*dialog, "iiko_exe_entry")->setFocus();
        press(Qt::Key_Return);
        QVERIFY(dialog.isNull());
        const json saved = sandbox.read_settings();
        QCOMPARE(saved["iiko_exe_by_version"], (json{{"8.5", "D:\\8.4\\BackOffice.exe"}}));
        QCOMPARE(saved["iiko_exe"], json("C:\\iiko\\BackOffice.exe"));
        QCOMPARE(window.messages_after(first), QStringList{"Настройки сохранены"});
    }

    void enter_in_the_import_preview_adds_the_rows_checked_from_the_rows_too() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const test_support::TempDir folder;
        test_support::write_bytes(folder / "servers.csv",
                                  "Кафе;cafe.iiko.it\r\nБар;bar.iiko.it\r\n");
        Window window;
        window.prompter().files.push_back(
            QString::fromStdString((folder / "servers.csv").string()));
        window.root().findChild<QAction*>(QStringLiteral("import_action"))->trigger();
        QPointer<QDialog> dialog = active_dialog(window, "import_dialog");
        const std::string before = sandbox.read_default();
        // The rows have the focus; Space ticks the row, Enter is "Добавить". With no row
        // ticked there is nothing to add, and the preview stays.
        QCOMPARE(focused()->accessibleName(), QStringLiteral("Серверы из файла"));
        press(Qt::Key_Space);
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        press(Qt::Key_Return);
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        QCOMPARE(sandbox.read_default(), before);
        press(Qt::Key_Space);
        QCOMPARE(focused()->accessibleName(), QStringLiteral("Серверы из файла"));
        press(Qt::Key_Return);
        QVERIFY(dialog.isNull());
        QVERIFY(lists_addr(sandbox.read_default(), "bar.iiko.it"));
        QVERIFY(!lists_addr(sandbox.read_default(), "cafe.iiko.it"));
        QVERIFY(window.row_names().contains(QStringLiteral("Бар")));
    }

    void enter_on_a_focused_button_presses_that_button() {
        Sandbox sandbox;
        sandbox.write_settings({{"topmost", false}});
        Window window;
        const std::string before = sandbox.read_settings_text();
        window.click("settings_button");
        QPointer<QDialog> dialog = active_dialog(window, "settings_dialog");
        gui_test::find_named<QCheckBox>(*dialog, "topmost_check")->click();
        gui_test::find_named<QPushButton>(*dialog, "cancel_button")->setFocus();
        press(Qt::Key_Return);
        QVERIFY(dialog.isNull());
        QCOMPARE(sandbox.read_settings_text(), before);
    }

    void esc_closes_each_dialog_with_nothing_saved_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < static_cast<int>(esc_cases().size()); ++i) {
            QTest::newRow(esc_cases()[i].name) << i;
        }
    }

    void esc_closes_each_dialog_with_nothing_saved() {
        QFETCH(int, index);
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        sandbox.write_settings({{"iiko_exe", "C:\\iiko\\BackOffice.exe"}, {"topmost", false}});
        Window window;
        const qsizetype first = window.log_lines().size();
        const std::string profile = sandbox.read_default();
        const std::string settings = sandbox.read_settings_text();
        QPointer<QDialog> dialog = esc_cases()[index].open_and_change(window);
        QVERIFY(dialog && dialog->isVisible());

        press(Qt::Key_Escape);
        QVERIFY(dialog.isNull());
        QCOMPARE(sandbox.read_default(), profile);
        QCOMPARE(sandbox.read_settings_text(), settings);
        QVERIFY(window.shown().empty());
        QCOMPARE(window.messages_after(first), QStringList());
        QCOMPARE(window.row_names(), QStringList{"Alpha"});
        QVERIFY(!window.row_color(0).isValid());
    }
};

ORVINTA_GUI_TEST_MAIN(TestDialogKeys)

#include "tst_dialog_keys.moc"
