// The main window's list actions as a user reaches them: the buttons open their dialogs,
// and what the dialogs hand back reaches the client's profile, the settings file, the
// list and the log. The rules behind them are tested without a window
// (test_server_list_rules) and the dialogs on their own (tests/gui/dialogs).
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "gui/activity_log.h"
#include "gui/dialogs/add_server_dialog.h"
#include "gui/dialogs/color_picker.h"
#include "gui/dialogs/log_window.h"
#include "gui/dialogs/settings_dialog.h"
#include "gui_fixture.h"
#include "platform/fs.h"

using gui_test::Window;

namespace {

std::string read_file(const std::filesystem::path& path) {
    return platform::read_file(path);
}

// The one dialog of kind T the window has open right now.
template <class T>
T* open_dialog(Window& window) {
    Window::settle();
    const QList<T*> dialogs = window.root().findChildren<T*>();
    return dialogs.isEmpty() ? nullptr : dialogs.back();
}

void click(Window& window, const char* object_name) {
    QTest::mouseClick(gui_test::find_named<QPushButton>(window.root(), object_name),
                      Qt::LeftButton);
    Window::settle();
}

}  // namespace

class ListActionsTest : public QObject {
    Q_OBJECT

private slots:
    void an_added_server_is_written_listed_and_the_dialog_closes() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}});
        Window window;
        click(window, "add_button");
        QPointer<orvinta::AddServerDialog> dialog = open_dialog<orvinta::AddServerDialog>(window);
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());

        // Already listed, by full case folding and a trailing "/": refused, dialog open.
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "name_entry"),
                         QStringLiteral("Другой"));
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "addr_entry"),
                         QStringLiteral(" ONE.example/ "));
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        QVERIFY(dialog);
        QCOMPARE(window.shown().back().title, QStringLiteral("Сервер уже добавлен"));
        QCOMPARE(window.shown().back().owner, dialog.data());

        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "addr_entry"),
                         QStringLiteral("  two.example "));
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        Window::settle();
        QVERIFY(dialog.isNull());
        QCOMPARE(window.row_names(), (QStringList{"Первый", "Другой"}));
        QVERIFY(read_file(sandbox.default_config()).find("<ServerAddr>two.example<") !=
                std::string::npos);
        QVERIFY(window.status().startsWith(QStringLiteral("✅")));
    }

    void an_add_or_a_delete_on_a_list_never_read_is_refused_and_writes_nothing() {
        gui_test::Sandbox sandbox;
        sandbox.write_default("<config><ServersList><name>Битый</ServersList></config>");
        const std::string before = read_file(sandbox.default_config());
        Window window;
        Window::settle();
        window.shown().clear();

        click(window, "add_button");
        QVERIFY(open_dialog<orvinta::AddServerDialog>(window) == nullptr);
        click(window, "delete_button");
        QCOMPARE(window.shown().size(), std::size_t{2});
        for (const auto& box : window.shown()) {
            QCOMPARE(box.kind, QStringLiteral("error"));
            QCOMPARE(box.title, QStringLiteral("Список серверов не прочитан"));
            QVERIFY(box.text.contains(QStringLiteral("Строка 1")));
        }
        QCOMPARE(read_file(sandbox.default_config()), before);
    }

    void deleting_asks_first_then_removes_entries_and_their_colors_only() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile(
            {{"Первый", "one.example"}, {"Второй", "two.example"}, {"Третий", "three.example"}});
        state::Settings settings = state::Settings::object();
        settings["server_colors"] = {
            {"one.example", "#22C55E"}, {"Второй", "#EF4444"}, {"three.example", "#3B82F6"}};
        settings["server_logins"] = {{"one.example", {{"login", "ivan"}}}};
        sandbox.write_settings(settings);
        Window window;
        window.select_rows({0, 1});

        // "Нет": nothing changes on disk.
        const std::string profile = read_file(sandbox.default_config());
        const std::string stored = sandbox.read_settings_text();
        click(window, "delete_button");
        QCOMPARE(window.shown().back().title, QStringLiteral("Подтверждение удаления"));
        QCOMPARE(window.shown().back().text,
                 QStringLiteral("Удалить 2 сервер(ов)?\n\none.example\ntwo.example\n\n"
                                "Будут удалены папки доменов в %APPDATA%\\iiko\\RMS\\."));
        QCOMPARE(read_file(sandbox.default_config()), profile);
        QCOMPARE(sandbox.read_settings_text(), stored);

        window.prompter_answers_yes();
        click(window, "delete_button");
        QCOMPARE(window.row_names(), (QStringList{"Третий"}));
        const auto saved = state::load_settings();
        QCOMPARE(saved["server_colors"].dump(), std::string(R"({"three.example":"#3B82F6"})"));
        QCOMPARE(saved["server_logins"].dump(), settings["server_logins"].dump());
    }

    void a_chosen_color_is_saved_for_every_selected_server_and_logged() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}, {"Второй", "two.example"}});
        Window window;
        click(window, "color_button");
        QCOMPARE(window.shown().back().title, QStringLiteral("Цвет сервера"));
        QVERIFY(open_dialog<orvinta::ColorPicker>(window) == nullptr);

        window.select_rows({0, 1});
        click(window, "color_button");
        QPointer<orvinta::ColorPicker> picker = open_dialog<orvinta::ColorPicker>(window);
        QVERIFY(picker);
        QPushButton* green = nullptr;
        for (QPushButton* button : picker->buttons()) {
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
        const auto saved = state::load_settings();
        QCOMPARE(saved["server_colors"]["one.example"], "#D9F2E2");
        QCOMPARE(saved["server_colors"]["two.example"], "#D9F2E2");
    }

    void the_settings_dialog_applies_and_saves_its_values() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}});
        Window window;
        click(window, "settings_button");
        QPointer<orvinta::SettingsDialog> dialog = open_dialog<orvinta::SettingsDialog>(window);
        QVERIFY(dialog);
        QVERIFY(!dialog->isModal());
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "exe_entry"),
                         QStringLiteral("  C:\\iiko\\BackOffice.exe  "));
        gui_test::find_named<QCheckBox>(*dialog, "topmost_check")->setChecked(true);
        gui_test::find_named<QCheckBox>(*dialog, "close_check")->setChecked(true);
        gui_test::find_named<QRadioButton>(*dialog, "individual_radio")->setChecked(true);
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
        const auto saved = state::load_settings();
        QCOMPARE(saved["iiko_exe"], "C:\\iiko\\BackOffice.exe");
        QCOMPARE(saved["topmost"], true);
        QCOMPARE(saved["close_after_launch"], true);
        QCOMPARE(saved["close_existing_backoffice"], false);
        QCOMPARE(saved["login_mode"], "individual");
        // The mode change emptied the fields: no single server is selected.
        QVERIFY(window.login_field()->text().isEmpty());
    }

    void new_log_lines_reach_only_the_newest_log_window() {
        gui_test::Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}});
        Window window;
        click(window, "settings_button");
        auto* dialog = open_dialog<orvinta::SettingsDialog>(window);
        QVERIFY(dialog);
        QPushButton* log_button = gui_test::find_named<QPushButton>(*dialog, "log_button");
        QTest::mouseClick(log_button, Qt::LeftButton);
        QPointer<orvinta::LogWindow> older = open_dialog<orvinta::LogWindow>(window);
        QTest::mouseClick(log_button, Qt::LeftButton);
        QPointer<orvinta::LogWindow> newer = open_dialog<orvinta::LogWindow>(window);
        QVERIFY(older && newer && older != newer);
        const QString before = older->view()->toPlainText();
        QCOMPARE(before, window.log_lines().join('\n') + '\n');

        window.main().activity_log().write(QStringLiteral("первая"));
        Window::settle();
        QCOMPARE(older->view()->toPlainText(), before);
        QVERIFY(newer->view()->toPlainText().endsWith(QStringLiteral("первая\n")));

        // The newest closed: it is gone, nothing receives lines, and a window opened
        // afterwards shows every line of the run.
        newer->close();
        Window::settle();
        QVERIFY(newer.isNull());
        window.main().activity_log().write(QStringLiteral("вторая"));
        Window::settle();
        QCOMPARE(older->view()->toPlainText(), before);
        QTest::mouseClick(log_button, Qt::LeftButton);
        auto* reopened = open_dialog<orvinta::LogWindow>(window);
        QCOMPARE(reopened->view()->toPlainText(), window.log_lines().join('\n') + '\n');
        QVERIFY(reopened->view()->toPlainText().endsWith(QStringLiteral("вторая\n")));
    }
};

ORVINTA_GUI_TEST_MAIN(ListActionsTest)
#include "tst_list_actions.moc"
