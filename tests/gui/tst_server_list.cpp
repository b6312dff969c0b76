// The server list in the window: the search field and the filter box rebuild it at
// once, the selection across rebuilds and lists read anew, the status texts of a
// selection, a server's own credentials in individual mode, duplicate addresses, and
// the placeholder row. Which rows a search or a filter shows is the filter's own test.
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeView>

#include "gui/activity_log.h"
#include "gui/server_list_panel.h"
#include "gui_fixture.h"

using gui_test::Sandbox;
using gui_test::Window;
using Row = std::pair<std::string, std::string>;
using Addresses = std::vector<std::string>;

namespace {

// The tests name rows by their position in this table, so reordering or inserting an entry changes
// what indices such as {1} or {0, 1, 2, 3, 4} mean. Two details matter to the searches: one name
// has "ё" where another has "Е", and the first four addresses contain "iiko" while the fifth does
// not.
const std::vector<Row> SEARCH_SERVERS = {
    {"Кафе «Ромашка»", "romashka.iiko.example"}, {"Бистро ёлка", "yolka.iiko.example"},
    {"Straße Grill", "grill.iiko.example"},      {"Бар Елка", "bar.iiko.example"},
    {"STRASSE Kiosk", "kiosk.example.org"},
};

// Builds the expected row names from positions, in the order the positions are given, so a
// comparison with it checks the order of rows as well as their presence. A pick must be a valid
// index, because operator[] does not check the range.
QStringList names_of(const std::vector<Row>& servers, const std::vector<int>& picks) {
    QStringList names;
    for (int i : picks) {
        names << QString::fromStdString(servers[static_cast<std::size_t>(i)].first);
    }
    return names;
}

// Fills the fields a test does not vary: port 443, https and an empty version. Two records made
// here therefore differ by name and address alone.
iiko_core::ServerRecord record(const char* name, const char* addr) {
    return {name, addr, "443", "https", ""};
}

// An empty result is compared with a list holding this one text, since the view shows a row of its
// own when nothing matches.
const QString PLACEHOLDER = QStringLiteral("Серверы не найдены");

}  // namespace

