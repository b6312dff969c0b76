// Asking servers their state and version, through the real window and the stand-in iiko
// server on the loopback: the check of a selected server (the version column, its mark,
// the tooltip, the status line and the log), "Проверить" over many servers with its
// count and "Остановить", a login that takes the client for the version the server
// answered, and the setting that turns every request off.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "gui/server_list_model.h"
#include "login_support.h"
#include "standin_iiko.h"

using gui::ServerListModel;
using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;
using test_support::StandinIiko;

namespace {

const QString CONNECTING = QStringLiteral("Подключение к серверу");

struct Entry {
    std::string name;
    std::string addr;
    std::string version;  // the profile's
};

// A Default profile whose servers are asked over http on `port`.
std::string profile_of(const std::vector<Entry>& entries, int port) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n";
    for (const Entry& e : entries) {
        text += "  <ServersList><ServerName>" + e.name +
                "</ServerName><Protocol>http</Protocol>"
                "<ServerAddr>" +
                e.addr +
                "</ServerAddr><ServerSubUrl>/resto</ServerSubUrl>"
                "<Port>" +
                std::to_string(port) + "</Port><Version>" + e.version +
                "</Version></ServersList>\n";
    }
    return text + "  <Login>old</Login>\n</config>\n";
}

QModelIndex version_cell(const Window& window, int row) {
    return window.list()->model()->index(row, ServerListModel::VERSION);
}

QPushButton* check_button(Window& window) {
    return gui_test::find_named<QPushButton>(window.root(), "check_button");
}

}  // namespace

