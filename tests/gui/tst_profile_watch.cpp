// The server list following the client's Default profile on a real temporary APPDATA:
// another program's writes (a plain rewrite, a replace through a temporary file and a
// rename, a broken intermediate state, a profile that appears later) reach the list
// with the selection and the search kept, and the program's own writes cause no
// second read.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

#include "gui/dialogs/add_server_dialog.h"
#include "gui/profile_watcher.h"
#include "gui/server_list_panel.h"
#include "gui_fixture.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/text.h"
#include "login_support.h"
#include "platform/fs.h"

namespace fs = std::filesystem;
using gui_test::Sandbox;
using gui_test::Window;

namespace {

using Servers = std::vector<std::pair<std::string, std::string>>;

constexpr int QUIET_MS = 40;
constexpr int WAIT_MS = 10000;
const QString REREAD_FAILED = QStringLiteral("⚠ Профиль клиента Default изменён, но не прочитан");

// A Default profile as the client writes it, with these (name, address) entries.
std::string profile_xml(const Servers& servers) {
    std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<config>\r\n";
    for (const auto& [name, addr] : servers) {
        xml += "  <ServersList>\r\n    <ServerName>" + iiko_core::xml_escape(name) +
               "</ServerName>\r\n    <ServerAddr>" + iiko_core::xml_escape(addr) +
               "</ServerAddr>\r\n  </ServersList>\r\n";
    }
    return xml + "  <Login>old</Login>\r\n</config>\r\n";
}

// The window's watcher with a short quiet time.
gui::ProfileWatcher& watcher_of(Window& window) {
    auto* watcher =
        window.main().findChild<gui::ProfileWatcher*>(QStringLiteral("profile_watcher"));
    if (!watcher) {
        qFatal("no profile watcher");
    }
    watcher->set_quiet_interval(QUIET_MS);
    return *watcher;
}

// Runs `script` in another process, as another program changing the profile would;
// $1 is the profile, $2 a file in the sandbox holding the next content.
bool run_other_program(const Sandbox& sandbox, const char* script, const std::string& next) {
    const fs::path next_file = sandbox.root() / "next.xml";
    gui_test::write_file(next_file, next);
    QProcess process;
    process.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QString::fromUtf8(script), QStringLiteral("sh"),
                   QString::fromStdString(sandbox.default_config().string()),
                   QString::fromStdString(next_file.string())});
    return process.waitForFinished(WAIT_MS) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A plain rewrite of the file in place, and the client's way: a temporary file beside
// it renamed over it.
const char* const REWRITE = "cat \"$2\" > \"$1\"";
const char* const REPLACE = "cp \"$2\" \"$1.tmp\" && mv \"$1.tmp\" \"$1\"";

QStringList names_of(const Servers& servers) {
    QStringList names;
    for (const auto& server : servers) {
        names << QString::fromStdString(server.first);
    }
    return names;
}

qsizetype lines_starting(const Window& window, qsizetype from, const QString& start) {
    qsizetype count = 0;
    for (const QString& message : window.messages_after(from)) {
        count += message.startsWith(start) ? 1 : 0;
    }
    return count;
}

}  // namespace

class ProfileWatchTest : public QObject {
    Q_OBJECT

private slots:
    void another_programs_change_reaches_the_list_data() {
        QTest::addColumn<QString>("script");
        QTest::newRow("rewritten in place") << QString::fromUtf8(REWRITE);
        QTest::newRow("replaced through a rename") << QString::fromUtf8(REPLACE);
    }
    void another_programs_change_reaches_the_list() {
        QFETCH(QString, script);
        const std::string how = script.toStdString();
        Sandbox sandbox;
        Servers servers{{"Альфа", "alpha.example"}, {"Бета", "beta.example"}};
        sandbox.write_profile(servers);
        Window window;
        gui::ProfileWatcher& watcher = watcher_of(window);
        const qsizetype lines = window.log_lines().size();

        // Twice: after a replace the folder's watch must still see the next one.
        for (const auto& added : Servers{{"Гамма", "gamma.example"}, {"Дельта", "delta.example"}}) {
            servers.push_back(added);
            QVERIFY(run_other_program(sandbox, how.c_str(), profile_xml(servers)));
            QTRY_COMPARE_WITH_TIMEOUT(window.row_names(), names_of(servers), WAIT_MS);
        }
        QVERIFY(window.shown().empty());
        QCOMPARE(lines_starting(window, lines,
                                QStringLiteral("Список серверов обновлён по профилю клиента "
                                               "Default, серверов: 4")),
                 qsizetype{1});
        QVERIFY(watcher.reads() >= 2);
    }

