// App's state and shared services: start-up from the settings, saving, the log from
// any thread, per-server credentials, centring, the Enter key and the double click,
// and a Default profile that cannot be read.
#include <fstream>
#include <iterator>
#include <thread>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui_fixture.h"
#include "gui/window_support.h"

using gui_test::Sandbox;
using gui_test::Window;
using json = nlohmann::ordered_json;

namespace {

// The status text right after start. Since write_log replaces the status, finding this text again
// shows that no other line has been logged in the meantime.
const QString GREETING = QStringLiteral("Готово. Выберите сервер и нажмите «Войти в iiko»");

// A store that counts its reads, to see that the constructor leaves it alone.
class CountingStore : public platform::MemoryCredentialStore {
public:
    std::optional<std::string> read(const std::string& service, const std::string& user) override {
        // Counted before the base class is called, so a read that fails counts as well; the "store
        // fails" row expects 1.
        ++reads;
        return MemoryCredentialStore::read(service, user);
    }
    int reads = 0;
};

// Returns the keys in stored order. This works because json is ordered_json here; the plain
// nlohmann type sorts its keys, and the order checks would then prove nothing.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot named with _data supplies the rows for its
// namesake. In the tests that open a window, the Sandbox is declared before the Window: files must
// be in place when the window starts, and the reverse order of destruction ends the window first.
class AppTest : public QObject {
    Q_OBJECT

private slots:
    void starts_with_defaults_and_writes_nothing() {
        Sandbox sandbox;
        Window window;
        orvinta::App& app = window.app();
        QCOMPARE(app.iiko_exe_var.get(),
                 QStringLiteral("C:\\Program Files\\iiko\\iikoRMS\\Office\\BackOffice.exe"));
        QCOMPARE(app.login_mode_var.get(), QStringLiteral("unified"));
        QCOMPARE(app.cfg.value("login_mode", ""), std::string("unified"));  // in memory
        QCOMPARE(app.login_var.get(), QString());
        QVERIFY(!app.save_pwd_var.get() && !app.show_pwd_var.get() && !app.topmost_var.get());
        QCOMPARE(app.color_filter_var.get(), QStringLiteral("Все"));
        QCOMPARE(app.status_var.get(), GREETING);
        QCOMPARE(app.status_label->text(), GREETING);
        // One line is in the log from the start, and the later counts in this class build on it.
        QCOMPARE(app.log_lines.size(), 1);
        QVERIFY(!app._login_running);
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
        QVERIFY(window.shown().empty());
    }

