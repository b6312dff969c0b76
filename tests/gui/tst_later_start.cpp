// A later start of the real program while a copy runs on the same settings folder: the
// running window comes forward (restored, active, the search selected) and says so in
// its log, and the later start ends with exit code 0 without a window of its own.
// The runtime folder is the suite's private one, so a copy the developer runs is never
// met.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>

#include "gui/later_starts.h"
#include "gui_fixture.h"
#include "platform/single_instance.h"
#include "state/settings.h"

namespace fs = std::filesystem;

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

const QString CAME_FORWARD = QStringLiteral("Окно уже открыто — показано");

// The settings folder the real program uses on `appdata`: where a later start looks for
// the running copy. The sandbox's own settings folder is kept for the window.
fs::path program_settings_folder(const fs::path& appdata) {
    const fs::path app_dir = state::APP_DIR;
    const fs::path settings_file = state::SETTINGS_FILE;
    state::init_app_dir(appdata, fs::path(ORVINTA_PROGRAM).parent_path());
    const fs::path program_dir = state::APP_DIR;
    state::APP_DIR = app_dir;
    state::SETTINGS_FILE = settings_file;
    return program_dir;
}

// The real program, started on `appdata` with the suite's environment and `extra`, and
// with `arguments`.
void start_program(QProcess& program, const fs::path& appdata, const QStringList& extra = {},
                   const QStringList& arguments = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), QString::fromStdString(appdata.string()));
    env.remove(QStringLiteral("ORVINTA_ALLOW_SECOND_INSTANCE"));
    for (const QString& pair : extra) {
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    }
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ORVINTA_PROGRAM), arguments);
    QVERIFY(program.waitForStarted(10000));
}

// Ends a program still running, at the end of a test.
void stop(QProcess& program) {
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
}

}  // namespace

class LaterStartTest : public QObject {
    Q_OBJECT

private slots:
    void a_later_start_brings_the_window_forward_and_ends() {
        gui_test::Sandbox sandbox;
        sandbox.write_default();
        gui_test::Window window;
        auto instance =
            std::make_unique<platform::SingleInstance>(program_settings_folder(sandbox.root()));
        QVERIFY(instance->is_first());
        QObject* hook = gui::answer_later_starts(std::move(instance), window.main());

        // Away from the search and minimised, with a search typed earlier.
        gui_test::Window::set_text(window.search_field(), QStringLiteral("alp"));
        window.login_field()->setFocus();
        window.root().showMinimized();
        gui_test::Window::settle();
        const qsizetype lines = window.log_lines().size();

        QProcess later;
        QElapsedTimer clock;
        clock.start();
        start_program(later, sandbox.root());
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 3000);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

        QVERIFY(!window.root().isMinimized());
        QVERIFY(window.root().isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &window.root());
        QCOMPARE(QApplication::focusWidget(), window.search_field());
        QCOMPARE(window.search_field()->selectedText(), QStringLiteral("alp"));
        QCOMPARE(window.messages_after(lines), QStringList{CAME_FORWARD});
        delete hook;
    }

    void a_later_start_hands_its_arguments_to_the_window_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::vector<std::string>>("selected");
        QTest::newRow("a link to a server hidden by a search")
            << QStringList{QStringLiteral("orvinta://server/alpha.example.com")}
            << QStringLiteral("Сервер «Alpha» выбран по ссылке. Enter — войти")
            << std::vector<std::string>{"alpha.example.com:8080"};
        QTest::newRow("a link not understood")
            << QStringList{QStringLiteral("orvinta://server/a#b")}
            << QStringLiteral("⚠ Ссылка не понята: в ссылке есть часть после «#»")
            << std::vector<std::string>{};
        // More than the hand-over carries: refused in the window, as any other.
        QTest::newRow("arguments over 64 KiB")
            << QStringList{QStringLiteral("--x"), QString(70000, u'x')}
            << QStringLiteral("⚠ Не понятны аргументы запуска: --x ") + QString(296, u'x') +
                   QStringLiteral("…")
            << std::vector<std::string>{};
    }
    void a_later_start_hands_its_arguments_to_the_window() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFETCH(std::vector<std::string>, selected);
        gui_test::Sandbox sandbox;
        sandbox.write_default();
        gui_test::Window window;
        QObject* hook = gui::answer_later_starts(
            std::make_unique<platform::SingleInstance>(program_settings_folder(sandbox.root())),
            window.main());
        gui_test::Window::set_text(window.search_field(), QStringLiteral("nothing like it"));
        const qsizetype lines = window.log_lines().size();

        QProcess later;
        start_program(later, sandbox.root(), {}, arguments);
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 5000);
        QCOMPARE(later.exitCode(), 0);
        QTRY_COMPARE(window.messages_after(lines), (QStringList{CAME_FORWARD, message}));
        QCOMPARE(window.status(), message);
        QCOMPARE(window.selected_addresses(), selected);
        delete hook;
    }

    void the_running_program_answers_a_later_start() {
        gui_test::Sandbox sandbox;
        sandbox.write_default();
        const fs::path runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
        QProcess first;
        start_program(first, sandbox.root());
        // It holds the first place once its socket is there.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto& entry : fs::directory_iterator(runtime)) {
                    if (entry.path().extension() == ".sock") {
                        return true;
                    }
                }
                return false;
            }(),
            10000);
        QProcess later;
        start_program(later, sandbox.root());
        const bool ended = later.waitForFinished(5000);
        stop(later);
        QVERIFY(ended);
        QCOMPARE(later.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    void with_the_check_off_a_later_start_opens_its_own_window() {
        gui_test::Sandbox sandbox;
        sandbox.write_default();
        gui_test::Window window;
        QObject* hook = gui::answer_later_starts(
            std::make_unique<platform::SingleInstance>(program_settings_folder(sandbox.root())),
            window.main());
        const qsizetype lines = window.log_lines().size();
        QProcess later;
        start_program(later, sandbox.root(),
                      {QStringLiteral("ORVINTA_ALLOW_SECOND_INSTANCE=1"),
                       QStringLiteral("ORVINTA_EXIT_AFTER_FIRST_PAINT=1")});
        // It paints a window of its own and ends on it; the running one, answering all
        // along, is not asked.
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 20000);
        stop(later);
        QCOMPARE(later.exitCode(), 0);
        gui_test::Window::settle();
        QCOMPARE(window.messages_after(lines), QStringList{});
        delete hook;
    }
};

ORVINTA_GUI_TEST_MAIN(LaterStartTest)
#include "tst_later_start.moc"