    // The list's first read begins before the watch does (while the window is built):
    // a change made in between is read once the file has been quiet, whichever state
    // the first read saw.
    void a_change_between_the_first_read_and_the_watch_is_read() {
        Sandbox sandbox;
        Servers servers{{"Альфа", "alpha.example"}};
        sandbox.write_profile(servers);
        gui::ProfileWatcher::FirstRead first;
        servers.push_back({"Бета", "beta.example"});
        QVERIFY(run_other_program(sandbox, REPLACE, profile_xml(servers)));

        gui::ProfileWatcher watcher;
        watcher.set_quiet_interval(QUIET_MS);
        QSignalSpy read(&watcher, &gui::ProfileWatcher::list_read);
        const iiko_core::ServerRecords shown = watcher.adopt_first_read(first);
        if (shown.size() == 1) {
            QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, WAIT_MS);
            const auto listed = read.front().front().value<iiko_core::ServerRecords>();
            QCOMPARE(listed.size(), std::size_t{2});
        } else {
            QCOMPARE(shown.size(), std::size_t{2});
        }
    }

    void a_broken_state_keeps_the_list_logs_one_line_and_the_next_good_one_is_read() {
        Sandbox sandbox;
        Servers servers{{"Альфа", "alpha.example"}};
        sandbox.write_profile(servers);
        Window window;
        gui::ProfileWatcher& watcher = watcher_of(window);
        QSignalSpy checked(&watcher, &gui::ProfileWatcher::checked);
        const qsizetype lines = window.log_lines().size();

        // The client caught half-way through its write.
        QVERIFY(run_other_program(sandbox, REPLACE,
                                  "<config><ServersList><ServerName>Бета</ServerName>"));
        QTRY_COMPARE_WITH_TIMEOUT(lines_starting(window, lines, REREAD_FAILED), qsizetype{1},
                                  WAIT_MS);
        QCOMPARE(window.row_names(), QStringList{"Альфа"});
        QVERIFY(window.shown().empty());
        const int reads = watcher.reads();

        // Something else in the folder changes: the same broken state is neither read
        // nor reported again.
        const int seen = static_cast<int>(checked.count());
        gui_test::write_file(sandbox.default_config().parent_path() / "other.txt", "x");
        QTRY_VERIFY_WITH_TIMEOUT(checked.count() > seen, WAIT_MS);
        QCOMPARE(watcher.reads(), reads);
        QCOMPARE(lines_starting(window, lines, REREAD_FAILED), qsizetype{1});

        servers.emplace_back("Бета", "beta.example");
        QVERIFY(run_other_program(sandbox, REPLACE, profile_xml(servers)));
        QTRY_COMPARE_WITH_TIMEOUT(window.row_names(), names_of(servers), WAIT_MS);
        QCOMPARE(lines_starting(window, lines, REREAD_FAILED), qsizetype{1});
        QVERIFY(window.shown().empty());
    }

    void the_selection_the_search_and_the_color_filter_survive_a_reload() {
        Sandbox sandbox;
        Servers servers{
            {"Кафе Альфа", "alpha.example"}, {"Бар", "bar.example"}, {"Кафе Бета", "beta.example"}};
        sandbox.write_profile(servers);
        sandbox.write_settings({{"server_colors",
                                 {{"alpha.example", "#D9F2E2"},
                                  {"beta.example", "#D9F2E2"},
                                  {"new.example", "#D9F2E2"}}}});
        Window window;
        watcher_of(window);
        window.color_filter()->setCurrentText(QStringLiteral("Зелёный"));
        Window::set_text(window.search_field(), QStringLiteral("кафе"));
        QCOMPARE(window.row_names(), (QStringList{"Кафе Альфа", "Кафе Бета"}));
        window.select_rows({1});

        // A server comes in before the selected one, which moves down a row.
        Servers next{{"Кафе Новое", "new.example"}};
        next.insert(next.end(), servers.begin(), servers.end());
        QVERIFY(run_other_program(sandbox, REPLACE, profile_xml(next)));
        QTRY_COMPARE_WITH_TIMEOUT(window.row_names(),
                                  (QStringList{"Кафе Новое", "Кафе Альфа", "Кафе Бета"}), WAIT_MS);
        QCOMPARE(window.search_field()->text(), QStringLiteral("кафе"));
        QCOMPARE(window.color_filter()->currentText(), QStringLiteral("Зелёный"));
        const auto selected = window.server_list()->selected_servers();
        QCOMPARE(selected.size(), std::size_t{1});
        QCOMPARE(selected.front().addr, std::string("beta.example"));
    }

    void the_programs_own_add_and_delete_are_not_read_again() {
        Sandbox sandbox;
        sandbox.write_profile({{"Альфа", "alpha.example"}});
        Window window;
        window.prompter_answers_yes();
        gui::ProfileWatcher& watcher = watcher_of(window);
        QSignalSpy checked(&watcher, &gui::ProfileWatcher::checked);

        QTest::mouseClick(gui_test::find_named<QPushButton>(window.root(), "add_button"),
                          Qt::LeftButton);
        Window::settle();
        auto* dialog = window.root().findChild<gui::AddServerDialog*>();
        QVERIFY(dialog);
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "name_entry"),
                         QStringLiteral("Бета"));
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "addr_entry"),
                         QStringLiteral("beta.example"));
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        QCOMPARE(window.row_names(), (QStringList{"Альфа", "Бета"}));
        // The add's own write was seen and handled without reading the file.
        QTRY_VERIFY_WITH_TIMEOUT(checked.count() > 0, WAIT_MS);
        QCOMPARE(watcher.reads(), 0);

        const int seen = static_cast<int>(checked.count());
        window.select_rows({0});
        QTest::mouseClick(gui_test::find_named<QPushButton>(window.root(), "delete_button"),
                          Qt::LeftButton);
        QCOMPARE(window.row_names(), QStringList{"Бета"});
        QTRY_VERIFY_WITH_TIMEOUT(checked.count() > seen, WAIT_MS);
        QCOMPARE(watcher.reads(), 0);
        QCOMPARE(window.row_names(), QStringList{"Бета"});
    }

    void a_login_is_not_disturbed_and_its_own_write_is_not_read_again_data() {
        QTest::addColumn<bool>("client_changes_the_list");
        QTest::newRow("only the login's write") << false;
        QTest::newRow("the client adds a server meanwhile") << true;
    }
    void a_login_is_not_disturbed_and_its_own_write_is_not_read_again() {
        QFETCH(bool, client_changes_the_list);
        Sandbox sandbox;
        Servers servers{{"Альфа", "alpha.example"}, {"Бета", "beta.example"}};
        sandbox.write_profile(servers);
        gui_test::StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()}, {"login", "ivan"}});
        Window window;
        gui::ProfileWatcher& watcher = watcher_of(window);
        QSignalSpy checked(&watcher, &gui::ProfileWatcher::checked);
        window.select_rows({1});
        Window::set_text(window.password_field(), QStringLiteral("secret"));
        {
            // The worker waits for the profiles while the test holds them.
            const auto profiles = iiko_core::lock_profiles();
            QTest::mouseClick(window.login_button(), Qt::LeftButton);
            QVERIFY(!window.login_button()->isEnabled());
            if (client_changes_the_list) {
                servers.emplace_back("Гамма", "gamma.example");
                QVERIFY(run_other_program(sandbox, REPLACE, profile_xml(servers)));
            }
            // Changes wait for the login's end; the list stays as the login saw it.
            QTest::qWait(QUIET_MS * 5);
            QCOMPARE(window.row_names(), (QStringList{"Альфа", "Бета"}));
            QCOMPARE(watcher.reads(), 0);
        }
        QVERIFY(gui_test::wait_for_login_end(window));
        QVERIFY(gui_test::read_file(sandbox.default_config()).find("<Login>ivan</Login>") !=
                std::string::npos);
        // Nothing was checked while the login ran; its write is checked after it.
        QTRY_VERIFY_WITH_TIMEOUT(checked.count() > 0, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(window.row_names(), names_of(servers), WAIT_MS);
        QCOMPARE(watcher.reads(), client_changes_the_list ? 1 : 0);
        QCOMPARE(window.server_list()->selected_servers().front().addr,
                 std::string("beta.example"));
    }

    void a_profile_missing_or_unreadable_at_start_is_replaced_by_a_good_one_data() {
        QTest::addColumn<bool>("broken");
        QTest::newRow("no profile, no folder") << false;
        QTest::newRow("a broken profile") << true;
    }
    void a_profile_missing_or_unreadable_at_start_is_replaced_by_a_good_one() {
        QFETCH(bool, broken);
        Sandbox sandbox;
        if (broken) {
            sandbox.write_default("<config><ServersList><name>Битый</ServersList></config>");
        }
        Window window;
        watcher_of(window);
        Window::settle();
        QCOMPARE(window.row_names(), QStringList{QStringLiteral("Серверы не найдены")});
        QCOMPARE(window.shown().size(), std::size_t{broken ? 1u : 0u});

        const Servers servers{{"Альфа", "alpha.example"}};
        QVERIFY(run_other_program(sandbox, "mkdir -p \"$(dirname \"$1\")\" && cp \"$2\" \"$1\"",
                                  profile_xml(servers)));
        QTRY_COMPARE_WITH_TIMEOUT(window.row_names(), names_of(servers), WAIT_MS);

        // The list is the profile's now: a delete goes ahead.
        window.prompter_answers_yes();
        window.select_rows({0});
        QTest::mouseClick(gui_test::find_named<QPushButton>(window.root(), "delete_button"),
                          Qt::LeftButton);
        QCOMPARE(window.shown().back().title, QStringLiteral("Подтверждение удаления"));
        QCOMPARE(window.row_names(), QStringList{QStringLiteral("Серверы не найдены")});
    }
};

ORVINTA_GUI_TEST_MAIN(ProfileWatchTest)
#include "tst_profile_watch.moc"
