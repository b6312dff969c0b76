// The settings dialog as "Настройки" opens it on the main window: the values of the
// moment it opened, the file dialog and its filters, one dialog at a time, the log
// button; and what a save leaves behind: the settings file (every key and value, the
// file's key order, keys the program does not know), always-on-top applied to the
// window at once, the credential fields refilled only on a change of the login mode,
// and the log line "Настройки сохранены".
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QRadioButton>
#include <QTableWidget>
#include <QWindow>

#include "gui_fixture.h"

using gui_test::Sandbox;
using gui_test::Window;
using json = nlohmann::ordered_json;

namespace {

// The settings dialog "Настройки" opened on `window`.
QDialog* open(Window& window) {
    // Returns whatever dialog is found under that name after the click, so a second call while one
    // is open gives back the same object. Tests keep the result in a QPointer, because a save, a
    // cancel or a close deletes the dialog and the QPointer then turns null by itself.
    window.click("settings_button");
    return window.dialog("settings_dialog");
}

// The helpers from here on look the widget up anew at the moment of the call and dereference the
// dialog, so it must still exist. After a press that closes it, call open() again before using
// them.
QLineEdit* iiko_exe_entry(QDialog* dialog) {
    return gui_test::find_named<QLineEdit>(*dialog, "iiko_exe_entry");
}

QCheckBox* check(QDialog* dialog, const char* name) {
    return gui_test::find_named<QCheckBox>(*dialog, name);
}

QRadioButton* radio(QDialog* dialog, const char* name) {
    return gui_test::find_named<QRadioButton>(*dialog, name);
}

QPushButton* button(QDialog* dialog, const char* name) {
    return gui_test::find_named<QPushButton>(*dialog, name);
}

// Clicks the middle of the button and lets the window settle. The click may delete the dialog, so
// nothing here touches it afterwards, and callers test their QPointer straight after the call.
void press(QDialog* dialog, const char* name) {
    QTest::mouseClick(button(dialog, name), Qt::LeftButton);
    Window::settle();
}

// A check box as the user ticks or unticks it: by a click, only when it must change.
void set_checked(QDialog* dialog, const char* name, bool on) {
    // The state is read first because a click toggles: clicking a box that is already as wanted
    // would turn it the wrong way.
    QCheckBox* box = check(dialog, name);
    if (box->isChecked() != on) {
        // The click lands near the left edge, on the box or the start of its text: a check box 24
        // pixels high is clicked at (8, 12). A check box stretched wider than its text does not
        // react to clicks beyond the text, so the default click in the middle could miss.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // A failed comparison returns from this helper and not from the test that called it. The test
    // is marked as failed but runs on to its next line.
    QCOMPARE(box->isChecked(), on);
}

QTableWidget* clients_table(QDialog* dialog) {
    return gui_test::find_named<QTableWidget>(*dialog, "version_clients_table");
}

// The table's rows as "version | path".
QStringList client_rows(QDialog* dialog) {
    // Reads the text of the items, so a version still being typed in an open cell editor does not
    // appear until the editor has handed it over. Both cells of a row must have an item, since the
    // pointers are used unchecked.
    QTableWidget* table = clients_table(dialog);
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        rows << table->item(row, 0)->text() + QStringLiteral(" | ") + table->item(row, 1)->text();
    }
    return rows;
}

void select_client_row(QDialog* dialog, int row) {
    // The row is both selected and made current, so the selection and the current cell agree.
    // Moving the current cell away from one being edited also makes Qt commit that editor's text
    // to its item and close it.
    clients_table(dialog)->selectRow(row);
    clients_table(dialog)->setCurrentCell(row, 0);
}

// The editor of the version cell that "Добавить…" opens, as the user types into it.
QLineEdit* version_editor(QDialog* dialog) {
    // Cell editors are descendants of the table, not direct children, which the recursive search
    // of findChildren covers. A closed editor can linger hidden until it is deleted, hence the
    // test for visibility. With no cell being edited the result is null, which callers check
    // before typing.
    for (QLineEdit* editor : clients_table(dialog)->findChildren<QLineEdit*>()) {
        if (editor->isVisible()) {
            return editor;
        }
    }
    return nullptr;
}

}  // namespace

