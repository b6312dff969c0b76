// The login workflow in the window: a refused login shows its box and starts nothing,
// what a login stores, the worker's run as the log shows it, one login at a time, the
// delayed close, and a window destroyed while a worker runs. The checks in their order
// are the login session's own tests. The client is the stand-in, installed in each
// test's sandbox as BackOffice.exe.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "gui/activity_log.h"
#include "gui/server_list_panel.h"
#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "login_support.h"

using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Opens the log of each login run. It stops at the quotation mark, before the server's name, so it
// matches a run on whichever server; the tests use it to count runs and to cut one out of the log.
const QString CONNECTING = QStringLiteral("Подключение к серверу «");

// What a profile's login elements say; the sandbox's Default profile starts with "old".
bool holds_login(const fs::path& profile, const std::string& login) {
    // Both tags are part of the search, so the login has to match exactly: "  Иван  " in the file
    // would not pass for "Иван".
    return gui_test::read_file(profile).find("<Login>" + login + "</Login>") != std::string::npos;
}

// Turns a data row's "0,1" into {0, 1}. Empty text gives no rows, because empty parts are skipped.
// A part that is no number becomes 0, as toInt returns on failure, so a typing error in a data row
// would select the first server.
std::vector<int> rows_of(const QString& text) {
    std::vector<int> rows;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        rows.push_back(part.toInt());
    }
    return rows;
}

qsizetype count_starting_with(const QStringList& lines, const QString& prefix) {
    qsizetype count = 0;
    for (const QString& line : lines) {
        // The prefix is compared with what log_message takes out of the line, not with the raw
        // line, which can begin with something else.
        count += test_support::log_message(line).startsWith(prefix) ? 1 : 0;
    }
    return count;
}

}  // namespace

class LoginTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test and each data row, when the test's own window and sandbox
    // are already gone. Only the global count of workers can still be asked, and the wait gives up
    // after 20 seconds.
    void cleanup() {
        // No test may leave a worker behind for the next one.
        QVERIFY(QTest::qWaitFor([] { return gui::login_workers_running() == 0; }, 20000));
    }

    // Each row breaks a single condition and leaves the others in order, so the expected box can
    // only come from that one.
    void a_refused_login_shows_its_box_and_starts_nothing_data() {
        QTest::addColumn<QString>("exe");  // "client" or "missing"
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");  // {exe} stands for the client path
        QTest::newRow("two selected") << "client"
                                      << "0,1"
                                      << "pw"
                                      << "Нужен один сервер"
                                      << "Выберите ровно один сервер для входа.";
        QTest::newRow("client path names nothing")
            << "missing"
            << "0"
            << "pw"
            << "Файл не найден"
            << "Не найден BackOffice.exe:\n{exe}\n\nПроверьте путь в настройках.";
        QTest::newRow("password empty") << "client"
                                        << "0"
                                        << ""
                                        << "Нет пароля"
                                        << "Введите пароль для входа.";
    }

    // Runs one refusal per data row, then checks the places where a started login would leave a
    // trace: the worker count, the log, the credential store, both files, the domain folder and
    // the client's record.
    void a_refused_login_shows_its_box_and_starts_nothing() {
        QFETCH(QString, exe);
        QFETCH(QString, rows);
        QFETCH(QString, password);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        StandinClient client(sandbox);
        const QString exe_path =
            exe == QLatin1String("client")
                ? client.exe_text()
                : QString::fromStdString((sandbox.root() / "нет" / "BackOffice.exe").string());
        // Password saving and the close after launch are both on, so a login that slipped past the
        // refusal would show up as a stored password or a closed window.
        sandbox.write_settings({{"iiko_exe", exe_path.toStdString()},
                                {"login", "ivan"},
                                {"save_password", true},
                                {"close_after_launch", true}});
        // Both snapshots are taken before the window exists, so the comparison further down also
        // covers whatever its start does to the files.
        const std::string settings_before = sandbox.read_settings_text();
        const std::string profile_before = gui_test::read_file(sandbox.default_config());
        Window window;
        window.select_rows(rows_of(rows));
        Window::set_text(window.password_field(), password);

        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        Window::settle();

        // Exactly one box: the first failed check ends the attempt, and no second complaint
        // follows.
        QCOMPARE(window.shown().size(), std::size_t(1));
        const gui_test::Shown& box = window.shown()[0];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.owner, &window.root());
        QCOMPARE(box.title, title);
        // QString::replace changes the string in place, so it works on a copy and leaves the
        // fetched column as it was.
        QCOMPARE(box.text, QString(text).replace(QLatin1String("{exe}"), exe_path));
        // Nothing started, nothing stored, nothing written.
        QVERIFY(window.login_button()->isEnabled());
        QCOMPARE(gui::login_workers_running(), 0);
        QCOMPARE(count_starting_with(window.log_lines(), CONNECTING), 0);
        QVERIFY(window.store().entries().empty());
        QCOMPARE(sandbox.read_settings_text(), settings_before);
        QCOMPARE(gui_test::read_file(sandbox.default_config()), profile_before);
        QVERIFY(!fs::exists(iiko_core::domain_dir("one")));
        // The client writes this record when it runs, so its absence shows that it was not
        // started.
        QVERIFY(!fs::exists(client.record()));
        QVERIFY(window.root().isVisible());
    }

    // The shared entry holds "old" before each login. Only the mode "unified" with saving on and a
    // store that accepts writes replaces it by the typed password; the other three rows must leave
    // "old" in place.
    void a_login_stores_settings_and_the_shared_password_as_the_mode_says_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("failure");  // the store refuses writes with this text
        QTest::addColumn<std::string>("shared_after");
        QTest::newRow("shared, saving off: the shared entry is left alone")
            << "unified" << false << "" << std::string("old");
        QTest::newRow("shared, saving on: the typed password is stored")
            << "unified" << true << "" << std::string(" p w\\");
        QTest::newRow("shared, saving on, the store refuses: the login goes on")
            << "unified" << true << "the keyring is locked" << std::string("old");
        QTest::newRow("individual: the shared entry is left alone")
            << "individual" << true << "" << std::string("old");
    }

    // One body serves both modes. The shared password entry, the settings and the client's
    // profiles each keep the typed values in a form of their own, so they are checked one by one.
    void a_login_stores_settings_and_the_shared_password_as_the_mode_says() {
        QFETCH(QString, mode);
        QFETCH(bool, save);
        QFETCH(QString, failure);
        QFETCH(std::string, shared_after);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()},
                                {"login_mode", mode.toStdString()},
                                {"save_password", save}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        store->write("orvinta", "default", "old");
        // The window takes over the store here, and from now on it is reached through
        // window.store(), since the local pointer is empty after the move.
        Window window(true, std::move(store));
        window.select_rows({0});
        Window::set_text(window.login_field(), QStringLiteral("  Иван  "));
        // The leading space, the inner space and the final backslash are all part of the password.
        // It is expected back unchanged, unlike the login, whose outer spaces are cut for the
        // profiles.
        Window::set_text(window.password_field(), QStringLiteral(" p w\\"));
        // The failure is switched on only after the window has been built on a working store, so
        // it hits the login and not the start.
        if (!failure.isEmpty()) {
            window.store().set_failure(failure.toStdString());
        }

        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(window));
        // The program path and two arguments. A password with a space and a trailing backslash
        // would change this number if it were quoted wrongly on the command line.
        QCOMPARE(client.recorded().size(), std::size_t(3));

        // Lifts the failure before the entries are inspected.
        window.store().set_failure(std::nullopt);
        QCOMPARE(window.store().entries().at({"orvinta", "default"}), shared_after);
        const QStringList run = gui_test::messages_from(window.log_lines(), CONNECTING);
        // The last line reports success in all four rows: a password that can't be stored costs
        // one log line, not the login.
        QCOMPARE(run.last(), QStringLiteral("Авторизация запущена для сервера «Один»"));
        const QStringList refused =
            window.log_lines().filter(QStringLiteral("Не удалось сохранить пароль: "));
        QCOMPARE(refused.size(), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty()) {
            // endsWith, because these are whole log lines with the message at their end.
            QVERIFY(refused.first().endsWith(
                QStringLiteral("Не удалось сохранить пароль: the keyring is locked")));
        }
        // The client's profiles get the login trimmed.
        QVERIFY(holds_login(sandbox.default_config(), "Иван"));
        // The login goes to two profiles, the Default one and the one of the server's domain,
        // "one" for one.example.
        QVERIFY(holds_login(iiko_core::domain_config_path("one"), "Иван"));

        const json saved = json::parse(sandbox.read_settings_text());
        QCOMPARE(saved["iiko_exe"], client.exe().string());
        // The address is remembered as the last server, not the name "Один".
        QCOMPARE(saved["last_server"], std::string("one.example"));
        QCOMPARE(saved["save_password"], save);
        QCOMPARE(saved["login_mode"], mode.toStdString());
        if (mode == QLatin1String("unified")) {
            QCOMPARE(saved["login"], std::string("  Иван  "));  // as the field holds it
        } else {
            QCOMPARE(saved["login"], std::string());  // absent before: empty text
            // In this mode the login is kept under the server's address and trimmed, while the
            // common login above stays empty.
            QCOMPARE(saved["server_logins"]["one.example"]["login"], std::string("Иван"));
        }
        // The settings must not contain the password. The search leaves out its final backslash,
        // because JSON would write that doubled and the full text would then not be found even if
        // it were there.
        QVERIFY(sandbox.read_settings_text().find(" p w") == std::string::npos);
    }

    // Follows one login from the key press to the last line and compares the whole log of the run,
    // so an additional, lost or reordered line fails it.
    void the_log_of_one_run_in_order() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
        Window window;
        window.select_rows({0});
        Window::set_text(window.password_field(), QStringLiteral("secret"));

        // Return in the login field has to do the same as a click on the button.
        QTest::keyClick(window.login_field(), Qt::Key_Return);
        // Checked right after the key with no wait between them, so the button must be disabled
        // while the key is being handled and not at some later event.
        QVERIFY(!window.login_button()->isEnabled());
        QVERIFY(gui_test::wait_for_login_end(window));
        QVERIFY(window.login_button()->isEnabled());

        const QString exe = client.exe_text();
        const QString domain_profile =
            QString::fromStdString(iiko_core::domain_config_path("one").string());
        // The sandbox's Default profile held another login, hence the line about the update, and
        // the domain had no profile yet, hence the one about its creation. The password appears
        // only as ***.
        QCOMPARE(gui_test::messages_from(window.log_lines(), CONNECTING),
                 (QStringList{
                     QStringLiteral("Подключение к серверу «Один»…"),
                     QStringLiteral("Сервер: Один (one.example)"),
                     QStringLiteral("Обновлён <Login> в Default-конфиге: ivan"),
                     QStringLiteral("Создан конфиг домена: ") + domain_profile,
                     QStringLiteral("Домен: one"),
                     QStringLiteral("Оставляю уже открытые окна BackOffice без изменений"),
                     QStringLiteral("Запуск: ") + exe +
                         QStringLiteral(" /AdditionalTmpFolder=one /password=***"),
                     QStringLiteral("✅ Готово. iiko запускается на сервере: Один"),
                     QStringLiteral("Авторизация запущена для сервера «Один»"),
                 }));
        QCOMPARE(window.status(), QStringLiteral("Авторизация запущена для сервера «Один»"));
        // The client receives the real password, although the logged command line masks it.
        QCOMPARE(client.recorded(),
                 (std::vector<std::string>{client.exe().string(), "/AdditionalTmpFolder=one",
                                           "/password=secret"}));
        QVERIFY(window.shown().empty());
        QVERIFY(window.root().isVisible());  // close_after_launch is off
    }

    // Signs in to two servers in one window and expects a different client for each, chosen by the
    // version in the profile.
    void each_server_starts_the_client_kept_for_its_version() {
        Sandbox sandbox;
        // Written as raw XML because the tests need a <Version> for each server, which the name
        // and address pairs given to write_profile elsewhere don't carry.
        sandbox.write_default(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n"
            "  <ServersList><ServerName>Старый</ServerName><ServerAddr>old.example</ServerAddr>"
            "<Version>8.4.6023.0</Version></ServersList>\n"
            "  <ServersList><ServerName>Новый</ServerName><ServerAddr>new.example</ServerAddr>"
            "<Version>9.1.1012.0</Version></ServersList>\n"
            "  <Login>old</Login>\n</config>\n");
        const StandinClient old_client(sandbox, "iiko 8.4");
        const StandinClient new_client(sandbox, "iiko 9.1");
        // The general client path names no file, so a run that fell back on it could not succeed.
        // The keys are version prefixes of differing length: 8.4.6023.0 falls under "8.4" and
        // 9.1.1012.0 under "9".
        sandbox.write_settings(
            {{"iiko_exe", (sandbox.root() / "нет" / "BackOffice.exe").string()},
             {"login", "ivan"},
             // The profile's versions decide: the servers are not asked theirs.
             {"check_servers", false},
             {"iiko_exe_by_version",
              {{"8.4", old_client.exe().string()}, {"9", new_client.exe().string()}}}});
        Window window;
        // Typed once for both runs, so the field has to keep its text after the first login and
        // through the change of server.
        Window::set_text(window.password_field(), QStringLiteral("secret"));

        const struct {
            int row;
            QString name;
            const StandinClient& client;
            QString prefix;
        } runs[] = {{0, QStringLiteral("Старый"), old_client, QStringLiteral("8.4")},
                    {1, QStringLiteral("Новый"), new_client, QStringLiteral("9")}};
        for (const auto& run : runs) {
            // Clears the record of an earlier start, so the arguments read below belong to this
            // run. Where there is no such file yet, fs::remove just returns false.
            fs::remove(run.client.record());
            window.select_rows({run.row});
            window.click("login_button");
            QVERIFY(gui_test::wait_for_login_end(window));
            const QStringList messages = gui_test::messages_from(window.log_lines(), CONNECTING);
            // Guards the two indexed reads that follow.
            QVERIFY(messages.size() > 2);
            // In the second pass the log holds both runs and this must be the second server's
            // name, so messages_from has to begin at the latest run.
            QCOMPARE(messages[0],
                     QStringLiteral("Подключение к серверу «") + run.name + QStringLiteral("»…"));
            QCOMPARE(messages[1], QStringLiteral("Клиент для версии ") + run.prefix +
                                      QStringLiteral(": ") + run.client.exe_text());
            QVERIFY(messages.contains(QStringLiteral("Запуск: ") + run.client.exe_text() +
                                      QStringLiteral(" /AdditionalTmpFolder=") +
                                      (run.row == 0 ? "old" : "new") +
                                      QStringLiteral(" /password=***")));
            const auto args = run.client.recorded();
            QVERIFY(!args.empty());
            // The first recorded item is the program's own path, which proves that the right copy
            // ran and not merely that its path was logged.
            QCOMPARE(args[0], run.client.exe().string());
        }
        QVERIFY(window.shown().empty());
    }

    // Checks that the setting reaches the worker, judged by the line it logs about running
    // clients.
    void ending_running_clients_is_handed_to_the_worker() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()},
                                {"login", "ivan"},
                                {"close_existing_backoffice", true}});
        Window window;
        window.select_rows({0});
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(window));
        QCOMPARE(client.recorded().size(), std::size_t(3));
        const QStringList run = gui_test::messages_from(window.log_lines(), CONNECTING);
        // Which of the two lines appears depends on whether a BackOffice.exe is running on the
        // test machine, so either is accepted.
        QVERIFY2(run.contains(QStringLiteral("Процессов BackOffice.exe не найдено")) ||
                     run.contains(QStringLiteral("Закрыты все процессы BackOffice.exe")),
                 qPrintable(run.join('\n')));
        QVERIFY(
            !run.contains(QStringLiteral("Оставляю уже открытые окна BackOffice без изменений")));
    }

    // The two entries differ only in name. Looking the server up by its address would find
    // "Первый" first, so the login has to carry the selected row itself.
    void the_selected_row_is_the_server_where_its_address_is_listed_twice() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первый", "dup.example"}, {"Второй", "dup.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
        Window window;
        window.select_rows({1});
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(window));
        QCOMPARE(client.recorded().size(), std::size_t(3));
        const QStringList run = gui_test::messages_from(window.log_lines(), CONNECTING);
        QCOMPARE(run.first(), QStringLiteral("Подключение к серверу «Второй»…"));
        QVERIFY(run.contains(QStringLiteral("Сервер: Второй (dup.example)")));
        QCOMPARE(run.last(), QStringLiteral("Авторизация запущена для сервера «Второй»"));
    }

    // Goes from the add dialog to the client's domain profile, to show that the parts of a URL
    // survive both the stored list and the login.
    void a_server_added_as_a_url_signs_in_with_its_protocol_port_and_path() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
        Window window;
        window.click("add_button");
        QDialog* dialog = window.dialog("add_server_dialog");
        QVERIFY(dialog);
        gui_test::find_named<QLineEdit>(*dialog, "name_entry")->insert(QStringLiteral("Склад"));
        // The address splits into protocol http, host stock.example.com, port 8080 and path /rms;
        // the domain is the host's first part, "stock".
        gui_test::find_named<QLineEdit>(*dialog, "addr_entry")
            ->insert(QStringLiteral("http://stock.example.com:8080/rms"));
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        Window::settle();
        // The new server stands after Alpha in row 1, and adding it does not select it.
        window.select_rows({1});
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(window));
        QVERIFY(!client.recorded().empty());
        // The new domain profile names the server as the URL gave it.
        const auto made = iiko_core::load_servers_from(iiko_core::domain_config_path("stock"));
        // The domain's own profile lists just this server; Alpha from the Default profile is not
        // copied into it.
        QCOMPARE(made.size(), std::size_t(1));
        QCOMPARE(made[0].addr, std::string("stock.example.com"));
        QCOMPARE(made[0].protocol, std::string("http"));
        QCOMPARE(made[0].port, std::string("8080"));
        QCOMPARE(made[0].server_sub_url, std::string("/rms"));
    }

    // One credential is empty in each row, and the last column is the object name of the field
    // that must end up with the focus.
    void a_refused_login_leaves_the_focus_in_the_missing_field_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("field");
        QTest::newRow("login empty") << ""
                                     << "pw"
                                     << "login_entry";
        QTest::newRow("password empty") << "ivan"
                                        << ""
                                        << "pwd_entry";
    }

    // Starts from the search field, so the focus can reach the expected field only if the refusal
    // moves it there.
    void a_refused_login_leaves_the_focus_in_the_missing_field() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, field);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}});
        Window window;
        Window::set_text(window.login_field(), login);
        Window::set_text(window.password_field(), password);
        window.select_rows({0});
        // A keyboard user: the search field has the focus, Enter asks for the login.
        window.server_list()->focus_search();
        // Return in the search field asks for a login too, not only in the credential fields.
        QTest::keyClick(window.search_field(), Qt::Key_Return);
        Window::settle();
        QCOMPARE(window.shown().size(), std::size_t(1));
        // QWidget::focusWidget names the focused child of this window even while the window is not
        // the active one, so the check does not depend on the desktop.
        QVERIFY(window.root().focusWidget());
        QCOMPARE(window.root().focusWidget()->objectName(), field);
    }

    void a_server_whose_domain_folder_names_another_signs_in_with_a_folder_of_its_own() {
        Sandbox sandbox;
        // Every 10.x server shares the first-label folder "10".
        sandbox.write_profile({{"Первый", "10.0.0.5"}, {"Второй", "10.0.0.6"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
        Window window;
        Window::set_text(window.password_field(), QStringLiteral("secret"));

        window.select_rows({0});
        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(window));
        QCOMPARE(window.status(), QStringLiteral("Авторизация запущена для сервера «Первый»"));
        QCOMPARE(client.recorded().at(1), std::string("/AdditionalTmpFolder=10"));
        const std::string shared = test_support::read_bytes(iiko_core::domain_config_path("10"));
        fs::remove(client.record());

        window.select_rows({1});
        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(window));
        QCOMPARE(client.recorded().at(1), std::string("/AdditionalTmpFolder=10.0.0.6"));
        const QStringList run = gui_test::messages_from(window.log_lines(), CONNECTING);
        QCOMPARE(run.first(), QStringLiteral("Подключение к серверу «Второй»…"));
        QVERIFY2(run.contains(QStringLiteral("Домен: 10.0.0.6")), qPrintable(run.join('\n')));
        QCOMPARE(run.last(), QStringLiteral("Авторизация запущена для сервера «Второй»"));
        QCOMPARE(window.status(), QStringLiteral("Авторизация запущена для сервера «Второй»"));
        QCOMPARE(test_support::read_bytes(iiko_core::domain_config_path("10")), shared);
        QCOMPARE(iiko_core::load_servers_from(iiko_core::domain_config_path("10.0.0.6")).at(0).addr,
                 std::string("10.0.0.6"));
    }

    // In individual mode the fields follow the selected server. If the login read them before they
    // caught up, "Второй" would get la and pa, and pa might even be saved as its password.
    void enter_right_after_an_arrow_key_signs_in_with_the_new_servers_own_credentials() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}, {"Второй", "two.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()},
             {"login_mode", "individual"},
             {"server_logins",
              {{"one.example", {{"login", "la"}}}, {"two.example", {{"login", "lb"}}}}}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        // In this mode the store's account name is "server:" followed by the address, one entry
        // for each server.
        store->write("orvinta", "server:one.example", "pa");
        store->write("orvinta", "server:two.example", "pb");
        Window window(true, std::move(store));
        window.select_rows({0});
        // Proves that the first server's credentials are in the fields, so there is something
        // stale to send by mistake.
        QCOMPARE(window.login_field()->text(), QStringLiteral("la"));

        // Both keys arrive before the selection report has run.
        window.list()->setFocus();
        // No settle between the two keys: handling events here would let the fields catch up and
        // take away the case under test.
        QTest::keyClick(window.list(), Qt::Key_Down);
        QTest::keyClick(window.list(), Qt::Key_Return);
        QVERIFY(gui_test::wait_for_login_end(window));

        const auto args = client.recorded();
        QCOMPARE(args.size(), std::size_t(3));
        // pb belongs to the second server; pa here would mean that the fields were read too early.
        QCOMPARE(args[2], std::string("/password=pb"));
        QCOMPARE(json::parse(sandbox.read_settings_text())["server_logins"]["two.example"]["login"],
                 std::string("lb"));
        // The stored password is checked too, because a login may write the field's content back
        // under the new server's address.
        QCOMPARE(window.store().read("orvinta", "server:two.example").value_or(""),
                 std::string("pb"));
        QCOMPARE(gui_test::messages_from(window.log_lines(), CONNECTING).last(),
                 QStringLiteral("Авторизация запущена для сервера «Второй»"));
    }

    // Holds a run at a known point, asks for a login in every way the window offers there, and
    // then counts what came of it.
    void a_request_during_a_run_starts_nothing() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
        Window window;
        window.select_rows({0});
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        {
            // The worker waits for the profiles while the test holds them.
            const auto profiles = iiko_core::lock_profiles();
            // The guard lives until the closing brace, so the run can't end inside this block.
            // Waiting for its end in here would only run into the timeout, which is why that wait
            // stands after the block.
            QTest::mouseClick(window.login_button(), Qt::LeftButton);
            QVERIFY(!window.login_button()->isEnabled());
            QCOMPARE(gui::login_workers_running(), 1);
            QVERIFY(!window.login_button()->isEnabled());

            // Enter in a field and on the list, a click on the disabled button and a
            // double click on the other row: all dropped, without a message.
            QTest::keyClick(window.login_field(), Qt::Key_Return);
            QTest::keyClick(window.list(), Qt::Key_Enter);
            QTest::mouseClick(window.login_button(), Qt::LeftButton);
            // visualRect answers in viewport coordinates, so the mouse events below are sent to
            // the viewport and not to the list itself.
            const QPoint row =
                window.list()->visualRect(window.list()->model()->index(1, 0)).center();
            QTest::mousePress(window.list()->viewport(), Qt::LeftButton, {}, row);
            QTest::mouseRelease(window.list()->viewport(), Qt::LeftButton, {}, row);
            QTest::mouseDClick(window.list()->viewport(), Qt::LeftButton, {}, row);
            Window::settle();
            // The selection moved to the other row while the run was going on: only the login
            // request is dropped, the list goes on working.
            QCOMPARE(window.selected_addresses(), std::vector<std::string>{"two.example"});
            QVERIFY(window.shown().empty());
            QCOMPARE(gui::login_workers_running(), 1);
            QVERIFY(!window.login_button()->isEnabled());
        }
        QVERIFY(gui_test::wait_for_login_end(window));
        // One opening line and one success line for all those requests, so none was queued to run
        // after the first.
        QCOMPARE(count_starting_with(window.log_lines(), CONNECTING), 1);
        QCOMPARE(count_starting_with(window.log_lines(), QStringLiteral("Авторизация запущена")),
                 1);
        // The run keeps the server it was started with, although another row is selected by the
        // time it ends.
        QCOMPARE(client.recorded()[1], std::string("/AdditionalTmpFolder=one"));
        QVERIFY(!fs::exists(iiko_core::domain_dir("two")));
        QVERIFY(window.login_button()->isEnabled());
    }

    // The rows fail at different points: the first when the program is started, the second at the
    // domain, before a client is tried. For /x.example the domain is the part before the first
    // dot, "/x", whose slash can't be in a folder name.
    void a_failed_run_keeps_the_window_open_data() {
        QTest::addColumn<std::string>("addr");
        QTest::addColumn<bool>("client_starts");
        QTest::addColumn<QString>("error");  // how the last line begins
        QTest::newRow("the client cannot be started")
            << std::string("one.example") << false << QStringLiteral("Ошибка входа: ");
        QTest::newRow("the address gives no usable domain")
            << std::string("/x.example") << true
            << QStringLiteral("Ошибка входа: домен '/x' не может быть именем папки профиля");
    }

    // The close after launch is on in both rows, so a failure that was taken for a success would
    // close the window.
    void a_failed_run_keeps_the_window_open() {
        QFETCH(std::string, addr);
        QFETCH(bool, client_starts);
        QFETCH(QString, error);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", addr}});
        StandinClient client(sandbox);
        if (!client_starts) {
            // A file that is no program: the check passes, the start fails.
            fs::remove(client.exe());
            // The temporary stream is destroyed at the end of this statement, so the file is
            // written and closed before the login tries to start it.
            std::ofstream(client.exe()) << "not a program";
        }
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()}, {"login", "ivan"}, {"close_after_launch", true}});
        Window window;
        window.select_rows({0});
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(window));

        const QStringList run = gui_test::messages_from(window.log_lines(), CONNECTING);
        QVERIFY2(run.last().startsWith(error), qPrintable(run.join('\n')));
        // A failed start must not bring the command line's password into the error text.
        QVERIFY(!run.last().contains(QStringLiteral("secret")));
        QCOMPARE(run.filter(QStringLiteral("Авторизация запущена")).size(), 0);
        if (!client_starts) {
            // The line before the error shows that the run got as far as the start itself and did
            // not stop at an earlier check.
            QVERIFY(run[run.size() - 2].startsWith(QStringLiteral("Запуск: ")));
        }
        QVERIFY(window.login_button()->isEnabled());
        QVERIFY(!fs::exists(client.record()));
        if (client_starts) {
            return;  // the wait below once is enough
        }
        // Well past the delay of a close: the window stays.
        QTest::qWait(gui::CLOSE_AFTER_LAUNCH_MS + 500);
        QVERIFY(window.root().isVisible());
    }

    // The counterpart of the failed run: the same setting, but a client that starts. The window
    // has to outlast the end of the run and close only later.
    void a_successful_run_closes_the_window_after_the_delay() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()}, {"login", "ivan"}, {"close_after_launch", true}});
        Window window;
        window.select_rows({0});
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(window));
        // The button is back at once; the window is still there.
        QVERIFY(window.login_button()->isEnabled());
        QVERIFY(window.root().isVisible());
        QCOMPARE(gui_test::messages_from(window.log_lines(), CONNECTING).last(),
                 QStringLiteral("Авторизация запущена для сервера «Один»"));
        // Polls while events are handled, so the delayed close can fire, and returns as soon as
        // the window is hidden instead of using up the 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window.root().isVisible(), 10000);
        QCOMPARE(client.recorded().size(), std::size_t(3));
    }

    // Destroys the window between the end of a run and its delayed close. The window is on the
    // heap so that it can go before the sandbox and the client do.
    void a_pending_close_goes_with_the_window() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()}, {"login", "ivan"}, {"close_after_launch", true}});
        auto window = std::make_unique<Window>();
        Window::set_text(window->password_field(), QStringLiteral("secret"));
        window->select_rows({0});
        QTest::mouseClick(window->login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(*window));
        window.reset();  // the close is still pending
        // Waits past the moment the close was due. If it still fired, it would reach a destroyed
        // window, and the test would most likely crash here.
        QTest::qWait(gui::CLOSE_AFTER_LAUNCH_MS + 500);
        QCOMPARE(client.recorded().size(), std::size_t(3));
    }

    // The worker outlives its window in this test, and the login still has to be carried through
    // to the client's start.
    void destroying_the_window_during_a_run() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()}, {"login", "ivan"}, {"close_after_launch", true}});
        auto window = std::make_unique<Window>();
        window->select_rows({0});
        Window::set_text(window->password_field(), QStringLiteral("secret"));
        {
            const auto profiles = iiko_core::lock_profiles();
            QTest::mouseClick(window->login_button(), Qt::LeftButton);
            QCOMPARE(gui::login_workers_running(), 1);
            // Destroying the window must not wait for the worker: the worker needs the profiles
            // that this thread is holding, so each would wait for the other forever.
            window.reset();  // the worker waits for the profiles meanwhile
        }
        // The worker goes on alone; its lines, its close and its finish are dropped.
        QVERIFY(QTest::qWaitFor([] { return gui::login_workers_running() == 0; }, 20000));
        // Gives whatever the worker has queued for the window a chance to be delivered, so a
        // report to the destroyed object would show up in this test and not in the next one.
        Window::settle();
        QCOMPARE(client.recorded().size(), std::size_t(3));
        // Both profiles were still locked when the window went, so these logins were written by
        // the worker on its own.
        QVERIFY(holds_login(sandbox.default_config(), "ivan"));
        QVERIFY(holds_login(iiko_core::domain_config_path("one"), "ivan"));
    }
};

ORVINTA_GUI_TEST_MAIN(LoginTest)
#include "tst_login.moc"