    void starts_from_the_settings_file() {
        Sandbox sandbox;
        // The settings have to be written before the Window is created, because its start-up is
        // what reads them.
        sandbox.write_settings({{"iiko_exe", "D:\\iiko\\BackOffice.exe"},
                                {"login_mode", "individual"},
                                {"login", "Иван"},
                                {"save_password", true},
                                {"topmost", true},
                                {"server_colors", {{"a.example", "#D9F2E2"}}},
                                {"server_logins", {{"a.example", {{"login", "пётр"}}}}}});
        const std::string before = sandbox.read_settings_text();
        auto store = std::make_unique<platform::MemoryCredentialStore>();
        // The shared password lives under service "orvinta" and user "default". It is stored while
        // the test still owns the store, which moves into the window on the next line.
        store->write("orvinta", "default", "общий пароль");
        Window window(true, std::move(store));
        orvinta::App& app = window.app();
        QCOMPARE(app.iiko_exe_var.get(), QStringLiteral("D:\\iiko\\BackOffice.exe"));
        QCOMPARE(app.login_mode_var.get(), QStringLiteral("individual"));
        // Individual mode shows the shared values until one server is selected.
        QCOMPARE(app.login_var.get(), QStringLiteral("Иван"));
        QCOMPARE(app.password_var.get(), QStringLiteral("общий пароль"));
        QCOMPARE(app.pwd_entry->text(), QStringLiteral("общий пароль"));
        QVERIFY(app.topmost_var.get());
        QVERIFY(window.root().windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(app.server_colors.dump(), std::string(R"({"a.example":"#D9F2E2"})"));
        QCOMPARE(app.server_logins["a.example"]["login"], std::string("пётр"));
        // Start-up may only read: the text is compared as a whole, so even rewriting the same
        // values in another layout would fail.
        QCOMPARE(sandbox.read_settings_text(), before);
        QCOMPARE(app.status_var.get(), GREETING);
    }

    void reads_the_shared_password_only_when_saving_is_on_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("reads");
        // A password is stored in this row, yet zero reads are expected: with saving off the store
        // must not even be asked.
        QTest::newRow("saving off") << false << true << false << "" << 0;
        QTest::newRow("saving on") << true << true << false << "s3cret" << 1;
        QTest::newRow("saving on, nothing stored") << true << false << false << "" << 1;
        // Looks the same to the user as an empty store: one read, and an empty password field.
        QTest::newRow("saving on, store fails") << true << true << true << "" << 1;
    }

    void reads_the_shared_password_only_when_saving_is_on() {
        QFETCH(bool, save);
        QFETCH(bool, stored);
        QFETCH(bool, failing);
        QFETCH(QString, password);
        QFETCH(int, reads);
        Sandbox sandbox;
        sandbox.write_settings({{"save_password", save}});
        auto store = std::make_unique<CountingStore>();
        if (stored) {
            // Stored before the failure is switched on, so the empty password in the failing row
            // comes from the failure and not from a missing entry.
            store->write("orvinta", "default", "s3cret");
        }
        if (failing) {
            store->set_failure("the keyring is locked");
        }
        // The raw pointer is taken before the move, which leaves the unique_ptr null. It stays
        // usable while the window, the new owner, lives.
        CountingStore* counting = store.get();
        Window window(true, std::move(store));
        QCOMPARE(window->password_var.get(), password);
        QCOMPARE(counting->reads, reads);
        QCOMPARE(window->log_lines.size(), 1);  // a failing read is not reported
    }

    // Covers two levels of odd input: a document that is not an object at all, and an object whose
    // single values have the wrong type. Both must end in the defaults and not in an exception at
    // start.
    void odd_settings_count_as_absent() {
        Sandbox sandbox;
        sandbox.write_raw_settings("[1, 2, 3]");
        {
            // The inner scope ends this window before the file is replaced and a second one starts
            // from it.
            Window window;
            QCOMPARE(window->login_mode_var.get(), QStringLiteral("unified"));
            QCOMPARE(window->iiko_exe_var.get().endsWith("BackOffice.exe"), true);
        }
        // A number where a text belongs, a text for a boolean and a text for an object: each must
        // be ignored by itself, so "yes" does not turn topmost on.
        sandbox.write_settings({{"login", 5}, {"topmost", "yes"}, {"server_colors", "green"}});
        Window window;
        QCOMPARE(window->login_var.get(), QString());
        QVERIFY(!window->topmost_var.get());
        QVERIFY(window->server_colors.is_object() && window->server_colors.empty());
    }

    // Keys already in the settings keep their place, and missing ones are appended in a fixed
    // order. The first half starts without a file, the second with keys in an order of its own.
    void save_all_writes_keys_in_order_after_the_files_own() {
        Sandbox sandbox;
        {
            Window window;  // no settings file: login_mode entered the map at start
            window->login_var.set(QStringLiteral("  Иван  "));
            window->_save_all();
            const json saved = json::parse(sandbox.read_settings_text());
            QCOMPARE(keys_of(saved),
                     (std::vector<std::string>{"login_mode", "iiko_exe", "login", "save_password",
                                               "topmost", "server_colors", "server_logins"}));
            QCOMPARE(saved["login"], std::string("  Иван  "));  // not trimmed
            const std::string text = sandbox.read_settings_text();
            QVERIFY(text.find("\"login\": \"  Иван  \"") != std::string::npos);  // not escaped
            // Four backslashes in this literal are two in the file, which is how JSON writes one.
            QVERIFY(text.find("C:\\\\Program Files\\\\iiko") != std::string::npos);
        }
        // "topmost" and "login_mode" are present, so they stay second and fourth; the five missing
        // keys follow after them. "zeta" is not among the keys of the first save and must survive
        // with its nested value.
        sandbox.write_raw_settings(
            R"({"zeta": [1, {"b": 2}], "topmost": true, "close_after_launch": true, "login_mode": "unified"})");
        Window window;
        window->_save_all();
        const json saved = json::parse(sandbox.read_settings_text());
        QCOMPARE(keys_of(saved),
                 (std::vector<std::string>{"zeta", "topmost", "close_after_launch", "login_mode",
                                           "iiko_exe", "login", "save_password", "server_colors",
                                           "server_logins"}));
        QCOMPARE(saved["zeta"].dump(), std::string(R"([1,{"b":2}])"));
        QCOMPARE(saved["close_after_launch"], true);
    }

    // In individual mode the login field can hold the login of one server, so saving must not let
    // it overwrite the shared "login" value.
    void save_all_keeps_the_shared_login_in_individual_mode() {
        Sandbox sandbox;
        sandbox.write_settings({{"login_mode", "individual"}, {"login", "общий"}});
        Window window;
        window->login_var.set(QStringLiteral("серверный"));
        window->_save_all();
        QCOMPARE(json::parse(sandbox.read_settings_text())["login"], std::string("общий"));

        // Only the mode changes; the field still holds the same text, which now counts as the
        // shared login and is written.
        window->login_mode_var.set(QStringLiteral("unified"));
        window->_save_all();
        QCOMPARE(json::parse(sandbox.read_settings_text())["login"], std::string("серверный"));
    }

    void a_failed_save_is_logged_and_kept_in_memory() {
        Sandbox sandbox;
        Window window;
        orvinta::App& app = window.app();
        // The settings folder is a file: every write fails.
        const auto blocked = sandbox.path() / "blocked";
        { std::ofstream(blocked) << "x"; }
        // The path lies below a regular file, so neither its folder nor the file can be created.
        // It is changed after the window has started, so only the save meets the failure.
        state::SETTINGS_FILE = blocked / "settings.json";
        app.topmost_var.set(true);
        app._save_all();
        QVERIFY2(
            app.status_var.get().startsWith(QStringLiteral("Не удалось сохранить настройки: ")),
            qPrintable(app.status_var.get()));
        // Something has to follow the prefix: a message without the cause would not help the user.
        QVERIFY(app.status_var.get().size() >
                QStringLiteral("Не удалось сохранить настройки: ").size());
        QVERIFY(app.log_lines.last().contains(QStringLiteral("Не удалось сохранить настройки: ")));
        // The new value stays in cfg although the write failed, so a later save can still bring it
        // to disk.
        QCOMPARE(app.cfg["topmost"], true);

        // With a usable path the same save is repeated without touching topmost_var, and the value
        // that failed before is written.
        state::SETTINGS_FILE = sandbox.path() / "orvinta" / "settings.json";
        app._save_all();
        QCOMPARE(json::parse(sandbox.read_settings_text())["topmost"], true);
    }

    void write_log_lines_and_the_log_view() {
        Sandbox sandbox;
        Window window;
        orvinta::App& app = window.app();
        app.write_log(std::string("✅ Готово"));
        // The log line carries the time in front, while the status shows the message alone. The
        // anchors make sure nothing else is added.
        const QRegularExpression line(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ✅ Готово$"));
        QVERIFY2(line.match(app.log_lines.last()).hasMatch(), qPrintable(app.log_lines.last()));
        QCOMPARE(app.status_var.get(), QStringLiteral("✅ Готово"));

        auto* view = new QPlainTextEdit;
        view->setReadOnly(true);
        // From here on write_log also appends to this view. The two lines logged earlier are not
        // copied into it, so it ends up with just the next two.
        app.log_text = view;
        app.write_log(std::string("первая"));
        app.write_log(std::string("вторая"));
        QVERIFY(view->isReadOnly());
        const QStringList text = view->toPlainText().split('\n');
        QCOMPARE(text.size(), 3);  // two lines, each ending in a line break
        QVERIFY(text[0].endsWith("] первая") && text[1].endsWith("] вторая") && text[2].isEmpty());
        // log_text is not reset here, so the next write_log must notice by itself that the view
        // has been destroyed.
        delete view;  // the window was closed
        app.write_log(std::string("третья"));
        // One line from the start, one before the view existed, two with it and one after it was
        // deleted make five.
        QCOMPARE(app.log_lines.size(), 5);
        QCOMPARE(app.status_var.get(), QStringLiteral("третья"));
    }

    // A line logged on another thread must be queued and handled later on the main thread, since
    // widgets may only be used there. The test looks at the state before and after the queue is
    // worked off.
    void write_log_from_another_thread_keeps_order() {
        Sandbox sandbox;
        Window window;
        orvinta::App& app = window.app();
        const iiko_core::LogCallback log = app.log_callback();
        constexpr int COUNT = 300;
        std::thread worker([&log] {
            for (int i = 0; i < COUNT; ++i) {
                log("строка " + std::to_string(i));
            }
        });
        // Joining blocks the main thread without running its event loop, so all lines are posted
        // but none can have been handled at the checks that follow.
        worker.join();
        // Nothing happened on the worker: the lines wait for the main thread.
        QCOMPARE(app.log_lines.size(), 1);
        QCOMPARE(app.status_var.get(), GREETING);
        app.write_log(std::string("main"));  // called on the main thread: at once
        QCOMPARE(app.log_lines.size(), 2);
        Window::settle();
        // Index 0 is the line from the start and index 1 is "main", which was written at once and
        // so overtook the waiting lines. Worker line i is therefore at 2 + i, and the last one,
        // 299, sets the status.
        QCOMPARE(app.log_lines.size(), 2 + COUNT);
        for (int i = 0; i < COUNT; ++i) {
            QVERIFY(app.log_lines[2 + i].endsWith(QStringLiteral("] строка %1").arg(i)));
        }
        QCOMPARE(app.status_var.get(), QStringLiteral("строка %1").arg(COUNT - 1));
    }

    void lines_posted_after_the_window_is_gone_are_dropped() {
        Sandbox sandbox;
        auto window = std::make_unique<Window>();
        iiko_core::LogCallback log = (*window)->log_callback();
        // The thread is joined before the window is destroyed, so its line is already waiting when
        // the App goes away. The callback itself outlives the window too.
        std::thread([&log] { log("поздно"); }).join();
        window.reset();
        Window::settle();  // must not reach the destroyed App
    }

    void per_server_credentials_are_saved_and_loaded() {
        Sandbox sandbox;
        Window window;
        orvinta::App& app = window.app();
        // The address has spaces and a slash at its ends on purpose: it is used as a key exactly
        // as given, in the settings and in the store. Trimming it in one place only would separate
        // a login from its password.
        app.save_current_credentials(" srv.example/ ", "иван", "");
        QCOMPARE(app.server_logins[" srv.example/ "].dump(), std::string(R"({"login":"иван"})"));
        const auto entries = window.store().entries();
        // The empty password still makes an entry, stored as an empty text.
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(entries.begin()->first.second, std::string("server: srv.example/ "));
        QCOMPARE(entries.begin()->second, std::string());
        QCOMPARE(
            json::parse(sandbox.read_settings_text())["server_logins"][" srv.example/ "]["login"],
            std::string("иван"));

        app.save_current_credentials(" srv.example/ ", "пётр", "p@ss");
        // Other values are put into the fields first, so the checks below can pass only if loading
        // really replaces them.
        app.login_var.set(QStringLiteral("x"));
        app.password_var.set(QStringLiteral("y"));
        app.load_server_credentials(" srv.example/ ");
        QCOMPARE(app.login_var.get(), QStringLiteral("пётр"));
        QCOMPARE(app.password_var.get(), QStringLiteral("p@ss"));
        // An unknown server has to clear both fields; otherwise the credentials of the server
        // shown before could be used for this one.
        app.load_server_credentials("unknown.example");
        QCOMPARE(app.login_var.get(), QString());
        QCOMPARE(app.password_var.get(), QString());

        // A failing store affects the password only. The login comes from server_logins and is
        // still shown, while the old "p@ss" must not be there.
        window.store().set_failure("the keyring is locked");
        app.load_server_credentials(" srv.example/ ");
        QCOMPARE(app.login_var.get(), QStringLiteral("пётр"));
        QCOMPARE(app.password_var.get(), QString());
        // The login goes into the settings file even though the password cannot be stored, and the
        // user is told which server is concerned.
        app.save_current_credentials("b.example", "анна", "secret");
        QVERIFY(app.status_var.get().startsWith(
            QStringLiteral("Не удалось сохранить пароль для b.example: ")));
        QVERIFY(app.status_var.get().contains(QStringLiteral("the keyring is locked")));
        // The message goes to the status and the log, so it must give the reason without ever
        // containing the password.
        QVERIFY(!app.status_var.get().contains(QStringLiteral("secret")));
        QCOMPARE(json::parse(sandbox.read_settings_text())["server_logins"]["b.example"]["login"],
                 std::string("анна"));
    }

    void center_on_parent_rounds_down_and_stays_on_screen_data() {
        QTest::addColumn<int>("parent_pos");
        QTest::addColumn<int>("parent_size");
        QTest::addColumn<int>("window_size");
        QTest::addColumn<int>("expected");
        // The difference is 300 - 305 = -5. Half of it rounded down is -3, which gives 97; plain
        // integer division in C++ rounds towards zero and would give 98.
        QTest::newRow("odd excess rounds down") << 100 << 300 << 305 << 97;
        QTest::newRow("even") << 100 << 300 << 200 << 150;
        // The difference is 101, half of it rounded down is 50, and 10 + 50 = 60.
        QTest::newRow("odd room") << 10 << 301 << 200 << 60;
        // 30 + (300 - 500) / 2 is -70, which would put the title bar off the screen, so the result
        // is held at 0.
        QTest::newRow("kept at the screen edge") << 30 << 300 << 500 << 0;
    }

    void center_on_parent_rounds_down_and_stays_on_screen() {
        QFETCH(int, parent_pos);
        QFETCH(int, parent_size);
        QFETCH(int, window_size);
        QFETCH(int, expected);
        QCOMPARE(orvinta::centred_coordinate(parent_pos, parent_size, window_size), expected);

        QWidget parent;
        parent.setGeometry(parent_pos, 40, parent_size, 200);
        // Qt::Dialog makes this a window of its own in spite of the parent. Without it pos() would
        // be relative to the parent, and the comparison below would be wrong.
        QWidget window(&parent, Qt::Dialog);
        window.resize(window_size, 100);
        orvinta::center_on_parent(&window, &parent);
        // The vertical values are the same in each row: 40 + (200 - 100) / 2 = 90.
        QCOMPARE(window.pos(), QPoint(expected, 90));
    }

    // No server is selected, so a request that reaches the login code shows up as the "Нужен один
    // сервер" message. That makes the key's effect visible without starting a login.
    void enter_asks_for_a_login_from_the_fields_and_the_list() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        Window window;
        orvinta::App& app = window.app();
        QWidget* targets[] = {app.login_entry, app.search_entry, app.tree, app.pwd_entry};
        for (QWidget* target : targets) {
            // Emptied for each target, so a count of one also rules out a key press that is
            // handled twice, once by the widget and once by the window.
            window.shown().clear();
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            Window::settle();
            QCOMPARE(window.shown().size(), std::size_t(1));
            QCOMPARE(window.shown()[0].title, QStringLiteral("Нужен один сервер"));
            QCOMPARE(window.shown()[0].owner, &window.root());
        }
        window.shown().clear();
        QTest::keyClick(app.search_entry, Qt::Key_Enter);  // the keypad's Enter
        QCOMPARE(window.shown().size(), std::size_t(1));
    }

    // The dialog is a child of the main window, yet Enter in its field must not start a login
    // behind it.
    void enter_in_a_dialog_does_not() {
        Sandbox sandbox;
        Window window;
        QDialog dialog(&window.root());
        auto* field = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(field);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // The dialog must really be active before the key is sent; otherwise the missing message
        // would say nothing about Enter in an open dialog.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(field, Qt::Key_Return);
        Window::settle();
        QVERIFY(window.shown().empty());
    }

    void the_login_button_and_a_double_click_ask_for_a_login() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        // The client path points into a folder that does not exist, so a request with a server
        // selected ends at the file check and nothing is launched.
        sandbox.write_settings(
            {{"iiko_exe", (sandbox.path() / "нет" / "BackOffice.exe").string()}});
        Window window;
        orvinta::App& app = window.app();
        QTest::mouseClick(app.login_button, Qt::LeftButton);
        Window::settle();
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown()[0].title, QStringLiteral("Нужен один сервер"));

        // A double click on a row selects it first and then asks for its login.
        window.shown().clear();
        // Row 1 is "Два". visualRect gives viewport coordinates, which is why the double click is
        // sent to the viewport and not to the tree.
        const QPoint row = app.tree->visualRect(app.tree->model()->index(1, 0)).center();
        QTest::mouseDClick(app.tree->viewport(), Qt::LeftButton, {}, row);
        Window::settle();
        QCOMPARE(app._selected_addrs(), std::vector<std::string>{"two.example"});
        QCOMPARE(window.shown().size(), std::size_t(1));
        // This message in place of "Нужен один сервер" shows that the row was already selected
        // when the login was requested.
        QCOMPARE(window.shown()[0].title, QStringLiteral("Файл не найден"));
        QCOMPARE(window.shown()[0].text, QStringLiteral("Не найден BackOffice.exe:\n") +
                                             app.iiko_exe_var.get() +
                                             QStringLiteral("\n\nПроверьте путь в настройках."));

        // A request while a login runs is dropped without a message.
        window.shown().clear();
        // The flag is set by hand. The row is still selected and the file still missing, so
        // without this flag the call would show "Файл не найден" again; the empty list is due to
        // the flag alone.
        app._login_running = true;
        app.run_login();
        QVERIFY(window.shown().empty());
    }

