// A link, --login and arguments not understood, as the window acts on them; and the menu
// on the list's rows, opened by its keys and by a right click, each item once.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

#include "gui/server_list_panel.h"
#include "login_support.h"
#include "sandbox.h"
#include "state/check_texts.h"
#include "state/server_link.h"
#include "state/server_list_actions.h"
#include "state/start_arguments.h"

namespace fs = std::filesystem;
using gui_test::Home;
using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;

namespace {

// The beginning of the message that a login has started, left open after the quote mark: a test
// adds the name and the closing quote and compares with `startsWith`, so the rest of the line is
// free to vary.
const QString CONNECTING = QStringLiteral("Подключение к серверу «");

// Every file under `root` with its bytes.
std::map<fs::path, std::string> files_under(const fs::path& root) {
    // Two such maps are equal only if the same files are there with the same bytes, so one
    // comparison finds a file that was added, removed or changed.
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Folders themselves are not recorded, only the files in them.
        if (entry.is_regular_file()) {
            files[entry.path()] = test_support::read_bytes(entry.path());
        }
    }
    return files;
}

// A Default profile whose entries have protocols, ports and paths of their own: three
// servers at one host, and one alone at its host on another port.
std::string profile_at_ports() {
    // Field by field what a server entry in the profile says. All are plain strings, put into the
    // XML without escaping, so they must not hold characters special to XML.
    struct Entry {
        const char* name;
        const char* addr;
        const char* protocol;
        const char* port;
        const char* path;
    };
    // The tests use the positions here as row numbers. Rows 0 and 1 differ by port alone, rows 1
    // and 2 by path alone, so a link has to be compared in both parts to find the right one. Row 3
    // has its host to itself at a port that is not the default of its protocol.
    const Entry entries[] = {
        {"Главный", "host.example", "https", "443", "/resto"},
        {"Второй", "host.example", "https", "8081", "/resto"},
        {"Третий", "host.example", "https", "8081", "/resto2"},
        {"Один", "single.example", "http", "8080", "/resto"},
    };
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n";
    for (const Entry& e : entries) {
        text += std::string("  <ServersList><ServerName>") + e.name + "</ServerName><Protocol>" +
                e.protocol + "</Protocol><ServerAddr>" + e.addr + "</ServerAddr><ServerSubUrl>" +
                e.path + "</ServerSubUrl><Port>" + e.port + "</Port></ServersList>\n";
    }
    return text + "  <Login>old</Login>\n</config>\n";
}

// Takes the arguments the way a start does, through the parser, and lets the window settle, so a
// test can read the status, the log and the selection right after it. It may be called while a box
// is open, as one test does from inside the prompter.
void act(Window& window, const std::vector<std::string>& arguments) {
    window.main().act_on_start(state::parse_start_arguments(arguments));
    Window::settle();
}

// Waits up to two seconds for a popup, with events running meanwhile. The result of the wait is
// dropped because a timeout leaves `menu` null anyway. Another popup, such as the list of a combo
// box, fails the check of the name and also gives null.
QMenu* open_menu() {
    QMenu* menu = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        2000);
    return menu && menu->objectName() == QStringLiteral("row_menu") ? menu : nullptr;
}

// Finds an item by its object name, so a changed text does not break the tests of what the item
// does. Gives null when no item has the name, so callers check the result or must be sure of the
// name.
QAction* item(QMenu& menu, const char* object_name) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == QLatin1String(object_name)) {
            return action;
        }
    }
    return nullptr;
}

// How the menu is opened, and its item chosen: by keys (Down to it, then Enter), or by
// a right click on the selected row and a click on the item.
enum class Way { SHIFT_F10, MENU_KEY, RIGHT_CLICK };

