// Following the team's list file: a change shows within a poll, an unchanged file is not
// read again, a file that goes away shows the copy with one line and comes back with
// "Список команды снова доступен", the lines come once, a change of file drops the old
// list, a look that hangs holds neither the event loop nor the watcher's end, and the
// window looks at the file only after its first paint.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QTimer>

#include "gui/team_watcher.h"
#include "gui_fixture.h"
#include "iiko_core/server_identity.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "state/team_list.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using gui::TeamWatcher;
using gui_test::Sandbox;
using gui_test::Window;
using test_support::write_bytes;

namespace {

// Generous: a bound against a hang, never a measure of speed.
constexpr int WAIT_MS = 20000;

const std::string ONE_ROW = "Имя;Адрес\r\nАльфа;a.example\r\n";
const std::string TWO_ROWS = "Имя;Адрес\r\nАльфа;a.example\r\nБета;b.example\r\n";

// A new content in one step, as an editor's save or a sync leaves it: a look never meets
// the file half written.
void replace(const fs::path& file, std::string_view bytes) {
    fs::path next = file;
    next += ".new";
    write_bytes(next, bytes);
    fs::rename(next, file);
}

QStringList addresses(const state::TeamShown& shown) {
    QStringList out;
    if (shown.list) {
        for (const state::TeamRow& row : shown.list->rows) {
            out << QString::fromStdString(iiko_core::server_key(row.server));
        }
    }
    return out;
}

// A watcher on a short poll, and everything it sends.
class Watch {
public:
    explicit Watch(gui::TeamFileAccess access = {})
        : watcher_(new TeamWatcher(nullptr, std::move(access))) {
        watcher_->set_poll_interval(10);
        QObject::connect(watcher_, &TeamWatcher::shown,
                         [this](const state::TeamShown& s) { shown.push_back(s); });
        QObject::connect(watcher_, &TeamWatcher::line, [this](const QString& l) { lines << l; });
        QObject::connect(watcher_, &TeamWatcher::looked, [this] { ++looks; });
    }
    ~Watch() { delete watcher_; }
    TeamWatcher& operator*() { return *watcher_; }
    TeamWatcher* operator->() { return watcher_; }
    // Destroys the watcher now.
    void end() {
        delete watcher_;
        watcher_ = nullptr;
    }

    // Lets `count` more looks end; false when they did not.
    bool let_looks_end(int count) {
        const int until = looks + count;
        return QTest::qWaitFor([&] { return looks >= until; }, WAIT_MS);
    }

    std::vector<state::TeamShown> shown;
    QStringList lines;
    int looks = 0;

private:
    TeamWatcher* watcher_;
};

}  // namespace

class TestTeamWatch : public QObject {
    Q_OBJECT

private slots:
    void a_change_shows_within_a_poll_and_an_unchanged_file_is_not_read_again() {
        Sandbox sandbox;
        const fs::path file = sandbox.root() / "share/team.csv";
        fs::create_directories(file.parent_path());
        write_bytes(file, ONE_ROW);
        Watch watch;
        watch->set_file(file);
        watch->start();
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 1u, WAIT_MS);
        QCOMPARE(addresses(watch.shown[0]), QStringList{QStringLiteral("a.example")});
        QVERIFY(!watch.shown[0].from_copy);
        QVERIFY(watch.shown[0].line.empty());
        QVERIFY(watch.let_looks_end(3));
        QCOMPARE(watch->reads(), 1);
        QCOMPARE(watch.shown.size(), 1u);

