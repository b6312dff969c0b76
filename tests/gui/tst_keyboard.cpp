// Finding a server and signing in without the mouse, with real key events: where the
// focus starts, the arrow, page and end keys of the search field moving the list's
// selection, Enter signing in to the server they chose, Esc, Ctrl+F and typing in the
// list, and the keys named in tooltips for screen readers. The client is the stand-in,
// installed in each test's sandbox as BackOffice.exe.
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "gui/server_list_panel.h"
#include "login_support.h"

using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;
namespace fs = std::filesystem;

namespace {

// Four of them match "стол", the first, third and fourth of the list do not.
const std::vector<std::pair<std::string, std::string>> CANTEENS = {
    {"Кафе Восток", "vostok.example"},
    {"Столовая Центр", "centr.example"},
    {"Бар", "bar.example"},
    {"Столовая Север", "sever.example"},
    {"Столовая Юг", "yug.example"},
    {"Столовая Запад", "zapad.example"}};

// More servers than fit in the list's view, so a page is less than the whole list.
std::vector<std::pair<std::string, std::string>> many_servers(int count) {
    std::vector<std::pair<std::string, std::string>> servers;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // The number in the name is the row the tests expect the server at: row 6 is "Сервер 6" at
        // "s6.example". The status check of the key test builds its text from the row and relies
        // on this. A count of 0 gives an empty list.
        servers.emplace_back("Сервер " + n, "s" + n + ".example");
    }
    return servers;
}

// Settings and a store with which the window signs in without typing a credential
// first: the shared login, and the shared password saved.
void write_ready_settings(const Sandbox& sandbox, const std::string& exe = "") {
    // With no exe given, the iiko_exe key is left out altogether and not written as an empty path.
    // Tests that never sign in use it this way.
    state::SettingsMap settings{{"login", "ivan"}, {"save_password", true}};
    if (!exe.empty()) {
        settings["iiko_exe"] = exe;
    }
    sandbox.write_settings(settings);
}

// Makes a new store for each call, because every Window takes ownership of the one it is given.
// The password only matters together with save_password, which write_ready_settings turns on.
std::unique_ptr<gui_test::MemoryCredentialStore> store_with_shared_password() {
    auto store = std::make_unique<gui_test::MemoryCredentialStore>();
    store->write("orvinta", "default", "secret");
    return store;
}

// Null when no widget of the application has the keyboard focus, for instance while its window is
// not active.
QWidget* focused() {
    return QApplication::focusWidget();
}

// Compares by object name, so that a failed check prints which widget had the focus and not a bare
// pointer. The "(none)" keeps a missing focus from being dereferenced.
QString focused_name() {
    return focused() ? focused()->objectName() : QStringLiteral("(none)");
}

// A key pressed where the focus is, as the user presses it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The target is looked up at each press, so a key that moves the focus also decides where the
    // next one goes. Some widget must have the focus, since keyClick cannot take a null one. The
    // settle afterwards lets callers check the result right away.
    QTest::keyClick(focused(), Qt::Key(key), modifiers);
    Window::settle();
}

