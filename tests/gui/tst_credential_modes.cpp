// The credential card's check boxes and the two login modes: what "Сохранять пароль в
// системе" does with the shared password, what a change of mode puts into the fields,
// and that showing the password never changes it.
#include <QCheckBox>
#include <QLineEdit>

#include "gui_fixture.h"

using gui_test::Sandbox;
using gui_test::Window;
using json = nlohmann::ordered_json;
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

namespace {

const QString SAVED = QStringLiteral("Пароль сохранён в системном хранилище");
const QString DELETED = QStringLiteral("Пароль удалён из системного хранилища");
const QString INDIVIDUAL_NOTE = QStringLiteral(
    "Индивидуальные пароли хранятся отдельно для каждого сервера в системном хранилище "
    "Windows");
const QString PICK_ONE =
    QStringLiteral("Выберите один сервер для его индивидуальных учётных данных");

const std::pair<std::string, std::string> SHARED{"orvinta", "default"};

QStringList messages_after(const orvinta::App& app, qsizetype count) {
    QStringList messages;
    for (qsizetype i = count; i < app.log_lines.size(); ++i) {
        const QString& line = app.log_lines[i];
        messages << line.mid(line.indexOf(QLatin1String("] ")) + 2);
    }
    return messages;
}

json saved_settings(const Sandbox& sandbox) {
    return json::parse(sandbox.read_settings_text());
}

}  // namespace

class CredentialModesTest : public QObject {
    Q_OBJECT

private slots:
    void saving_the_shared_password_in_unified_mode_data() {
        QTest::addColumn<bool>("stored_before");  // a shared entry "old" exists
        QTest::addColumn<bool>("turn_on");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("failure");  // the store refuses writes with this text
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QString>("stored_after");  // "-" for no entry
        QTest::newRow("on with a password") << false << true << " p \"w\" \\"
                                            << "" << QStringList{SAVED} << " p \"w\" \\";
        QTest::newRow("on replaces the entry") << true << true << "new"
                                               << "" << QStringList{SAVED} << "new";
        QTest::newRow("on with an empty field: nothing stored, nothing logged")
            << false << true << ""
            << "" << QStringList{} << "-";
        QTest::newRow("on with an empty field keeps an old entry") << true << true << ""
                                                                   << "" << QStringList{} << "old";
        QTest::newRow("on, the store refuses")
            << false << true << "pw"
            << "the keyring is locked"
            << QStringList{QStringLiteral("Не удалось сохранить пароль: the keyring is locked")}
            << "-";
        QTest::newRow("off deletes the entry") << true << false << "pw"
                                               << "" << QStringList{DELETED} << "-";
        QTest::newRow("off without an entry is no error") << false << false << "pw"
                                                          << "" << QStringList{DELETED} << "-";
    }

    void saving_the_shared_password_in_unified_mode() {
        QFETCH(bool, stored_before);
        QFETCH(bool, turn_on);
        QFETCH(QString, field);
        QFETCH(QString, failure);
        QFETCH(QStringList, logged);
        QFETCH(QString, stored_after);
        Sandbox sandbox;
        sandbox.write_settings({{"save_password", !turn_on}, {"login", "общий"}});
        Window window;
        orvinta::App& app = window.app();
        if (stored_before) {
            window.store().write("orvinta", "default", "old");
        }
        if (!failure.isEmpty()) {
            window.store().set_failure(failure.toStdString());
        }
        app.password_var.set(field);
        const qsizetype before = app.log_lines.size();

        // As the user does it: a click on the check box.
        auto* box = window.root().findChild<QCheckBox*>(QStringLiteral("save_pwd_check"));
        QVERIFY(box);
        QCOMPARE(box->isChecked(), !turn_on);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(app.save_pwd_var.get(), turn_on);

        QCOMPARE(messages_after(app, before), logged);
        window.store().set_failure(std::nullopt);
        const Entries entries = window.store().entries();
        if (stored_after == QLatin1String("-")) {
            QVERIFY(entries.empty());
        } else {
            QCOMPARE(entries.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(entries.at(SHARED)), stored_after);
        }
        // save_password is written whatever came of the store; the field is never saved.
        const json saved = saved_settings(sandbox);
        QCOMPARE(saved["save_password"], turn_on);
        QCOMPARE(saved["login"], std::string("общий"));
        if (!field.isEmpty()) {
            QVERIFY(sandbox.read_settings_text().find(field.toStdString()) == std::string::npos);
        }
        QCOMPARE(app.password_var.get(), field);
        QVERIFY(window.shown().empty());
    }