class ServerChecksTest : public QObject {
    Q_OBJECT

private slots:
    void the_check_of_a_selected_server_shows_its_version_and_mark() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.11", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"},
            {"127.0.0.12", "refuse"},
            {"127.0.0.13", "answer <b>9.2</b> STOPPED Тест"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Маяк", "127.0.0.11", "8.4.6023.0"},
                                          {"Закрыт", "127.0.0.12", "8.4.6023.0"},
                                          {"Тест", "127.0.0.13", ""}},
                                         standin.port()));
        Window window;
        // Before any answer: the profile's version, muted, without a mark.
        QCOMPARE(version_cell(window, 0).data().toString(), QStringLiteral("8.4.6023.0"));
        QVERIFY(version_cell(window, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(!version_cell(window, 0).data(Qt::DecorationRole).isValid());
        QCOMPARE(window.list()->model()->headerData(ServerListModel::VERSION, Qt::Horizontal),
                 QVariant(QStringLiteral("ВЕРСИЯ")));

        window.select_rows({0});
        const QString answered = QStringLiteral("Сервер «Маяк» отвечает: версия 9.1.1012.7");
        QTRY_COMPARE_WITH_TIMEOUT(window.status(), answered, 5000);
        QCOMPARE(window.messages_after(0).back(), answered);
        QCOMPARE(version_cell(window, 0).data().toString(), QStringLiteral("9.1.1012.7"));
        QCOMPARE(version_cell(window, 0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("9.1.1012.7"));
        QVERIFY(!version_cell(window, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(version_cell(window, 0).data(Qt::DecorationRole).isValid());
        QVERIFY(window.list()
                    ->model()
                    ->index(0, ServerListModel::NAME)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("Версия сервера: 9.1.1012.7 (ответ сервера, ")));

        window.select_rows({1});
        QTRY_COMPARE_WITH_TIMEOUT(
            window.status(), QStringLiteral("⚠ Сервер «Закрыт» не отвечает: соединение отклонено"),
            5000);
        QVERIFY(version_cell(window, 1).data(Qt::DecorationRole).isValid());
        QCOMPARE(version_cell(window, 1).data().toString(), QStringLiteral("8.4.6023.0"));

        // Markup a server answers is shown as written, in the list and in its tooltip.
        window.select_rows({2});
        QTRY_COMPARE_WITH_TIMEOUT(window.status(),
                                  QStringLiteral("⚠ Сервер «Тест»: состояние STOPPED"), 5000);
        QCOMPARE(version_cell(window, 2).data().toString(), QStringLiteral("<b>9.2</b>"));
        const QString tip = version_cell(window, 2).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;9.2&lt;/b&gt;")), qPrintable(tip));

        // A server asked a moment ago is not asked again; arrowing through the list, which
        // never rests on a row, sends nothing. (The refused one left no request.)
        const std::size_t sent = standin.requests().size();
        QCOMPARE(sent, std::size_t(2));
        window.select_rows({0});
        QTest::qWait(500);
        window.list()->setFocus();
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(window.list(), i % 2 ? Qt::Key_Up : Qt::Key_Down);
            QTest::qWait(50);
        }
        window.select_rows({});
        QTest::qWait(500);
        QCOMPARE(standin.requests().size(), sent);
    }

    void checking_every_shown_server_counts_and_stops() {
        std::vector<test_support::StandinLine> table;
        std::vector<Entry> entries;
        for (int i = 0; i < 50; ++i) {
            const std::string addr = "127.0.0." + std::to_string(101 + i);
            // The last eight never answer: the check waits on them until stopped.
            table.push_back({addr, i < 42 ? "answer 9.1.1012.7 STARTED_SUCCESSFULLY S" : "hold"});
            entries.push_back({"Сервер " + std::to_string(i), addr, ""});
        }
        StandinIiko standin(table);
        Sandbox sandbox;
        sandbox.write_default(profile_of(entries, standin.port()));
        auto window = std::make_unique<Window>();
        auto* count = gui_test::find_named<QLabel>(window->root(), "list_count");
        const qsizetype first = window->log_lines().size();

        QTest::mouseClick(check_button(*window), Qt::LeftButton);
        QCOMPARE(check_button(*window)->text(), QStringLiteral("Остановить"));
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("проверено 42 из 50"), 5000);
        QCOMPARE(window->messages_after(first).front(), QStringLiteral("Проверка серверов: 50"));
        QCOMPARE(check_button(*window)->text(), QStringLiteral("Остановить"));

        QTest::mouseClick(check_button(*window), Qt::LeftButton);
        QCOMPARE(window->messages_after(first).back(),
                 QStringLiteral("Проверено: 42, отвечают 42, не отвечают 0"));
        QCOMPARE(check_button(*window)->text(), QStringLiteral("Проверить"));
        QCOMPARE(count->text(), QStringLiteral("всего 50"));

        // F5 asks them all again; the window closed while requests are out goes at once,
        // waiting for no time limit.
        QTest::keyClick(window->search_field(), Qt::Key_F5);
        QCOMPARE(check_button(*window)->text(), QStringLiteral("Остановить"));
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("проверено 42 из 50"), 5000);
        QElapsedTimer closing;
        closing.start();
        window.reset();
        QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
    }

    void a_login_takes_the_client_for_the_version_the_server_answers() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.21", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}, {"127.0.0.22", "hold"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of(
            {{"Маяк", "127.0.0.21", "8.4.6023.0"}, {"Молчит", "127.0.0.22", "8.4.6023.0"}},
            standin.port()));
        const StandinClient old_client(sandbox, "iiko 8.4");
        const StandinClient new_client(sandbox, "iiko 9.1");
        sandbox.write_settings(
            {{"iiko_exe", (sandbox.root() / "нет" / "BackOffice.exe").string()},
             {"login", "ivan"},
             {"iiko_exe_by_version",
              {{"8.4", old_client.exe().string()}, {"9", new_client.exe().string()}}}});
        Window window;
        Window::set_text(window.password_field(), QStringLiteral("secret"));

        // The profile says 8.4; the server answers 9.1.
        window.select_rows({0});
        window.click("login_button");
        QVERIFY(gui_test::wait_for_login_end(window));
        QStringList run = gui_test::messages_from(window.log_lines(), CONNECTING);
        QVERIFY(run.size() > 3);
        QCOMPARE(run[0], QStringLiteral("Подключение к серверу «Маяк»…"));
        QCOMPARE(run[1], QStringLiteral("Версия сервера 9.1.1012.7: ответ сервера"));
        QCOMPARE(run[2], QStringLiteral("Клиент для версии 9: ") + new_client.exe_text());
        QCOMPARE(new_client.recorded().at(0), new_client.exe().string());

        // A server that does not answer is signed in to all the same, after at most 3 s,
        // with the profile's version; the window goes on meanwhile.
        std::filesystem::remove(old_client.record());
        window.select_rows({1});
        window.click("login_button");
        QVERIFY(!window.login_button()->isEnabled());
        QElapsedTimer waited;
        waited.start();
        QVERIFY(gui_test::wait_for_login_end(window));
        QVERIFY(waited.elapsed() < 6000);
        run = gui_test::messages_from(window.log_lines(), CONNECTING);
        QVERIFY(run.size() > 4);
        QCOMPARE(run[1],
                 QStringLiteral(
                     "Версия сервера 8.4.6023.0: из профиля клиента (сервер не ответил за 3 с)"));
        QCOMPARE(run[2], QStringLiteral("⚠ Сервер «Молчит» не отвечает: нет ответа за 3 с"));
        QCOMPARE(run[3], QStringLiteral("Клиент для версии 8.4: ") + old_client.exe_text());
        QCOMPARE(old_client.recorded().at(0), old_client.exe().string());
        QVERIFY(window.shown().empty());
    }

    void with_the_setting_off_nothing_is_sent() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.31", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Маяк", "127.0.0.31", "8.4.6023.0"}}, standin.port()));
        const StandinClient old_client(sandbox, "iiko 8.4");
        sandbox.write_settings({{"login", "ivan"},
                                {"check_servers", false},
                                {"iiko_exe_by_version", {{"8.4", old_client.exe().string()}}}});
        Window window;
        QVERIFY(check_button(window)->isHidden());
        window.select_rows({0});
        QTest::qWait(600);
        QTest::keyClick(window.search_field(), Qt::Key_F5);
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        window.click("login_button");
        QVERIFY(gui_test::wait_for_login_end(window));
        const QStringList run = gui_test::messages_from(window.log_lines(), CONNECTING);
        QVERIFY(run.size() > 1);
        QCOMPARE(run[1], QStringLiteral("Клиент для версии 8.4: ") + old_client.exe_text());
        QCOMPARE(version_cell(window, 0).data().toString(), QStringLiteral("8.4.6023.0"));
        QVERIFY(standin.requests().empty());

        // Switched on in the settings dialog, "Проверить" is there again.
        window.click("settings_button");
        QDialog* dialog = window.dialog("settings_dialog");
        auto* box = gui_test::find_named<QCheckBox>(*dialog, "check_servers_check");
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        Window::click(*dialog, "save_button");
        QVERIFY(!check_button(window)->isHidden());
        QCOMPARE(sandbox.read_settings()["check_servers"], true);
    }
};

ORVINTA_GUI_TEST_MAIN(ServerChecksTest)
#include "tst_server_checks.moc"