// The model rows selected, top to bottom.
std::vector<int> selected_rows(const Window& window) {
    // The selection model promises no order, so the rows are sorted: a selection reported as 7, 3
    // comes back as 3, 7. The rows are those of the model the view shows, so with a search typed
    // they count the rows found and not the whole profile.
    std::vector<int> rows;
    for (const QModelIndex& index : window.list()->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool row_in_view(const Window& window, int row) {
    QTreeView* view = window.list();
    // visualRect is in viewport coordinates, like the rect it is compared with. An invalid rect
    // means the row is not laid out, and contains asks for the whole rect, so a row cut off at the
    // edge does not count as in view.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    return rect.isValid() && view->viewport()->rect().contains(rect);
}

// The server the last login ran for, by the line that ends a login that went through,
// and the domain the client was started with; the record is removed for the next one.
std::pair<QString, std::string> last_login(const Window& window, const StandinClient& client) {
    // Call it only after wait_for_login_end: the last message of the run is taken as its outcome,
    // and before the end that would be some step on the way.
    const QStringList run =
        gui_test::messages_from(window.log_lines(), QStringLiteral("Подключение к серверу «"));
    const std::vector<std::string> args = client.recorded();
    // Without this, a second login that never started the client would still find the arguments of
    // the first. Removing a file that does not exist is no error here, it just returns false.
    fs::remove(client.record());
    // The domain is read from the second recorded argument, such as "/AdditionalTmpFolder=centr".
    // With fewer than two arguments, or no messages, that half of the pair stays empty and the
    // caller's comparison fails instead of reading out of range.
    return {run.isEmpty() ? QString() : run.last(), args.size() > 1 ? args[1] : std::string()};
}

// Takes a copy, so the caller's vector keeps its order. Used where only the set of addresses
// matters.
std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test and every data row. It waits up to 20 seconds for the
    // login workers to finish, so none runs on into the next test, and a worker still running by
    // then is a failure.
    void cleanup() {
        QVERIFY(QTest::qWaitFor([] { return gui::login_workers_running() == 0; }, 20000));
    }

    void type_down_enter_signs_in_to_the_first_match_and_down_twice_to_the_third() {
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        // The client comes before the settings because its path is written into them, and both
        // have to be there before the window is built.
        StandinClient client(sandbox);
        write_ready_settings(sandbox, client.exe().string());
        Window window(true, store_with_shared_password());
        QCOMPARE(focused(), window.search_field());

        Window::type(focused(), QStringLiteral("стол"));
        // The list has to be filtered before Down is pressed, or the key would act on all six
        // servers, where the first is "Кафе Восток".
        Window::settle();
        QCOMPARE(window.row_names(), (QStringList{"Столовая Центр", "Столовая Север", "Столовая Юг",
                                                  "Столовая Запад"}));
        // A search never selects a server by itself.
        QVERIFY(window.selected_addresses().empty());

        // Nothing is selected yet, so Down takes the first row shown, which is "Столовая Центр",
        // although it is second in the profile. The focus stays in the search field, so Enter can
        // follow at once.
        press(Qt::Key_Down);
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"centr.example"});
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: Столовая Центр"));
        QCOMPARE(focused(), window.search_field());
        press(Qt::Key_Return);
        // The login runs on after the key press returns, so its messages and the client's record
        // are read only once it has ended.
        QVERIFY(gui_test::wait_for_login_end(window));
        QCOMPARE(last_login(window, client),
                 std::make_pair(QStringLiteral("Авторизация запущена для сервера «Столовая Центр»"),
                                std::string("/AdditionalTmpFolder=centr")));

        // The selection has survived the login, so the two presses count from "Столовая Центр":
        // first to "Столовая Север", then to "Столовая Юг".
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"yug.example"});
        QCOMPARE(focused(), window.search_field());
        press(Qt::Key_Enter);  // the keypad's Enter
        QVERIFY(gui_test::wait_for_login_end(window));
        QCOMPARE(last_login(window, client),
                 std::make_pair(QStringLiteral("Авторизация запущена для сервера «Столовая Юг»"),
                                std::string("/AdditionalTmpFolder=yug")));
        QCOMPARE(window.search_field()->text(), QStringLiteral("стол"));
        QVERIFY(window.shown().empty());
    }

    void keys_of_the_search_field_move_the_selection_data() {
        QTest::addColumn<std::vector<int>>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("after");
        // The stream into a test row needs the exact type of the column, so the modifiers are kept
        // as Qt::KeyboardModifiers and the keys below are cast to int.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const std::vector<int> nothing;
        QTest::newRow("down, nothing selected: the first row")
            << nothing << int(Qt::Key_Down) << none << 0;
        // The test lists 60 servers, so 59 is the last row.
        QTest::newRow("up, nothing selected: the last row")
            << nothing << int(Qt::Key_Up) << none << 59;
        QTest::newRow("page down, nothing selected: the first row")
            << nothing << int(Qt::Key_PageDown) << none << 0;
        QTest::newRow("page up, nothing selected: the last row")
            << nothing << int(Qt::Key_PageUp) << none << 59;
        // Arrow keys of the numeric keypad arrive with KeypadModifier set, so code that compares
        // the modifiers with NoModifier would let them through unhandled.
        QTest::newRow("the keypad's down")
            << nothing << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0;
        QTest::newRow("down") << std::vector<int>{5} << int(Qt::Key_Down) << none << 6;
        QTest::newRow("up") << std::vector<int>{5} << int(Qt::Key_Up) << none << 4;
        QTest::newRow("up on the first row stays")
            << std::vector<int>{0} << int(Qt::Key_Up) << none << 0;
        QTest::newRow("down on the last row stays")
            << std::vector<int>{59} << int(Qt::Key_Down) << none << 59;
        // From rows 3 and 7 the step starts at the topmost, 3 + 1 = 4, and one row is left
        // selected. Counting from the lower one would give 8.
        QTest::newRow("down from several: one row below the topmost")
            << std::vector<int>{3, 7} << int(Qt::Key_Down) << none << 4;
        // Home and End without Ctrl move the text cursor in a line edit, so the jumps to the ends
        // of the list are tested with Ctrl.
        QTest::newRow("ctrl+end") << std::vector<int>{5} << int(Qt::Key_End)
                                  << Qt::KeyboardModifiers(Qt::ControlModifier) << 59;
        QTest::newRow("ctrl+home") << std::vector<int>{58} << int(Qt::Key_Home)
                                   << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
    }

    void keys_of_the_search_field_move_the_selection() {
        QFETCH(std::vector<int>, before);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, after);
        Sandbox sandbox;
        sandbox.write_profile(many_servers(60));
        write_ready_settings(sandbox);
        Window window(true, store_with_shared_password());
        QCOMPARE(focused(), window.search_field());
        // An empty vector leaves nothing selected, which is the starting point of the first five
        // rows.
        window.select_rows(before);

        press(key, modifiers);
        QCOMPARE(selected_rows(window), std::vector<int>{after});
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: Сервер %1").arg(after));
        // The jumps to row 59 have to scroll the list, since 60 rows do not fit in the view. A
        // selection that moved out of sight would fail here.
        QVERIFY(row_in_view(window, after));
        QCOMPARE(focused(), window.search_field());
        // The keys must not type anything into the search or start a filter.
        QCOMPARE(window.search_field()->text(), QString());
    }

    void page_down_and_up_move_by_what_the_view_shows() {
        Sandbox sandbox;
        sandbox.write_profile(many_servers(60));
        write_ready_settings(sandbox);
        Window window(true, store_with_shared_password());
        // Page Down with nothing selected only takes the first row, so row 0 is selected first to
        // make the next press a real page.
        press(Qt::Key_Down);
        QCOMPARE(selected_rows(window), std::vector<int>{0});
        press(Qt::Key_PageDown);
        const std::vector<int> paged = selected_rows(window);
        QCOMPARE(paged.size(), std::size_t(1));
        // How far a page goes depends on the height of the view and its rows, so only the limits
        // are checked: more than the single step to row 1, and short of the last row, 59.
        QVERIFY2(paged[0] > 1 && paged[0] < 59, qPrintable(QString::number(paged[0])));
        QVERIFY(row_in_view(window, paged[0]));
        press(Qt::Key_PageDown);
        QVERIFY(selected_rows(window)[0] > paged[0]);
        QVERIFY(row_in_view(window, selected_rows(window)[0]));
        // Two pages up undo the two pages down. A page that would pass the top has to stop at row
        // 0.
        press(Qt::Key_PageUp);
        press(Qt::Key_PageUp);
        QCOMPARE(selected_rows(window), std::vector<int>{0});
        QVERIFY(row_in_view(window, 0));
        QCOMPARE(focused(), window.search_field());
    }

    void keys_select_nothing_when_no_server_is_shown() {
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        write_ready_settings(sandbox);
        Window window(true, store_with_shared_password());
        Window::type(focused(), QStringLiteral("нет такого"));
        Window::settle();
        // The message is itself a row of the list, so there is something the keys could wrongly
        // select: with nothing selected, Down would otherwise take the first row and Up the last.
        QCOMPARE(window.row_names(), QStringList{QStringLiteral("Серверы не найдены")});
        for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown}) {
            press(key);
            QVERIFY(window.list()->selectionModel()->selectedRows().isEmpty());
        }
        // Ctrl+End jumps straight to the last row, which here is the message, so it is tried
        // separately.
        press(Qt::Key_End, Qt::ControlModifier);
        QVERIFY(window.list()->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(focused(), window.search_field());
    }

    void esc_clears_the_search_and_the_list_keeps_its_rules() {
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        write_ready_settings(sandbox);
        Window window(true, store_with_shared_password());
        Window::type(focused(), QStringLiteral("юг"));
        Window::settle();
        press(Qt::Key_Down);
        // Checked by address and not by row, because the row changes: "Столовая Юг" is row 0 while
        // the search is on and row 4 once all six are back.
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"yug.example"});

        press(Qt::Key_Escape);
        QCOMPARE(window.search_field()->text(), QString());
        QCOMPARE(window.row_names().size(), qsizetype(CANTEENS.size()));
        // Still shown, so still selected.
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"yug.example"});
        QCOMPARE(focused(), window.search_field());
        // Esc in an empty search changes nothing.
        press(Qt::Key_Escape);
        QCOMPARE(window.search_field()->text(), QString());
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"yug.example"});
    }

    void ctrl_f_brings_the_focus_to_the_search_with_its_text_selected() {
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        write_ready_settings(sandbox);
        Window window(true, store_with_shared_password());
        Window::type(focused(), QStringLiteral("стол"));
        // The list needs a check of its own, since it passes typed letters on to the search, and
        // Ctrl+F must not count as one. The casts give the braces one common type, QWidget*, which
        // the loop needs.
        for (QWidget* from :
             {static_cast<QWidget*>(window.list()), static_cast<QWidget*>(window.login_field()),
              static_cast<QWidget*>(window.login_button())}) {
            from->setFocus();
            // setFocus has no effect on a widget that cannot take the focus, so this makes sure
            // the shortcut is really pressed from there.
            QCOMPARE(focused(), from);
            press(Qt::Key_F, Qt::ControlModifier);
            QCOMPARE(focused(), window.search_field());
            QCOMPARE(window.search_field()->selectedText(), QStringLiteral("стол"));
        }
        // What is typed next replaces the search.
        Window::type(focused(), QStringLiteral("бар"));
        Window::settle();
        QCOMPARE(window.row_names(), QStringList{QStringLiteral("Бар")});
    }

    void typing_in_the_list_starts_a_new_search() {
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        write_ready_settings(sandbox);
        Window window(true, store_with_shared_password());
        // Text is left in the search on purpose: the letter typed in the list must replace it.
        // Were it appended, the field would read "столб" and not "б".
        Window::type(focused(), QStringLiteral("стол"));
        window.list()->setFocus();

        // A Cyrillic letter, then a Latin one: each reaches the search.
        Window::type(focused(), QStringLiteral("б"));
        Window::settle();
        QCOMPARE(focused(), window.search_field());
        QCOMPARE(window.search_field()->text(), QStringLiteral("б"));
        // The search ignores case: the small "б" finds "Бар".
        QCOMPARE(window.row_names(), QStringList{QStringLiteral("Бар")});
        window.list()->setFocus();
        press(Qt::Key_A);
        QCOMPARE(focused(), window.search_field());
        QCOMPARE(window.search_field()->text(), QStringLiteral("a"));

        // Keys that type nothing keep their meaning in the list: Ctrl+A selects every
        // row, Space and Tab do not type.
        Window::set_text(window.search_field(), QString());
        window.list()->setFocus();
        press(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(focused(), window.list());
        QCOMPARE(sorted(window.selected_addresses()),
                 sorted({"vostok.example", "centr.example", "bar.example", "sever.example",
                         "yug.example", "zapad.example"}));
        press(Qt::Key_Space);
        QCOMPARE(focused(), window.list());
        QCOMPARE(window.search_field()->text(), QString());
    }

    void the_focus_starts_where_typing_is_needed_first_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("focus");
        // The last column is the object name of the widget expected to have the focus.
        QTest::newRow("shared, login and saved password: the search")
            << "unified"
            << "ivan" << true << "search_entry";
        // An empty login comes first, even though the password is saved and needs no typing.
        QTest::newRow("shared, login empty: the login") << "unified"
                                                        << "" << true << "login_entry";
        QTest::newRow("shared, saving off: the password") << "unified"
                                                          << "ivan" << false << "pwd_entry";
        // Login empty and saving off would each send the focus to a field in shared mode. In
        // individual mode neither does, since no server is chosen at the start.
        QTest::newRow("individual: the search, the fields come with a server")
            << "individual"
            << "" << false << "search_entry";
    }

    void the_focus_starts_where_typing_is_needed_first() {
        QFETCH(QString, mode);
        QFETCH(QString, login);
        QFETCH(bool, save);
        QFETCH(QString, focus);
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        sandbox.write_settings({{"login_mode", mode.toStdString()},
                                {"login", login.toStdString()},
                                {"save_password", save}});
        // The store holds the shared password in every row, also where saving is off. The focus
        // still goes to the password there, so a stored entry alone does not count as a saved
        // password.
        Window window(true, store_with_shared_password());
        // The first check asks which widget the application sends keys to, the second which one
        // the window itself remembers. The tests of a window not yet shown can use only the
        // second.
        QCOMPARE(focused_name(), focus);
        QCOMPARE(window.root().focusWidget()->objectName(), focus);
        QVERIFY(window.selected_addresses().empty());
    }

    // The saved password is read from the store once the window has been painted: the
    // window shows without it, and the field and the focus follow right after, unless
    // the user has begun typing.
    void the_saved_password_follows_the_first_paint() {
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        write_ready_settings(sandbox);
        {
            // The false builds the window without showing it, so the state before the first paint
            // can be checked. Each block destroys its window before the next one opens on the same
            // sandbox.
            Window window(false, store_with_shared_password());
            QCOMPARE(window.password_field()->text(), QString());
            QCOMPARE(window.root().focusWidget(), window.search_field());
            window.show();
            // Compared right after show() with no further wait, so show() must not return before
            // the password has been read and filled in.
            QCOMPARE(window.password_field()->text(), QStringLiteral("secret"));
            QCOMPARE(window.root().focusWidget(), window.search_field());
        }
        {
            // Nothing stored after all: the password is to be typed first.
            Window window(false, std::make_unique<gui_test::MemoryCredentialStore>());
            // The settings say the password is saved, so the search gets the focus at first. That
            // the store is empty is found out only after the window is shown, and then the focus
            // moves.
            QCOMPARE(window.root().focusWidget(), window.search_field());
            window.show();
            QCOMPARE(window.root().focusWidget(), window.password_field());
        }
        {
            // A search typed before the store answered keeps the focus where it is.
            Window window(false, std::make_unique<gui_test::MemoryCredentialStore>());
            // Set directly and not by key events, because the hidden window has no keyboard focus.
            // Text in the search is enough to keep the focus from moving to the password, which
            // the block above shows happening without it.
            window.search_field()->setText(QStringLiteral("стол"));
            window.show();
            QCOMPARE(window.root().focusWidget(), window.search_field());
        }
    }

    void the_count_beside_the_title_in_both_forms() {
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        // One server out of six has a colour, so the filter by colour splits them into 5 without
        // and 1 with.
        sandbox.write_settings({{"login", "ivan"},
                                {"save_password", true},
                                {"server_colors", {{"bar.example", "#D9F2E2"}}}});
        Window window(true, store_with_shared_password());
        auto* count = gui_test::find_named<QLabel>(window.root(), "list_count");
        QCOMPARE(count->text(), QStringLiteral("всего 6"));
        QCOMPARE(gui_test::find_named<QLabel>(window.root(), "list_heading")->text(),
                 QStringLiteral("Серверы"));

        Window::type(focused(), QStringLiteral("стол"));
        Window::settle();
        QCOMPARE(count->text(), QStringLiteral("показано 4 из 6"));
        // Clears the search before the colours are tried, so the counts below come from the colour
        // filter alone.
        press(Qt::Key_Escape);
        QCOMPARE(count->text(), QStringLiteral("всего 6"));
        // Sent to the filter itself and not through press, as the focus is still in the search.
        // Down on a closed combo box moves to its next entry, so each press goes one filter
        // further.
        QTest::keyClick(window.color_filter(), Qt::Key_Down);  // "Без цвета"
        QCOMPARE(count->text(), QStringLiteral("показано 5 из 6"));
        QTest::keyClick(window.color_filter(), Qt::Key_Down);  // "Зелёный"
        QCOMPARE(count->text(), QStringLiteral("показано 1 из 6"));
    }

    // The count's width is its widest text's, in the font it has: the search field
    // beside it never moves as the count changes, also once the font is larger.
    void the_search_field_stays_put_while_the_count_changes() {
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        write_ready_settings(sandbox);
        Window window(true, store_with_shared_password());
        auto* count = gui_test::find_named<QLabel>(window.root(), "list_count");
        for (const QString& font : {QString(), QStringLiteral("font-size: 20pt")}) {
            count->setStyleSheet(font.isEmpty() ? QString() : "QLabel { " + font + "; }");
            window.search_field()->clear();
            Window::settle();
            const auto search_x = [&] {
                return window.search_field()->mapTo(&window.root(), QPoint(0, 0)).x();
            };
            QCOMPARE(count->text(), QStringLiteral("всего 6"));
            const int x = search_x();
            Window::type(window.search_field(), QStringLiteral("стол"));
            Window::settle();
            QCOMPARE(count->text(), QStringLiteral("показано 4 из 6"));
            QCOMPARE(search_x(), x);
            Window::set_text(window.search_field(), QStringLiteral("нет такого"));
            Window::settle();
            QCOMPARE(count->text(), QStringLiteral("показано 0 из 6"));
            QCOMPARE(search_x(), x);
            QVERIFY(count->width() >=
                    count->fontMetrics().horizontalAdvance(QStringLiteral("проверено 6 из 6")));
        }
    }

    void keys_are_named_for_the_eye_and_the_screen_reader() {
        Sandbox sandbox;
        sandbox.write_profile(CANTEENS);
        write_ready_settings(sandbox);
        Window window(true, store_with_shared_password());
        // One string serves for the tooltip and the accessible description, so a screen reader is
        // given the same keys as the eye.
        const QString search_keys = QStringLiteral("Enter — войти, ↑/↓ — выбор, Esc — очистить");
        QCOMPARE(window.search_field()->toolTip(), search_keys);
        QCOMPARE(window.login_button()->toolTip(), QStringLiteral("Enter"));

        QAccessibleInterface* search = QAccessible::queryAccessibleInterface(window.search_field());
        // The query returns null for an object without an accessible interface. QVERIFY leaves the
        // test at that point, before the pointer is used.
        QVERIFY(search);
        QCOMPARE(search->text(QAccessible::Name), QStringLiteral("Поиск"));
        QCOMPARE(search->text(QAccessible::Description), search_keys);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window.login_button());
        QVERIFY(button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Войти в iiko  →"));

        // The count is read as its text, new counts included. (Its change is announced
        // as the status line's is; offscreen there is no accessibility bridge to hear it.)
        auto* count = gui_test::find_named<QLabel>(window.root(), "list_count");
        // Qt owns the interface, so it is not deleted here. It is kept over the search below to
        // show that the name is read from the label each time and not fixed when the interface was
        // made.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(count);
        QVERIFY(spoken);
        QCOMPARE(spoken->role(), QAccessible::StaticText);
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("всего 6"));
        QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral("Число серверов"));
        Window::type(window.search_field(), QStringLiteral("стол"));
        Window::settle();
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("показано 4 из 6"));
    }
};

ORVINTA_GUI_TEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