    void an_unreadable_default_profile_opens_the_window_and_says_where() {
        Sandbox sandbox;
        // The bare "&" in the name makes the XML malformed. It stands on the fourth line of the
        // text, which is the line the message has to give.
        const std::string broken =
            "<?xml version=\"1.0\"?>\n<config>\n  <ServersList>\n    <ServerName>А & "
            "Б</ServerName>\n"
            "  </ServersList>\n</config>\n";
        sandbox.write_raw_profile(broken);
        Window window;
        orvinta::App& app = window.app();
        // The window opens all the same, with a placeholder row where the servers would be.
        QCOMPARE(window.row_names(), QStringList{QStringLiteral("Серверы не найдены")});
        QCOMPARE(app.status_var.get(), GREETING);
        QCOMPARE(window.shown().size(), std::size_t(1));
        const gui_test::Shown& box = window.shown()[0];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.owner, &window.root());
        QVERIFY2(box.text.contains(QString::fromStdString(sandbox.default_config().string())),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("Строка 4, столбец")), qPrintable(box.text));
        // The error also stays in the App after the message box, so other code can tell a broken
        // profile from an empty one.
        QVERIFY(app.servers_load_error.has_value());
        // Nothing was written: neither the profile nor the settings.
        std::ifstream in(sandbox.default_config(), std::ios::binary);
        // The whole file is read back and compared byte for byte, so a repaired or reformatted
        // profile would be noticed as well.
        const std::string after((std::istreambuf_iterator<char>(in)), {});
        QCOMPARE(after, broken);
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it; without that its slots could not be found and linked.
ORVINTA_GUI_TEST_MAIN(AppTest)
#include "tst_app.moc"
