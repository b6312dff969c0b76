// The main window's list actions as a user reaches them: the buttons open their dialogs,
// and what the dialogs hand back reaches the client's profile, the settings file, the
// list and the log. The rules behind them are tested without a window
// (test_server_list_actions); each dialog's own suite (tests/gui/dialogs) goes through
// this window too, case by case.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "gui/activity_log.h"
#include "gui_fixture.h"
#include "iiko_core/paths.h"

using gui_test::Window;

namespace {

// The text a log window shows.
QString log_text(QDialog* log_window) {
    // Neither the window nor the found view is checked for null, so the caller has to pass an open
    // log window.
    return gui_test::find_named<QPlainTextEdit>(*log_window, "log_view")->toPlainText();
}

}  // namespace

class ListActionsTest : public QObject {
    Q_OBJECT

private slots:
    // Uses one dialog twice, first with an address that must be refused and then with a new one,
    // so it also shows that a refusal leaves the dialog usable.
    void an_added_server_is_written_listed_and_the_dialog_closes() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}});
        Window window;
        window.click("add_button");
        // A QPointer turns null when its object is destroyed, so the test can tell an open dialog
        // from a deleted one without touching a dangling pointer.
        QPointer<QDialog> dialog = window.dialog("add_server_dialog");
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());

        // Already listed, by full case folding and a trailing "/": refused, dialog open.
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "name_entry"),
                         QStringLiteral("Другой"));
        // The name typed above is new, so only the address can cause the refusal: " ONE.example/ "
        // has to lose its spaces, its case and its slash to equal the listed one.example.
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "addr_entry"),
                         QStringLiteral(" ONE.example/ "));
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        QVERIFY(dialog);
        QCOMPARE(window.shown().back().title, QStringLiteral("Сервер уже добавлен"));
        QCOMPARE(window.shown().back().owner, dialog.data());

        // Only the address is typed again. The name from the refused attempt has to survive in its
        // field, because the new row is expected to be called "Другой".
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "addr_entry"),
                         QStringLiteral("  two.example "));
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        // A widget released through deleteLater is destroyed only when events are handled, so the
        // null check comes after settle.
        Window::settle();
        QVERIFY(dialog.isNull());
        QCOMPARE(window.row_names(), (QStringList{"Первый", "Другой"}));
        QCOMPARE(window.row_addresses(), (QStringList{"one.example", "two.example"}));
        QCOMPARE(window.count_text(), QStringLiteral("всего 2"));
        // Nothing was selected, and the new row is not selected either.
        QCOMPARE(window.selected_rows(), std::vector<int>{});
        // The tag and the "<" enclose the address without a gap, so "  two.example " written with
        // its spaces would not match.
        QVERIFY(sandbox.read_default().find("<ServerAddr>two.example<") != std::string::npos);
        QVERIFY(window.status().startsWith(QStringLiteral("✅")));
        // An add writes no settings.
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
    }

    void an_add_or_a_delete_on_a_list_never_read_is_refused_and_writes_nothing() {
        gui_test::Sandbox sandbox;
        sandbox.write_default("<config><ServersList><name>Битый</ServersList></config>");
        const std::string before = sandbox.read_default();
        Window window;
        Window::settle();
        // Drops whatever boxes the start has shown, so the two counted below belong to the two
        // clicks.
        window.shown().clear();

        window.click("add_button");
        QVERIFY(window.dialog("add_server_dialog") == nullptr);
        window.click("delete_button");
        // One box for each click. No row is selected for the delete, and it still gets the same
        // box as the add.
        QCOMPARE(window.shown().size(), std::size_t{2});
        for (const auto& box : window.shown()) {
            QCOMPARE(box.kind, QStringLiteral("error"));
            QCOMPARE(box.title, QStringLiteral("Список серверов не прочитан"));
            QVERIFY(box.text.contains(QStringLiteral("Строка 1")));
        }
        QCOMPARE(sandbox.read_default(), before);
    }

    void deleting_asks_first_then_removes_entries_and_their_colors_only() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile(
            {{"Первый", "one.example"}, {"Второй", "two.example"}, {"Третий", "three.example"}});
        state::SettingsMap settings = state::SettingsMap::object();
        settings["server_colors"] = {
            {"one.example", "#22C55E"}, {"Второй", "#EF4444"}, {"three.example", "#3B82F6"}};
        settings["server_logins"] = {{"one.example", {{"login", "ivan"}}}};
        sandbox.write_settings(settings);
        // The domain profiles the logins to them made.
        for (const char* domain : {"one", "two", "three"}) {
            profile_test::write_domain_profile(
                domain, {"", std::string(domain) + ".example", "443", "https", ""});
        }
        Window window;
        window.select_rows({0, 1});

        // "Нет": nothing changes on disk or on screen.
        const std::string profile = sandbox.read_default();
        const std::string stored = sandbox.read_settings_text();
        window.click("delete_button");
        QCOMPARE(window.shown().back().title, QStringLiteral("Подтверждение удаления"));
        QCOMPARE(window.shown().back().text,
                 QStringLiteral("Удалить 2 сервер(ов)?\n\none.example\ntwo.example\n\n"
                                "Будут удалены папки доменов в %APPDATA%\\iiko\\RMS\\."));
        QCOMPARE(sandbox.read_default(), profile);
        QCOMPARE(sandbox.read_settings_text(), stored);
        QVERIFY(std::filesystem::exists(iiko_core::domain_dir("one")));
        QVERIFY(std::filesystem::exists(iiko_core::domain_dir("two")));
        QCOMPARE(window.row_names(), (QStringList{"Первый", "Второй", "Третий"}));
        QCOMPARE(window.count_text(), QStringLiteral("всего 3"));

        window.prompter_answers_yes();
        window.click("delete_button");
        QCOMPARE(window.row_names(), (QStringList{"Третий"}));
        QCOMPARE(window.count_text(), QStringLiteral("всего 1"));
        QCOMPARE(window.selected_rows(), std::vector<int>{});
        const std::string left = sandbox.read_default();
        QVERIFY(left.find("<ServerAddr>one.example<") == std::string::npos);
        QVERIFY(left.find("<ServerAddr>two.example<") == std::string::npos);
        QVERIFY(left.find("<ServerAddr>three.example<") != std::string::npos);
        QVERIFY(!std::filesystem::exists(iiko_core::domain_dir("one")));
        QVERIFY(!std::filesystem::exists(iiko_core::domain_dir("two")));
        QVERIFY(std::filesystem::exists(iiko_core::domain_dir("three")));
        auto saved = state::load_settings();
        QCOMPARE(saved["server_colors"].dump(), std::string(R"({"three.example":"#3B82F6"})"));
        QCOMPARE(saved["server_logins"].dump(), settings["server_logins"].dump());
        QCOMPARE(window.row_color(0), QColor("#3B82F6"));
    }

    void a_chosen_color_is_saved_for_every_selected_server_and_logged() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}, {"Второй", "two.example"}});
        Window window;
        window.click("color_button");
        QCOMPARE(window.shown().back().title, QStringLiteral("Цвет сервера"));
        QVERIFY(window.dialog("color_picker") == nullptr);

        window.select_rows({0, 1});
        window.click("color_button");
        QPointer<QDialog> picker = window.dialog("color_picker");
        QVERIFY(picker);
        QPushButton* green = nullptr;
        for (QPushButton* button :
             picker->findChildren<QPushButton*>(QStringLiteral("swatch_button"))) {
            if (button->text() == QStringLiteral("Зелёный")) {
                green = button;
            }
        }
        QVERIFY(green);
        const qsizetype first = window.log_lines().size();
        QTest::mouseClick(green, Qt::LeftButton);
        Window::settle();
        QVERIFY(picker.isNull());
        QCOMPARE(window.messages_after(first),
                 (QStringList{QStringLiteral("Обновлён цвет серверов: 2")}));
        auto saved = state::load_settings();
        QCOMPARE(saved["server_colors"].dump(),
                 std::string(R"({"one.example":"#D9F2E2","two.example":"#D9F2E2"})"));
        QCOMPARE(window.row_color(0), QColor("#D9F2E2"));
        QCOMPARE(window.row_color(1), QColor("#D9F2E2"));
        // The rows stay selected, and the status line keeps the change's line.
        QCOMPARE(window.selected_rows(), (std::vector<int>{0, 1}));
        QCOMPARE(window.status(), QStringLiteral("Обновлён цвет серверов: 2"));
    }

    void the_settings_dialog_applies_and_saves_its_values() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}});
        Window window;
        window.click("settings_button");
        QPointer<QDialog> dialog = window.dialog("settings_dialog");
        QVERIFY(dialog);
        QVERIFY(!dialog->isModal());
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "iiko_exe_entry"),
                         QStringLiteral("  C:\\iiko\\BackOffice.exe  "));
        for (const char* name : {"topmost_check", "close_after_launch_check"}) {
            auto* box = gui_test::find_named<QCheckBox>(*dialog, name);
            // By default mouseClick aims at the middle of the widget, which in a wide check box
            // can lie beyond its label, where a click does nothing. A point 8 pixels from the left
            // edge hits the box itself.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            QVERIFY(box->isChecked());
        }
        QTest::mouseClick(gui_test::find_named<QRadioButton>(*dialog, "individual_radio"),
                          Qt::LeftButton);
        // Changing window flags makes Qt hide the window, and it has to be shown again. The
        // position is kept here to prove that it comes back visible and in the same place.
        const QPoint position = window.root().pos();
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        Window::settle();

        QVERIFY(dialog.isNull());
        // Always on top at once, and the window shown where it was.
        QVERIFY(window.root().windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window.root().isVisible());
        QCOMPARE(window.root().pos(), position);
        QCOMPARE(window.status(), QStringLiteral("Настройки сохранены"));
        auto saved = state::load_settings();
        // The path was typed with two spaces on either side and is saved without them.
        QCOMPARE(saved["iiko_exe"], "C:\\iiko\\BackOffice.exe");
        QCOMPARE(saved["topmost"], true);
        QCOMPARE(saved["close_after_launch"], true);
        QCOMPARE(saved["close_existing_backoffice"], false);
        QCOMPARE(saved["login_mode"], "individual");
        // The mode change emptied the fields: no single server is selected.
        QVERIFY(window.login_field()->text().isEmpty());
    }

    // Opens the log twice, closes it and opens it again. The settings dialog stays open
    // throughout, because its button is what opens the log.
    void one_log_window_at_a_time_receives_the_new_lines() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}});
        Window window;
        window.click("settings_button");
        QDialog* dialog = window.dialog("settings_dialog");
        QVERIFY(dialog);
        QPushButton* log_button = gui_test::find_named<QPushButton>(*dialog, "log_button");
        QTest::mouseClick(log_button, Qt::LeftButton);
        QPointer<QDialog> log = window.dialog("log_window");
        const QString before = log_text(log);
        // The view ends each line with a line break, the last one too, and a window just opened
        // already holds what was logged before it.
        QCOMPARE(before, window.log_lines().join('\n') + '\n');
        // A second click brings the same window forward.
        dialog->activateWindow();
        QTest::mouseClick(log_button, Qt::LeftButton);
        QCOMPARE(window.dialogs("log_window").size(), 1);
        QCOMPARE(window.dialog("log_window"), log.data());
        // The window system activates windows asynchronously, so the test waits for it instead of
        // checking at once.
        QVERIFY(QTest::qWaitForWindowActive(log));

        window.main().activity_log().write(QStringLiteral("первая"));
        Window::settle();
        // The earlier text plus exactly one line: an open view is appended to, with nothing lost
        // or doubled.
        QCOMPARE(log_text(log), before + window.log_lines().back() + '\n');

        // Closed, it is gone; one opened afterwards shows every line of the run.
        log->close();
        Window::settle();
        QVERIFY(log.isNull());
        // Written while no log window exists, so the reopened one can only get this line from the
        // log's own store of lines.
        window.main().activity_log().write(QStringLiteral("вторая"));
        QTest::mouseClick(log_button, Qt::LeftButton);
        QDialog* reopened = window.dialog("log_window");
        QCOMPARE(log_text(reopened), window.log_lines().join('\n') + '\n');
        QVERIFY(log_text(reopened).endsWith(QStringLiteral("вторая\n")));
    }
};

// A class with Q_OBJECT that is defined in a .cpp file needs its moc output included after the
// definition, or its slots stay unknown to Qt Test.
ORVINTA_GUI_TEST_MAIN(ListActionsTest)
#include "tst_list_actions.moc"
