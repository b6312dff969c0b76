// Asking servers their state and version, through the real window and the stand-in iiko
// server on the loopback: the check of a selected server (the version column, its mark,
// the tooltip, the status line and the log), "Проверить" over many servers with its
// count and "Остановить", a login that takes the client for the version the server
// answered, and the setting that turns every request off; what the status line shows when
// a check ends after a later action of the user's; records at one address on several
// ports, each asked and signed in to as its own server.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include "gui/check_scheduler.h"
#include "gui/server_list_model.h"
#include "iiko_core/paths.h"
#include "iiko_core/servers.h"
#include "login_support.h"
#include "standin_iiko.h"

using gui::ServerListModel;
using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;
using test_support::StandinIiko;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The start of a login's first log line, before the server's name. Passed to messages_from it
// yields the lines of the latest login, so run[0] is this line and run[1] the one logged next.
const QString CONNECTING = QStringLiteral("Подключение к серверу");

// One server of a test profile. The tests fill it by position, so the order name, address, version
// is part of its use; an empty version stands for a profile that knows none.
struct Entry {
    std::string name;
    std::string addr;
    std::string version;  // the profile's
};

// A Default profile whose servers are asked over http on `port`.
std::string profile_of(const std::vector<Entry>& entries, int port) {
    // The texts are joined in without XML escaping, so names, addresses and versions given here
    // have to be free of markup characters. All entries share one protocol and one port: a test
    // that needs several ports writes its profile itself.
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

// The row is counted in the model the view shows, so it is the position on the screen and not the
// position in the profile once a search hides rows.
QModelIndex version_cell(const Window& window, int row) {
    return window.list()->model()->index(row, ServerListModel::VERSION);
}

// The same button both starts and stops a check of all, so the tests look it up afresh and tell
// its state by its text.
QPushButton* check_button(Window& window) {
    return gui_test::find_named<QPushButton>(window.root(), "check_button");
}

// The color of a row's mark; invalid when it has none.
QColor mark_color(const Window& window, int row) {
    // The mark is held under the decoration role as an icon; a row without an outcome has no value
    // there, and the invalid color returned then equals none of the three constants below.
    const QVariant icon = version_cell(window, row).data(Qt::DecorationRole);
    if (!icon.isValid()) {
        return {};
    }
    // Draws the icon at 12 by 12 and takes the pixel at (6, 6), in its middle, away from the edge
    // where a mark's color could blend with what is behind it. The comparison with the constants
    // is exact.
    return qvariant_cast<QIcon>(icon).pixmap(12, 12).toImage().pixelColor(6, 6);
}
// Green is a server that answered as an iiko server, amber one that answered with something else
// (a malformed version, a redirect), red one that gave no answer (refused, or the time limit ran
// out).
const QColor GREEN("#2E9E5B");
const QColor AMBER("#E0A100");
const QColor RED("#D64545");

// The addresses the stand-in was asked for, in order.
QStringList asked(const StandinIiko& standin) {
    // A request line begins with the address, up to the first space; a line without a space would
    // be taken whole. Repeats are kept, so the list also shows whether a server was asked twice.
    QStringList addrs;
    for (const std::string& line : standin.requests()) {
        addrs.append(QString::fromStdString(line.substr(0, line.find(' '))));
    }
    return addrs;
}

// A settings file with the stand-in client as the client and a login.
void use_client(Sandbox& sandbox, const StandinClient& client) {
    // No clients by version are listed here, so a login has no need of the server's version and
    // sends no request of its own. Tests that expect the login to ask write their settings
    // themselves.
    sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
}

// "Настройки", the box "Проверять серверы" clicked, "Сохранить".
void toggle_checks(Window& window) {
    // The click goes 8 pixels from the left edge, onto the box itself: a check box reacts only
    // over its indicator and label, and the default middle of a wide widget may lie beyond both.
    // The click flips whatever state the box has, so calling this twice restores the setting.
    window.click("settings_button");
    QDialog* dialog = window.dialog("settings_dialog");
    auto* box = gui_test::find_named<QCheckBox>(*dialog, "check_servers_check");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    Window::click(*dialog, "save_button");
}

// How many requests the stand-in received for `addr`.
qsizetype asked_for(const StandinIiko& standin, const QString& addr) {
    // Counts requests for one address, repeats included, which the total number of requests could
    // not tell apart.
    return asked(standin).count(addr);
}

// The start shared by the refusal's status line and its log line; the reason follows it.
const QString REFUSED = QStringLiteral("⚠ Вход не выполнен: ");

}  // namespace