// The tests share no state. A typical one fills a Sandbox with settings, builds a Window on it,
// opens the dialog, works it with clicks and typing, then compares the settings file, the log
// lines and the window itself. The Sandbox is declared before the Window, so the file is there
// when the window starts and the window is destroyed first. A slot ending in _data supplies the
// rows for the slot of the same name without that ending.
class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void shows_the_values_it_was_opened_with() {
        Sandbox sandbox;
        // Three of these values differ from what the dialog shows for absent keys (boxes unticked,
        // the shared mode), so seeing them proves they were read from the file. The false for
        // close_existing_backoffice cannot prove that, as it looks the same as an absent key.
        sandbox.write_settings({{"iiko_exe", "D:\\iiko\\BackOffice.exe"},
                                {"close_after_launch", true},
                                {"close_existing_backoffice", false},
                                {"topmost", true},
                                {"login_mode", "individual"}});
        Window window;
        QPointer<QDialog> dialog = open(window);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &window.root());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Настройки"));
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        // Room below the login modes for the list of named credentials, as far as the
        // screen has room; beyond that the settings scroll above buttons that stay in view.
        const int room = dialog->screen()->availableGeometry().height() - 24;
        // The height is the smaller of 866 and the available screen height less 24: a screen with
        // 800 pixels available gives 776, one with 1040 gives 866.
        QCOMPARE(dialog->size(), QSize(610, std::min(866, room)));
        // With the maximum equal to the current size, the dialog cannot be enlarged.
        QCOMPARE(dialog->maximumSize(), dialog->size());
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("settings_scroll"));
        QVERIFY(scroll);
        // The two ancestor checks belong together: the save button lies outside the scroll area
        // while a setting lies inside it, so scrolling moves the settings and leaves the button in
        // place.
        QVERIFY(!scroll->isAncestorOf(dialog->findChild<QPushButton*>(QStringLiteral("save_button"))));
        QVERIFY(scroll->isAncestorOf(check(dialog, "topmost_check")));
        QCOMPARE(iiko_exe_entry(dialog)->text(), QStringLiteral("D:\\iiko\\BackOffice.exe"));
        QCOMPARE(iiko_exe_entry(dialog)->accessibleName(), QStringLiteral("Путь к BackOffice.exe"));
        QVERIFY(check(dialog, "close_after_launch_check")->isChecked());
        QVERIFY(!check(dialog, "close_existing_backoffice_check")->isChecked());
        QVERIFY(check(dialog, "topmost_check")->isChecked());
        // Both radio buttons are checked, not just one, because a login mode the dialog does not
        // know leaves neither of them ticked.
        QVERIFY(!radio(dialog, "shared_radio")->isChecked());
        QVERIFY(radio(dialog, "individual_radio")->isChecked());
        QCOMPARE(check(dialog, "close_after_launch_check")->text(),
                 QStringLiteral("Закрывать приложение после запуска iikoOffice"));
        QCOMPARE(check(dialog, "close_existing_backoffice_check")->text(),
                 QStringLiteral("Закрывать открытые iikoOffice перед новым подключением"));
        QCOMPARE(check(dialog, "topmost_check")->text(), QStringLiteral("Поверх всех окон"));
        QCOMPARE(radio(dialog, "shared_radio")->text(),
                 QStringLiteral("Единые для всех серверов (по умолчанию)"));
        QCOMPARE(radio(dialog, "individual_radio")->text(),
                 QStringLiteral("Индивидуальные для каждого сервера"));
        QCOMPARE(radio(dialog, "shared_radio")->property("role").toString(),
                 QStringLiteral("setting"));
        // From the main window the log button is always there, at the left; "Отмена"
        // and "Сохранить" at the right, "Сохранить" not the primary button.
        QCOMPARE(button(dialog, "log_button")->text(), QStringLiteral("Журнал работы"));
        // geometry() is relative to a widget's parent, so comparisons like this one hold only
        // between widgets placed in the same coordinates. Moving one of these buttons into a
        // nested container would change what the numbers mean.
        QVERIFY(button(dialog, "log_button")->geometry().right() <
                button(dialog, "cancel_button")->geometry().left());
        QVERIFY(button(dialog, "cancel_button")->geometry().right() <
                button(dialog, "save_button")->geometry().left());
        // QRect::right() is the last column inside the rectangle, one less than left plus width,
        // hence the extra 1. In a dialog 610 wide the button ends at column 591, which leaves
        // columns 592 to 609, 18 pixels, free at the right.
        QCOMPARE(button(dialog, "save_button")->geometry().right(), dialog->width() - 18 - 1);
        // A dynamic property that was never set reads as an invalid QVariant, for which isNull()
        // is true. An ordinary button therefore has no role at all, unlike the radio button above,
        // whose role is "setting".
        QVERIFY(button(dialog, "save_button")->property("role").isNull());
        // The version at the foot, below the buttons, inside the dialog.
        auto* version = gui_test::find_named<QLabel>(*dialog, "version_label");
        // The two literals are joined at compile time, so ORVINTA_PROJECT_VERSION has to be a
        // string literal and not a number or a variable.
        QCOMPARE(version->text(), QStringLiteral("Orvinta " ORVINTA_PROJECT_VERSION));
        QCOMPARE(version->accessibleName(), version->text());
        QVERIFY(version->isVisible());
        QVERIFY(version->geometry().top() > button(dialog, "save_button")->geometry().bottom());
        QVERIFY(version->geometry().bottom() < dialog->height());
        // The close box is "Отмена": nothing is saved.
        dialog->close();
        Window::settle();
        // The QPointer turns null only when the dialog is really deleted, so this proves more than
        // that it was hidden. Without the settling before it, a deletion still waiting in the
        // event loop could be missed.
        QVERIFY(dialog.isNull());
        // Counting from 0 takes in the whole log since the window started, so a save at any moment
        // of this test would show up.
        QVERIFY(!window.messages_after(0).contains(QStringLiteral("Настройки сохранены")));
    }

    // Covers the table of clients by version: its texts, its place between the main path and the
    // check boxes, and which of its buttons work while no row is selected.
    void shows_the_clients_by_version_below_the_path() {
        Sandbox sandbox;
        // 9.1 is put before 8.4 on purpose for the comparison below: the json type here keeps the
        // order of insertion, and the table must show the file's order. Sorting the versions
        // upwards would swap the rows and fail the test.
        sandbox.write_settings(
            {{"iiko_exe_by_version",
              {{"9.1", "D:\\iiko 9.1\\BackOffice.exe"}, {"8.4", "D:\\iiko 8.4\\BackOffice.exe"}}}});
        Window window;
        QPointer<QDialog> dialog = open(window);
        QTableWidget* table = clients_table(dialog);
        QCOMPARE(table->accessibleName(), QStringLiteral("Клиенты по версиям"));
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Версия"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Путь к BackOffice.exe"));
        // The list stands in its own parentheses because the preprocessor does not treat braces as
        // grouping: without them the comma between the two rows would split the list into extra
        // macro arguments.
        QCOMPARE(client_rows(dialog),
                 (QStringList{QStringLiteral("9.1 | D:\\iiko 9.1\\BackOffice.exe"),
                              QStringLiteral("8.4 | D:\\iiko 8.4\\BackOffice.exe")}));
        QVERIFY(iiko_exe_entry(dialog)->geometry().bottom() < table->geometry().top());
        QVERIFY(table->geometry().bottom() <
                check(dialog, "close_after_launch_check")->geometry().top());
        const struct {
            const char* name;
            QString text;
        } buttons[] = {{"add_version_client_button", QStringLiteral("Добавить…")},
                       {"change_version_client_button", QStringLiteral("Изменить путь…")},
                       {"remove_version_client_button", QStringLiteral("Удалить")}};
        for (const auto& b : buttons) {
            QCOMPARE(button(dialog, b.name)->text(), b.text);
            QCOMPARE(button(dialog, b.name)->accessibleName(), b.text);
            QVERIFY(button(dialog, b.name)->isVisible());
        }
        // Nothing selected: no row to change or remove.
        QVERIFY(!button(dialog, "change_version_client_button")->isEnabled());
        // The counterpart is in the next test, where selecting a row enables the button that
        // changes a path.
        QVERIFY(!button(dialog, "remove_version_client_button")->isEnabled());
        // Installed clients are looked for on Windows only.
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("find_installed_button")));
        // The last radio button still has room above the buttons at the bottom.
        QVERIFY(radio(dialog, "individual_radio")->geometry().bottom() <
                button(dialog, "save_button")->geometry().top());
        dialog->close();
    }

    // Runs through adding, changing and removing in a single dialog. The table starts as 8, 7; one
    // added row makes it 8, 7, new; changing row 0 and removing row 1 leave 8, new, and that is
    // what the save must write, in that order.
    void adds_changes_and_removes_clients_by_version_and_saves_them_in_order() {
        Sandbox sandbox;
        sandbox.write_settings({{"iiko_exe", "C:\\iiko\\BackOffice.exe"},
                                {"iiko_exe_by_version", {{"8", "D:\\8.exe"}, {"7", "D:\\7.exe"}}},
                                {"zeta", 1}});
        Window window;
        QPointer<QDialog> dialog = open(window);
        // Added through the same file dialog as the main path; cancelled, nothing added.
        window.prompter().files = {QString(), QStringLiteral("/opt/iiko 9.1/BackOffice.exe"),
                                   QStringLiteral("/opt/iiko 8/BackOffice.exe")};
        // The queued answers are used up in order, one for each file dialog. This press receives
        // the empty string, which stands for a cancelled dialog, so the table still has its two
        // rows; the next press receives the path with 9.1.
        press(dialog, "add_version_client_button");
        QCOMPARE(clients_table(dialog)->rowCount(), 2);
        press(dialog, "add_version_client_button");
        // The cancelled file dialog is recorded as well, so two presses give two entries, and the
        // loop below checks both for the same title, filters and owner.
        QCOMPARE(window.shown().size(), 2u);
        for (const auto& shown : window.shown()) {
            QCOMPARE(shown.kind, QStringLiteral("open_file"));
            QCOMPARE(shown.title, QStringLiteral("Выберите BackOffice.exe"));
            QCOMPARE(shown.text, QStringLiteral("Исполняемые файлы (*.exe);;Все файлы (*.*)"));
            QCOMPARE(shown.owner, dialog.data());
        }
        // The new row's version is being edited; typed, it counts at the save.
        QLineEdit* editor = version_editor(dialog);
        QVERIFY(editor);
        // The spaces around the version are deliberate: the table must keep them as typed while
        // the file gets "9.1".
        Window::type(editor, QStringLiteral(" 9.1 "));
        // The path of the first row changed, the second row removed.
        select_client_row(dialog, 0);
        QVERIFY(button(dialog, "change_version_client_button")->isEnabled());
        // Takes the third queued answer, the path with 8 in it, for the row selected above. The
        // version of that row stays 8; the path alone changes.
        press(dialog, "change_version_client_button");
        // Row 1 is version 7 at this point. Once it is removed, the added row moves up from index
        // 2 to index 1, which is where the comparison below expects it.
        select_client_row(dialog, 1);
        press(dialog, "remove_version_client_button");
        // The dialog shows paths with the separators of the platform: on Windows the slashes
        // become backslashes, elsewhere the path is unchanged. Building the expected text the same
        // way lets the test hold on both.
        const QString nine =
            QDir::toNativeSeparators(QStringLiteral("/opt/iiko 9.1/BackOffice.exe"));
        const QString eight =
            QDir::toNativeSeparators(QStringLiteral("/opt/iiko 8/BackOffice.exe"));
        // The version stands as typed; the save trims it.
        QCOMPARE(client_rows(dialog),
                 (QStringList{QStringLiteral("8 | ") + eight, QStringLiteral(" 9.1  | ") + nine}));
        press(dialog, "save_button");
        QVERIFY(dialog.isNull());
        const json saved = sandbox.read_settings();
        // Objects of ordered_json are stored as a sequence, so this comparison covers the order of
        // the versions as well as their paths: 9.1 before 8 would fail.
        QCOMPARE(saved["iiko_exe_by_version"],
                 (json{{"8", eight.toStdString()}, {"9.1", nine.toStdString()}}));
        // The key keeps its place in the file; the main path stays as it was.
        QCOMPARE(saved.begin().key(), std::string("iiko_exe"));
        QCOMPARE((++saved.begin()).key(), std::string("iiko_exe_by_version"));
        QCOMPARE(saved["iiko_exe"], std::string("C:\\iiko\\BackOffice.exe"));
        // The next dialog shows what was saved.
        dialog = open(window);
        // The version now reads without its spaces, since this dialog shows the values as they
        // were saved, not as they were typed into the one before.
        QCOMPARE(client_rows(dialog),
                 (QStringList{QStringLiteral("8 | ") + eight, QStringLiteral("9.1 | ") + nine}));
        dialog->close();
    }

    void a_client_without_a_version_or_a_version_twice_is_refused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // Two spaces rather than an empty text: a version made of blanks counts as missing, in
        // line with the trimming at the save.
        QTest::newRow("no version")
            << QStringLiteral("  ")
            << QStringLiteral("Укажите версию сервера для каждого клиента.");
        // 8.4 is already in the file the test writes, so typing it for the added row makes the
        // second use of the same version.
        QTest::newRow("a version twice")
            << QStringLiteral("8.4") << QStringLiteral("Версия «8.4» указана дважды.");
    }
    void a_client_without_a_version_or_a_version_twice_is_refused() {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        Sandbox sandbox;
        sandbox.write_settings({{"iiko_exe_by_version", {{"8.4", "D:\\8.4.exe"}}}});
        // The raw text is kept rather than the parsed values, so that even a rewrite with equal
        // content but another layout or key order would be noticed after the refusal.
        const std::string before = sandbox.read_settings_text();
        Window window;
        QPointer<QDialog> dialog = open(window);
        window.prompter().files = {QStringLiteral("/opt/BackOffice.exe")};
        press(dialog, "add_version_client_button");
        QVERIFY(version_editor(dialog));
        Window::set_text(version_editor(dialog), typed);
        // The save is pressed with the new row just filled in. It has to see that row's version,
        // or the missing or repeated one would slip past the check.
        press(dialog, "save_button");
        // A refusal keeps the dialog open, so what was entered is not lost and can be corrected.
        // The warning is the last entry shown; the entry before it is the file dialog that added
        // the row.
        QVERIFY(!dialog.isNull());
        QCOMPARE(window.shown().back().kind, QStringLiteral("warning"));
        QCOMPARE(window.shown().back().title, QStringLiteral("Клиенты по версиям"));
        QCOMPARE(window.shown().back().text, text);
        QCOMPARE(window.shown().back().owner, dialog.data());
        QCOMPARE(sandbox.read_settings_text(), before);
        QVERIFY(!window.messages_after(0).contains(QStringLiteral("Настройки сохранены")));
        dialog->close();
    }

    void a_table_left_alone_keeps_a_malformed_value_and_adds_no_key_data() {
        QTest::addColumn<QString>("file");
        // The number 5 stands where a path text is expected. The table shows no rows for such a
        // map, yet a save must not take the empty table for a wish to delete the key.
        QTest::newRow("not a map of texts: no clients shown, written back as it was")
            << R"({"iiko_exe_by_version":{"8.4":5}})";
        QTest::newRow("no clients by version: no key added") << "{}";
    }
    void a_table_left_alone_keeps_a_malformed_value_and_adds_no_key() {
        QFETCH(QString, file);
        Sandbox sandbox;
        const json settings = json::parse(file.toStdString());
        sandbox.write_settings(settings);
        Window window;
        QPointer<QDialog> dialog = open(window);
        QCOMPARE(clients_table(dialog)->rowCount(), 0);
        press(dialog, "save_button");
        QVERIFY(dialog.isNull());
        const json saved = sandbox.read_settings();
        // Neither row has this key at the start, so finding it proves that the save did write the
        // file. Without this check the unchanged or absent map below could simply mean that
        // nothing was saved.
        QVERIFY(saved.contains("close_after_launch"));
        QCOMPARE(saved.contains("iiko_exe_by_version"), settings.contains("iiko_exe_by_version"));
        // The lookup is guarded because operator[] on a const json object requires the key to
        // exist; in the row with an empty file there is nothing to look up.
        if (settings.contains("iiko_exe_by_version")) {
            QCOMPARE(saved["iiko_exe_by_version"], settings["iiko_exe_by_version"]);
        }
    }

    void the_closing_options_come_from_the_file_and_count_as_off_when_absent() {
        Sandbox sandbox;
        // A value of the wrong kind (a hand edit) counts as absent.
        sandbox.write_settings(
            {{"close_after_launch", true}, {"close_existing_backoffice", "yes"}});
        Window window;
        QPointer<QDialog> dialog = open(window);
        QVERIFY(check(dialog, "close_after_launch_check")->isChecked());
        QVERIFY(!check(dialog, "close_existing_backoffice_check")->isChecked());
        QVERIFY(!check(dialog, "topmost_check")->isChecked());
        // The file has no login_mode here, and an absent mode counts as the shared one. That
        // differs from an unknown mode, which ticks neither button.
        QVERIFY(radio(dialog, "shared_radio")->isChecked());
        dialog->close();
    }

    // Follows the main path through a choice, a cancelled choice and a cancelled dialog: the
    // choice changes the field at once, but the file stays untouched as long as nothing is saved.
    void picks_the_client_through_the_file_dialog() {
        Sandbox sandbox;
        sandbox.write_settings({{"iiko_exe", "C:\\iiko\\BackOffice.exe"}});
        Window window;
        QPointer<QDialog> dialog = open(window);
        window.prompter().files = {QStringLiteral("/opt/iiko/BackOffice.exe"), QString()};
        press(dialog, "browse_button");
        QCOMPARE(window.shown().size(), 1u);
        QCOMPARE(window.shown()[0].kind, QStringLiteral("open_file"));
        QCOMPARE(window.shown()[0].title, QStringLiteral("Выберите BackOffice.exe"));
        QCOMPARE(window.shown()[0].text,
                 QStringLiteral("Исполняемые файлы (*.exe);;Все файлы (*.*)"));
        // The file dialog is given no starting folder, even though the field already holds a path.
        QVERIFY(window.shown()[0].start_dir.isEmpty());
        QCOMPARE(window.shown()[0].owner, dialog.data());
        const QString chosen = iiko_exe_entry(dialog)->text();
        QCOMPARE(chosen, QDir::toNativeSeparators(QStringLiteral("/opt/iiko/BackOffice.exe")));
        // Cancelled: the field stays.
        press(dialog, "browse_button");
        QCOMPARE(iiko_exe_entry(dialog)->text(), chosen);
        // Chosen, then "Отмена": nothing is saved, and the next dialog shows the old path.
        const std::string before = sandbox.read_settings_text();
        press(dialog, "cancel_button");
        QVERIFY(dialog.isNull());
        QCOMPARE(sandbox.read_settings_text(), before);
        QVERIFY(!window.messages_after(0).contains(QStringLiteral("Настройки сохранены")));
        // The new dialog starts from the settings in effect and not from the fields of the
        // cancelled one, so the path picked there is gone.
        dialog = open(window);
        QCOMPARE(iiko_exe_entry(dialog)->text(), QStringLiteral("C:\\iiko\\BackOffice.exe"));
        dialog->close();
    }

    void keeps_the_team_list_as_typed_data() {
        QTest::addColumn<QString>("opened");  // the file's value; "" for no key
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("written");  // the file has the key after the save
        // After C++ unescaping the text is \\server\share\servers.csv. The path must come back
        // from the file exactly like that, with both leading backslashes.
        QTest::newRow("UNC path") << "" << QStringLiteral("\\\\server\\share\\servers.csv") << true;
        QTest::newRow("mapped drive") << QStringLiteral("\\\\nas\\old.csv")
                                      << QStringLiteral("Z:\\Команда\\список серверов.csv") << true;
        // Together with the row after it this fixes the rule for an empty field: a key that was in
        // the file is written with an empty text, and a key that was never there is not added.
        QTest::newRow("emptied") << QStringLiteral("\\\\nas\\old.csv") << "" << true;
        QTest::newRow("left empty") << ""
                                    << "" << false;
    }
    void keeps_the_team_list_as_typed() {
        QFETCH(QString, opened);
        QFETCH(QString, typed);
        QFETCH(bool, written);
        Sandbox sandbox;
        // The inner braces hold a pair whose first element is a text, which the json library turns
        // into an object with one key. The other branch writes an object without keys, so that an
        // absent key is tested and not an empty value.
        sandbox.write_settings(opened.isEmpty() ? json::object()
                                                : json{{"team_list", opened.toStdString()}});
        Window window;
        QPointer<QDialog> dialog = open(window);
        auto* field = gui_test::find_named<QLineEdit>(*dialog, "team_list_entry");
        QCOMPARE(field->text(), opened);
        QCOMPARE(field->accessibleName(), QStringLiteral("Список команды"));
        QVERIFY(field->isVisible());
        QVERIFY(clients_table(dialog)->geometry().bottom() < field->geometry().top());
        Window::set_text(field, typed);
        press(dialog, "save_button");
        QVERIFY(dialog.isNull());
        json saved = sandbox.read_settings();
        QCOMPARE(saved.contains("team_list"), written);
        // This json is not const, so looking up an absent key would quietly insert a null. The
        // lookup is therefore done only where the key is expected.
        if (written) {
            QCOMPARE(saved["team_list"], typed.toStdString());
        }
        dialog = open(window);
        QCOMPARE(gui_test::find_named<QLineEdit>(*dialog, "team_list_entry")->text(), typed);
        dialog->close();
    }

    void picks_the_team_list_through_the_file_dialog_and_the_window_follows_it() {
        Sandbox sandbox;
        const std::filesystem::path file = sandbox.root() / "share" / "team.csv";
        // Creates the folder but not the file, so the path leads to an existing place where the
        // list itself is missing. That is what the log line at the end must report.
        std::filesystem::create_directories(file.parent_path());
        Window window;
        QPointer<QDialog> dialog = open(window);
        window.prompter().files = {QString::fromStdString(file.string()), QString()};
        press(dialog, "team_list_browse_button");
        QCOMPARE(window.shown().size(), 1u);
        QCOMPARE(window.shown()[0].kind, QStringLiteral("open_file"));
        QCOMPARE(window.shown()[0].title, QStringLiteral("Выберите список команды"));
        QCOMPARE(window.shown()[0].text, QStringLiteral("Файлы CSV (*.csv);;Все файлы (*.*)"));
        QCOMPARE(window.shown()[0].owner, dialog.data());
        auto* field = gui_test::find_named<QLineEdit>(*dialog, "team_list_entry");
        const QString chosen = QDir::toNativeSeparators(QString::fromStdString(file.string()));
        QCOMPARE(field->text(), chosen);
        // Cancelled: the field stays.
        press(dialog, "team_list_browse_button");
        QCOMPARE(field->text(), chosen);
        press(dialog, "save_button");
        QCOMPARE(sandbox.read_settings()["team_list"], chosen.toStdString());
        // The window looks at the file it was given: there is none yet.
        const QString line = QStringLiteral("Список команды недоступен (файл не найден)");
        // The line need not be in the log as soon as the save returns. The macro keeps the event
        // loop running and checks again until the line appears, giving up after 20 seconds; when
        // it appears early, the test goes on at once.
        QTRY_VERIFY_WITH_TIMEOUT(window.messages_after(0).contains(line), 20000);
    }

    // Each row gives a path to type, the mode in the file and an optional click on a radio button,
    // followed by what the file and the login field must hold after the save.
    void saves_what_it_shows_data() {
        QTest::addColumn<QString>("typed_path");
        QTest::addColumn<QString>("opened_mode");
        QTest::addColumn<QString>("click");  // "", "shared_radio", "individual_radio"
        QTest::addColumn<QString>("saved_path");
        QTest::addColumn<QString>("saved_mode");
        // The login field afterwards: "набрано" as typed when the fields were not
        // refilled; the shared login saved: a save of the settings never writes the field.
        QTest::addColumn<QString>("login_field");
        QTest::addColumn<QString>("saved_login");
        // The path has two spaces in front and a no-break space and a tab behind; the saved text
        // has none of them. The mode does not change, so the login field keeps what was typed.
        QTest::newRow("path trimmed")
            << QStringLiteral("  C:\\x\\BackOffice.exe\u00A0\t") << "unified"
            << ""
            << "C:\\x\\BackOffice.exe"
            << "unified" << QStringLiteral("набрано") << QStringLiteral("общий");
        // An emptied field is saved as an empty text and replaces "old"; it is not taken to mean
        // that the former path should stay.
        QTest::newRow("path emptied")
            << ""
            << "unified"
            << ""
            << ""
            << "unified" << QStringLiteral("набрано") << QStringLiteral("общий");
        // No server selected: individual mode empties the fields.
        QTest::newRow("mode chosen") << "p"
                                     << "unified"
                                     << "individual_radio"
                                     << "p"
                                     << "individual" << QString() << QStringLiteral("общий");
        // Without a click the unknown mode is written back as it was, so opening and saving the
        // dialog does not change it. It counts as unchanged, and the login field is not refilled.
        QTest::newRow("unknown mode kept")
            << "p"
            << "legacy"
            << ""
            << "p"
            << "legacy" << QStringLiteral("набрано") << QStringLiteral("общий");
        // Going from the unknown mode to the shared one is a change of mode, so the field is
        // refilled: "набрано" gives way to the shared login "общий".
        QTest::newRow("unknown mode replaced")
            << "p"
            << "legacy"
            << "shared_radio"
            << "p"
            << "unified" << QStringLiteral("общий") << QStringLiteral("общий");
    }
    void saves_what_it_shows() {
        QFETCH(QString, typed_path);
        QFETCH(QString, opened_mode);
        QFETCH(QString, click);
        QFETCH(QString, saved_path);
        QFETCH(QString, saved_mode);
        QFETCH(QString, login_field);
        QFETCH(QString, saved_login);
        Sandbox sandbox;
        sandbox.write_settings({{"iiko_exe", "old"},
                                {"close_existing_backoffice", true},
                                {"login", "общий"},
                                {"login_mode", opened_mode.toStdString()}});
        Window window;
        // The field gets a text that differs from the shared login in the file. A refill after the
        // save would replace it, which makes a refill visible in each row.
        Window::set_text(window.login_field(), QStringLiteral("набрано"));
        // Remembering the length of the log here leaves out the lines written while the window
        // started, so the later comparison sees just what the dialog and its save added.
        const qsizetype first = window.log_lines().size();
        QPointer<QDialog> dialog = open(window);
        if (opened_mode == QStringLiteral("legacy")) {
            QVERIFY(!radio(dialog, "shared_radio")->isChecked());
            QVERIFY(!radio(dialog, "individual_radio")->isChecked());
        }
        iiko_exe_entry(dialog)->clear();
        // insert() puts the text in as it is. Sent as key presses, the tab would move the focus to
        // another widget instead of ending up in the field.
        iiko_exe_entry(dialog)->insert(typed_path);  // as pasted, tab included
        if (!click.isEmpty()) {
            // The temporary byte array lives until the end of the whole statement, so the name is
            // valid throughout the lookup and the click.
            QTest::mouseClick(radio(dialog, click.toLatin1().constData()), Qt::LeftButton);
        }
        press(dialog, "save_button");
        QVERIFY(dialog.isNull());
        json saved = sandbox.read_settings();
        QCOMPARE(saved["iiko_exe"], saved_path.toStdString());
        // The file had neither this key nor topmost; a save writes both out as false. The one
        // option that was on, close_existing_backoffice, must remain true.
        QCOMPARE(saved["close_after_launch"], false);
        QCOMPARE(saved["close_existing_backoffice"], true);
        QCOMPARE(saved["topmost"], false);
        QCOMPARE(saved["login_mode"], saved_mode.toStdString());
        QCOMPARE(saved["login"], saved_login.toStdString());
        QCOMPARE(window.login_field()->text(), login_field);
        // Compares the whole list and not just its last line, so a second "Настройки сохранены" or
        // an additional message would fail the test.
        QCOMPARE(window.messages_after(first), QStringList{QStringLiteral("Настройки сохранены")});
        // The line logged last, also after a change of mode that asked for a server.
        QCOMPARE(window.status(), QStringLiteral("Настройки сохранены"));
        QVERIFY(!(window.root().windowFlags() & Qt::WindowStaysOnTopHint));
    }

    // Two saves in a row. The first changes the path, the three boxes and the mode, and must
    // refill the login and password fields; the second changes always-on-top alone, and must leave
    // typed text in those fields.
    void a_save_writes_every_value_and_refills_the_fields_only_on_a_mode_change() {
        Sandbox sandbox;
        sandbox.write_profile({{"Альфа", "a.example"}, {"Бета", "b.example"}});
        // Keys the program does not know, at the start and at the end, stay where they
        // are; so do the keys it knows.
        sandbox.write_settings({{"window_note", "моя заметка"},
                                {"iiko_exe", "C:\\old\\BackOffice.exe"},
                                {"close_after_launch", false},
                                {"login", "общий"},
                                {"save_password", true},
                                {"login_mode", "unified"},
                                {"server_logins", {{"a.example", {{"login", "пётр"}}}}},
                                {"extra", {{"nested", {1, 2}}}}});
        // The store is filled before it is moved into the window, which owns it from then on;
        // later reads go through window.store(). The shared password is under "default", the
        // selected server's own under "server:" and its address.
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        store->write("orvinta", "default", "общий пароль");
        store->write("orvinta", "server:a.example", "его пароль");
        Window window(true, std::move(store));
        // A snapshot taken before the dialog is used, compared at the very end after both saves.
        const auto stored = window.store().entries();
        // Row 0 is a.example, which has a login of its own. In the shared mode the field must
        // still show "общий"; "пётр" may appear only after the change of mode.
        window.select_rows({0});
        QCOMPARE(window.login_field()->text(), QStringLiteral("общий"));
        Window::set_text(window.login_field(), QStringLiteral("набрано"));
        window.root().move(40, 30);
        Window::settle();
        // The position is read back after settling instead of being taken as (40, 30), because a
        // window manager may place the window elsewhere or add a frame.
        const QPoint where = window.root().pos();

        // Every value changed, the mode among them.
        qsizetype first = window.log_lines().size();
        QPointer<QDialog> dialog = open(window);
        Window::set_text(iiko_exe_entry(dialog), QStringLiteral("  D:\\new\\BackOffice.exe\t"));
        set_checked(dialog, "close_after_launch_check", true);
        set_checked(dialog, "close_existing_backoffice_check", true);
        set_checked(dialog, "topmost_check", true);
        QTest::mouseClick(radio(dialog, "individual_radio"), Qt::LeftButton);
        press(dialog, "save_button");
        QVERIFY(dialog.isNull());

        // Comparing the full text covers the values, the indentation, the unescaped Cyrillic and
        // the order of the keys at once. Keys already in the file keep their places; the three it
        // lacked, close_existing_backoffice, topmost and server_colors, follow at the end. In the
        // raw string the doubled backslashes are the escapes of JSON itself.
        QCOMPARE(sandbox.read_settings_text(), std::string(R"({
  "window_note": "моя заметка",
  "iiko_exe": "D:\\new\\BackOffice.exe",
  "close_after_launch": true,
  "login": "общий",
  "save_password": true,
  "login_mode": "individual",
  "server_logins": {
    "a.example": {
      "login": "пётр"
    }
  },
  "extra": {
    "nested": [
      1,
      2
    ]
  },
  "close_existing_backoffice": true,
  "topmost": true,
  "server_colors": {}
})"));
        // Above all other windows at once, shown where it was.
        QVERIFY(window.root().windowFlags() & Qt::WindowStaysOnTopHint);
        // Changing the flags of a window in Qt hides it and may give it a new native window. It
        // therefore has to be shown again and put back where it was, which these two checks cover.
        QVERIFY(window.root().isVisible());
        QCOMPARE(window.root().pos(), where);
        // The fields refilled for the new mode: the selected server's own values.
        QCOMPARE(window.login_field()->text(), QStringLiteral("пётр"));
        // The login comes from server_logins in the settings, the password from the credential
        // store, so a refill has to read both places.
        QCOMPARE(window.password_field()->text(), QStringLiteral("его пароль"));
        QCOMPARE(window.messages_after(first), QStringList{QStringLiteral("Настройки сохранены")});
        QCOMPARE(window.status(), QStringLiteral("Настройки сохранены"));

        // The next dialog shows what was saved. Always-on-top off, the mode unchanged:
        // still written and logged, the window released, the fields left as typed.
        Window::set_text(window.login_field(), QStringLiteral("набрано"));
        Window::set_text(window.password_field(), QStringLiteral("набранный"));
        // With the file gone, the values in the next dialog can come only from the settings held
        // in memory, and the file read after the save must be one that this save created.
        std::filesystem::remove(sandbox.settings_file());
        first = window.log_lines().size();
        dialog = open(window);
        QCOMPARE(iiko_exe_entry(dialog)->text(), QStringLiteral("D:\\new\\BackOffice.exe"));
        QVERIFY(check(dialog, "close_after_launch_check")->isChecked());
        QVERIFY(check(dialog, "close_existing_backoffice_check")->isChecked());
        QVERIFY(check(dialog, "topmost_check")->isChecked());
        QVERIFY(radio(dialog, "individual_radio")->isChecked());
        set_checked(dialog, "topmost_check", false);
        press(dialog, "save_button");
        json saved = sandbox.read_settings();
        QCOMPARE(saved["topmost"], false);
        QCOMPARE(saved["login_mode"], "individual");
        QCOMPARE(saved["iiko_exe"], "D:\\new\\BackOffice.exe");
        // The typed "набрано" is still in the login field, yet the shared login in the file is the
        // old one: saving the dialog does not store what the field holds.
        QCOMPARE(saved["login"], "общий");
        QVERIFY(!(window.root().windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(window.root().isVisible());
        QCOMPARE(window.root().pos(), where);
        QCOMPARE(window.login_field()->text(), QStringLiteral("набрано"));
        QCOMPARE(window.password_field()->text(), QStringLiteral("набранный"));
        QCOMPARE(window.messages_after(first), QStringList{QStringLiteral("Настройки сохранены")});
        // A save stores no credentials.
        QCOMPARE(window.store().entries(), stored);
    }

    void a_save_that_cannot_be_written_still_applies_and_logs() {
        Sandbox sandbox;
        sandbox.write_settings({{"login_mode", "unified"}});
        Window window;
        // A folder where the file belongs: the write fails.
        std::filesystem::remove(sandbox.settings_file());
        // The window was built first and has already read its settings, so the folder affects
        // writing and not the start.
        std::filesystem::create_directories(sandbox.settings_file());
        const qsizetype first = window.log_lines().size();
        QPointer<QDialog> dialog = open(window);
        set_checked(dialog, "topmost_check", true);
        press(dialog, "save_button");
        QVERIFY(dialog.isNull());
        const QStringList lines = window.messages_after(first);
        // Must come before front() and back(), which need a list that is not empty. The joined
        // lines are printed on failure, to show what was logged instead.
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join('\n')));
        // Only the beginning is compared, as the rest of the message gives the cause and may
        // differ between systems.
        QVERIFY(lines.front().startsWith(QStringLiteral("Не удалось сохранить настройки: ")));
        QCOMPARE(lines.back(), QStringLiteral("Настройки сохранены"));
        QVERIFY(window.root().windowFlags() & Qt::WindowStaysOnTopHint);
        // The values stay in effect: the next dialog shows them.
        dialog = open(window);
        QVERIFY(check(dialog, "topmost_check")->isChecked());
        dialog->close();
    }

    // Shows that the open dialog is reused, and that its save merges into the current settings
    // instead of writing back the state from when it opened.
    void a_second_settings_click_brings_the_open_dialog_forward() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}});
        sandbox.write_settings({{"iiko_exe", "C:\\iiko\\BackOffice.exe"}});
        Window window;
        QPointer<QDialog> first = open(window);
        Window::set_text(iiko_exe_entry(first), QStringLiteral("E:\\typed\\BackOffice.exe"));
        // Activates the main window, so that the wait for the dialog to become active below shows
        // the second click brought it forward.
        window.root().activateWindow();
        QPointer<QDialog> again = open(window);
        // The same dialog, what was typed in it kept, and it has the focus.
        QCOMPARE(window.dialogs("settings_dialog").size(), 1);
        QCOMPARE(again, first);
        QCOMPARE(iiko_exe_entry(first)->text(), QStringLiteral("E:\\typed\\BackOffice.exe"));
        QVERIFY(QTest::qWaitForWindowActive(first));

        // A color set while it is open stays when it saves: the dialog writes only its
        // own values into the settings as they are then.
        window.select_rows({0});
        // The color is set through the main window while the dialog still holds the settings it
        // was opened with. Had the dialog saved that older state as a whole, the color would be
        // lost.
        window.click("color_button");
        QDialog* picker = window.dialog("color_picker");
        QVERIFY(picker);
        for (QPushButton* swatch :
             picker->findChildren<QPushButton*>(QStringLiteral("swatch_button"))) {
            if (swatch->property("swatchColor").toString() == QStringLiteral("#D9F2E2")) {
                QTest::mouseClick(swatch, Qt::LeftButton);
            }
        }
        Window::settle();
        press(first, "save_button");
        QVERIFY(first.isNull());
        const json saved = sandbox.read_settings();
        QCOMPARE(saved["iiko_exe"], "E:\\typed\\BackOffice.exe");
        // dump() without arguments gives compact text, so the expected value has no spaces or line
        // breaks. It holds one entry, for the server selected above.
        QCOMPARE(saved["server_colors"].dump(), std::string(R"({"one.example":"#D9F2E2"})"));
        // Closed, it opens anew with the values saved.
        QPointer<QDialog> reopened = open(window);
        QCOMPARE(iiko_exe_entry(reopened)->text(), QStringLiteral("E:\\typed\\BackOffice.exe"));
        reopened->close();
    }

    void a_change_of_login_mode_writes_the_file_once() {
        Sandbox sandbox;
        Window window;
        // A folder where the file belongs: every write fails and says so in the log, so
        // the lines count the writes.
        std::filesystem::remove(sandbox.settings_file());
        std::filesystem::create_directories(sandbox.settings_file());
        const qsizetype first_line = window.log_lines().size();
        window.choose_login_mode("individual_radio");
        const QStringList messages = window.messages_after(first_line);
        // One write gives two lines: the failure, then "Настройки сохранены". A second write, for
        // instance when the mode change refills the fields, would add another failure line and
        // make it three.
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages.front().startsWith(QStringLiteral("Не удалось сохранить настройки: ")));
        QCOMPARE(messages.back(), QStringLiteral("Настройки сохранены"));
    }

    void come_forward_leaves_the_open_dialog_above_the_window() {
        Sandbox sandbox;
        Window window;
        QPointer<QDialog> dialog = open(window);
        // Minimized first, so that come_forward() has to restore the window and not merely raise
        // it.
        window.root().showMinimized();
        Window::settle();
        window.main().come_forward();
        Window::settle();
        QVERIFY(!window.root().isMinimized());
        QVERIFY(dialog && dialog->isVisible());
        // The window system keeps a dialog above the window it belongs to.
        QVERIFY(dialog->windowHandle());
        // The relation is checked on the native windows, which is where the window system learns
        // which window the dialog belongs to. windowHandle() is null until a native window exists,
        // hence the check before this one.
        QCOMPARE(dialog->windowHandle()->transientParent(), window.root().windowHandle());
        QVERIFY(window.search_field()->hasFocus() ||
                QApplication::focusWidget() == window.search_field());
        // Also after always-on-top gave the window a new native window.
        set_checked(dialog, "topmost_check", true);
        press(dialog, "save_button");
        // The save deleted the first dialog and emptied the QPointer, so a new one is opened. It
        // must be tied to the native window the main window has now, not to the one it had before
        // the flags changed.
        window.click("settings_button");
        dialog = window.dialog("settings_dialog");
        window.main().come_forward();
        Window::settle();
        QCOMPARE(dialog->windowHandle()->transientParent(), window.root().windowHandle());
        dialog->close();
    }

    void the_log_button_opens_one_log_and_keeps_the_dialog() {
        Sandbox sandbox;
        Window window;
        QPointer<QDialog> dialog = open(window);
        QVERIFY(window.dialogs("log_window").isEmpty());
        press(dialog, "log_button");
        // The second press must find the log already open instead of opening another. The dialog
        // is still there after the first press, so the same pointer can be used.
        press(dialog, "log_button");
        const QList<QDialog*> logs = window.dialogs("log_window");
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs[0]->windowTitle(), QStringLiteral("Журнал работы"));
        QVERIFY(logs[0]->isVisible());
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        // Opening a log saves nothing.
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
        dialog->close();
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// meta-object code has to be included below, after the class definition.
ORVINTA_GUI_TEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
