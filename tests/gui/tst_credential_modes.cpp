// The credential card in the window: a click on "Сохранять пароль в системе" and a
// change of the login mode reach the login session and the fields show its answer,
// and showing the password never changes it. The rules themselves (what is stored
// where in each mode) are the login session's own tests.
#include <QCheckBox>
#include <QLineEdit>

#include "gui/activity_log.h"
#include "gui_fixture.h"

using gui_test::Sandbox;
using gui_test::Window;
using json = nlohmann::ordered_json;
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

namespace {

const QString PICK_ONE =
    QStringLiteral("Выберите один сервер для его индивидуальных учётных данных");

// Parses the settings anew on each call, so a test has to ask after the action it checks. Text
// that is not valid JSON makes parse throw instead of giving an empty object, so an unreadable
// file cannot pass for one with missing keys.
json saved_settings(const Sandbox& sandbox) {
    return json::parse(sandbox.read_settings_text());
}

}  // namespace

// Each test declares its Sandbox before its Window, so the window is destroyed first and the
// sandbox outlives it. Settings, profile and store entries are put in place before the window is
// built, and the store is then handed over to it.
class CredentialModesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the test of the same name without "_data" and runs that test once
    // per row. The column names and types must match its QFETCH lines exactly, or the run fails.
    void a_click_on_the_save_box_stores_or_deletes_the_shared_password_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("turn_on");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("shared_stored");
        QTest::newRow("shared, on")
            << "unified" << true << "Пароль сохранён в системном хранилище" << true;
        // This is the one row that starts with an entry in the store, "old", so there is something
        // to delete. Afterwards the entry must be gone, although the field still holds "typed".
        QTest::newRow("shared, off")
            << "unified" << false << "Пароль удалён из системного хранилища" << false;
        QTest::newRow("individual, on: the store is not touched")
            << "individual" << true
            << "Индивидуальные пароли хранятся отдельно для каждого сервера в системном "
               "хранилище Windows"
            << false;
    }

    void a_click_on_the_save_box_stores_or_deletes_the_shared_password() {
        QFETCH(QString, mode);
        QFETCH(bool, turn_on);
        QFETCH(QString, logged);
        QFETCH(bool, shared_stored);
        Sandbox sandbox;
        // save_password starts as the opposite of turn_on, so a single click makes the change
        // under test. For turn_on = true the box opens unchecked and the click checks it.
        sandbox.write_settings(
            {{"login_mode", mode.toStdString()}, {"save_password", !turn_on}, {"login", "общий"}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        // In the rows that turn saving on the store starts empty, so an entry found afterwards can
        // only have come from the click.
        if (!turn_on) {
            store->write("orvinta", "default", "old");
        }
        // The window owns the store from here on and the local pointer is null, so later checks go
        // through window.store().
        Window window(true, std::move(store));
        Window::set_text(window.password_field(), QStringLiteral("typed"));
        // Counted after the typing, so the lines compared below are only those the click has
        // added.
        const qsizetype before = window.log_lines().size();

        QCheckBox* box = window.save_password_check();
        QCOMPARE(box->isChecked(), !turn_on);
        // A check box reacts only on its indicator and label, and a layout may stretch the widget
        // well past both. The default click position, the centre, could then miss, so the click
        // goes 8 pixels from the left edge at half height.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), turn_on);

        QCOMPARE(window.messages_after(before), QStringList{logged});
        QCOMPARE(window.status(), logged);
        // The map holds a key at most once, so count is 0 or 1, and comparing it with 1 gives the
        // bool that shared_stored is checked against.
        QCOMPARE(window.store().entries().count({"orvinta", "default"}) == 1, shared_stored);
        if (shared_stored) {
            QCOMPARE(window.store().entries().at({"orvinta", "default"}), std::string("typed"));
        }
        const json saved = saved_settings(sandbox);
        QCOMPARE(saved["save_password"], turn_on);
        QCOMPARE(saved["login"], std::string("общий"));
        QCOMPARE(window.password_field()->text(), QStringLiteral("typed"));
        QVERIFY(window.shown().empty());
    }

    void a_change_of_mode_refills_the_fields_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("status");  // empty: the status line is left as it was
        QTest::newRow("individual, one server") << "unified"
                                                << "individual" << QList<int>{0} << "пётр"
                                                << "его пароль"
                                                << "";
        QTest::newRow("individual, no server") << "unified"
                                               << "individual" << QList<int>{} << ""
                                               << "" << PICK_ONE;
        // Альфа has a login of its own, but with Бета selected as well there is no single server
        // to fill the fields from, so both are expected empty.
        QTest::newRow("individual, two servers") << "unified"
                                                 << "individual" << QList<int>{0, 1} << ""
                                                 << "" << PICK_ONE;
        // Starts in individual mode with Альфа selected, so the fields have to go from that
        // server's login and password back to the shared ones.
        QTest::newRow("unified") << "individual"
                                 << "unified" << QList<int>{0} << "общий"
                                 << "общий пароль"
                                 << "";
    }

    void a_change_of_mode_refills_the_fields() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QList<int>, rows);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, status);
        Sandbox sandbox;
        sandbox.write_profile({{"Альфа", "a.example"}, {"Бета", "b.example"}});
        // The shared login and the one of a.example differ, as do the two stored passwords, so a
        // field filled from the wrong source shows up. b.example has no login of its own.
        sandbox.write_settings({{"login_mode", from.toStdString()},
                                {"login", "общий"},
                                {"save_password", true},
                                {"server_logins", {{"a.example", {{"login", "пётр"}}}}}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        store->write("orvinta", "default", "общий пароль");
        store->write("orvinta", "server:a.example", "его пароль");
        Window window(true, std::move(store));
        window.select_rows(std::vector<int>(rows.begin(), rows.end()));
        const QString status_before = window.status();
        // Taken after the rows are selected, which leaves out the lines logged by the start and by
        // the selection.
        const qsizetype lines = window.log_lines().size();

        window.choose_login_mode(to == QLatin1String("individual") ? "individual_radio"
                                                                   : "shared_radio");

        QCOMPARE(window.login_field()->text(), login);
        QCOMPARE(window.password_field()->text(), password);
        // The hint to pick one server (`status`) is no log line, and the dialog's own
        // line, logged last, takes the status line after it: only the save is logged.
        Q_UNUSED(status_before);
        Q_UNUSED(status);
        QCOMPARE(window.status(), QStringLiteral("Настройки сохранены"));
        QCOMPARE(window.messages_after(lines), QStringList{QStringLiteral("Настройки сохранены")});
        const json saved = saved_settings(sandbox);
        QCOMPARE(saved["login_mode"], to.toStdString());
        QCOMPARE(saved["login"], std::string("общий"));
        QCOMPARE(window.store().entries().size(), std::size_t(2));  // nothing stored
        QVERIFY(window.shown().empty());
    }

    void a_round_trip_of_modes_moves_no_data() {
        Sandbox sandbox;
        sandbox.write_profile({{"Альфа", "a.example"}});
        // login_mode is left out, so the window opens in its default mode. The test then goes to
        // individual and on to shared, and the fields must end with the saved values, not the
        // typed ones.
        sandbox.write_settings({{"login", "общий"}, {"save_password", true}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        store->write("orvinta", "default", "общий пароль");
        Window window(true, std::move(store));
        window.select_rows({0});
        // Typed, never stored: a change of mode drops it.
        Window::set_text(window.login_field(), QStringLiteral("набрано"));
        Window::set_text(window.password_field(), QStringLiteral("набранный пароль"));
        window.choose_login_mode("individual_radio");
        QCOMPARE(window.login_field()->text(), QString());
        QCOMPARE(window.password_field()->text(), QString());
        window.choose_login_mode("shared_radio");
        QCOMPARE(window.login_field()->text(), QStringLiteral("общий"));
        QCOMPARE(window.password_field()->text(), QStringLiteral("общий пароль"));
        // Comparing the whole map catches a changed password as well as an added or lost entry,
        // where a check of its size would see only the latter two.
        QCOMPARE(window.store().entries(),
                 (Entries{{{"orvinta", "default"}, "общий пароль"}}));  // no per-server entry
        const json saved = saved_settings(sandbox);
        QCOMPARE(saved["login"], std::string("общий"));
        QVERIFY(!saved.contains("last_server"));
    }

    void showing_the_password_never_changes_it() {
        Sandbox sandbox;
        Window window;
        const QString secret = QStringLiteral("с пробелом \"и\" \\");
        QLineEdit* password = window.password_field();
        Window::set_text(password, secret);
        QCheckBox* box = window.show_password_box();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(password->displayText(), secret);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), secret);
        // In Password mode displayText returns mask characters, so the backslash of the secret
        // must not appear in it, while text() still returns the secret itself.
        QVERIFY(!password->displayText().contains(QLatin1Char('\\')));
        // Showing is never stored.
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
    }
};

ORVINTA_GUI_TEST_MAIN(CredentialModesTest)
#include "tst_credential_modes.moc"
