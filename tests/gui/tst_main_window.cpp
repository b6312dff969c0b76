// The main window's start-up from the settings, the activity log from any thread,
// centring, the Enter key, the login button and the double click, and a Default
// profile that cannot be read. The rules behind the fields are the login session's own
// tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/activity_log.h"
#include "gui/server_list_panel.h"
#include "gui/window_support.h"
#include "gui_fixture.h"
#include "platform/env.h"

using gui_test::Sandbox;
using gui_test::Window;

namespace {

// Besides the start-up check, this text serves as proof of silence: a status line that still
// equals it shows that no later message has reached it.
const QString GREETING = QStringLiteral("Готово. Выберите сервер и нажмите «Войти в iiko»");
// The two literals are joined at compile time, so the macro has to expand to a string literal and
// not to a bare number.
const QString VERSION_LINE = QStringLiteral("Orvinta " ORVINTA_PROJECT_VERSION);

}  // namespace

// The window tests declare the Sandbox before the Window. The settings and profile files must be
// in place before the window's constructor runs, and the reverse order of destruction takes the
// window down while the sandbox still exists. A slot whose name ends in _data supplies the rows
// for the slot of the same name without it.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void starts_with_defaults_and_writes_nothing() {
        Sandbox sandbox;
        Window window;
        QCOMPARE(window.login_field()->text(), QString());
        QCOMPARE(window.password_field()->text(), QString());
        QVERIFY(!window.save_password_check()->isChecked());
        QVERIFY(!window.show_password_box()->isChecked());
        QVERIFY(!(window.root().windowFlags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(window.color_filter()->currentText(), QStringLiteral("Все"));
        // The run's log names the version first, on a line of its own; the greeting
        // stays the status line's text.
        QCOMPARE(window.status(), GREETING);
        // Counting from 0 takes in the whole log since the start, so an extra start-up message
        // fails here as much as a missing one.
        QCOMPARE(window.messages_after(0), QStringList({VERSION_LINE, GREETING}));
        // This checks the build's version macro and not the window: three groups of digits are
        // needed, so "Orvinta 1.2.3" matches and "Orvinta 1.2" does not.
        QVERIFY2(QRegularExpression(QStringLiteral("^Orvinta \\d+\\.\\d+\\.\\d+$"))
                     .match(VERSION_LINE)
                     .hasMatch(),
                 qPrintable(VERSION_LINE));
        QVERIFY(window.login_button()->isEnabled());
        // Start-up with no settings file must run on the defaults in memory and leave the disk as
        // it was.
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
        QVERIFY(window.shown().empty());
    }

    // Both rows run the same body and expect the same window; they differ only in who begins
    // reading the settings.
    void starts_from_the_settings_file_data() {
        QTest::addColumn<bool>("read_early");
        QTest::newRow("read by the window") << false;
        QTest::newRow("read begun before the window") << true;
    }
    void starts_from_the_settings_file() {
        QFETCH(bool, read_early);
        Sandbox sandbox;
        // The address is what ties the files together: server_colors and server_logins below use
        // the same "a.example" as their key.
        sandbox.write_profile({{"Один", "a.example"}});
        sandbox.write_settings({{"iiko_exe", "D:\\iiko\\BackOffice.exe"},
                                {"login_mode", "individual"},
                                {"login", "Иван"},
                                {"save_password", true},
                                {"topmost", true},
                                {"server_colors", {{"a.example", "#D9F2E2"}}},
                                {"server_logins", {{"a.example", {{"login", "пётр"}}}}}});
        // Taken before the window exists and compared after it has started, so a start-up that
        // rewrites the file, even with equal values in another layout, is caught.
        const std::string before = sandbox.read_settings_text();
        // The password has to go in before the store is moved into the window, because the local
        // pointer is null after the move.
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        store->write("orvinta", "default", "общий пароль");
        // The SettingsRead is created as an argument, so it exists before the Window constructor
        // is entered, yet after write_settings has put the file in place.
        Window window(true, std::move(store), nullptr,
                      read_early ? std::make_unique<state::SettingsRead>() : nullptr);
        // Individual mode shows the shared values until one server is selected.
        QCOMPARE(window.login_field()->text(), QStringLiteral("Иван"));
        QCOMPARE(window.password_field()->text(), QStringLiteral("общий пароль"));
        QVERIFY(window.save_password_check()->isChecked());
        QVERIFY(window.root().windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(window.list()->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
                 QColor("#D9F2E2"));
        QCOMPARE(sandbox.read_settings_text(), before);
        QCOMPARE(window.status(), GREETING);
    }

    void log_lines_go_to_the_status_line_and_to_whoever_follows_the_log() {
        Sandbox sandbox;
        Window window;
        gui::ActivityLog& log = window.main().activity_log();
        // Start-up has already logged lines, so the counts below are taken relative to this one.
        const qsizetype at_start = log.lines().size();
        // The spy records only what is emitted after it is connected, so the start-up lines are
        // not among its entries.
        QSignalSpy added(&log, &gui::ActivityLog::line_added);
        log.write(std::string("✅ Готово"));
        // The stored line carries a time stamp in front, as in "[12:34:56] ✅ Готово", while the
        // status line gets the bare message.
        const QRegularExpression line(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ✅ Готово$"));
        QVERIFY2(line.match(log.lines().last()).hasMatch(), qPrintable(log.lines().last()));
        QCOMPARE(window.status(), QStringLiteral("✅ Готово"));
        // A log window follows the log through this signal: the line and the message.
        QCOMPARE(added.size(), 1);
        QCOMPARE(added[0][0].toString(), log.lines().last());
        QCOMPARE(added[0][1].toString(), QStringLiteral("✅ Готово"));
        log.write(QStringLiteral("вторая"));
        QCOMPARE(log.lines().size(), at_start + 2);
        QCOMPARE(window.status(), QStringLiteral("вторая"));
    }

    // Lines written through the callback on another thread are queued for the main thread. The
    // test holds them in the queue by not running the event loop, then lets it run and checks
    // count, order and text.
    void log_lines_from_another_thread_keep_their_order() {
        Sandbox sandbox;
        Window window;
        gui::ActivityLog& log = window.main().activity_log();
        const qsizetype at_start = log.lines().size();
        const iiko_core::LogCallback callback = log.callback();
        constexpr int COUNT = 300;
        // The callback is captured by reference, which holds because the worker is joined before
        // the callback goes out of scope. COUNT needs no capture, being a constexpr read only for
        // its value.
        std::thread worker([&callback] {
            for (int i = 0; i < COUNT; ++i) {
                callback("строка " + std::to_string(i));
            }
        });
        worker.join();
        // Nothing happened on the worker: the lines wait for the main thread.
        QCOMPARE(log.lines().size(), at_start);
        QCOMPARE(window.status(), GREETING);
        // With 300 lines still waiting, this one takes index at_start, so the queued ones begin at
        // at_start + 1.
        log.write(std::string("main"));  // called on the main thread: at once
        QCOMPARE(log.lines().size(), at_start + 1);
        // Running the event loop delivers the queued lines; until then the log cannot show them.
        Window::settle();
        QCOMPARE(log.lines().size(), at_start + 1 + COUNT);
        for (int i = 0; i < COUNT; ++i) {
            // The "] " that closes the time stamp is part of the comparison, so the whole message
            // is matched and not just its tail.
            QVERIFY(log.lines()[at_start + 1 + i].endsWith(QStringLiteral("] строка %1").arg(i)));
        }
        QCOMPARE(window.status(), QStringLiteral("строка %1").arg(COUNT - 1));
    }

    // There is no check at the end: the test passes by surviving settle(). The callback is a copy
    // that outlives the window, and its line is still queued when the window is destroyed.
    void lines_posted_after_the_window_is_gone_are_dropped() {
        Sandbox sandbox;
        auto window = std::make_unique<Window>();
        iiko_core::LogCallback log = window->main().activity_log().callback();
        std::thread([&log] { log("поздно"); }).join();
        window.reset();
        Window::settle();  // must not reach the destroyed window
    }

    // The expected value is parent_pos plus half of (parent_size - window_size), rounded towards
    // minus infinity, and not less than 0.
    void center_on_parent_rounds_down_and_stays_on_screen_data() {
        QTest::addColumn<int>("parent_pos");
        QTest::addColumn<int>("parent_size");
        QTest::addColumn<int>("window_size");
        QTest::addColumn<int>("expected");
        // Half of 300 - 305 is -2.5, which rounds down to -3 and gives 97. Plain integer division
        // in C++ would cut it to -2 and give 98.
        QTest::newRow("odd excess rounds down") << 100 << 300 << 305 << 97;
        QTest::newRow("even") << 100 << 300 << 200 << 150;
        // Half of 301 - 200 is 50.5, rounded down to 50, so 10 + 50 = 60.
        QTest::newRow("odd room") << 10 << 301 << 200 << 60;
        // 30 + (300 - 500) / 2 would be -70, left of the screen, so 0 is expected.
        QTest::newRow("kept at the screen edge") << 30 << 300 << 500 << 0;
    }

    void center_on_parent_rounds_down_and_stays_on_screen() {
        QFETCH(int, parent_pos);
        QFETCH(int, parent_size);
        QFETCH(int, window_size);
        QFETCH(int, expected);
        QCOMPARE(gui::centred_coordinate(parent_pos, parent_size, window_size), expected);

        QWidget parent;
        // The vertical numbers are the same for all rows: 40 + (200 - 100) / 2 = 90, the y
        // expected at the end.
        parent.setGeometry(parent_pos, 40, parent_size, 200);
        QWidget window(&parent, Qt::Dialog);
        window.resize(window_size, 100);
        gui::center_on_parent(&window, &parent);
        QCOMPARE(window.pos(), QPoint(expected, 90));
    }

    // No row is selected, so a login request ends in the "one server needed" box. That box is the
    // sign that Enter reached the login, with no client program involved.
    void enter_asks_for_a_login_from_the_fields_and_the_list() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        Window window;
        QWidget* targets[] = {window.login_field(), window.search_field(), window.list(),
                              window.password_field()};
        for (QWidget* target : targets) {
            // Cleared on each pass, so a count of one means this key press opened exactly one box;
            // a key handled twice would give two.
            window.shown().clear();
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            Window::settle();
            QCOMPARE(window.shown().size(), std::size_t(1));
            QCOMPARE(window.shown()[0].title, QStringLiteral("Нужен один сервер"));
            QCOMPARE(window.shown()[0].owner, &window.root());
        }
        window.shown().clear();
        // Qt reports the main Return key and the keypad's Enter as different key codes, so
        // handling one does not cover the other.
        QTest::keyClick(window.search_field(), Qt::Key_Enter);  // the keypad's Enter
        QCOMPARE(window.shown().size(), std::size_t(1));
    }

    void enter_in_a_dialog_does_not() {
        Sandbox sandbox;
        Window window;
        QDialog dialog(&window.root());
        auto* field = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(field);
        dialog.show();
        // The dialog must be the active window before the key is sent, as it would be for a user
        // typing in it.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(field, Qt::Key_Return);
        Window::settle();
        // With nothing selected, an Enter that leaked to the main window would have left the "one
        // server needed" box here.
        QVERIFY(window.shown().empty());
    }

    void the_login_button_and_a_double_click_ask_for_a_login() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        // The folder "нет" is not created, so the path is set but leads to no file. A login that
        // has its server then stops at a different box from one that lacks it.
        const std::string exe = (sandbox.root() / "нет" / "BackOffice.exe").string();
        sandbox.write_settings({{"iiko_exe", exe}});
        Window window;
        // Two servers are listed and none is selected, so the request stops at the choice of
        // server, before the missing program matters.
        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        Window::settle();
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown()[0].title, QStringLiteral("Нужен один сервер"));

        // A double click on a row selects it first and then asks for its login.
        window.shown().clear();
        QTreeView* view = window.list();
        // visualRect gives viewport coordinates, which is why the double click goes to the
        // viewport and not to the view itself.
        const QPoint row = view->visualRect(view->model()->index(1, 0)).center();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row);
        Window::settle();
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"two.example"});
        QCOMPARE(window.shown().size(), std::size_t(1));
        // This title, and not "Нужен один сервер", proves that the row was already selected when
        // the login was asked for.
        QCOMPARE(window.shown()[0].title, QStringLiteral("Файл не найден"));
        QCOMPARE(window.shown()[0].text, QStringLiteral("Не найден BackOffice.exe:\n") +
                                             QString::fromStdString(exe) +
                                             QStringLiteral("\n\nПроверьте путь в настройках."));
    }

    // An import rebuilds the list and selects the rows selected before it again: that is
    // no choice of the user's, and the import's line stays on the status line.
    void an_imports_line_stays_over_the_selection_it_brings_back() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const std::filesystem::path file = sandbox.path("servers.csv");
        // The row leaves port, protocol and path empty, so the import has to accept a server given
        // by name and address alone.
        test_support::write_bytes(file,
                                  "Имя;Адрес;Порт;Протокол;Путь\r\nБета;beta.example.com;;;\r\n");
        Window window;
        window.select_rows({0});
        Window::settle();
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: Alpha"));

        // The prompter's file is queued before the action is triggered, because the action asks
        // for it while it runs.
        window.prompter().files.push_back(QString::fromStdString(platform::path_to_utf8(file)));
        window.root().findChild<QAction*>(QStringLiteral("import_action"))->trigger();
        QDialog* dialog = window.dialog("import_dialog");
        QVERIFY(dialog);
        Window::click(*dialog, "import_button");
        Window::settle();
        // The imported server joins the list after the existing one, and the selection stays on
        // Alpha although the rows were rebuilt.
        QCOMPARE(window.row_names(), (QStringList{"Alpha", "Бета"}));
        QCOMPARE(window.selected_addresses(), std::vector<std::string>{"alpha.example.com"});
        QVERIFY2(window.status().startsWith(QStringLiteral("Импортировано серверов: 1 (из ")),
                 qPrintable(window.status()));

        // A selection the user makes is said again.
        window.select_rows({1});
        Window::settle();
        QCOMPARE(window.status(), QStringLiteral("Выбран сервер: Бета"));
    }

    void an_unreadable_default_profile_opens_the_window_and_says_where() {
        Sandbox sandbox;
        // The bare "&" makes this ill-formed XML. It stands on the fourth line of the text, which
        // is the line number the box is expected to name.
        const std::string broken =
            "<?xml version=\"1.0\"?>\n<config>\n  <ServersList>\n    <ServerName>А & "
            "Б</ServerName>\n"
            "  </ServersList>\n</config>\n";
        sandbox.write_default(broken);
        Window window;
        // The list shows a placeholder row in place of servers, so row_names() is not empty here.
        QCOMPARE(window.row_names(), QStringList{QStringLiteral("Серверы не найдены")});
        QCOMPARE(window.status(), GREETING);
        QCOMPARE(window.shown().size(), std::size_t(1));
        const gui_test::Shown& box = window.shown()[0];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Список серверов не прочитан"));
        QCOMPARE(box.owner, &window.root());
        QVERIFY2(box.text.contains(QString::fromStdString(sandbox.default_config().string())),
                 qPrintable(box.text));
        // Only the line is pinned down; the column is left open.
        QVERIFY2(box.text.contains(QStringLiteral("Строка 4, столбец")), qPrintable(box.text));
        // Nothing was written: neither the profile nor the settings.
        std::ifstream in(sandbox.default_config(), std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), {});
        QCOMPARE(after, broken);
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
    }
};

// The class has Q_OBJECT in a .cpp file, so the .moc include after this line is needed for its
// meta-object code to be compiled in.
ORVINTA_GUI_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