// Opens the menu in one of the three ways and passes on the result of the other `open_menu`, which
// is null if no menu came up. The selection has to be made before the call.
QMenu* open_menu(Window& window, Way way) {
    QTreeView* list = window.list();
    switch (way) {
        case Way::SHIFT_F10:
            // The focus is put outside the list on purpose: Shift+F10 has to open the menu of the
            // rows from the search field as well.
            window.search_field()->setFocus();
            QTest::keyClick(window.search_field(), Qt::Key_F10, Qt::ShiftModifier);
            break;
        case Way::MENU_KEY:
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Menu);
            break;
        case Way::RIGHT_CLICK: {
            // The click goes to a row that is already selected. In an extended selection a right
            // press on another row would select that one alone, and a test with two rows would
            // lose one. With no selection the first row is clicked.
            const QModelIndexList rows = list->selectionModel()->selectedRows();
            const QPoint at =
                list->visualRect(rows.isEmpty() ? list->model()->index(0, 0) : rows.first())
                    .center();
            // QTest sends only the mouse events, and the context menu event that the platform
            // would add does not come with them, so it is sent by hand between press and release.
            // Its two positions are the same point in the viewport and on the screen.
            QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &event);
            QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
            break;
        }
    }
    return open_menu();
}

// Picks the item as a person would, by the same means the menu was opened with, and does not call
// `trigger()`. So an item that cannot be reached by keys makes it return false and nothing is run.
bool choose(QMenu& menu, QAction& action, Way way) {
    if (way == Way::RIGHT_CLICK) {
        // `actionGeometry` is in the coordinates of the menu, so the click is sent to the menu
        // itself.
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(&action).center());
    } else {
        // Down goes round from the last item to the first, so the presses are limited; 12 is more
        // than the eight items of the menu.
        for (int i = 0; i < 12 && menu.activeAction() != &action; ++i) {
            QTest::keyClick(&menu, Qt::Key_Down);
        }
        if (menu.activeAction() != &action) {
            return false;
        }
        QTest::keyClick(&menu, Qt::Key_Return);
    }
    // Lets the action do its work before the caller looks at the result.
    Window::settle();
    return true;
}

}  // namespace

// Lets a test table have a column of string vectors, as the table of refused requests does. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<std::string>)

class LinksTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the search and the filter before the link, both after it, and the row
    // selected. The number counts rows of the list as shown afterwards, so the same server can be
    // 1 in the full list and 0 under a search.
    void a_link_selects_its_server_as_the_list_shows_it_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<std::string>("link");
        QTest::addColumn<QString>("search_after");
        QTest::addColumn<QString>("filter_after");
        QTest::addColumn<int>("row");
        const std::string two = "orvinta://server/two.example";
        const QString all = QStringLiteral("Все");
        const QString red = QStringLiteral("Красный");
        const QString none;
        QTest::newRow("shown") << none << all << two << none << all << 1;
        // The search "Один" leaves out the server "Два". It is cleared, the full list comes back,
        // and "Два" is at row 1.
        QTest::newRow("hidden by a search, which is cleared")
            << QStringLiteral("Один") << all << two << none << all << 1;
        // Each address contains "example", so the search does not hide the server and stays. Only
        // the filter stands in the way, and only it goes back to "Все".
        QTest::newRow("hidden by the color filter, which is cleared; the search kept")
            << QStringLiteral("example") << red << two << QStringLiteral("example") << all << 1;
        QTest::newRow("hidden by both") << QStringLiteral("Один") << red << two << none << all << 1;
        // The search already shows the server, alone in the list, so nothing is cleared and it is
        // selected at row 0.
        QTest::newRow("shown under a search, which stays")
            << QStringLiteral("Два") << all << two << QStringLiteral("Два") << all << 0;
        // The scheme in capitals, the letters and the colon percent-encoded and a slash at the end
        // still lead to "кафе.example:8080", the third entry of the profile.
        QTest::newRow("percent-encoded, with a port")
            << none << all
            << std::string("ORVINTA://server/%D0%BA%D0%B0%D1%84%D0%B5.example%3A8080/") << none
            << all << 2;
        // The profile has this address at rows 0 and 3; the link goes to the first of them.
        QTest::newRow("an address listed twice: the first")
            << none << all << std::string("orvinta://server/one.example") << none << all << 0;
    }
    void a_link_selects_its_server_as_the_list_shows_it() {
        QFETCH(QString, search);
        QFETCH(QString, filter);
        QFETCH(std::string, link);
        QFETCH(QString, search_after);
        QFETCH(QString, filter_after);
        QFETCH(int, row);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"},
                               {"Два", "two.example"},
                               {"Кафе", "кафе.example:8080"},
                               {"Один снова", "one.example"}});
        // Gives a color to one.example and none to two.example, so under the filter "Красный" the
        // linked server is hidden.
        sandbox.write_settings({{"server_colors", {{"one.example", "#FBE0E2"}}}});
        Window window;
        Window::set_text(window.search_field(), search);
        window.color_filter()->setCurrentText(filter);
        // Minimized first, so that the check further down proves that a link brings the window
        // back.
        window.root().showMinimized();
        Window::settle();
        // The log already has lines by now. Their number is kept, so that only messages written
        // after this point are compared.
        const qsizetype lines = window.log_lines().size();

        act(window, {link});

        QCOMPARE(window.search_field()->text(), search_after);
        QCOMPARE(window.color_filter()->currentText(), filter_after);
        QCOMPARE(window.selected_rows(), std::vector<int>{row});
        const QModelIndex index = window.list()->model()->index(row, 0);
        // The row has to be inside the visible part of the list, not just selected somewhere out
        // of sight.
        QVERIFY(window.list()->viewport()->rect().intersects(window.list()->visualRect(index)));
        QVERIFY(!window.root().isMinimized());
        const QString name = window.row_names().at(row);
        const QString message =
            QStringLiteral("Сервер «%1» выбран по ссылке. Enter — войти").arg(name);
        QCOMPARE(window.status(), message);
        // Comparing whole lists also shows that the message was written once and that nothing else
        // was written along with it.
        QCOMPARE(window.messages_after(lines), QStringList{message});
    }

    // The rows refer to `profile_at_ports`. A link with no port means the default one if the host
    // has a server there, which is 443 for https at row 0. If not, the only server at the host is
    // taken, as at row 3, whose port is 8080.
    void a_link_tells_servers_at_one_host_apart_data() {
        QTest::addColumn<std::string>("link");
        QTest::addColumn<int>("row");
        QTest::newRow("no port: the one at the default port")
            << std::string("orvinta://server/host.example") << 0;
        // The host in capitals still matches, and of the two servers at 8081 the link without a
        // path gets the first, whose path is /resto.
        QTest::newRow("a port") << std::string("orvinta://server/HOST.example:8081") << 1;
        QTest::newRow("a port and a path")
            << std::string("orvinta://server/host.example:8081/resto2") << 2;
        QTest::newRow("no port: the only one at its host, whatever its port")
            << std::string("orvinta://server/single.example") << 3;
    }
    void a_link_tells_servers_at_one_host_apart() {
        QFETCH(std::string, link);
        QFETCH(int, row);
        Sandbox sandbox;
        sandbox.write_default(profile_at_ports());
        Window window;
        // Selects a row other than the expected one: 3 - row turns 0, 1, 2, 3 into 3, 2, 1, 0,
        // which never gives the same number. So the check fails if the link leaves the selection
        // alone.
        window.select_rows({3 - row});
        Window::settle();
        const qsizetype lines = window.log_lines().size();

        act(window, {link});

        QCOMPARE(window.selected_rows(), std::vector<int>{row});
        QCOMPARE(window.messages_after(lines),
                 QStringList{QStringLiteral("Сервер «%1» выбран по ссылке. Enter — войти")
                                 .arg(window.row_names().at(row))});
    }

    // Host and path are those of the third server and only the port differs, so the nearest entry
    // must not be taken in its place. The message repeats the port and path, since the host by
    // itself is in the list.
    void a_link_to_a_port_not_listed_keeps_the_selection() {
        Sandbox sandbox;
        sandbox.write_default(profile_at_ports());
        Window window;
        window.select_rows({1});
        Window::settle();
        const qsizetype lines = window.log_lines().size();

        act(window, {"orvinta://server/host.example:8082/resto2"});

        const QString message = QStringLiteral("⚠ Сервера host.example:8082/resto2 нет в списке");
        QCOMPARE(window.status(), message);
        QCOMPARE(window.messages_after(lines), QStringList{message});
        QCOMPARE(window.selected_rows(), std::vector<int>{1});
    }

    // Both items have to write the same link, so they share one test and differ only in where the
    // link is read from.
    void the_link_copied_and_the_shortcut_name_the_server_at_its_port_and_path_data() {
        QTest::addColumn<QString>("item");
        QTest::newRow("Скопировать ссылку") << QStringLiteral("copy_link_action");
        QTest::newRow("Создать ярлык") << QStringLiteral("shortcut_action");
    }
    void the_link_copied_and_the_shortcut_name_the_server_at_its_port_and_path() {
        QFETCH(QString, item);
        Sandbox sandbox;
        sandbox.write_default(profile_at_ports());
        Home home;
        // The shortcut needs the desktop folder to exist; a later test shows that without it an
        // error box comes up.
        fs::create_directories(home.desktop());
        Window window;
        // The third server is at a host with three entries, so a link without its port or path
        // would lead to another row.
        window.select_rows({2});
        Window::settle();
        const std::string link = "orvinta://server/host.example:8081/resto2";

        QMenu* menu = open_menu(window, Way::MENU_KEY);
        QVERIFY(menu);
        // The fetched variable `item` hides the function of the same name, so the function is
        // called with `::`.
        QAction* action = ::item(*menu, item.toLatin1().constData());
        QVERIFY(action);
        QVERIFY(choose(*menu, *action, Way::MENU_KEY));
        if (item == "copy_link_action") {
            QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(link));
        } else {
            const std::string entry = test_support::read_bytes(home.desktop() / "Третий.desktop");
            // The option and the link have to stand as two arguments, each in its own quotes. The
            // whole entry is printed if they are not found.
            QVERIFY2(entry.find("\"--login\" \"" + link + "\"") != std::string::npos,
                     entry.c_str());
        }
        // The link selects that very row again.
        window.select_rows({0});
        act(window, {link});
        QCOMPARE(window.selected_rows(), std::vector<int>{2});
    }

    // A link that finds no server changes nothing but the status and the log. The search in
    // particular stays, unlike with a server that is listed but hidden, where it is cleared.
    void a_server_not_listed_keeps_the_selection() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        Window window;
        Window::set_text(window.search_field(), QStringLiteral("Два"));
        // Under the search the list has one row, so row 0 is "Два" here.
        window.select_rows({0});
        Window::settle();
        const qsizetype lines = window.log_lines().size();

        act(window, {"orvinta://server/three.example"});

        const QString message = QStringLiteral("⚠ Сервера three.example нет в списке");
        QCOMPARE(window.status(), message);
        QCOMPARE(window.messages_after(lines), QStringList{message});
        QCOMPARE(window.search_field()->text(), QStringLiteral("Два"));
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"two.example"});
        QCOMPARE(window.row_names(), QStringList{"Два"});
    }

    // An empty message means that the exact words are not fixed in the table: the test then asks
    // only that the window shows what `refusal_message` gives, starting with the warning sign.
    void a_refused_request_is_shown_and_writes_nothing_data() {
        QTest::addColumn<std::vector<std::string>>("arguments");
        QTest::addColumn<QString>("message");
        using Args = std::vector<std::string>;
        QTest::newRow("a query") << Args{"orvinta://server/one.example?x=1"}
                                 << QStringLiteral(
                                        "⚠ Ссылка не понята: в ссылке есть параметры после «?»");
        QTest::newRow("%00") << Args{"orvinta://server/one%00.example"} << QString();
        QTest::newRow("a user") << Args{"--login", "orvinta://u:p@server/one.example"} << QString();
        QTest::newRow("--login alone")
            << Args{"--login"} << QStringLiteral("⚠ Не понятны аргументы запуска: --login");
        // The link by itself would be accepted, but with an argument left over the whole start is
        // refused and the server is not selected. The message names only the argument that was not
        // understood.
        QTest::newRow("a link and more")
            << Args{"orvinta://server/one.example", "--login"}
            << QStringLiteral("⚠ Не понятны аргументы запуска: --login");
        // The link goes through `handed_arguments` first, as it does when a later start passes it
        // to the running window. Even at 70000 characters it has to end as a refusal that tells
        // the reason.
        QTest::newRow("overlong, as a later start hands it over")
            << state::handed_arguments({"orvinta://server/" + std::string(70000, 'a')})
            << QStringLiteral("⚠ Ссылка не понята: ссылка длиннее 2048 знаков");
    }
    // The window is made ready for a login, with a client in the settings, a login and a password,
    // so that a request let through by mistake would have something to start or to write.
    void a_refused_request_is_shown_and_writes_nothing() {
        QFETCH(std::vector<std::string>, arguments);
        QFETCH(QString, message);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "old"}});
        Window window;
        // The requests that name a server name one.example. With two.example selected, acting on
        // the link would show as a changed selection.
        window.select_rows({1});
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        Window::settle();
        // Taken after the setup has settled, so that files written by the setup itself do not
        // count as changes.
        const auto before = files_under(sandbox.root());
        const qsizetype lines = window.log_lines().size();

        act(window, arguments);

        // The expected text comes from the same parser and message function that the window is to
        // use. The fixed messages of the table are compared with it where there are any.
        const QString shown =
            QString::fromStdString(state::refusal_message(state::parse_start_arguments(arguments)));
        QVERIFY(shown.startsWith(QStringLiteral("⚠ ")));
        if (!message.isEmpty()) {
            QCOMPARE(shown, message);
        }
        QCOMPARE(window.status(), shown);
        QCOMPARE(window.messages_after(lines), QStringList{shown});
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"two.example"});
        QVERIFY(window.shown().empty());
        // No box and no start of the client: the refusal is told by the status line and the log
        // alone.
        QVERIFY(client.recorded(300).empty());
        QVERIFY(files_under(sandbox.root()) == before);
    }

    // One call to `act` does the whole way: it selects the server by its link and then signs in
    // with the login and password typed in the window.
    void login_signs_in_to_the_linked_server_as_enter_does() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}});
        Window window;
        Window::set_text(window.login_field(), QStringLiteral("Иван"));
        Window::set_text(window.password_field(), QStringLiteral("p w"));
        // This search hides the linked server, so the login also proves that the search is cleared
        // and the login goes to "Два", not to the server that was shown.
        Window::set_text(window.search_field(), QStringLiteral("Один"));
        const qsizetype lines = window.log_lines().size();

        act(window, {"--login", "orvinta://server/two.example"});

        // The login goes on after `act` has returned, so the client's record and the messages are
        // read only once it has ended.
        QVERIFY(gui_test::wait_for_login_end(window));
        QCOMPARE(client.recorded().size(), std::size_t(3));
        // `value()` gives an empty string where there is no such message, so a log that is too
        // short fails the comparison. Only the first two messages and the last are compared; what
        // comes between them is left open.
        const QStringList run = window.messages_after(lines);
        QCOMPARE(run.value(0), QStringLiteral("Сервер «Два» выбран по ссылке. Enter — войти"));
        QVERIFY(run.value(1).startsWith(CONNECTING + QStringLiteral("Два»")));
        QCOMPARE(run.last(), QStringLiteral("Авторизация запущена для сервера «Два»"));
        QCOMPARE(window.status(), run.last());
    }

    // A login by link is stopped by the same check as one from the window. Here the login field is
    // empty, so the server does get selected, but a box opens in place of the client.
    void login_keeps_the_checks_of_a_login() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}});
        Window window;
        const qsizetype lines = window.log_lines().size();
        act(window, {"--login", "orvinta://server/one.example"});
        // No login typed: the login's own box, and no client started.
        QCOMPARE(window.shown().size(), std::size_t(1));
        QVERIFY(client.recorded(300).empty());
        // The status line ends on the refusal, not on the link's "Enter — войти".
        const QString refused = QStringLiteral("⚠ Вход не выполнен: Введите логин для входа.");
        QCOMPARE(window.status(), refused);
        // The order is part of the check: the selection is reported first and the refusal after
        // it.
        QCOMPARE(window.messages_after(lines),
                 (QStringList{QStringLiteral("Сервер «Один» выбран по ссылке. Enter — войти"),
                              refused}));
    }

    // A second --login (a later start, a shortcut) while the box of a first is open stacks
    // no second box and leaves the selection the box speaks of; once it is closed, a
    // login by link runs again.
    void a_login_while_the_box_of_another_is_open_is_dropped() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}});
        Window window;
        const qsizetype lines = window.log_lines().size();
        // The prompter calls this while a box is open, so the second request runs inside the first
        // `act`, before that call has returned. It holds a reference to `window`, which lives
        // until the end of the test.
        window.prompter().while_open = [&window] {
            act(window, {"--login", "orvinta://server/two.example"});
        };

        // No login is typed, so this request opens the box about the missing login. The request
        // for two.example comes in during that time and has to leave one.example selected.
        act(window, {"--login", "orvinta://server/one.example"});
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"one.example"});
        const QString dropped =
            QStringLiteral("⚠ Вход по ссылке на сервер two.example пропущен: идёт другой вход");
        // Counted and not compared as a whole list, because the messages of the first login are in
        // the log too.
        QCOMPARE(window.messages_after(lines).count(dropped), 1);
        QCOMPARE(window.status(), dropped);

        // The first box is closed by now, so the same request is taken: it selects two.example and
        // gets a box of its own, the second in all. Without a login the client is still not
        // started.
        act(window, {"--login", "orvinta://server/two.example"});
        QCOMPARE(window.shown().size(), std::size_t(2));
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"two.example"});
        QVERIFY(client.recorded(300).empty());
    }

    // The enabled items are listed by object name in the order of the menu, because the test
    // collects them in that order and compares the lists.
    void the_menu_shows_what_applies_to_the_selection_data() {
        QTest::addColumn<std::vector<int>>("rows");
        QTest::addColumn<bool>("checks");
        QTest::addColumn<QStringList>("enabled");  // the object names of the items enabled
        const QString all = QStringLiteral(
            "login_action check_action copy_address_action copy_link_action shortcut_action "
            "color_action access_action delete_action");
        // The menu opens even with nothing selected, and then has all its items switched off.
        QTest::newRow("none") << std::vector<int>{} << true << QStringList{};
        QTest::newRow("one") << std::vector<int>{0} << true << all.split(u' ');
        // The space is removed together with the name, or the split would leave an empty string in
        // the list.
        QTest::newRow("one, checks off")
            << std::vector<int>{0} << false
            << QString(all).remove(QStringLiteral("check_action ")).split(u' ');
        // Signing in and making a shortcut are for one server; the other items work on several at
        // once.
        QTest::newRow("two") << std::vector<int>{0, 1} << true
                             << QString(all)
                                    .remove(QStringLiteral("login_action "))
                                    .remove(QStringLiteral("shortcut_action "))
                                    .split(u' ');
    }
    void the_menu_shows_what_applies_to_the_selection() {
        QFETCH(std::vector<int>, rows);
        QFETCH(bool, checks);
        QFETCH(QStringList, enabled);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        sandbox.write_settings({{"check_servers", checks}});
        Window window;
        window.select_rows(rows);
        QMenu* menu = open_menu(window, Way::MENU_KEY);
        QVERIFY(menu);
        // The same texts are expected for each row of the table, so an item that does not apply is
        // switched off and not taken out. The part after the tab is shown by QMenu in the column
        // for shortcuts.
        const QStringList expected_texts{"Войти\tEnter",
                                         "Проверить",
                                         "Скопировать адрес",
                                         "Скопировать ссылку",
                                         "Создать ярлык на рабочем столе",
                                         "Назначить цвет…",
                                         "Назначить доступ…",
                                         "Удалить…"};
        QStringList texts;
        QStringList on;
        for (QAction* action : menu->actions()) {
            // Separators are actions too, but have no place in the list of texts.
            if (action->isSeparator()) {
                continue;
            }
            QVERIFY(action->isVisible());
            texts << action->text();
            if (action->isEnabled()) {
                on << action->objectName();
            }
        }
        QCOMPARE(texts, expected_texts);
        QCOMPARE(on, enabled);
        // An open popup takes the input of the application, so it is closed before the window
        // goes.
        menu->close();
    }

    // The way goes through the table as an int and is cast back to `Way` in the test. The table
    // mixes the three ways among the items, so each way is used at least twice without trying all
    // the combinations.
    void each_item_acts_on_the_selection_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("way");
        QTest::addColumn<std::vector<int>>("rows");
        const std::vector<int> one{1};
        const std::vector<int> both{0, 1};
        QTest::newRow("Войти, by Shift+F10")
            << QStringLiteral("login_action") << int(Way::SHIFT_F10) << one;
        QTest::newRow("Проверить, by a right click")
            << QStringLiteral("check_action") << int(Way::RIGHT_CLICK) << both;
        QTest::newRow("Скопировать адрес, by the Menu key")
            << QStringLiteral("copy_address_action") << int(Way::MENU_KEY) << both;
        QTest::newRow("Скопировать ссылку, by a right click")
            << QStringLiteral("copy_link_action") << int(Way::RIGHT_CLICK) << both;
        QTest::newRow("Создать ярлык, by Shift+F10")
            << QStringLiteral("shortcut_action") << int(Way::SHIFT_F10) << one;
        QTest::newRow("Назначить цвет, by a right click")
            << QStringLiteral("color_action") << int(Way::RIGHT_CLICK) << both;
        QTest::newRow("Удалить, by the Menu key")
            << QStringLiteral("delete_action") << int(Way::MENU_KEY) << one;
    }
    // The steps are the same for all items up to the choice; then one branch checks what the
    // chosen item did, and the checks at the end hold for the items in common, with the exceptions
    // stated there.
    void each_item_acts_on_the_selection() {
        QFETCH(QString, item);
        QFETCH(int, way);
        QFETCH(std::vector<int>, rows);
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}});
        Home home;
        fs::create_directories(home.desktop());
        Window window;
        // Only the login item needs these two, but they are typed for each row so that the window
        // starts out the same.
        Window::set_text(window.login_field(), QStringLiteral("Иван"));
        Window::set_text(window.password_field(), QStringLiteral("p"));
        window.select_rows(rows);
        Window::settle();
        const std::string profile = sandbox.read_default();
        const qsizetype lines = window.log_lines().size();

        QMenu* menu = open_menu(window, Way(way));
        QVERIFY(menu);
        QAction* action = ::item(*menu, item.toLatin1().constData());
        QVERIFY(action);
        QVERIFY(choose(*menu, *action, Way(way)));

        // Read as soon as the item has been chosen. The login goes on after that, so its branch
        // reads the messages again once the login has ended.
        const QStringList after = window.messages_after(lines);
        if (item == "login_action") {
            QVERIFY(gui_test::wait_for_login_end(window));
            QCOMPARE(client.recorded().size(), std::size_t(3));
            QCOMPARE(window.messages_after(lines).last(),
                     QStringLiteral("Авторизация запущена для сервера «Два»"));
        } else if (item == "check_action") {
            // Only the line that starts the check has to be there, with the count of two servers;
            // other lines may be in the log by then.
            QVERIFY(after.contains(QString::fromStdString(state::check_started_line(2))));
        } else if (item == "copy_address_action") {
            // Two rows give two lines in the order of the list, without a line break at the end.
            // The links below are joined in the same way.
            QCOMPARE(QGuiApplication::clipboard()->text(),
                     QStringLiteral("one.example\ntwo.example"));
            QCOMPARE(after, QStringList{"Скопировано адресов: 2"});
        } else if (item == "copy_link_action") {
            QCOMPARE(QGuiApplication::clipboard()->text(),
                     QStringLiteral("orvinta://server/one.example\norvinta://server/two.example"));
            QCOMPARE(after, QStringList{"Скопировано ссылок: 2"});
        } else if (item == "shortcut_action") {
            // The file is named after the server, not after its address.
            const fs::path made = home.desktop() / "Два.desktop";
            QVERIFY(fs::exists(made));
            const std::string entry = test_support::read_bytes(made);
            QVERIFY2(
                entry.find("\"--login\" \"orvinta://server/two.example\"") != std::string::npos,
                entry.c_str());
            QCOMPARE(after, QStringList{QStringLiteral("Ярлык на рабочем столе создан: ") +
                                        QString::fromStdString(made.string())});
        } else if (item == "color_action") {
            // The picker is a dialog of its own and is not among the boxes in `shown()`. It is
            // still open at this point and is rejected here, so that no color is set.
            QDialog* picker = window.dialog("color_picker");
            QVERIFY(picker);
            picker->reject();
        } else if (item == "delete_action") {
            // Delete has to ask first. The comparison of the profile below shows that the server
            // was not removed.
            QCOMPARE(window.shown().size(), std::size_t(1));
            QCOMPARE(window.shown().front().kind, QStringLiteral("ask"));
            QCOMPARE(window.shown().front().title,
                     QString::fromStdString(std::string(state::DELETE_QUESTION_TITLE)));
        }
        // Of the items in the table only delete may open a message box.
        if (item != "delete_action") {
            QVERIFY(window.shown().empty());
        }
        if (item != "login_action") {  // a login writes its login into the profiles
            QCOMPARE(sandbox.read_default(), profile);
        }
        // The menu has to be gone once an item is chosen, whichever way it was.
        QVERIFY(!QApplication::activePopupWidget());
    }

    void a_shortcut_that_cannot_be_made_is_a_box_that_says_why() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        Home home;  // its desktop folder is missing
        Window window;
        window.select_rows({0});
        QMenu* menu = open_menu(window, Way::MENU_KEY);
        QVERIFY(menu);
        // The item is dereferenced without a check, which holds as long as the menu has an item of
        // this name.
        QVERIFY(choose(*menu, *::item(*menu, "shortcut_action"), Way::MENU_KEY));
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown().front().kind, QStringLiteral("error"));
        QCOMPARE(window.shown().front().title, QStringLiteral("Ярлык не создан"));
        // Only the beginning of the text is fixed; the reason follows it on the next line and may
        // vary.
        QVERIFY(window.shown().front().text.startsWith(
            QStringLiteral("Не удалось создать ярлык на рабочем столе:\n")));
        // The missing folder is reported and must not be created on the way.
        QVERIFY(!fs::exists(home.desktop()));
    }
};

ORVINTA_GUI_TEST_MAIN(LinksTest)
#include "tst_links.moc"