// Each test writes its profile and settings into a Sandbox before it builds the Window, and the
// rows are expected without any further load call. The Sandbox is declared first, so it is
// destroyed last and outlives the window that uses it.
class ServerListTest : public QObject {
    Q_OBJECT

private slots:
    // Checks the rows after single steps of typing, with no Enter and no waiting in between, so
    // the rebuild has to happen inside the handling of the key itself.
    void typing_in_the_search_field_filters_at_every_keystroke() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        Window::type(window.search_field(), QStringLiteral("Ё"));
        // The capital "Ё" finds the small one in "Бистро ёлка", so case is ignored. "Кафе" and
        // "Елка" contain the letter "е" and stay out, so "ё" and "е" count as different letters.
        QCOMPARE(window.row_names(), names_of(SEARCH_SERVERS, {1}));
        Window::type(window.search_field(), QStringLiteral("лк"));
        QCOMPARE(window.row_names(), names_of(SEARCH_SERVERS, {1}));
        // "Ё" and "лк" make three characters, so three backspaces empty the field, and an empty
        // search brings back all five rows in their first order.
        QTest::keyClick(window.search_field(), Qt::Key_Backspace);
        QTest::keyClick(window.search_field(), Qt::Key_Backspace);
        QTest::keyClick(window.search_field(), Qt::Key_Backspace);
        QCOMPARE(window.row_names(), names_of(SEARCH_SERVERS, {0, 1, 2, 3, 4}));
        Window::type(window.search_field(), QStringLiteral("нет такого"));
        QCOMPARE(window.row_names(), QStringList{PLACEHOLDER});
    }

    // The search text stays in the field while the records under it change. Before the change
    // "альф" matches place 0; afterwards place 0 holds "Бета" and the match is at place 2.
    // Anything remembered by position from the old list would show the wrong row.
    void search_follows_a_replaced_server_list() {
        Sandbox sandbox;
        sandbox.write_profile({{"Альфа", "alpha.example"}, {"Гамма", "gamma.example"}});
        Window window;
        Window::set_text(window.search_field(), QStringLiteral("альф"));
        QCOMPARE(window.row_names(), QStringList{"Альфа"});
        // Read again after an add or a delete: new records in the same places.
        window.server_list()->set_servers({record("Бета", "beta.example"),
                                           record("Гамма", "gamma.example"),
                                           record("Альфа-2", "alpha2.example")});
        QCOMPARE(window.row_names(), QStringList{"Альфа-2"});
        // The second search must also run against the new records: "Бета" was not in the profile
        // the window started with.
        Window::set_text(window.search_field(), QStringLiteral("БЕТ"));
        QCOMPARE(window.row_names(), QStringList{"Бета"});
    }

    void choosing_in_the_filter_box_refilters() {
        Sandbox sandbox;
        sandbox.write_profile({{"Цветной", "c.example"}, {"Простой", "p.example"}});
        // One server has a color, keyed by its address, and the other has none, so each of the two
        // filter choices below leaves exactly one row.
        sandbox.write_settings({{"server_colors", {{"c.example", "#d4edda"}}}});
        Window window;
        QComboBox* filter = window.color_filter();
        filter->setFocus();
        // The choice is made with the keyboard, one entry per press, so the test depends on the
        // order of the entries in the box as well as on their texts.
        QTest::keyClick(filter, Qt::Key_Down);  // "Без цвета"
        QCOMPARE(filter->currentText(), QStringLiteral("Без цвета"));
        QCOMPARE(window.row_names(), QStringList{"Простой"});
        QTest::keyClick(filter, Qt::Key_Down);  // "Зелёный": the older value counts
        QCOMPARE(window.row_names(), QStringList{"Цветной"});
    }

    void new_colors_rebuild_the_rows() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        Window window;
        // No server has a color yet, so filtering by red leaves just the placeholder. The filter
        // then stays on red, and the next call alone has to bring a row back.
        window.color_filter()->setCurrentText(QStringLiteral("Красный"));
        QCOMPARE(window.row_names(), QStringList{PLACEHOLDER});
        window.server_list()->set_server_colors({{"two.example", "#FBE0E2"}});
        QCOMPARE(window.row_names(), QStringList{"Два"});
    }

    void selection_survives_a_rebuild_while_shown_and_is_lost_when_hidden() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        // Rows 1 and 3 are "Бистро ёлка" and "Бар Елка". The searches below first keep both of
        // them, then one, then show everything again.
        window.select_rows({1, 3});
        QCOMPARE(window.selected_addresses(),
                 (Addresses{"yolka.iiko.example", "bar.iiko.example"}));

        // None of the names contains "iiko", so this search matches by address. It removes row 4
        // and leaves both selected rows in view.
        Window::set_text(window.search_field(), QStringLiteral("iiko"));
        Window::settle();
        QCOMPARE(window.selected_addresses(),
                 (Addresses{"yolka.iiko.example", "bar.iiko.example"}));
        QCOMPARE(window.status(), QStringLiteral("Выбрано серверов: 2"));

        Window::set_text(window.search_field(), QStringLiteral("ёлка"));  // hides "Бар Елка"
        Window::settle();
        // A hidden row leaves the selection at once, so an action on the selected servers cannot
        // reach one the user no longer sees. The status line changes from the count to the single
        // name.
        QCOMPARE(window.selected_addresses(), Addresses{"yolka.iiko.example"});
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: Бистро ёлка"));

        Window::set_text(window.search_field(), QString());  // shows it again, unselected
        Window::settle();
        QCOMPARE(window.row_names(), names_of(SEARCH_SERVERS, {0, 1, 2, 3, 4}));
        // The selection is not remembered for rows that were hidden: of the two servers chosen at
        // the start, one comes back selected.
        QCOMPARE(window.selected_addresses(), Addresses{"yolka.iiko.example"});
    }

    void a_server_list_read_anew_keeps_the_selection_by_server_not_by_place() {
        Sandbox sandbox;
        sandbox.write_profile({{"A", "a.example"}, {"B", "b.example"}, {"C", "c.example"}});
        Window window;
        gui::ServerListPanel* list = window.server_list();

        // B deleted: the server that moves into its place is not selected.
        window.select_rows({1});
        // B stood at row 1 and C takes that row. A selection restored by row number would silently
        // move to C, and the next action would hit a server nobody chose.
        list->set_servers({record("A", "a.example"), record("C", "c.example")});
        Window::settle();
        QVERIFY(window.selected_addresses().empty());
        // An emptied selection writes no status text, so the line still names B although B is gone
        // from the list.
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: B"));

        // The last row selected and the list shortened under it.
        window.select_rows({1});
        // Two rows were left, so row 1 was C. The new list ends at row 0, and a remembered row
        // number would point past its end.
        list->set_servers({record("A", "a.example")});
        Window::settle();
        QVERIFY(window.selected_addresses().empty());

        // A server still listed stays selected wherever it now stands.
        window.select_rows({0});
        // A moves from row 0 to row 1 because Z is put in front of it, and the selection has to
        // move along.
        list->set_servers({record("Z", "z.example"), record("A", "a.example")});
        Window::settle();
        QCOMPARE(window.selected_addresses(), Addresses{"a.example"});
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: A"));
    }

    void a_rebuild_leaves_the_line_of_the_operation_that_made_it() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        window.select_rows({2});
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: Straße Grill"));
        // An operation that rebuilds the list and then logs: the selection it brings back
        // is no choice of the user's, and the operation's line stays in the status line.
        window.server_list()->refresh();
        // The line is written after the rebuild but before settle(). Checking the status on both
        // sides of settle() shows that selection work still pending from the rebuild does not
        // overwrite it with "Выбран сервер: …".
        window.main().activity_log().write(QStringLiteral("Обновлён цвет серверов: 1"));
        QCOMPARE(window.status(), QStringLiteral("Обновлён цвет серверов: 1"));
        Window::settle();
        QCOMPARE(window.selected_addresses(), Addresses{"grill.iiko.example"});
        QCOMPARE(window.status(), QStringLiteral("Обновлён цвет серверов: 1"));
        QVERIFY(window.log_lines().last().endsWith(QStringLiteral("Обновлён цвет серверов: 1")));
    }

    void status_and_addresses_of_a_selection() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        gui::ServerListPanel* list = window.server_list();
        window.select_rows({4, 0});  // selected bottom first
        QCOMPARE(window.status(), QStringLiteral("Выбрано серверов: 2"));
        // Addresses come back in list order, not in the order of selection: row 4 was given first,
        // yet its address is last. selected_servers() keeps the same order, so its front is row 0.
        QCOMPARE(window.selected_addresses(),
                 (Addresses{"romashka.iiko.example", "kiosk.example.org"}));
        QCOMPARE(list->selected_servers().front().name, std::string("Кафе «Ромашка»"));
        window.select_rows({4});
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: STRASSE Kiosk"));
        // Clearing the selection leaves the status line as it was.
        window.select_rows({});
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: STRASSE Kiosk"));
        QVERIFY(window.selected_addresses().empty());
        // Status texts are not log lines: the log holds the version and the greeting.
        QCOMPARE(window.log_lines().size(), 2);
    }

    void a_click_selects_one_row_and_ctrl_click_adds_one() {
        Sandbox sandbox;
        sandbox.write_profile(SEARCH_SERVERS);
        Window window;
        QTreeView* view = window.list();
        // visualRect() answers in viewport coordinates, which is why the clicks go to
        // view->viewport() and not to the view. The position is worked out at the moment of each
        // call.
        const auto centre = [&](int row) {
            return view->visualRect(view->model()->index(row, 0)).center();
        };
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(3));
        Window::settle();
        QCOMPARE(window.selected_addresses(),
                 (Addresses{"yolka.iiko.example", "bar.iiko.example"}));
        QCOMPARE(window.status(), QStringLiteral("Выбрано серверов: 2"));
    }

    void individual_mode_selection_loads_the_servers_credentials() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}, {"Второй", "two.example"}});
        // Only one.example has a login of its own; two.example has nothing stored, which gives the
        // test both cases. The login comes from the settings, the password from the credential
        // store.
        sandbox.write_settings({{"login_mode", "individual"},
                                {"login", "общий"},
                                {"server_logins", {{"one.example", {{"login", "иван"}}}}}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        // The password is stored under "server:" plus the address. It has to be written before
        // std::move hands the store to the window, because the local pointer is null afterwards.
        store->write("orvinta", "server:one.example", "пароль-1");
        Window window(true, std::move(store));
        QCOMPARE(window.login_field()->text(), QStringLiteral("общий"));  // until one is selected

        window.select_rows({0});
        QCOMPARE(window.login_field()->text(), QStringLiteral("иван"));
        QCOMPARE(window.password_field()->text(), QStringLiteral("пароль-1"));

        window.select_rows({1});  // nothing stored: both fields emptied
        QCOMPARE(window.login_field()->text(), QString());
        QCOMPARE(window.password_field()->text(), QString());

        // Typed values are replaced when a rebuild selects the server again.
        Window::set_text(window.login_field(), QStringLiteral("набрано"));
        // "Втор" still matches the selected server, which moves from row 1 to row 0. Selecting it
        // again loads its credentials again, and as none are stored the typed login is cleared.
        Window::set_text(window.search_field(), QStringLiteral("Втор"));
        Window::settle();
        QCOMPARE(window.login_field()->text(), QString());
    }

    void shared_mode_selection_changes_only_the_status_line() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первый", "one.example"}});
        // A login is stored for one.example, but no login mode is set. Selecting the server must
        // leave both the common login and the typed password in their fields.
        sandbox.write_settings(
            {{"login", "общий"}, {"server_logins", {{"one.example", {{"login", "иван"}}}}}});
        Window window;
        Window::set_text(window.password_field(), QStringLiteral("typed"));
        window.select_rows({0});
        QCOMPARE(window.login_field()->text(), QStringLiteral("общий"));
        QCOMPARE(window.password_field()->text(), QStringLiteral("typed"));
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: Первый"));
    }

    void duplicate_addresses_are_listed_and_kept_apart() {
        Sandbox sandbox;
        sandbox.write_profile({{"Первая запись", "same.example"},
                               {"Другой", "other.example"},
                               {"Вторая запись", "same.example"}});
        Window window;
        QCOMPARE(window.row_names(), (QStringList{"Первая запись", "Другой", "Вторая запись"}));

        window.select_rows({2});
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: Вторая запись"));
        // The search hides "Другой", so the selected record moves from row 2 to row 1. Its address
        // equals that of row 0, so the address alone cannot tell which record to select again.
        Window::set_text(window.search_field(), QStringLiteral("запись"));
        Window::settle();
        // The second record stays the selected one; the first does not join it.
        QCOMPARE(window.list()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: Вторая запись"));
        QCOMPARE(window.selected_addresses(), Addresses{"same.example"});

        // With the search still on, rows 0 and 1 are the two records that share an address. It is
        // returned twice, once per selected row, and not merged.
        window.select_rows({0, 1});
        QCOMPARE(window.selected_addresses(), (Addresses{"same.example", "same.example"}));
    }

    void the_placeholder_row_is_never_a_server() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        Window window;
        Window::set_text(window.search_field(), QStringLiteral("нет такого"));
        QCOMPARE(window.row_names(), QStringList{PLACEHOLDER});
        // Taken before the click, so that the later comparison shows the click wrote nothing to
        // the status line.
        const QString status = window.status();

        QTreeView* view = window.list();
        const QPoint centre = view->visualRect(view->model()->index(0, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        Window::settle();
        QVERIFY(window.selected_addresses().empty());
        QCOMPARE(window.status(), status);

        // A double click on it asks for a login, which finds no server selected.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
        Window::settle();
        // Exactly one message is expected: the double click reaches the login, which stops at the
        // check for one selected server.
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown()[0].title, QStringLiteral("Нужен один сервер"));
        QCOMPARE(window.shown()[0].text, QStringLiteral("Выберите ровно один сервер для входа."));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here; without it
// the functions that Q_OBJECT declares would have no definition.
ORVINTA_GUI_TEST_MAIN(ServerListTest)
#include "tst_server_list.moc"
