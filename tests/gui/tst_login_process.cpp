// Logins in a process of their own, ended as the program ends: the test starts this
// executable again as a child that builds the window, signs in as a user would, runs
// the event loop until the window is gone and ends through end_program. So the whole
// way is checked: what the client receives, where the password does not go (the log,
// the settings, the standard output and error), the delayed close ending the event
// loop, and a window closed while the worker still edits the profiles.
#include <chrono>

#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include "gui/activity_log.h"
#include "iiko_core/paths.h"
#include "login_support.h"
#include "state/settings.h"

using gui_test::Sandbox;
using gui_test::StandinClient;
namespace fs = std::filesystem;

namespace {

// Spaces (leading ones too), double quotes, Cyrillic and trailing backslashes: each
// needs care on the way to the client's command line.
const QString PASSWORD = QStringLiteral("  пароль с \"кавычками\" и\\\\");
const QByteArray PASSWORD_PART = QByteArrayLiteral("кавычками");

constexpr const char* CHILD = "--child";

// --- The child ---

// What the child leaves for the test: its log, then one line on the state at its end.
void write_report(const fs::path& file, const gui::MainWindow& window,
                  const std::vector<gui_test::Shown>& shown, bool closed_while_writing) {
    QFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    for (const QString& line : window.activity_log().lines()) {
        out.write(line.toUtf8() + '\n');
    }
    for (const auto& box : shown) {
        out.write(("box: " + box.title + '\n').toUtf8());
    }
    const auto* status = window.findChild<QLabel*>(QStringLiteral("status_label"));
    out.write(QByteArrayLiteral("status: ") + status->text().toUtf8() + '\n');
    out.write(QByteArrayLiteral("workers at exit: ") +
              QByteArray::number(gui::login_workers_running()) + '\n');
    if (closed_while_writing) {
        out.write(QByteArrayLiteral("closed while writing\n"));
    }
}

// A profile's replacement is being written in `folder` (the crash-safe write puts it
// beside the profile as ".backclient.config.xml.tmp-...").
bool writing_a_profile(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(".backclient.config.xml.tmp-", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Builds the window on the sandbox the test prepared, as the program's entry point
// does, and signs in as a user would once the event loop runs. "login": a login with
// the delayed close, which ends the event loop. "close-during-login": the user closes
// the window right after asking for a login.
[[noreturn]] void run_child(int argc, char** argv, const QString& scenario) {
    gui_test::prepare_environment();
    QApplication application(argc, argv);
    const fs::path box = qEnvironmentVariable("ORVINTA_CHILD_SANDBOX").toStdString();
    iiko_core::set_appdata(box);
    state::APP_DIR = box / "orvinta";
    state::SETTINGS_FILE = state::APP_DIR / "settings.json";

    // The window owns the prompter, and outlives the report.
    auto prompter = std::make_unique<gui_test::RecordingPrompter>();
    const std::vector<gui_test::Shown>& shown = prompter->shown;
    bool closed_while_writing = false;
    gui::MainWindow window(std::make_unique<gui_test::MemoryCredentialStore>(), std::move(prompter),
                           nullptr, nullptr, gui_test::loopback_checks());
    window.show();
    QTimer::singleShot(0, &window, [&] {
        auto* list = gui_test::find_named<QTreeView>(window, "tree");
        list->selectionModel()->select(
            list->model()->index(0, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        gui_test::Window::type(gui_test::find_named<QLineEdit>(window, "login_entry"),
                               QStringLiteral("ivan"));
        gui_test::Window::type(gui_test::find_named<QLineEdit>(window, "pwd_entry"), PASSWORD);
        QTest::mouseClick(gui_test::find_named<QPushButton>(window, "login_button"),
                          Qt::LeftButton);
        if (scenario == QLatin1String("close-during-login")) {
            // The user closes the window while the worker writes the Default profile:
            // its replacement is on its way in.
            // (Should the write be missed, its end shows in the file's size: the new
            // login is one byte longer.)
            const fs::path folder = iiko_core::DEFAULT_CONFIG.parent_path();
            const auto size = fs::file_size(iiko_core::DEFAULT_CONFIG);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            std::error_code ec;
            while (!writing_a_profile(folder) &&
                   fs::file_size(iiko_core::DEFAULT_CONFIG, ec) == size &&
                   std::chrono::steady_clock::now() < give_up) {
            }
            closed_while_writing = writing_a_profile(folder);
            window.close();
        }
    });
    const int code = application.exec();
    write_report(box / "child-report.txt", window, shown, closed_while_writing);
    gui::end_program(code);
}

// --- The test ---

struct ChildRun {
    bool finished = false;
    int exit_code = -1;
    QByteArray output;  // standard output and error
};

ChildRun run_child_process(const Sandbox& sandbox, const fs::path& client_record,
                           const QString& scenario) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVINTA_CHILD_SANDBOX"),
               QString::fromStdString(sandbox.root().string()));
    env.insert(QStringLiteral("ORVINTA_STANDIN_ARGS_FILE"),
               QString::fromStdString(client_record.string()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CHILD), scenario});
    ChildRun run;
    // A generous bound that only a hang reaches.
    run.finished = child.waitForFinished(30000);
    if (!run.finished) {
        child.kill();
        child.waitForFinished();
    }
    run.exit_code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = child.readAll();
    return run;
}

QStringList report_lines(const Sandbox& sandbox) {
    return QString::fromStdString(gui_test::read_file(sandbox.root() / "child-report.txt"))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Files left beside a profile: a replacement on its way in would show up here.
QStringList stray_files(const fs::path& folder) {
    QStringList stray;
    if (!fs::exists(folder)) {
        return stray;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "backclient.config.xml") {
            stray << QString::fromStdString(entry.path().filename().string());
        }
    }
    return stray;
}

}  // namespace

class LoginProcessTest : public QObject {
    Q_OBJECT

private slots:
    void a_login_from_start_to_the_closed_window() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()},
                                {"save_password", true},
                                {"close_after_launch", true}});

        const ChildRun run = run_child_process(sandbox, client.record(), QStringLiteral("login"));
        QVERIFY2(run.finished, run.output.constData());
        QCOMPARE(run.exit_code, 0);

        // The client got its path, the profile folder and the password, each unchanged.
        QCOMPARE(client.recorded(),
                 (std::vector<std::string>{client.exe().string(), "/AdditionalTmpFolder=one",
                                           "/password=" + PASSWORD.toStdString()}));
        const QStringList report = report_lines(sandbox);
        QVERIFY2(report.filter(QStringLiteral("box: ")).isEmpty(), qPrintable(report.join('\n')));
        QVERIFY2(
            report.filter(QStringLiteral("] Авторизация запущена для сервера «Один»")).size() == 1,
            qPrintable(report.join('\n')));
        QVERIFY(report.contains(QStringLiteral("workers at exit: 0")));

        // The password is nowhere but in the client's command line.
        const QByteArray secret = PASSWORD.toUtf8();
        const QByteArray report_bytes =
            QByteArray::fromStdString(gui_test::read_file(sandbox.root() / "child-report.txt"));
        for (const QByteArray& where :
             {run.output, report_bytes, QByteArray::fromStdString(sandbox.read_settings_text()),
              QByteArray::fromStdString(gui_test::read_file(sandbox.default_config())),
              QByteArray::fromStdString(
                  gui_test::read_file(iiko_core::domain_config_path("one")))}) {
            QVERIFY(!where.contains(secret));
            QVERIFY(!where.contains(PASSWORD_PART));
        }
        QVERIFY(report_bytes.contains("/password=***"));
        QCOMPARE(nlohmann::ordered_json::parse(sandbox.read_settings_text())["login"],
                 std::string("ivan"));
    }

    void closing_the_window_during_a_login_ends_the_program_with_whole_profiles() {
        Sandbox sandbox;
        // A Default profile large enough that writing it takes a while.
        std::vector<std::pair<std::string, std::string>> servers{{"Один", "one.example"}};
        for (int i = 0; i < 20000; ++i) {
            servers.emplace_back("Запасной " + std::to_string(i),
                                 "spare" + std::to_string(i) + ".example");
        }
        sandbox.write_profile(servers);
        const std::string before = gui_test::read_file(sandbox.default_config());
        std::string after = before;
        const std::string old_login = "<Login>old</Login>";
        after.replace(after.find(old_login), old_login.size(), "<Login>ivan</Login>");
        // A client that cannot start: whatever the worker gets to, no process outlives
        // the test.
        const fs::path exe = sandbox.root() / "client" / "BackOffice.exe";
        fs::create_directories(exe.parent_path());
        std::ofstream(exe) << "not a program";
        sandbox.write_settings({{"iiko_exe", exe.string()}});
        const fs::path domain_profile = iiko_core::domain_config_path("one");

        // The child closes the window once it sees the write under way; should it miss
        // the moment on a busy machine, it tries again.
        bool closed_while_writing = false;
        for (int attempt = 0; attempt < 3 && !closed_while_writing; ++attempt) {
            gui_test::write_file(sandbox.default_config(), before);
            fs::remove_all(iiko_core::domain_dir("one"));
            const ChildRun run = run_child_process(sandbox, sandbox.root() / "client-args.txt",
                                                   QStringLiteral("close-during-login"));
            QVERIFY2(run.finished, run.output.constData());  // ended without the worker
            QCOMPARE(run.exit_code, 0);
            const QStringList report = report_lines(sandbox);
            QVERIFY2(report.contains(QStringLiteral("workers at exit: 1")),
                     qPrintable(report.join('\n')));
            closed_while_writing = report.contains(QStringLiteral("closed while writing"));
            QVERIFY(!run.output.contains(PASSWORD_PART));

            // Every profile is as it was before an edit or after it, never in between.
            const std::string now = gui_test::read_file(sandbox.default_config());
            QVERIFY2(now == before || now == after, "the Default profile was cut");
            QCOMPARE(stray_files(sandbox.default_config().parent_path()), QStringList{});
            if (fs::exists(domain_profile)) {
                const std::string text = gui_test::read_file(domain_profile);
                QVERIFY(text.find("<Login>ivan</Login>") != std::string::npos);
                QVERIFY(text.size() > 10 && text.compare(text.size() - 10, 10, "</config>\n") == 0);
            }
            QCOMPARE(stray_files(domain_profile.parent_path()), QStringList{});
        }
        QVERIFY2(closed_while_writing, "the window was never closed during a profile write");
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == CHILD) {
        run_child(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    gui_test::prepare_environment();
    QApplication application(argc, argv);
    LoginProcessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_login_process.moc"