        replace(file, TWO_ROWS);
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 2u, WAIT_MS);
        QCOMPARE(addresses(watch.shown[1]),
                 (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")}));
        QCOMPARE(watch->reads(), 2);

        // Written again as it was: read, since its stamp moved, but nothing new to show.
        replace(file, TWO_ROWS);
        QTRY_COMPARE_WITH_TIMEOUT(watch->reads(), 3, WAIT_MS);
        QVERIFY(watch.let_looks_end(3));
        QCOMPARE(watch.shown.size(), 2u);
        QCOMPARE(watch->reads(), 3);
        QVERIFY(watch.lines.isEmpty());
    }

    void an_unavailable_file_shows_the_copy_once_and_its_return_follows_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("why");
        QTest::newRow("folder renamed away") << "rename folder"
                                             << "папка недоступна";
        QTest::newRow("file deleted") << "delete"
                                      << "файл не найден";
        QTest::newRow("replaced by garbage") << "garbage"
                                             << "файл не является списком серверов";
    }
    void an_unavailable_file_shows_the_copy_once_and_its_return_follows() {
        QFETCH(QString, how);
        QFETCH(QString, why);
        Sandbox sandbox;
        const fs::path folder = sandbox.root() / "share";
        const fs::path file = folder / "team.csv";
        fs::create_directories(folder);
        write_bytes(file, ONE_ROW);
        Watch watch;
        watch->set_file(file);
        watch->start();
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 1u, WAIT_MS);

        if (how == "rename folder") {
            fs::rename(folder, sandbox.root() / "share-away");
        } else if (how == "delete") {
            fs::remove(file);
        } else {
            replace(file, "<?xml version=\"1.0\"?><config><servers/></config>");
        }
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 2u, WAIT_MS);
        const state::TeamShown& copy = watch.shown[1];
        QVERIFY(copy.from_copy);
        QCOMPARE(addresses(copy), QStringList{QStringLiteral("a.example")});
        const auto kept = state::read_team_copy(state::team_copy_file());
        QVERIFY(kept);
        const std::string line = state::team_unavailable_line(why.toStdString(), kept->when);
        QCOMPARE(copy.line, line);
        // Looked at again and again: nothing more shown, the line said once.
        QVERIFY(watch.let_looks_end(3));
        QCOMPARE(watch.shown.size(), 2u);
        QCOMPARE(watch.lines, QStringList{QString::fromStdString(line)});

        // Back with another content, in one step.
        if (how == "rename folder") {
            replace(sandbox.root() / "share-away" / "team.csv", TWO_ROWS);
            fs::rename(sandbox.root() / "share-away", folder);
        } else {
            replace(file, TWO_ROWS);
        }
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 3u, WAIT_MS);
        QVERIFY(!watch.shown[2].from_copy);
        QVERIFY(watch.shown[2].line.empty());
        QCOMPARE(addresses(watch.shown[2]),
                 (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")}));
        QCOMPARE(watch.lines, (QStringList{QString::fromStdString(line),
                                           QStringLiteral("Список команды снова доступен")}));
    }

    void without_a_copy_a_missing_file_shows_nothing_and_says_why_once() {
        Sandbox sandbox;
        const fs::path file = sandbox.root() / "team.csv";
        Watch watch;
        watch->set_file(file);
        watch->start();
        QVERIFY(watch.let_looks_end(4));
        QVERIFY(watch.shown.empty());
        QCOMPARE(watch.lines,
                 QStringList{QStringLiteral("Список команды недоступен (файл не найден)")});
        replace(file, ONE_ROW);
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 1u, WAIT_MS);
        QCOMPARE(addresses(watch.shown[0]), QStringList{QStringLiteral("a.example")});
        QCOMPARE(watch.lines.size(), 2);
        QCOMPARE(watch.lines[1], QStringLiteral("Список команды снова доступен"));
    }

    void a_password_column_is_said_once_per_file_and_another_file_drops_the_list() {
        Sandbox sandbox;
        const fs::path first = sandbox.root() / "first.csv";
        const fs::path second = sandbox.root() / "second.csv";
        replace(first, "Имя;Адрес;Пароль\r\nАльфа;a.example;тайна\r\n");
        write_bytes(second, "Имя;Адрес;Password\r\nГамма;c.example;secret\r\n");
        Watch watch;
        watch->set_file(first);
        Window::settle();
        QVERIFY(!watch->looking());  // not before start()
        watch->start();
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 1u, WAIT_MS);
        const QStringList said_first{
            QStringLiteral("В списке команды столбец «Пароль» не прочитан: пароли в общем "
                           "файле не хранятся")};
        QCOMPARE(watch.lines, said_first);
        replace(first, "Имя;Адрес;Пароль\r\nАльфа;a.example;тайна\r\nБета;b.example;x\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 2u, WAIT_MS);
        QCOMPARE(watch.lines, said_first);

        // The same file again changes nothing; another one drops the list at once.
        watch->set_file(first);
        QCOMPARE(watch.shown.size(), 2u);
        watch->set_file(second);
        QCOMPARE(watch.shown.size(), 3u);
        QVERIFY(!watch.shown[2].list);
        QVERIFY(!watch.shown[2].from_copy);
        QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 4u, WAIT_MS);
        QCOMPARE(addresses(watch.shown[3]), QStringList{QStringLiteral("c.example")});
        QCOMPARE(watch.lines,
                 said_first + QStringList{QStringLiteral(
                                  "В списке команды столбец «Password» не прочитан: пароли в "
                                  "общем файле не хранятся")});

        // None: the list dropped, and nothing looked at any more.
        const int reads = watch->reads();
        watch->set_file({});
        QCOMPARE(watch.shown.size(), 5u);
        QVERIFY(!watch.shown[4].list);
        watch->look_now();
        QVERIFY(!watch->looking());
        QCOMPARE(watch->reads(), reads);
    }

