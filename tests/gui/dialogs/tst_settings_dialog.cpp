// The settings dialog: the values of the moment it opened, the file dialog and its
// filters, what "Сохранить" hands back (the path trimmed, an unknown login mode as it
// came), several dialogs at once, the optional log button; and, wired as the main
// window wires a save, the settings written and logged, the mode refill only on a
// change, and always-on-top applied to a shown window at once.
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "dialog_fixture.h"
#include "gui/window_support.h"
#include "gui/dialogs/settings_dialog.h"
#include "gui/window_support.h"

using dialog_test::RecordingPrompter;
using dialog_test::Sandbox;
using orvinta::SettingsDialog;
using orvinta::SettingsValues;

namespace {

// The main window's side of a save: its values and what each step did.
struct Window {
    QWidget root;
    state::SettingsMap cfg = state::SettingsMap::object();
    std::string iiko_exe = "C:\\iiko\\BackOffice.exe";
    bool topmost = false;
    std::string login_mode = "unified";
    int refills = 0;
    std::vector<std::string> log_lines;

    SettingsValues values() const {
        return state::settings_dialog_values(cfg, iiko_exe, topmost, login_mode);
    }
    void on_save(const SettingsValues& values) {
        state::apply_settings_values(
            values, {[this](const std::string& exe) { iiko_exe = exe; },
                     [this](bool on) {
                         topmost = on;
                         orvinta::set_stays_on_top(&root, on);
                     },
                     [this](bool after, bool existing) {
                         cfg["close_after_launch"] = after;
                         cfg["close_existing_backoffice"] = existing;
                     },
                     [this] { return login_mode; },
                     [this](const std::string& mode) { login_mode = mode; }, [this] { ++refills; },
                     [this] {
                         cfg["iiko_exe"] = iiko_exe;
                         cfg["topmost"] = topmost;
                         cfg["login_mode"] = login_mode;
                         state::save_settings(cfg);
                     },
                     [this](const std::string& line) { log_lines.push_back(line); }});
    }
    SettingsDialog* open(RecordingPrompter& prompter, bool with_log = true) {
        std::function<void()> open_log;
        if (with_log) {
            open_log = [this] { log_lines.push_back("log window"); };
        }
        auto* dialog = new SettingsDialog(
            &root, prompter, values(), [this](const SettingsValues& v) { on_save(v); }, open_log);
        dialog_test::settle();
        return dialog;
    }
};

}  // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void shows_the_values_it_was_opened_with() {
        RecordingPrompter prompter;
        QWidget root;
        root.show();
        const SettingsValues values{"D:\\iiko\\BackOffice.exe", true, false, true, "individual"};
        QPointer<SettingsDialog> dialog =
            new SettingsDialog(&root, prompter, values, [](const SettingsValues&) {});
        dialog_test::settle();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Настройки"));
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QCOMPARE(dialog->size(), QSize(610, 430));
        QCOMPARE(dialog->maximumSize(), QSize(610, 430));
        QCOMPARE(dialog->iiko_exe_entry()->text(), QStringLiteral("D:\\iiko\\BackOffice.exe"));
        QCOMPARE(dialog->iiko_exe_entry()->accessibleName(), QStringLiteral("Путь к BackOffice.exe"));
        QVERIFY(dialog->close_after_launch_check()->isChecked());
        QVERIFY(!dialog->close_existing_backoffice_check()->isChecked());
        QVERIFY(dialog->topmost_check()->isChecked());
        QVERIFY(!dialog->unified_radio()->isChecked());
        QVERIFY(dialog->individual_radio()->isChecked());
        QCOMPARE(dialog->close_after_launch_check()->text(),
                 QStringLiteral("Закрывать приложение после запуска iikoOffice"));
        QCOMPARE(dialog->close_existing_backoffice_check()->text(),
                 QStringLiteral("Закрывать открытые iikoOffice перед новым подключением"));
        QCOMPARE(dialog->topmost_check()->text(), QStringLiteral("Поверх всех окон"));
        QCOMPARE(dialog->unified_radio()->text(),
                 QStringLiteral("Единые для всех серверов (по умолчанию)"));
        QCOMPARE(dialog->individual_radio()->text(),
                 QStringLiteral("Индивидуальные для каждого сервера"));
        QCOMPARE(dialog->unified_radio()->property("role").toString(), QStringLiteral("setting"));
        // Without a log callback: no log button; "Отмена" and "Сохранить" at the right.
        QVERIFY(dialog->log_button() == nullptr);
        QVERIFY(dialog->findChildren<QPushButton*>(QStringLiteral("log_button")).isEmpty());
        QVERIFY(dialog->cancel_button()->geometry().right() <
                dialog->save_button()->geometry().left());
        QCOMPARE(dialog->save_button()->geometry().right(), dialog->width() - 18 - 1);
        QVERIFY(dialog->save_button()->property("role").isNull());
        // The close box is "Отмена".
        dialog->close();
        dialog_test::settle();
        QVERIFY(dialog.isNull());
    }

    void picks_the_client_through_the_file_dialog() {
        RecordingPrompter prompter;
        Window window;
        std::vector<SettingsValues> saved;
        QPointer<SettingsDialog> dialog =
            new SettingsDialog(&window.root, prompter, window.values(),
                               [&](const SettingsValues& v) { saved.push_back(v); });
        dialog_test::settle();
        prompter.files = {QStringLiteral("/opt/iiko/BackOffice.exe"), QString()};
        dialog->pick();
        QCOMPARE(prompter.shown.size(), 1u);
        QCOMPARE(prompter.shown[0].kind, QStringLiteral("open_file"));
        QCOMPARE(prompter.shown[0].title, QStringLiteral("Выберите BackOffice.exe"));
        QCOMPARE(prompter.shown[0].text,
                 QStringLiteral("Исполняемые файлы (*.exe);;Все файлы (*.*)"));
        QVERIFY(prompter.shown[0].start_dir.isEmpty());
        QCOMPARE(prompter.shown[0].owner, dialog.data());
        const QString chosen = dialog->iiko_exe_entry()->text();
        QCOMPARE(chosen, QDir::toNativeSeparators(QStringLiteral("/opt/iiko/BackOffice.exe")));
        // Cancelled: the field stays.
        dialog->pick();
        QCOMPARE(dialog->iiko_exe_entry()->text(), chosen);
        // Chosen, then "Отмена": nothing is handed back.
        QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        dialog_test::settle();
        QVERIFY(dialog.isNull());
        QVERIFY(saved.empty());
    }

    void hands_back_what_it_shows_data() {
        QTest::addColumn<QString>("typed_path");
        QTest::addColumn<QString>("opened_mode");
        QTest::addColumn<QString>("click");  // "", "unified", "individual"
        QTest::addColumn<QString>("saved_path");
        QTest::addColumn<QString>("saved_mode");
        QTest::newRow("path trimmed")
            << QStringLiteral("  C:\\x\\BackOffice.exe\u00A0\t") << "unified"
            << ""
            << "C:\\x\\BackOffice.exe"
            << "unified";
        QTest::newRow("path emptied") << ""
                                      << "unified"
                                      << ""
                                      << ""
                                      << "unified";
        QTest::newRow("mode chosen") << "p"
                                     << "unified"
                                     << "individual"
                                     << "p"
                                     << "individual";
        QTest::newRow("unknown mode kept") << "p"
                                           << "legacy"
                                           << ""
                                           << "p"
                                           << "legacy";
        QTest::newRow("unknown mode replaced") << "p"
                                               << "legacy"
                                               << "unified"
                                               << "p"
                                               << "unified";
    }
    void hands_back_what_it_shows() {
        QFETCH(QString, typed_path);
        QFETCH(QString, opened_mode);
        QFETCH(QString, click);
        QFETCH(QString, saved_path);
        QFETCH(QString, saved_mode);
        RecordingPrompter prompter;
        QWidget root;
        std::vector<SettingsValues> saved;
        SettingsValues values{"old", false, true, false, orvinta::u8(opened_mode)};
        QPointer<SettingsDialog> dialog = new SettingsDialog(
            &root, prompter, values, [&](const SettingsValues& v) { saved.push_back(v); });
        dialog_test::settle();
        if (opened_mode == QStringLiteral("legacy")) {
            QVERIFY(!dialog->unified_radio()->isChecked());
            QVERIFY(!dialog->individual_radio()->isChecked());
        }
        dialog->iiko_exe_entry()->clear();
        dialog->iiko_exe_entry()->insert(typed_path);  // as pasted, tab included
        if (click == QStringLiteral("unified")) {
            QTest::mouseClick(dialog->unified_radio(), Qt::LeftButton);
        } else if (click == QStringLiteral("individual")) {
            QTest::mouseClick(dialog->individual_radio(), Qt::LeftButton);
        }
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QVERIFY(dialog.isNull());
        QCOMPARE(saved.size(), 1u);
        QCOMPARE(saved[0], (SettingsValues{orvinta::u8(saved_path), false, true, false,
                                           orvinta::u8(saved_mode)}));
    }

    void a_save_writes_logs_and_refills_only_on_a_mode_change() {
        Sandbox sandbox;
        RecordingPrompter prompter;
        Window window;
        window.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.root));

        // No change: still written and logged, no refill.
        QPointer<SettingsDialog> dialog = window.open(prompter);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QVERIFY(std::filesystem::exists(state::SETTINGS_FILE));
        QCOMPARE(window.log_lines, (std::vector<std::string>{"Настройки сохранены"}));
        QCOMPARE(window.refills, 0);
        const state::SettingsMap written = state::load_settings();
        QCOMPARE(written["close_after_launch"], false);
        QCOMPARE(written["close_existing_backoffice"], false);

        // The mode switched: one refill before the write.
        std::filesystem::remove(state::SETTINGS_FILE);
        dialog = window.open(prompter);
        QTest::mouseClick(dialog->individual_radio(), Qt::LeftButton);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QCOMPARE(window.refills, 1);
        QCOMPARE(window.login_mode, std::string("individual"));
        QCOMPARE(state::load_settings()["login_mode"], "individual");

        // Always-on-top: applied to the shown window at once, which stays shown where
        // it was; unticking releases it.
        window.root.move(40, 30);
        const QPoint where = window.root.pos();
        for (bool on : {true, false}) {
            dialog = window.open(prompter);
            dialog->topmost_check()->setChecked(on);
            QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
            dialog_test::settle();
            QCOMPARE(window.root.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
            QVERIFY(window.root.isVisible());
            QCOMPARE(window.root.pos(), where);
            QCOMPARE(state::load_settings()["topmost"], on);
        }
    }

    void several_dialogs_each_with_the_values_of_their_moment() {
        Sandbox sandbox;
        RecordingPrompter prompter;
        Window window;
        window.root.show();
        QPointer<SettingsDialog> first = window.open(prompter);
        window.iiko_exe = "E:\\later\\BackOffice.exe";  // changed meanwhile
        QPointer<SettingsDialog> second = window.open(prompter);
        QVERIFY(first->isVisible() && second->isVisible());
        QCOMPARE(first->iiko_exe_entry()->text(), QStringLiteral("C:\\iiko\\BackOffice.exe"));
        QCOMPARE(second->iiko_exe_entry()->text(), QStringLiteral("E:\\later\\BackOffice.exe"));
        second->close_after_launch_check()->setChecked(true);
        QTest::mouseClick(second->save_button(), Qt::LeftButton);
        QTest::mouseClick(first->save_button(), Qt::LeftButton);
        dialog_test::settle();
        // The one saved last decides all five.
        QCOMPARE(window.iiko_exe, std::string("C:\\iiko\\BackOffice.exe"));
        QCOMPARE(window.cfg["close_after_launch"], false);
    }

    void the_log_button_opens_a_log_and_keeps_the_dialog() {
        RecordingPrompter prompter;
        Window window;
        QPointer<SettingsDialog> dialog = window.open(prompter, true);
        QVERIFY(dialog->log_button() != nullptr);
        QCOMPARE(dialog->log_button()->text(), QStringLiteral("Журнал работы"));
        QVERIFY(dialog->log_button()->x() < dialog->cancel_button()->x());
        QTest::mouseClick(dialog->log_button(), Qt::LeftButton);
        QTest::mouseClick(dialog->log_button(), Qt::LeftButton);
        dialog_test::settle();
        QCOMPARE(window.log_lines, (std::vector<std::string>{"log window", "log window"}));
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        dialog->close();
    }

    void boxes_go_to_the_prompter_by_kind() {
        RecordingPrompter prompter;
        QWidget owner;
        orvinta::show_box(prompter, &owner, {state::Box::Kind::Info, "i", "1"});
        orvinta::show_box(prompter, &owner, {state::Box::Kind::Warning, "w", "2"});
        orvinta::show_box(prompter, &owner, {state::Box::Kind::Error, "e", "3"});
        QCOMPARE(prompter.shown.size(), 3u);
        QCOMPARE(prompter.shown[0].kind, QStringLiteral("info"));
        QCOMPARE(prompter.shown[1].kind, QStringLiteral("warning"));
        QCOMPARE(prompter.shown[2].kind, QStringLiteral("error"));
        QCOMPARE(prompter.shown[2].title, QStringLiteral("e"));
        QCOMPARE(prompter.shown[2].text, QStringLiteral("3"));
        QCOMPARE(prompter.shown[2].owner, &owner);
    }
};

ORVINTA_DIALOG_TEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
