// The login workflow in the window: run_login's checks in their order, what is stored
// before and at a login, the worker's run as the log shows it, one login at a time,
// the delayed close, and a window destroyed while a worker runs. The client is the
// stand-in, installed in each test's sandbox as BackOffice.exe.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "login_support.h"

using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

const QString CONNECTING = QStringLiteral("Подключение к серверу «");

std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// What a profile's login elements say; the sandbox's Default profile starts with "old".
bool holds_login(const fs::path& profile, const std::string& login) {
    return gui_test::read_file(profile).find("<Login>" + login + "</Login>") != std::string::npos;
}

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
        count += line.section(QLatin1String("] "), 1).startsWith(prefix) ? 1 : 0;
    }
    return count;
}

}  // namespace

class LoginTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        // No test may leave a worker behind for the next one.
        QVERIFY(QTest::qWaitFor([] { return orvinta::App::login_workers_running() == 0; }, 20000));
    }

    void each_failed_check_shows_its_box_and_starts_nothing_data() {
        QTest::addColumn<QString>("exe");  // "client", "missing", "folder" or "empty"
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");  // {exe} stands for the client path
        const QString one = QStringLiteral("Нужен один сервер");
        const QString one_text = QStringLiteral("Выберите ровно один сервер для входа.");
        const QString missing = QStringLiteral("Файл не найден");
        const QString missing_text =
            QStringLiteral("Не найден BackOffice.exe:\n{exe}\n\nПроверьте путь в настройках.");
        QTest::newRow("nothing selected") << "client"
                                          << ""
                                          << "ivan"
                                          << "pw" << one << one_text;
        QTest::newRow("two selected") << "client"
                                      << "0,1"
                                      << "ivan"
                                      << "pw" << one << one_text;
        QTest::newRow("two selected, empty fields") << "client"
                                                    << "0,1"
                                                    << ""
                                                    << "" << one << one_text;
        QTest::newRow("selection before the client path") << "missing"
                                                          << ""
                                                          << "ivan"
                                                          << "pw" << one << one_text;
        QTest::newRow("client path names nothing") << "missing"
                                                   << "0"
                                                   << "ivan"
                                                   << "pw" << missing << missing_text;
        QTest::newRow("client path names a folder") << "folder"
                                                    << "0"
                                                    << "ivan"
                                                    << "pw" << missing << missing_text;
        QTest::newRow("client path empty") << "empty"
                                           << "0"
                                           << "ivan"
                                           << "pw" << missing << missing_text;
        QTest::newRow("client path before the fields") << "missing"
                                                       << "0"
                                                       << ""
                                                       << "" << missing << missing_text;
        QTest::newRow("login empty") << "client"
                                     << "0"
                                     << ""
                                     << "pw"
                                     << "Нет логина"
                                     << "Введите логин для входа.";
        QTest::newRow("login only white space")
            << "client"
            << "0" << QStringLiteral(" \t\u00A0\u3000\u001C ") << "pw"
            << "Нет логина"
            << "Введите логин для входа.";
        QTest::newRow("login before the password") << "client"
                                                   << "0"
                                                   << ""
                                                   << ""
                                                   << "Нет логина"
                                                   << "Введите логин для входа.";
        QTest::newRow("password empty") << "client"
                                        << "0"
                                        << "ivan"
                                        << ""
                                        << "Нет пароля"
                                        << "Введите пароль для входа.";
    }

    void each_failed_check_shows_its_box_and_starts_nothing() {
        QFETCH(QString, exe);
        QFETCH(QString, rows);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        StandinClient client(sandbox);
        QString exe_path;
        if (exe == QLatin1String("client")) {
            exe_path = client.exe_text();
        } else if (exe == QLatin1String("missing")) {
            exe_path = QString::fromStdString((sandbox.path() / "нет" / "BackOffice.exe").string());
        } else if (exe == QLatin1String("folder")) {
            exe_path = QString::fromStdString(client.exe().parent_path().string());
        }
        sandbox.write_settings({{"iiko_exe", exe_path.toStdString()},
                                {"save_password", true},
                                {"close_after_launch", true}});
        const std::string settings_before = sandbox.read_settings_text();
        const std::string profile_before = gui_test::read_file(sandbox.default_config());
        Window window;
        orvinta::App& app = window.app();
        window.select_rows(rows_of(rows));
        app.login_var.set(login);
        app.password_var.set(password);

        QTest::mouseClick(app.login_button, Qt::LeftButton);
        Window::settle();

        QCOMPARE(window.shown().size(), std::size_t(1));
        const gui_test::Shown& box = window.shown()[0];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.owner, &window.root());
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, QString(text).replace(QLatin1String("{exe}"), exe_path));
        // Nothing started, nothing stored, nothing written.
        QVERIFY(!app._login_running);
        QVERIFY(app.login_button->isEnabled());
        QCOMPARE(orvinta::App::login_workers_running(), 0);
        QCOMPARE(count_starting_with(app.log_lines, CONNECTING), 0);
        QVERIFY(window.store().entries().empty());
        QCOMPARE(sandbox.read_settings_text(), settings_before);
        QCOMPARE(gui_test::read_file(sandbox.default_config()), profile_before);
        QVERIFY(!fs::exists(iiko_core::domain_dir("one")));
        QVERIFY(!fs::exists(client.record()));
        QVERIFY(window.root().isVisible());
    }

    void individual_mode_stores_the_fields_before_the_checks_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::string>("stored_login");
        QTest::newRow("empty password") << "  пётр "
                                        << ""
                                        << "Нет пароля" << std::string("пётр");
        QTest::newRow("empty login") << ""
                                     << " его пароль "
                                     << "Нет логина" << std::string();
    }

    void individual_mode_stores_the_fields_before_the_checks() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, title);
        QFETCH(std::string, stored_login);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"login_mode", "individual"},
                                {"login", "общий"},
                                {"iiko_exe", client.exe().string()},
                                {"server_logins", {{"one.example", {{"login", "прежний"}}}}}});
        auto store = std::make_unique<platform::MemoryCredentialStore>();
        store->write("orvinta", "server:one.example", "прежний пароль");
        Window window(true, std::move(store));
        orvinta::App& app = window.app();
        window.select_rows({0});
        app.login_var.set(login);
        app.password_var.set(password);

        app.run_login();

        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown()[0].title, title);
        // The typed values replaced the stored ones, the login trimmed, the password not.
        QCOMPARE(window.store().entries().at({"orvinta", "server:one.example"}),
                 password.toStdString());
        const json saved = json::parse(sandbox.read_settings_text());
        QCOMPARE(saved["server_logins"]["one.example"]["login"], stored_login);
        QCOMPARE(saved["login"], std::string("общий"));  // the shared login stays
        QVERIFY(!saved.contains("last_server"));
        if (!password.isEmpty()) {
            QVERIFY(sandbox.read_settings_text().find(password.toStdString()) == std::string::npos);
        }
        QVERIFY(!app._login_running);
        QCOMPARE(count_starting_with(app.log_lines, CONNECTING), 0);
    }

    void a_login_stores_settings_and_the_shared_password_as_the_mode_says_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("failure");  // the store refuses writes with this text
        QTest::addColumn<std::string>("shared_after");
        QTest::newRow("unified, saving off: the shared entry is left alone")
            << "unified" << false << "" << std::string("old");
        QTest::newRow("unified, saving on: the typed password is stored")
            << "unified" << true << "" << std::string(" p w\\");
        QTest::newRow("unified, saving on, the store refuses: the login goes on")
            << "unified" << true << "the keyring is locked" << std::string("old");
        QTest::newRow("individual: the shared entry is left alone")
            << "individual" << true << "" << std::string("old");
    }

    void a_login_stores_settings_and_the_shared_password_as_the_mode_says() {
        QFETCH(QString, mode);
        QFETCH(bool, save);
        QFETCH(QString, failure);
        QFETCH(std::string, shared_after);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        auto store = std::make_unique<platform::MemoryCredentialStore>();
        store->write("orvinta", "default", "old");
        // No settings file: the client path comes through the window's own value.
        Window window(true, std::move(store));
        orvinta::App& app = window.app();
        app.iiko_exe_var.set(client.exe_text());
        app.login_mode_var.set(mode);
        app.save_pwd_var.set(save);
        window.select_rows({0});
        app.login_var.set(QStringLiteral("  Иван  "));
        app.password_var.set(QStringLiteral(" p w\\"));
        if (!failure.isEmpty()) {
            window.store().set_failure(failure.toStdString());
        }

        app.run_login();
        QVERIFY(gui_test::wait_for_login_end(app));
        QCOMPARE(client.recorded().size(), std::size_t(3));

        window.store().set_failure(std::nullopt);
        QCOMPARE(window.store().entries().at({"orvinta", "default"}), shared_after);
        const QStringList run = gui_test::messages_from(app, CONNECTING);
        QCOMPARE(run.last(), QStringLiteral("Авторизация запущена для сервера «Один»"));
        QCOMPARE(app.log_lines.filter(QStringLiteral("Не удалось сохранить пароль: ")).size(),
                 failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty()) {
            QVERIFY(app.log_lines.filter(QStringLiteral("Не удалось сохранить пароль: "))
                        .first()
                        .endsWith(
                            QStringLiteral("Не удалось сохранить пароль: the keyring is locked")));
        }
        // The client's profiles get the login trimmed.
        QVERIFY(holds_login(sandbox.default_config(), "Иван"));
        QVERIFY(holds_login(iiko_core::domain_config_path("one"), "Иван"));

        const json saved = json::parse(sandbox.read_settings_text());
        QCOMPARE(saved["iiko_exe"], client.exe().string());
        QCOMPARE(saved["last_server"], std::string("one.example"));
        QCOMPARE(saved["save_password"], save);
        QCOMPARE(saved["login_mode"], mode.toStdString());
        if (mode == QLatin1String("unified")) {
            // A first login creates the file with its keys in this order; the login as
            // the field holds it.
            QCOMPARE(keys_of(saved),
                     (std::vector<std::string>{"login_mode", "iiko_exe", "login", "last_server",
                                               "save_password", "topmost", "server_colors",
                                               "server_logins"}));
            QCOMPARE(saved["login"], std::string("  Иван  "));
        } else {
            QCOMPARE(saved["login"], std::string());  // absent before: empty text
            QCOMPARE(saved["server_logins"]["one.example"]["login"], std::string("Иван"));
        }
        QVERIFY(sandbox.read_settings_text().find(" p w") == std::string::npos);
    }

    void the_log_of_one_run_in_order() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({0});
        app.password_var.set(QStringLiteral("secret"));

        QTest::keyClick(app.login_entry, Qt::Key_Return);
        QVERIFY(app._login_running);
        QVERIFY(!app.login_button->isEnabled());
        QVERIFY(gui_test::wait_for_login_end(app));
        QVERIFY(app.login_button->isEnabled());

        const QString exe = client.exe_text();
        const QString domain_profile =
            QString::fromStdString(iiko_core::domain_config_path("one").string());
        QCOMPARE(gui_test::messages_from(app, CONNECTING),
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
        QCOMPARE(app.status_var.get(), QStringLiteral("Авторизация запущена для сервера «Один»"));
        QCOMPARE(client.recorded(),
                 (std::vector<std::string>{client.exe().string(), "/AdditionalTmpFolder=one",
                                           "/password=secret"}));
        QVERIFY(window.shown().empty());
        QVERIFY(window.root().isVisible());  // close_after_launch is off
    }

    void ending_running_clients_is_handed_to_the_worker() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()},
                                {"login", "ivan"},
                                {"close_existing_backoffice", true}});
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({0});
        app.password_var.set(QStringLiteral("secret"));
        app.run_login();
        QVERIFY(gui_test::wait_for_login_end(app));
        QCOMPARE(client.recorded().size(), std::size_t(3));
        const QStringList run = gui_test::messages_from(app, CONNECTING);
        QVERIFY2(run.contains(QStringLiteral("Процессов BackOffice.exe не найдено")) ||
                     run.contains(QStringLiteral("Закрыты все процессы BackOffice.exe")),
                 qPrintable(run.join('\n')));
        QVERIFY(
            !run.contains(QStringLiteral("Оставляю уже открытые окна BackOffice без изменений")));
    }

    void the_first_record_of_a_listed_address_is_the_server() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первый", "dup.example"}, {"Второй", "dup.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({1});
        app.password_var.set(QStringLiteral("secret"));
        app.run_login();
        QVERIFY(gui_test::wait_for_login_end(app));
        QCOMPARE(client.recorded().size(), std::size_t(3));
        const QStringList run = gui_test::messages_from(app, CONNECTING);
        QCOMPARE(run.first(), QStringLiteral("Подключение к серверу «Первый»…"));
        QCOMPARE(run.last(), QStringLiteral("Авторизация запущена для сервера «Первый»"));
    }

    void enter_right_after_an_arrow_key_signs_in_with_the_new_servers_own_credentials() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}, {"Второй", "two.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()},
             {"login_mode", "individual"},
             {"server_logins",
              {{"one.example", {{"login", "la"}}}, {"two.example", {{"login", "lb"}}}}}});
        auto store = std::make_unique<platform::MemoryCredentialStore>();
        store->write("orvinta", "server:one.example", "pa");
        store->write("orvinta", "server:two.example", "pb");
        Window window(true, std::move(store));
        orvinta::App& app = window.app();
        window.select_rows({0});
        QCOMPARE(app.login_var.get(), QStringLiteral("la"));

        // Both keys arrive before the selection report has run.
        app.tree->setFocus();
        QTest::keyClick(app.tree, Qt::Key_Down);
        QTest::keyClick(app.tree, Qt::Key_Return);
        QVERIFY(gui_test::wait_for_login_end(app));

        const auto args = client.recorded();
        QCOMPARE(args.size(), std::size_t(3));
        QCOMPARE(args[2], std::string("/password=pb"));
        QCOMPARE(app.server_logins["two.example"]["login"], std::string("lb"));
        QCOMPARE(window.store().read("orvinta", "server:two.example").value_or(""),
                 std::string("pb"));
        QCOMPARE(gui_test::messages_from(app, CONNECTING).last(),
                 QStringLiteral("Авторизация запущена для сервера «Второй»"));
    }

    void a_request_during_a_run_starts_nothing() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({0});
        app.password_var.set(QStringLiteral("secret"));
        {
            // The worker waits for the profiles while the test holds them.
            const auto profiles = iiko_core::lock_profiles();
            QTest::mouseClick(app.login_button, Qt::LeftButton);
            QVERIFY(app._login_running);
            QCOMPARE(orvinta::App::login_workers_running(), 1);
            QVERIFY(!app.login_button->isEnabled());

            // Enter in a field and on the list, a click on the disabled button and a
            // double click on the other row: all dropped, without a message.
            QTest::keyClick(app.login_entry, Qt::Key_Return);
            QTest::keyClick(app.tree, Qt::Key_Enter);
            QTest::mouseClick(app.login_button, Qt::LeftButton);
            const QPoint row = app.tree->visualRect(app.tree->model()->index(1, 0)).center();
            QTest::mousePress(app.tree->viewport(), Qt::LeftButton, {}, row);
            QTest::mouseRelease(app.tree->viewport(), Qt::LeftButton, {}, row);
            QTest::mouseDClick(app.tree->viewport(), Qt::LeftButton, {}, row);
            Window::settle();
            QCOMPARE(app._selected_addrs(), std::vector<std::string>{"two.example"});
            QVERIFY(window.shown().empty());
            QCOMPARE(orvinta::App::login_workers_running(), 1);
            QVERIFY(app._login_running);
            QVERIFY(!app.login_button->isEnabled());
        }
        QVERIFY(gui_test::wait_for_login_end(app));
        QCOMPARE(count_starting_with(app.log_lines, CONNECTING), 1);
        QCOMPARE(count_starting_with(app.log_lines, QStringLiteral("Авторизация запущена")), 1);
        QCOMPARE(client.recorded()[1], std::string("/AdditionalTmpFolder=one"));
        QVERIFY(!fs::exists(iiko_core::domain_dir("two")));
        QVERIFY(app.login_button->isEnabled());
    }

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
            std::ofstream(client.exe()) << "not a program";
        }
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()}, {"login", "ivan"}, {"close_after_launch", true}});
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({0});
        app.password_var.set(QStringLiteral("secret"));
        app.run_login();
        QVERIFY(gui_test::wait_for_login_end(app));

        const QStringList run = gui_test::messages_from(app, CONNECTING);
        QVERIFY2(run.last().startsWith(error), qPrintable(run.join('\n')));
        QVERIFY(!run.last().contains(QStringLiteral("secret")));
        QCOMPARE(run.filter(QStringLiteral("Авторизация запущена")).size(), 0);
        if (!client_starts) {
            QVERIFY(run[run.size() - 2].startsWith(QStringLiteral("Запуск: ")));
        }
        QVERIFY(app.login_button->isEnabled());
        QVERIFY(!fs::exists(client.record()));
        if (client_starts) {
            return;  // the wait below once is enough
        }
        // Well past the delay of a close: the window stays.
        QTest::qWait(orvinta::App::CLOSE_AFTER_LAUNCH_MS + 500);
        QVERIFY(window.root().isVisible());
    }

    void a_successful_run_closes_the_window_after_the_delay() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()}, {"login", "ivan"}, {"close_after_launch", true}});
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({0});
        app.password_var.set(QStringLiteral("secret"));
        app.run_login();
        QVERIFY(gui_test::wait_for_login_end(app));
        // The button is back at once; the window is still there.
        QVERIFY(app.login_button->isEnabled());
        QVERIFY(window.root().isVisible());
        QCOMPARE(gui_test::messages_from(app, CONNECTING).last(),
                 QStringLiteral("Авторизация запущена для сервера «Один»"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.root().isVisible(), 10000);
        QCOMPARE(client.recorded().size(), std::size_t(3));
    }

    void a_pending_close_goes_with_the_window() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()}, {"login", "ivan"}, {"close_after_launch", true}});
        auto window = std::make_unique<Window>();
        (*window)->password_var.set(QStringLiteral("secret"));
        window->select_rows({0});
        (*window)->run_login();
        QVERIFY(gui_test::wait_for_login_end(window->app()));
        window.reset();  // the close is still pending
        QTest::qWait(orvinta::App::CLOSE_AFTER_LAUNCH_MS + 500);
        QCOMPARE(client.recorded().size(), std::size_t(3));
    }

    void destroying_the_window_during_a_run() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()}, {"login", "ivan"}, {"close_after_launch", true}});
        auto window = std::make_unique<Window>();
        window->select_rows({0});
        (*window)->password_var.set(QStringLiteral("secret"));
        {
            const auto profiles = iiko_core::lock_profiles();
            (*window)->run_login();
            QCOMPARE(orvinta::App::login_workers_running(), 1);
            window.reset();  // the worker waits for the profiles meanwhile
        }
        // The worker goes on alone; its lines, its close and its finish are dropped.
        QVERIFY(QTest::qWaitFor([] { return orvinta::App::login_workers_running() == 0; }, 20000));
        Window::settle();
        QCOMPARE(client.recorded().size(), std::size_t(3));
        QVERIFY(holds_login(sandbox.default_config(), "ivan"));
        QVERIFY(holds_login(iiko_core::domain_config_path("one"), "ivan"));
    }
};

ORVINTA_GUI_TEST_MAIN(LoginTest)
#include "tst_login.moc"