class ServerChecksTest : public QObject {
    Q_OBJECT

private slots:
    void the_check_of_a_selected_server_shows_its_version_and_mark() {
        // Five servers behind one port, one for each kind of outcome: a proper answer, a refused
        // connection, an answer with a malformed version, a redirect, and a version too long for
        // the column.
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.11", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"},
            {"127.0.0.12", "refuse"},
            {"127.0.0.13", "answer <b>9.2</b> STARTED_SUCCESSFULLY Тест"},
            {"127.0.0.14", "redirect https://127.0.0.1/login"},
            {"127.0.0.15",
             "answer 9.1.1012.7.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16 STARTED_SUCCESSFULLY Д"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Маяк", "127.0.0.11", "8.4.6023.0"},
                                          {"Закрыт", "127.0.0.12", "8.4.6023.0"},
                                          {"Тест", "127.0.0.13", "7.0"},
                                          {"Вход", "127.0.0.14", "7.1"},
                                          {"Длинный", "127.0.0.15", ""}},
                                         standin.port()));
        Window window;
        // Before any answer: the profile's version, muted, without a mark.
        QCOMPARE(version_cell(window, 0).data().toString(), QStringLiteral("8.4.6023.0"));
        // An explicit text color is how the muted look shows in the model. The same role has no
        // value once the server has answered, which is checked further down.
        QVERIFY(version_cell(window, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(!version_cell(window, 0).data(Qt::DecorationRole).isValid());
        QCOMPARE(window.list()->model()->headerData(ServerListModel::VERSION, Qt::Horizontal),
                 QVariant(QStringLiteral("ВЕРСИЯ")));

        // Selecting the row is enough to have it checked; nothing is clicked. The request leaves
        // after the selection has rested, hence the polling wait rather than a direct comparison.
        window.select_rows({0});
        const QString answered = QStringLiteral("Сервер «Маяк» отвечает: версия 9.1.1012.7");
        QTRY_COMPARE_WITH_TIMEOUT(window.status(), answered, 5000);
        QCOMPARE(window.messages_after(0).back(), answered);
        QCOMPARE(version_cell(window, 0).data().toString(), QStringLiteral("9.1.1012.7"));
        // The mark is an icon: a screen reader hears what it means.
        QCOMPARE(version_cell(window, 0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("9.1.1012.7, сервер работает"));
        // The answered version takes the normal text color, so the role that muted the profile's
        // version must be empty again and not merely hold another color.
        QVERIFY(!version_cell(window, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(version_cell(window, 0).data(Qt::DecorationRole).isValid());
        // The tooltip is read from the name column here, as it covers the row and not just the
        // version. Only its start is compared, because what follows in the brackets is not fixed
        // by the test.
        QVERIFY(window.list()
                    ->model()
                    ->index(0, ServerListModel::NAME)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("Версия сервера: 9.1.1012.7 (ответ сервера, ")));

        // A refused connection fails well before any time limit. The row gets a mark, but its text
        // stays the profile's version, as no newer one was learned.
        window.select_rows({1});
        QTRY_COMPARE_WITH_TIMEOUT(
            window.status(), QStringLiteral("⚠ Сервер «Закрыт» не отвечает: соединение отклонено"),
            5000);
        QVERIFY(version_cell(window, 1).data(Qt::DecorationRole).isValid());
        QCOMPARE(version_cell(window, 1).data().toString(), QStringLiteral("8.4.6023.0"));

        // Both marks are compared after the second check, so this also shows that checking one row
        // leaves the outcome of another in place.
        QCOMPARE(mark_color(window, 0), GREEN);
        QCOMPARE(mark_color(window, 1), RED);

        // A version that is not digits and dots at its start is no server's: amber, the
        // profile's version kept, the answer shown as written.
        window.select_rows({2});
        QTRY_COMPARE_WITH_TIMEOUT(
            window.status(),
            QStringLiteral("⚠ Сервер «Тест» ответил не как сервер iiko: версия «<b>9.2</b>»"),
            5000);
        QCOMPARE(version_cell(window, 2).data().toString(), QStringLiteral("7.0"));
        QCOMPARE(mark_color(window, 2), AMBER);
        // Qt renders a tooltip that looks like HTML as rich text. The server's answer is foreign
        // text, so it has to reach the tooltip escaped: <b> as &lt;b&gt;. The status line above
        // shows the same answer unescaped.
        const QString tip = version_cell(window, 2).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;9.2&lt;/b&gt;")), qPrintable(tip));

        // A redirect is an answer, not a silence.
        window.select_rows({3});
        QTRY_COMPARE_WITH_TIMEOUT(window.status(),
                                  QStringLiteral("⚠ Сервер «Вход» ответил не как сервер iiko: "
                                                 "перенаправление на https://127.0.0.1/login"),
                                  5000);
        // Amber and not red: the server was reached, though what it said is not an iiko answer. As
        // with the other failures, the profile's version stays in the cell.
        QCOMPARE(mark_color(window, 3), AMBER);
        QCOMPARE(version_cell(window, 3).data().toString(), QStringLiteral("7.1"));

        // A long version is cut to 40 characters; the tooltip holds it whole.
        const QString whole = QStringLiteral("9.1.1012.7.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16");
        window.select_rows({4});
        QTRY_COMPARE_WITH_TIMEOUT(window.status(),
                                  QStringLiteral("Сервер «Длинный» отвечает: версия ") +
                                      whole.left(39) + QStringLiteral("…"),
                                  5000);
        QCOMPARE(version_cell(window, 4).data().toString(), whole.left(39) + QStringLiteral("…"));
        QCOMPARE(mark_color(window, 4), GREEN);
        QVERIFY(version_cell(window, 4).data(Qt::ToolTipRole).toString().contains(whole));
    }

    void arrowing_over_rows_asks_only_the_one_it_rests_on() {
        std::vector<test_support::StandinLine> table;
        std::vector<Entry> entries;
        for (int i = 0; i < 8; ++i) {
            const std::string addr = "127.0.0." + std::to_string(161 + i);
            table.push_back({addr, "answer 9.1.1012.7 STARTED_SUCCESSFULLY S"});
            entries.push_back({"Сервер " + std::to_string(i), addr, ""});
        }
        StandinIiko standin(table);
        Sandbox sandbox;
        sandbox.write_default(profile_of(entries, standin.port()));
        Window window;
        window.list()->setFocus();
        // Down over rows never asked, faster than the selection's rest.
        for (int i = 0; i < 6; ++i) {
            // Each press comes a sixth of the rest time after the one before, so the selection
            // changes again before any row has rested long enough to be asked.
            QTest::keyClick(window.list(), Qt::Key_Down);
            QTest::qWait(gui::CheckScheduler::SELECTION_DEBOUNCE_MS / 6);
        }
        // The row the selection ended on is taken from the window instead of being assumed, so the
        // test does not depend on where the first press of Down lands.
        const std::vector<std::string> rested = window.selected_addresses();
        QCOMPARE(rested.size(), std::size_t(1));
        // First the one expected request is awaited, then two more rest times pass: a late second
        // request would arrive in that pause and fail the comparison of the whole list below.
        QTRY_COMPARE_WITH_TIMEOUT(standin.requests().size(), std::size_t(1), 5000);
        QTest::qWait(gui::CheckScheduler::SELECTION_DEBOUNCE_MS * 2);
        // The row shows the stand-in's port after the address that was asked.
        const std::string host = rested.front().substr(0, rested.front().find(':'));
        QCOMPARE(asked(standin), QStringList{QString::fromStdString(host)});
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
        // Held by pointer so that the test can destroy the window in the middle, while requests
        // are out, and time it.
        auto window = std::make_unique<Window>();
        auto* count = gui_test::find_named<QLabel>(window->root(), "list_count");
        const qsizetype first = window->log_lines().size();

        QTest::mouseClick(check_button(*window), Qt::LeftButton);
        QCOMPARE(check_button(*window)->text(), QStringLiteral("Остановить"));
        // The count can only rest at 42 because the other eight are held. That gives a stable
        // moment at which the check is surely still running, for the comparisons and the stop that
        // follow.
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("проверено 42 из 50"), 5000);
        QCOMPARE(window->messages_after(first).front(), QStringLiteral("Проверка серверов: 50"));
        QCOMPARE(check_button(*window)->text(), QStringLiteral("Остановить"));

        QTest::mouseClick(check_button(*window), Qt::LeftButton);
        // The eight cut off by the stop count neither as answering nor as silent: 42 checked, 42
        // answering, 0 not answering. Stopping is no outcome for a server.
        const QString stopped =
            QStringLiteral("Проверка остановлена: проверено 42 из 50, отвечают 42, не отвечают 0");
        QCOMPARE(window->messages_after(first).back(), stopped);
        QCOMPARE(window->status(), stopped);
        QCOMPARE(check_button(*window)->text(), QStringLiteral("Проверить"));
        // The label that counted the check goes back to the size of the list, as soon as the check
        // is stopped.
        QCOMPARE(count->text(), QStringLiteral("всего 50"));

        // F5 asks them all again; the window closed while requests are out goes at once,
        // waiting for no time limit.
        QTest::keyClick(window->search_field(), Qt::Key_F5);
        // F5 is pressed in the search field, so the key has to work wherever the focus is in the
        // window, not just in the list.
        QCOMPARE(check_button(*window)->text(), QStringLiteral("Остановить"));
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("проверено 42 из 50"), 5000);
        QElapsedTimer closing;
        closing.start();
        // Eight requests are still held here. Had the window waited for them, closing would take
        // up to the 5 s limit of a check, well over the 2 s allowed.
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
        // The main client's path leads to a folder that does not exist, so a login can succeed
        // only through the clients by version. The key "9" is meant to match 9.1.1012.7 by its
        // first part, the key "8.4" to match 8.4.6023.0 by its first two.
        sandbox.write_settings(
            {{"iiko_exe", (sandbox.root() / "нет" / "BackOffice.exe").string()},
             {"login", "ivan"},
             {"iiko_exe_by_version",
              {{"8.4", old_client.exe().string()}, {"9", new_client.exe().string()}}}});
        Window window;
        Window::set_text(window.password_field(), QStringLiteral("secret"));

        // The profile says 8.4; the server answers 9.1.
        window.select_rows({0});
        // Clicked right after the selection, before the row has been checked, so the answer the
        // login uses is one it waits for itself.
        window.click("login_button");
        QVERIFY(gui_test::wait_for_login_end(window));
        QStringList run = gui_test::messages_from(window.log_lines(), CONNECTING);
        // A failed check leaves the test function, so the size is verified before the lines are
        // taken by index.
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
        // The button is off from the click on, so a second login cannot be started while the first
        // one waits for its server.
        QVERIFY(!window.login_button()->isEnabled());
        QCOMPARE(window.status(), QStringLiteral("Проверяю сервер «Молчит»…"));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(gui_test::wait_for_login_end(window));
        // 3 s is the wait for the server; the rest of the 6 s is room for writing the profile and
        // starting the client.
        QVERIFY(waited.elapsed() < 6000);
        run = gui_test::messages_from(window.log_lines(), CONNECTING);
        QVERIFY(run.size() > 4);
        // The order of the lines matters: first the version used and where it comes from, then the
        // warning about the silent server, then the client chosen for that version.
        QCOMPARE(run[1],
                 QStringLiteral(
                     "Версия сервера 8.4.6023.0: из профиля клиента (сервер не ответил за 3 с)"));
        QCOMPARE(run[2], QStringLiteral("⚠ Сервер «Молчит» не отвечает: нет ответа за 3 с"));
        QCOMPARE(run[3], QStringLiteral("Клиент для версии 8.4: ") + old_client.exe_text());
        // The record was removed before this login, so what is read here was written by this login
        // and not left from an earlier run.
        QCOMPARE(old_client.recorded().at(0), old_client.exe().string());
        // Neither login opened a box: a server that does not answer is a warning in the log, not a
        // question to the user.
        QVERIFY(window.shown().empty());
    }

    // Where clients are kept by version a login first asks its server; one that cannot run
    // whatever the server answers is refused at once, before anything is asked, and the
    // status line and the log say why.
    void a_login_that_cannot_run_is_refused_before_its_server_is_asked_data() {
        // The values of the rows below are streamed in the order of these columns, and the fetches
        // in the test go by the column names. A column added here needs a value in every row.
        QTest::addColumn<std::vector<int>>("rows");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("clients");  // false: neither the main one nor by version
        QTest::addColumn<QString>("title");
        QTest::newRow("password empty") << std::vector<int>{0} << "ivan"
                                        << "" << true << "Нет пароля";
        QTest::newRow("login empty") << std::vector<int>{0} << ""
                                     << "pw" << true << "Нет логина";
        // Everything but the client is in order here, so the missing file is the only possible
        // reason for the refusal.
        QTest::newRow("no client") << std::vector<int>{0} << "ivan"
                                   << "pw" << false << "Файл не найден";
        // No selection and too large a selection lead to the same box, as the login needs exactly
        // one server.
        QTest::newRow("nothing selected") << std::vector<int>{} << "ivan"
                                          << "pw" << true << "Нужен один сервер";
        QTest::newRow("two selected") << std::vector<int>{0, 1} << "ivan"
                                      << "pw" << true << "Нужен один сервер";
    }

    void a_login_that_cannot_run_is_refused_before_its_server_is_asked() {
        QFETCH(std::vector<int>, rows);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, clients);
        QFETCH(QString, title);
        // Both servers are held. A login that asked first would have no refusal to show right
        // after the click, and the direct comparison below would fail.
        StandinIiko standin(
            std::vector<test_support::StandinLine>{{"127.0.0.61", "hold"}, {"127.0.0.62", "hold"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of(
            {{"Молчит", "127.0.0.61", "8.4.6023.0"}, {"Тоже", "127.0.0.62", "8.4.6023.0"}},
            standin.port()));
        const StandinClient client(sandbox, "iiko 8.4");
        const std::string missing = (sandbox.root() / "нет" / "BackOffice.exe").string();
        // The main client is missing in every row; the flag decides whether the client for 8.4
        // exists. With it true a login could run, which leaves the empty field or the selection as
        // the reason for refusing.
        const std::string exe = clients ? client.exe().string() : missing;
        sandbox.write_settings({{"iiko_exe", missing}, {"iiko_exe_by_version", {{"8.4", exe}}}});
        Window window;
        window.select_rows(rows);
        Window::set_text(window.login_field(), login);
        Window::set_text(window.password_field(), password);
        const qsizetype from = window.log_lines().size();

        window.click("login_button");
        // Compared without waiting: the refusal has to be there when the click returns.
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown()[0].title, title);
        QVERIFY(window.login_button()->isEnabled());
        // The refusal is the status line's and the log's last word, then and after "ОК".
        const QStringList said = window.messages_after(from);
        // Exactly one line since the click: neither a connection line nor a line about the
        // server's version was written before the refusal.
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(REFUSED), qPrintable(said[0]));
        QCOMPARE(window.status(), said[0]);
        QVERIFY(client.recorded(300).empty());
    }

    // The version the server answers chooses a client that is not there: refused once the
    // answer came, the answer in the log before the refusal, no wait left on the status line.
    void a_login_refused_after_its_servers_answer_says_so_and_what_it_answered() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.63", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Маяк", "127.0.0.63", "8.4.6023.0"}}, standin.port()));
        const StandinClient old_client(sandbox, "iiko 8.4");
        // The client listed for version 9 lies in a folder that is never made. The one for 8.4,
        // the profile's version, does exist, so a login that fell back to it would be noticed by
        // its record.
        const std::string missing = (sandbox.root() / "iiko 9" / "BackOffice.exe").string();
        sandbox.write_settings(
            {{"iiko_exe", (sandbox.root() / "нет" / "BackOffice.exe").string()},
             {"login", "ivan"},
             {"iiko_exe_by_version", {{"8.4", old_client.exe().string()}, {"9", missing}}}});
        Window window;
        window.select_rows({0});
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        const qsizetype from = window.log_lines().size();

        window.click("login_button");
        // Polled, unlike a refusal before the request: this one can come only after the server's
        // answer has chosen the client.
        QTRY_COMPARE_WITH_TIMEOUT(window.shown().size(), std::size_t(1), 5000);
        QCOMPARE(window.shown()[0].title, QStringLiteral("Файл не найден"));
        QCOMPARE(window.shown()[0].text, QStringLiteral("Не найден BackOffice.exe:\n") +
                                             QString::fromStdString(missing) +
                                             QStringLiteral("\n\nПроверьте путь в настройках."));
        // The same text as in the box, but on one line: the break after the colon and the two
        // breaks after the path each become a single space.
        const QString refused = REFUSED + QStringLiteral("Не найден BackOffice.exe: ") +
                                QString::fromStdString(missing) +
                                QStringLiteral(" Проверьте путь в настройках.");
        // The whole list is compared, so it also shows that no connection line was logged for a
        // login that never got that far.
        QCOMPARE(
            window.messages_after(from),
            (QStringList{QStringLiteral("Версия сервера 9.1.1012.7: ответ сервера"), refused}));
        QCOMPARE(window.status(), refused);
        QVERIFY(window.login_button()->isEnabled());
        // The client that exists was not started in place of the missing one, although it suits
        // the profile's version.
        QVERIFY(old_client.recorded(300).empty());
    }

    // The selection's check (5 s) is out when Enter is pressed: the login waits for that
    // request, no second one, and no longer than its own 3 s; the selection's late outcome
    // then goes to the log alone.
    void a_login_waits_its_own_limit_for_the_selections_check_already_out() {
        StandinIiko standin(std::vector<test_support::StandinLine>{{"127.0.0.64", "hold"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Молчит", "127.0.0.64", "8.4.6023.0"}}, standin.port()));
        const StandinClient client(sandbox, "iiko 8.4");
        sandbox.write_settings(
            {{"login", "ivan"}, {"iiko_exe_by_version", {{"8.4", client.exe().string()}}}});
        Window window;
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        window.select_rows({0});
        QTRY_COMPARE_WITH_TIMEOUT(standin.requests().size(), std::size_t(1), 5000);

        window.click("login_button");
        QCOMPARE(window.status(), QStringLiteral("Проверяю сервер «Молчит»…"));
        QVERIFY(gui_test::wait_for_login_end(window));
        const QString late = QStringLiteral("⚠ Сервер «Молчит» не отвечает: нет ответа за 5 с");
        // Signed in before the selection's own limit was up.
        QVERIFY(!window.messages_after(0).contains(late));
        // Taken when the login has ended, about 3 s after the click. The line compared names 3 s,
        // the login's limit, although the request it waited on has a limit of 5 s.
        const QStringList run = gui_test::messages_from(window.log_lines(), CONNECTING);
        QVERIFY(run.size() > 3);
        QCOMPARE(run[2], QStringLiteral("⚠ Сервер «Молчит» не отвечает: нет ответа за 3 с"));
        QCOMPARE(client.recorded().at(0), client.exe().string());
        const QString launched = QStringLiteral("Авторизация запущена для сервера «Молчит»");
        QCOMPARE(window.status(), launched);

        // The selection's request goes on after the login has given up on it, and its outcome
        // arrives when its 5 s are over. The launch line, being the later action's, must still be
        // on the status line then.
        QTRY_VERIFY_WITH_TIMEOUT(window.messages_after(0).contains(late), 8000);
        QCOMPARE(window.status(), launched);
        // Still one request at the end: the login joined the one already out.
        QCOMPARE(standin.requests().size(), std::size_t(1));
    }

    void several_rows_selected_send_no_check() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.65", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Один"},
            {"127.0.0.66", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Два"}});
        Sandbox sandbox;
        sandbox.write_default(
            profile_of({{"Один", "127.0.0.65", ""}, {"Два", "127.0.0.66", ""}}, standin.port()));
        Window window;
        window.select_rows({0, 1});
        // Three rest times, so that a check wrongly started by the selection would have been sent
        // by now. The servers would answer at once, so nothing else could hold it back.
        QTest::qWait(gui::CheckScheduler::SELECTION_DEBOUNCE_MS * 3);
        QVERIFY(standin.requests().empty());
        QCOMPARE(window.status(), QStringLiteral("Выбрано серверов: 2"));
        // One of them alone is asked.
        window.select_rows({1});
        // The list of addresses is compared, not its length: the other server, selected together
        // with this one before, must not be in it.
        QTRY_COMPARE_WITH_TIMEOUT(asked(standin), QStringList{QStringLiteral("127.0.0.66")}, 5000);
    }

    // "Проверить" asked again while a check of all runs (F5, the row menu) neither starts
    // it afresh nor asks a server that has answered.
    void checking_again_while_a_check_of_all_runs_asks_nobody_twice() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.67", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}, {"127.0.0.68", "hold"}});
        Sandbox sandbox;
        sandbox.write_default(
            profile_of({{"Маяк", "127.0.0.67", ""}, {"Молчит", "127.0.0.68", ""}}, standin.port()));
        Window window;
        auto* count = gui_test::find_named<QLabel>(window.root(), "list_count");
        const qsizetype from = window.log_lines().size();
        QTest::mouseClick(check_button(window), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("проверено 1 из 2"), 5000);
        // The count alone says that one server has answered; this makes sure that the held one has
        // been asked too, so a later request to it would be a second one.
        QTRY_COMPARE_WITH_TIMEOUT(standin.requests().size(), std::size_t(2), 5000);

        // The first of two ways to ask again while the check runs. The second is the row menu,
        // opened with Shift+F10 over both selected rows.
        QTest::keyClick(window.search_field(), Qt::Key_F5);
        window.select_rows({0, 1});
        window.search_field()->setFocus();
        QTest::keyClick(window.search_field(), Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        // The menu opens through the event loop, so the condition is polled; it also stores the
        // menu it found, and stays false while no popup, or a popup that is not a menu, is open.
        QVERIFY(QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
            2000));
        QAction* check = menu->findChild<QAction*>(QStringLiteral("check_action"));
        // A disabled action ignores trigger(), and the test would then pass without having asked
        // for anything, so the action must be enabled first.
        QVERIFY(check && check->isEnabled());
        check->trigger();
        menu->close();
        Window::settle();

        // A restart would have set the count back and logged the opening line a second time. The
        // unchanged count, the button's text and the single line show that the first check simply
        // went on.
        QCOMPARE(count->text(), QStringLiteral("проверено 1 из 2"));
        QCOMPARE(check_button(window)->text(), QStringLiteral("Остановить"));
        QCOMPARE(window.messages_after(from).count(QStringLiteral("Проверка серверов: 2")), 1);
        // Leaves time for any request that the selection of rows or the two repeated commands
        // could have queued, before the requests are counted for each address.
        QTest::qWait(gui::CheckScheduler::SELECTION_DEBOUNCE_MS * 2);
        QCOMPARE(asked_for(standin, QStringLiteral("127.0.0.67")), 1);
        QCOMPARE(asked_for(standin, QStringLiteral("127.0.0.68")), 1);
        // With one server still held, the check is running until it is stopped here.
        QTest::mouseClick(check_button(window), Qt::LeftButton);
        QCOMPARE(check_button(window)->text(), QStringLiteral("Проверить"));
    }

    // The selected server hidden by a search before its check ends: the outcome is logged,
    // and the status line keeps what it showed.
    void a_check_of_a_server_the_search_hid_stays_off_the_status_line() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.69", "hold"}, {"127.0.0.70", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}});
        Sandbox sandbox;
        sandbox.write_default(
            profile_of({{"Молчит", "127.0.0.69", ""}, {"Маяк", "127.0.0.70", ""}}, standin.port()));
        Window window;
        window.select_rows({0});
        // The request has to be out before the search hides the row; a selection dropped earlier
        // might never be asked, and there would be no late outcome to test.
        QTRY_COMPARE_WITH_TIMEOUT(standin.requests().size(), std::size_t(1), 5000);
        Window::set_text(window.search_field(), QStringLiteral("Маяк"));
        Window::settle();
        // Hiding the row also takes it out of the selection, which is why its outcome no longer
        // belongs on the status line.
        QVERIFY(window.selected_rows().empty());
        const QString before = window.status();

        const QString check = QStringLiteral("⚠ Сервер «Молчит» не отвечает: нет ответа за 5 с");
        // The 8 s cover the check's own 5 s limit with some room. Waiting for the log line first
        // makes the comparison of the status line below meaningful: the outcome has arrived by
        // then.
        QTRY_VERIFY_WITH_TIMEOUT(window.messages_after(0).contains(check), 8000);
        QCOMPARE(window.status(), before);
    }

    // A server deleted while its check is out: the outcome is neither shown nor logged,
    // as of a server the list no longer holds.
    void a_check_of_a_deleted_server_is_dropped() {
        StandinIiko standin(
            std::vector<test_support::StandinLine>{{"127.0.0.71", "hold"}, {"127.0.0.72", "hold"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of(
            {{"Удаляемый", "127.0.0.71", ""}, {"Другой", "127.0.0.72", ""}}, standin.port()));
        Window window;
        window.prompter_answers_yes();
        window.select_rows({0});
        // Deleting before this point would leave no request out, and nothing to drop.
        QTRY_COMPARE_WITH_TIMEOUT(standin.requests().size(), std::size_t(1), 5000);
        window.click("delete_button");
        Window::settle();
        QCOMPARE(window.row_names(), QStringList{QStringLiteral("Другой")});

        // "Проверить" asks the other after the deleted one, with the same limit: its
        // outcome, and the end of the check, come later.
        QTest::mouseClick(check_button(window), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(standin.requests().size(), std::size_t(2), 5000);
        // The check counts the one server still in the list; the deleted one, though its request
        // went out as well, adds nothing to the numbers.
        const QString ended = QStringLiteral("Проверено: 1, отвечают 0, не отвечают 1");
        QTRY_VERIFY_WITH_TIMEOUT(window.messages_after(0).contains(ended), 9000);
        // The deleted server was asked first and with the same limit, so its time was up before
        // this check ended. A line about it would already be in the log.
        for (const QString& line : window.messages_after(0)) {
            QVERIFY2(!line.startsWith(QStringLiteral("⚠ Сервер «Удаляемый»")), qPrintable(line));
        }
        QCOMPARE(window.status(), ended);
    }

    void turning_the_checks_off_and_on_asks_the_selected_server_again() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.73", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Маяк", "127.0.0.73", "8.4.6023.0"}}, standin.port()));
        Window window;
        window.select_rows({0});
        QTRY_COMPARE_WITH_TIMEOUT(version_cell(window, 0).data().toString(),
                                  QStringLiteral("9.1.1012.7"), 5000);
        // Turning the checks off drops the answer at once: the cell is compared without waiting
        // and shows the profile's version again.
        toggle_checks(window);
        QCOMPARE(version_cell(window, 0).data().toString(), QStringLiteral("8.4.6023.0"));
        toggle_checks(window);
        // The second request is sent with no new selection and no click on "Проверить": turning
        // the setting on is enough for the row that is still selected.
        QTRY_COMPARE_WITH_TIMEOUT(standin.requests().size(), std::size_t(2), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(version_cell(window, 0).data().toString(),
                                  QStringLiteral("9.1.1012.7"), 5000);
        // The settings saved were the user's latest action: their line stays.
        QCOMPARE(window.status(), QStringLiteral("Настройки сохранены"));
    }

    void with_the_setting_off_nothing_is_sent() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.31", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Маяк", "127.0.0.31", "8.4.6023.0"}}, standin.port()));
        const StandinClient old_client(sandbox, "iiko 8.4");
        // A client by version is listed on purpose: with the checks on, such a login would ask its
        // server first. Here it must choose by the profile's version alone.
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
        // The client's line directly follows the connection line. With the checks on, a line about
        // the server's version stands between them.
        QCOMPARE(run[1], QStringLiteral("Клиент для версии 8.4: ") + old_client.exe_text());
        QCOMPARE(version_cell(window, 0).data().toString(), QStringLiteral("8.4.6023.0"));
        // Looked at after the selection, F5 and the login, so one comparison covers them all.
        QVERIFY(standin.requests().empty());

        // Switched on in the settings dialog, "Проверить" is there again.
        window.click("settings_button");
        QDialog* dialog = window.dialog("settings_dialog");
        auto* box = gui_test::find_named<QCheckBox>(*dialog, "check_servers_check");
        // The box shows the value from the settings file, so the click that follows turns the
        // checks on.
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        Window::click(*dialog, "save_button");
        QVERIFY(!check_button(window)->isHidden());
        // Read back from the file, so the setting is kept for the next start and not just applied
        // to this window.
        QCOMPARE(sandbox.read_settings()["check_servers"], true);
    }

    void turned_off_after_a_check_the_rows_show_the_profiles_versions() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.32", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Маяк", "127.0.0.32", "8.4.6023.0"}}, standin.port()));
        Window window;
        window.select_rows({0});
        QTRY_COMPARE_WITH_TIMEOUT(version_cell(window, 0).data().toString(),
                                  QStringLiteral("9.1.1012.7"), 5000);
        window.click("settings_button");
        QDialog* dialog = window.dialog("settings_dialog");
        auto* box = gui_test::find_named<QCheckBox>(*dialog, "check_servers_check");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(!box->isChecked());
        Window::click(*dialog, "save_button");
        // No wait before this: the answered version has to be gone when the dialog has been saved,
        // not at some later check.
        QCOMPARE(version_cell(window, 0).data().toString(), QStringLiteral("8.4.6023.0"));
        QVERIFY(version_cell(window, 0).data(Qt::ForegroundRole).isValid());  // muted
        QVERIFY(!version_cell(window, 0).data(Qt::DecorationRole).isValid());
        // The tooltip must forget the answer together with the cell and the mark, or it would go
        // on naming a version the row no longer shows.
        QVERIFY(!version_cell(window, 0)
                     .data(Qt::ToolTipRole)
                     .toString()
                     .contains(QStringLiteral("ответ сервера")));
    }

    // The status line shows the outcome of the user's latest action; a check that ends
    // after it goes to the log alone.
    void enter_within_the_rest_ends_on_the_logins_line_and_sends_no_check() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.33", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Маяк", "127.0.0.33", "8.4.6023.0"}}, standin.port()));
        const StandinClient client(sandbox);
        use_client(sandbox, client);
        Window window;
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        window.list()->setFocus();
        window.select_rows({0});
        // Enter follows the selection with no pause, so the login starts before the row has rested
        // long enough to be checked.
        QTest::keyClick(window.list(), Qt::Key_Return);
        QVERIFY(gui_test::wait_for_login_end(window));
        // Long enough for the pending check to have gone out, had the login not called it off; the
        // status line is read only after that.
        QTest::qWait(gui::CheckScheduler::SELECTION_DEBOUNCE_MS * 2);
        Window::settle();
        QCOMPARE(window.status(), QStringLiteral("Авторизация запущена для сервера «Маяк»"));
        // The login went ahead of the selection's check, which was never sent.
        QVERIFY(standin.requests().empty());
    }

    void a_second_start_while_the_check_is_in_flight_keeps_its_line() {
        StandinIiko standin(std::vector<test_support::StandinLine>{{"127.0.0.34", "hold"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Молчит", "127.0.0.34", ""}}, standin.port()));
        Window window;
        window.select_rows({0});
        // Waits until the check is really out, so that the line shown next is the later action and
        // the check's outcome comes after it.
        QTRY_COMPARE_WITH_TIMEOUT(standin.requests().size(), std::size_t(1), 5000);
        window.main().come_forward();
        const QString shown = QStringLiteral("Окно уже открыто — показано");
        QCOMPARE(window.status(), shown);
        const QString check = QStringLiteral("⚠ Сервер «Молчит» не отвечает: нет ответа за 5 с");
        // The outcome is awaited in the log, which gets it in any case; after that the status line
        // can be compared knowing that the check had its chance to overwrite it.
        QTRY_VERIFY_WITH_TIMEOUT(window.messages_after(0).contains(check), 8000);
        QCOMPARE(window.status(), shown);
        QCOMPARE(mark_color(window, 0), RED);  // the column shows the outcome anyway
    }

    void saving_the_settings_after_a_selection_keeps_their_line() {
        StandinIiko standin(std::vector<test_support::StandinLine>{
            {"127.0.0.35", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Маяк"}});
        Sandbox sandbox;
        sandbox.write_default(profile_of({{"Маяк", "127.0.0.35", ""}}, standin.port()));
        Window window;
        // The dialog is opened and saved without waiting, so the check may still be resting or
        // already out when the settings are saved. Either way its outcome must come to the log and
        // leave the status line alone.
        window.select_rows({0});
        window.click("settings_button");
        Window::click(*window.dialog("settings_dialog"), "save_button");
        const QString saved = QStringLiteral("Настройки сохранены");
        QCOMPARE(window.status(), saved);
        const QString check = QStringLiteral("Сервер «Маяк» отвечает: версия 9.1.1012.7");
        QTRY_VERIFY_WITH_TIMEOUT(window.messages_after(0).contains(check), 5000);
        QCOMPARE(window.status(), saved);
    }

    // One host serving several restaurants: one address, three ports, three rows.
    void records_at_one_address_on_three_ports_are_three_servers() {
        StandinIiko first(std::vector<test_support::StandinLine>{
            {"127.0.0.36", "answer 9.1.1012.7 STARTED_SUCCESSFULLY Один"}});
        StandinIiko second(std::vector<test_support::StandinLine>{
            {"127.0.0.36", "answer 8.4.6023.0 STARTED_SUCCESSFULLY Два"}});
        StandinIiko third(std::vector<test_support::StandinLine>{{"127.0.0.36", "refuse"}});
        const std::vector<std::pair<std::string, int>> rows = {{"Кафе №001 Москва", first.port()},
                                                               {"Кафе №002 Москва", second.port()},
                                                               {"Кафе №003 Москва", third.port()}};
        // Written out here because profile_of gives one port to all its entries, and the port is
        // what tells these apart.
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n";
        for (const auto& [name, port] : rows) {
            text += "  <ServersList><ServerName>" + name +
                    "</ServerName><Protocol>http</Protocol><ServerAddr>127.0.0.36</ServerAddr>"
                    "<ServerSubUrl>/resto</ServerSubUrl><Port>" +
                    std::to_string(port) + "</Port><Version>7.0</Version></ServersList>\n";
        }
        Sandbox sandbox;
        sandbox.write_default(text + "  <Login>old</Login>\n</config>\n");
        const StandinClient client(sandbox);
        use_client(sandbox, client);
        Window window;

        // "Проверить" asks each of them, and each row shows its own outcome.
        const qsizetype from = window.log_lines().size();
        QTest::mouseClick(check_button(window), Qt::LeftButton);
        QCOMPARE(window.messages_after(from).front(), QStringLiteral("Проверка серверов: 3"));
        // The refused server is counted as checked and as not answering: 3 = 2 + 1.
        QTRY_COMPARE_WITH_TIMEOUT(window.status(),
                                  QStringLiteral("Проверено: 3, отвечают 2, не отвечают 1"), 5000);
        QCOMPARE(first.requests().size(), std::size_t(1));
        QCOMPARE(second.requests().size(), std::size_t(1));
        // The two versions differ from each other and from the profile's 7.0, so an answer put
        // into the wrong row would be seen. The third row keeps 7.0, having no answer.
        QCOMPARE(version_cell(window, 0).data().toString(), QStringLiteral("9.1.1012.7"));
        QCOMPARE(version_cell(window, 1).data().toString(), QStringLiteral("8.4.6023.0"));
        QCOMPARE(version_cell(window, 2).data().toString(), QStringLiteral("7.0"));
        QCOMPARE(mark_color(window, 0), GREEN);
        QCOMPARE(mark_color(window, 1), GREEN);
        QCOMPARE(mark_color(window, 2), RED);

        // Each row signs in with its own name and port (a new domain profile each time).
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        // The three rows share one address and therefore one domain folder. It is removed before
        // each login, or the second login would find the profile made by the first; the client's
        // record goes too. On the first pass there may be nothing to remove, which is no error.
        for (int row = 0; row < 3; ++row) {
            std::filesystem::remove_all(iiko_core::domain_dir("127"));
            std::filesystem::remove(client.record());
            window.select_rows({row});
            window.click("login_button");
            QVERIFY(gui_test::wait_for_login_end(window));
            const QString name = QString::fromStdString(rows[row].first);
            QCOMPARE(
                window.messages_after(0).back(),
                QStringLiteral("Авторизация запущена для сервера «") + name + QStringLiteral("»"));
            QVERIFY(window.messages_after(0).contains(QStringLiteral("Подключение к серверу «") +
                                                      name + QStringLiteral("»…")));
            // Reads the profile this login made for the domain. It must hold a single server, with
            // the name and port of the row signed in to, not those of the first record at the
            // address.
            const auto made = iiko_core::load_servers_from(iiko_core::domain_config_path("127"));
            QCOMPARE(made.size(), std::size_t(1));
            QCOMPARE(made[0].name, rows[row].first);
            QCOMPARE(made[0].port, std::to_string(rows[row].second));
            QCOMPARE(made[0].protocol, std::string("http"));
            QVERIFY(!client.recorded().empty());
        }
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included after it; without that its meta-object, and with it the list of tests,
// would be missing at link time.
ORVINTA_GUI_TEST_MAIN(ServerChecksTest)
#include "tst_server_checks.moc"