    void in_individual_mode_the_box_never_touches_the_store() {
        Sandbox sandbox;
        sandbox.write_settings({{"login_mode", "individual"}});
        Window window;
        orvinta::App& app = window.app();
        window.store().write("orvinta", "default", "shared");
        window.store().write("orvinta", "server:a.example", "own");
        const Entries before = window.store().entries();
        app.password_var.set(QStringLiteral("typed"));
        for (bool on : {true, false, true}) {
            const qsizetype count = app.log_lines.size();
            app.save_pwd_var.set(on);
            app.on_save_pwd_toggle();
            QCOMPARE(messages_after(app, count), QStringList{INDIVIDUAL_NOTE});
            QCOMPARE(window.store().entries(), before);
            QCOMPARE(saved_settings(sandbox)["save_password"], on);
        }
        // Not even a store that fails is asked.
        window.store().set_failure("the keyring is locked");
        const qsizetype count = app.log_lines.size();
        app.save_pwd_var.set(false);
        app.on_save_pwd_toggle();
        QCOMPARE(messages_after(app, count), QStringList{INDIVIDUAL_NOTE});
    }

    void switching_to_individual_mode_fills_the_fields_from_the_selection_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<bool>("failing_store");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("status");  // empty: the status line is left as it was
        QTest::newRow("one server with stored credentials") << QList<int>{0} << false << "пётр"
                                                            << "его пароль"
                                                            << "";
        QTest::newRow("one server without any") << QList<int>{1} << false << ""
                                                << ""
                                                << "";
        QTest::newRow("one server, the store fails") << QList<int>{0} << true << "пётр"
                                                     << ""
                                                     << "";
        QTest::newRow("no server") << QList<int>{} << false << ""
                                   << "" << PICK_ONE;
        QTest::newRow("two servers") << QList<int>{0, 1} << false << ""
                                     << "" << PICK_ONE;
    }

    void switching_to_individual_mode_fills_the_fields_from_the_selection() {
        QFETCH(QList<int>, rows);
        QFETCH(bool, failing_store);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, status);
        Sandbox sandbox;
        sandbox.write_profile({{"Альфа", "a.example"}, {"Бета", "b.example"}});
        sandbox.write_settings({{"login", "общий"},
                                {"save_password", true},
                                {"server_logins", {{"a.example", {{"login", "пётр"}}}}}});
        auto store = std::make_unique<platform::MemoryCredentialStore>();
        store->write("orvinta", "default", "общий пароль");
        store->write("orvinta", "server:a.example", "его пароль");
        Window window(true, std::move(store));
        orvinta::App& app = window.app();
        window.select_rows(std::vector<int>(rows.begin(), rows.end()));
        const QString status_before = app.status_var.get();
        if (failing_store) {
            window.store().set_failure("the keyring is locked");
        }
        const qsizetype count = app.log_lines.size();

        app.login_mode_var.set(QStringLiteral("individual"));
        app.on_credential_mode_change();

        QCOMPARE(app.login_var.get(), login);
        QCOMPARE(app.password_var.get(), password);
        QCOMPARE(app.login_entry->text(), login);
        QCOMPARE(app.pwd_entry->text(), password);
        QCOMPARE(app.status_var.get(), status.isEmpty() ? status_before : status);
        QCOMPARE(app.log_lines.size(), count);  // the status text is no log line
        // Written with the new mode; the shared login stays where it was.
        const json saved = saved_settings(sandbox);
        QCOMPARE(saved["login_mode"], std::string("individual"));
        QCOMPARE(saved["login"], std::string("общий"));
        window.store().set_failure(std::nullopt);
        QCOMPARE(window.store().entries().size(), std::size_t(2));  // nothing stored
        QVERIFY(window.shown().empty());
    }

    void switching_to_unified_mode_brings_the_shared_values_back_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("failing_store");
        QTest::addColumn<QString>("password");
        QTest::newRow("saving on") << true << false << "общий пароль";
        QTest::newRow("saving off: empty, even after a server's password") << false << false << "";
        QTest::newRow("saving on, the store fails") << true << true << "";
    }

    void switching_to_unified_mode_brings_the_shared_values_back() {
        QFETCH(bool, save);
        QFETCH(bool, failing_store);
        QFETCH(QString, password);
        Sandbox sandbox;
        sandbox.write_profile({{"Альфа", "a.example"}});
        sandbox.write_settings({{"login_mode", "individual"},
                                {"login", "общий"},
                                {"save_password", save},
                                {"server_logins", {{"a.example", {{"login", "пётр"}}}}}});
        auto store = std::make_unique<platform::MemoryCredentialStore>();
        store->write("orvinta", "default", "общий пароль");
        store->write("orvinta", "server:a.example", "его пароль");
        Window window(true, std::move(store));
        orvinta::App& app = window.app();
        window.select_rows({0});
        QCOMPARE(app.login_var.get(), QStringLiteral("пётр"));
        QCOMPARE(app.password_var.get(), QStringLiteral("его пароль"));
        if (failing_store) {
            window.store().set_failure("the keyring is locked");
        }

        app.login_mode_var.set(QStringLiteral("unified"));
        app.on_credential_mode_change();

        QCOMPARE(app.login_var.get(), QStringLiteral("общий"));
        QCOMPARE(app.password_var.get(), password);
        QCOMPARE(app.pwd_entry->text(), password);
        const json saved = saved_settings(sandbox);
        QCOMPARE(saved["login_mode"], std::string("unified"));
        QCOMPARE(saved["login"], std::string("общий"));
        QCOMPARE(saved["server_logins"]["a.example"]["login"], std::string("пётр"));
    }

    void a_round_trip_of_modes_moves_no_data() {
        Sandbox sandbox;
        sandbox.write_profile({{"Альфа", "a.example"}});
        sandbox.write_settings({{"login", "общий"}, {"save_password", true}});
        auto store = std::make_unique<platform::MemoryCredentialStore>();
        store->write("orvinta", "default", "общий пароль");
        Window window(true, std::move(store));
        orvinta::App& app = window.app();
        window.select_rows({0});
        // Typed, never stored: a change of mode drops it.
        app.login_var.set(QStringLiteral("набрано"));
        app.password_var.set(QStringLiteral("набранный пароль"));
        app.login_mode_var.set(QStringLiteral("individual"));
        app.on_credential_mode_change();
        QCOMPARE(app.login_var.get(), QString());
        QCOMPARE(app.password_var.get(), QString());
        app.login_mode_var.set(QStringLiteral("unified"));
        app.on_credential_mode_change();
        QCOMPARE(app.login_var.get(), QStringLiteral("общий"));
        QCOMPARE(app.password_var.get(), QStringLiteral("общий пароль"));
        QCOMPARE(window.store().entries(),
                 (Entries{{SHARED, "общий пароль"}}));  // no per-server entry appeared
        QVERIFY(!json::parse(sandbox.read_settings_text()).contains("last_server"));
    }

    void showing_the_password_never_changes_it() {
        Sandbox sandbox;
        Window window;
        orvinta::App& app = window.app();
        const QString secret = QStringLiteral("с пробелом \"и\" \\");
        app.password_var.set(secret);
        auto* box = window.root().findChild<QCheckBox*>(QStringLiteral("show_pwd_check"));
        QVERIFY(box);
        QCOMPARE(app.pwd_entry->echoMode(), QLineEdit::Password);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(app.show_pwd_var.get());
        QCOMPARE(app.pwd_entry->echoMode(), QLineEdit::Normal);
        QCOMPARE(app.pwd_entry->displayText(), secret);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(app.pwd_entry->echoMode(), QLineEdit::Password);
        QCOMPARE(app.pwd_entry->text(), secret);
        QCOMPARE(app.password_var.get(), secret);
        QVERIFY(!app.pwd_entry->displayText().contains(QLatin1Char('\\')));
        // Showing is never stored.
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
    }
};

ORVINTA_GUI_TEST_MAIN(CredentialModesTest)
#include "tst_credential_modes.moc"