#ifndef Q_OS_WIN
    void a_look_that_hangs_holds_neither_the_event_loop_nor_the_watchers_end() {
        Sandbox sandbox;
        const fs::path file = sandbox.root() / "team.csv";
        const fs::path pipe = sandbox.root() / "nobody-writes";
        write_bytes(file, ONE_ROW);
        QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
        // The look reads a named pipe nobody writes to, as a share that never answers
        // does (the state layer itself refuses a pipe in the file's place).
        gui::TeamFileAccess access;
        access.look = [pipe](const fs::path& f, const fs::path& copy) {
            platform::read_file(pipe);
            return state::look_at_team_list(f, copy);
        };
        const int running_before = gui::team_looks_running();
        Watch watch(access);
        watch->set_file(file);
        watch->start();
        QTRY_COMPARE_WITH_TIMEOUT(watch->reads(), 1, WAIT_MS);

        // The event loop turns while the look hangs.
        bool fired = false;
        QTimer::singleShot(1, [&fired] { fired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fired, WAIT_MS);
        QVERIFY(watch->looking());
        QCOMPARE(watch.looks, 0);
        // Activation while it hangs: no second look.
        watch->look_now();
        QCOMPARE(gui::team_looks_running(), running_before + 1);

        // The watcher goes without waiting for the look.
        watch.end();
        QCOMPARE(gui::team_looks_running(), running_before + 1);

        // The pipe answers at last: the late result finds no watcher and touches nothing.
        const int writer = ::open(pipe.c_str(), O_WRONLY);
        QVERIFY(writer >= 0);
        QCOMPARE(::write(writer, "x", 1), 1);
        ::close(writer);
        QTRY_COMPARE_WITH_TIMEOUT(gui::team_looks_running(), running_before, WAIT_MS);
        Window::settle();
        QVERIFY(watch.shown.empty());
        QVERIFY(watch.lines.isEmpty());
    }
#endif

    void the_window_looks_at_the_team_list_only_after_its_first_paint() {
        Sandbox sandbox;
        const fs::path file = sandbox.root() / "team.csv";
        sandbox.write_settings({{"team_list", platform::path_to_utf8(file)}});
        Window window(/*show=*/false);
        auto* watcher = window.root().findChild<TeamWatcher*>(QStringLiteral("team_watcher"));
        QVERIFY(watcher);
        Window::settle();
        QVERIFY(!watcher->looking());
        QCOMPARE(watcher->reads(), 0);
        window.show();
        // The file is missing: looked at once painted, and the reason logged.
        const QString line = QStringLiteral("Список команды недоступен (файл не найден)");
        QTRY_VERIFY_WITH_TIMEOUT(window.messages_after(0).contains(line), WAIT_MS);
        QCOMPARE(watcher->reads(), 1);
        QCOMPARE(window.messages_after(0).count(line), 1);
    }
};

ORVINTA_GUI_TEST_MAIN(TestTeamWatch)
#include "tst_team_watch.moc"
