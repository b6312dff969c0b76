// The team's list in the window, as its users meet it: the team's servers join the user's
// own rows with their mark, tooltip and color, each view shows its own rows and is kept
// for the next start, a team's server signs in as any other, the add dialog and the row
// menu edit the shared file (and are unavailable where the file may not be changed), two
// users see each other's edits, and a file that goes away leaves the copy's rows to work
// with while the window stays quick to answer.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include "gui/server_list_model.h"
#include "gui/team_actions.h"
#include "gui/team_watcher.h"
#include "iiko_core/domain_profiles.h"
#include "iiko_core/paths.h"
#include "iiko_core/server_identity.h"
#include "iiko_core/servers.h"
#include "login_support.h"
#include "platform/env.h"
#include "sandbox.h"
#include "state/profile_backups.h"
#include "state/server_list_actions.h"
#include "state/team_edits.h"
#include "state/team_list.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace fs = std::filesystem;
using gui_test::Home;
using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;
using gui_test::choose_from_menu;
using gui_test::menu_action;
using gui_test::open_row_menu;

namespace {

// Generous: a bound against a hang, never a measure of speed.
constexpr int WAIT_MS = 20000;

const QString GREEN = QStringLiteral("#D9F2E2");
const QString YELLOW = QStringLiteral("#FFF0C2");
const QString RED = QStringLiteral("#FBE0E2");
const QString BLUE = QStringLiteral("#DCEBFF");

state::TeamRow team_row(const char* name, const char* addr, const char* port, const char* path,
                        const char* color = "", const char* login = "") {
    return {{name, addr, port, "https", "", path}, color, login};
}

// The team's file: three servers, the second of which the user's own profile holds too
// (the same address, port and path under another name); the first on a port and a path
// of its own.
const std::vector<state::TeamRow> TEAM = {
    team_row("Команда один", "t1.example", "9443", "/resto2", "#D9F2E2", "команда1"),
    team_row("Общий у команды", "shared.example", "443", "/resto", "#FBE0E2", "команда-общий"),
    team_row("Команда два", "t2.example", "443", "/resto"),
};

// The user's own profile: the shared server first, then one of theirs alone.
void write_own_profile(const Sandbox& sandbox) {
    sandbox.write_profile({{"Мой общий", "shared.example"}, {"Мой", "own.example"}});
}

void write_team(const fs::path& file, const std::vector<state::TeamRow>& rows) {
    fs::create_directories(file.parent_path());
    // In one step, as a save on the share leaves it: a look never meets it half written.
    fs::path next = file;
    next += ".new";
    test_support::write_bytes(next, state::team_list_csv(rows));
    fs::rename(next, file);
}

// The servers of the file as it is now, by their keys; empty when it gives no list.
QStringList team_keys(const fs::path& file) {
    QStringList keys;
    if (const state::TeamRead read = state::read_team_list(file); read.ok()) {
        for (const state::TeamRow& row : read.list->rows) {
            keys << QString::fromStdString(iiko_core::server_key(row.server));
        }
    }
    return keys;
}

std::optional<state::TeamRow> team_row_of(const fs::path& file, const std::string& addr) {
    if (const state::TeamRead read = state::read_team_list(file); read.ok()) {
        for (const state::TeamRow& row : read.list->rows) {
            if (row.server.addr == addr) {
                return row;
            }
        }
    }
    return std::nullopt;
}

gui::TeamWatcher* team_watcher(Window& window) {
    return window.root().findChild<gui::TeamWatcher*>(QStringLiteral("team_watcher"));
}

gui::TeamActions* team_actions(Window& window) {
    return window.root().findChild<gui::TeamActions*>();
}

// The settings of a user whose window shows the team's list `typed`.
state::SettingsMap team_settings(const std::string& typed, const fs::path& exe = {}) {
    state::SettingsMap settings = state::SettingsMap::object();
    settings["team_list"] = typed;
    settings["check_servers"] = false;
    if (!exe.empty()) {
        settings["iiko_exe"] = exe.string();
    }
    return settings;
}

// Waits until the list shows `count` rows with the team's mark.
bool wait_for_team_rows(Window& window, int count) {
    return QTest::qWaitFor(
        [&] {
            auto* model = window.list()->model();
            int marked = 0;
            for (int row = 0; row < model->rowCount(); ++row) {
                marked +=
                    model->index(row, gui::ServerListModel::NAME).data(Qt::DecorationRole).isValid()
                        ? 1
                        : 0;
            }
            return marked == count;
        },
        WAIT_MS);
}

int row_of(const Window& window, const QString& address) {
    return int(window.row_addresses().indexOf(address));
}

QVariant cell(const Window& window, int row, int column, int role) {
    return window.list()->model()->index(row, column).data(role);
}

// The team's items of the selection's row menu are there, disabled, with `tip`.
void verify_team_items_unavailable(Window& window, const QString& tip) {
    QMenu* menu = open_row_menu(window);
    QVERIFY(menu);
    for (const char* name : {"team_color_action", "team_delete_action"}) {
        QAction* action = menu_action(menu, name);
        QVERIFY2(action, name);
        QVERIFY(!action->isEnabled());
        QCOMPARE(action->toolTip(), tip);
    }
    menu->close();
}

// Picks the swatch `label` in the color picker the window has open.
bool pick_color(Window& window, const QString& label) {
    QPointer<QDialog> picker = window.dialog("color_picker");
    if (!picker) {
        return false;
    }
    for (QPushButton* button :
         picker->findChildren<QPushButton*>(QStringLiteral("swatch_button"))) {
        if (button->text() == label) {
            QTest::mouseClick(button, Qt::LeftButton);
            Window::settle();
            return true;
        }
    }
    return false;
}

// Chooses `label` in the view choice with the keys, as a user does.
void choose_view(Window& window, const QString& label) {
    auto* combo = gui_test::find_named<QComboBox>(window.root(), "view_combo");
    const int wanted = combo->findText(label);
    while (combo->currentIndex() < wanted) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    while (combo->currentIndex() > wanted) {
        QTest::keyClick(combo, Qt::Key_Up);
    }
    Window::settle();
}

// Opens the add dialog and types a server into it; the dialog.
QDialog* open_add_dialog(Window& window, const QString& name, const QString& addr) {
    window.click("add_button");
    QDialog* dialog = window.dialog("add_server_dialog");
    if (dialog) {
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "name_entry"), name);
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "addr_entry"), addr);
    }
    return dialog;
}

// The value of the client's argument that starts with `prefix`.
std::optional<std::string> argument(const std::vector<std::string>& args,
                                    const std::string& prefix) {
    for (const auto& arg : args) {
        if (arg.rfind(prefix, 0) == 0) {
            return arg.substr(prefix.size());
        }
    }
    return std::nullopt;
}

// Signs in to the selected server with a login and a password typed in, and gives the server the
// client was made to open (its domain profile's); none when no client started.
std::optional<iiko_core::ServerRecord> sign_in(Window& window, const StandinClient& client) {
    fs::remove(client.record());
    Window::set_text(window.login_field(), QStringLiteral("ivan"));
    Window::set_text(window.password_field(), QStringLiteral("пароль"));
    QTest::mouseClick(window.login_button(), Qt::LeftButton);
    if (!gui_test::wait_for_login_end(window)) {
        return std::nullopt;
    }
    const auto folder = argument(client.recorded(), "/AdditionalTmpFolder=");
    if (!folder) {
        return std::nullopt;
    }
    return iiko_core::server_named_by(iiko_core::domain_config_path(*folder));
}

bool same_server(const std::optional<iiko_core::ServerRecord>& a,
                 const iiko_core::ServerRecord& b) {
    return a && iiko_core::server_identity(*a) == iiko_core::server_identity(b);
}

// ---- The second user, a process of its own (this program, run with PEER_ENV) ----

constexpr const char* PEER_ENV = "ORVINTA_TEAM_PEER";
constexpr const char* PEER_ADDR = "peer.example";

// Runs in the child: a user of their own (settings folder, APPDATA, home) whose window
// shows the team's list `file` and makes one edit of it: "add" adds PEER_ADDR through the
// add dialog, "color" gives it the yellow through the row menu's team section. Exits 0
// once the file holds the change and the edit has ended.
int run_peer(const QString& action, const fs::path& file) {
    Sandbox sandbox;
    Home home;
    sandbox.write_profile({{"Свой у второго", "second-own.example"}});
    sandbox.write_settings(team_settings(platform::path_to_utf8(file)));
    Window window;
    if (!wait_for_team_rows(window, action == "add" ? 1 : 2)) {
        qWarning("peer: the team's rows never showed: %s",
                 qPrintable(window.row_addresses().join(u',')));
        return 2;
    }
    if (action == "add") {
        QDialog* dialog =
            open_add_dialog(window, QStringLiteral("От второго"), QString::fromLatin1(PEER_ADDR));
        if (!dialog) {
            return 3;
        }
        QTest::mouseClick(gui_test::find_named<QRadioButton>(*dialog, "to_team_radio"),
                          Qt::LeftButton);
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
    } else {
        window.select_rows({row_of(window, QString::fromLatin1(PEER_ADDR))});
        if (!choose_from_menu(window, "team_color_action") ||
            !pick_color(window, QStringLiteral("Жёлтый"))) {
            return 4;
        }
    }
    const bool done = QTest::qWaitFor(
        [&] {
            const auto row = team_row_of(file, PEER_ADDR);
            return row && (action == "add" || row->color == YELLOW.toStdString()) &&
                   !team_actions(window)->editing();
        },
        WAIT_MS);
    if (!done) {
        qWarning("peer: the edit never reached the file: %s",
                 qPrintable(window.messages_after(0).join(u'\n')));
        return 5;
    }
    return 0;
}

// Runs the second user's `action` on `file` as a process of its own, while this one's
// window goes on; whether it made its change.
bool peer_edits(const QString& action, const fs::path& file) {
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(PEER_ENV), action);
    env.insert(QStringLiteral("ORVINTA_TEAM_PEER_FILE"),
               QString::fromStdString(platform::path_to_utf8(file)));
    peer.setProcessEnvironment(env);
    peer.setProcessChannelMode(QProcess::ForwardedChannels);
    peer.start(QCoreApplication::applicationFilePath(), {});
    if (!peer.waitForStarted(WAIT_MS)) {
        return false;
    }
    // The event loop of this window turns meanwhile: it follows the file as it goes.
    if (!QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, 3 * WAIT_MS)) {
        peer.kill();
        peer.waitForFinished();
        return false;
    }
    return peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0;
}

#ifdef Q_OS_LINUX
// The file on a share that keeps a reader waiting: a write lease held on it makes every
// open of it by anyone else wait until the lease is let go (as an opportunistic lock on
// an SMB share does). Never opens the file again itself.
class HeldFile {
public:
    explicit HeldFile(const fs::path& file) : fd_(::open(file.c_str(), O_WRONLY | O_CLOEXEC)) {
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    }
    ~HeldFile() { release(); }
    bool held() const { return held_; }
    // Someone's open of the file waits for the lease to go (the kernel lists the lease as
    // being broken).
    bool reader_waits() const {
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
            return false;
        }
        std::ifstream locks("/proc/locks");
        const std::string inode = ":" + std::to_string(st.st_ino) + " ";
        for (std::string line; std::getline(locks, line);) {
            if (line.find("LEASE") != std::string::npos &&
                line.find("BREAKING") != std::string::npos &&
                line.find(inode) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    void release() {
        if (fd_ >= 0) {
            ::fcntl(fd_, F_SETLEASE, F_UNLCK);
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
    bool held_ = false;
};
#endif

}  // namespace

class TeamListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifdef Q_OS_LINUX
        // A lease broken by an open sends SIGIO to its holder, this process.
        ::signal(SIGIO, SIG_IGN);
#endif
    }

    void team_rows_join_the_own_list_each_view_shows_its_own_and_the_view_is_kept() {
        Sandbox sandbox;
        write_own_profile(sandbox);
        const fs::path file = sandbox.root() / "share" / "team.csv";
        write_team(file, TEAM);
        // As the user typed it, not as the file system spells it.
        const std::string typed = (sandbox.root() / "share").string() + "/./team.csv";
        state::SettingsMap settings = team_settings(typed);
        // The user's own colors: the shared server's wins over the team's, and a server of
        // the team alone takes one as well.
        settings["server_colors"] = {{"shared.example", BLUE.toStdString()},
                                     {"t2.example", YELLOW.toStdString()}};
        sandbox.write_settings(settings);
        {
            Window window;
            QVERIFY(wait_for_team_rows(window, 3));
            // One row per server: the shared one is the user's, under the user's name.
            QCOMPARE(window.row_names(),
                     (QStringList{"Мой общий", "Мой", "Команда один", "Команда два"}));
            QCOMPARE(window.row_addresses(), (QStringList{"shared.example", "own.example",
                                                          "t1.example:9443/resto2", "t2.example"}));
            QCOMPARE(window.count_text(), QStringLiteral("всего 4"));
            const QString from =
                QStringLiteral("Из списка команды: ") + QString::fromStdString(typed);
            for (int row = 0; row < 4; ++row) {
                const bool team = row != 1;
                QCOMPARE(cell(window, row, gui::ServerListModel::NAME, Qt::DecorationRole)
                             .value<QIcon>()
                             .isNull(),
                         !team);
                QVERIFY(
                    !cell(window, row, gui::ServerListModel::ADDR, Qt::DecorationRole).isValid());
                QCOMPARE(cell(window, row, gui::ServerListModel::NAME, Qt::ToolTipRole)
                             .toString()
                             .startsWith(from),
                         team);
            }
            QCOMPARE(window.row_color(0), QColor(BLUE));
            QVERIFY(!window.row_color(1).isValid());
            QCOMPARE(window.row_color(2), QColor(GREEN));
            QCOMPARE(window.row_color(3), QColor(YELLOW));

            auto* combo = gui_test::find_named<QComboBox>(window.root(), "view_combo");
            QVERIFY(combo->isVisible());
            QStringList labels;
            for (int i = 0; i < combo->count(); ++i) {
                labels << combo->itemText(i);
            }
            QCOMPARE(labels, (QStringList{"Все", "Мои", "Команда"}));
            struct View {
                QString label;
                QStringList names;
                QString count;
            };
            for (const View& view :
                 {View{"Мои", {"Мой общий", "Мой"}, "показано 2 из 4"},
                  View{"Команда", {"Мой общий", "Команда один", "Команда два"}, "показано 3 из 4"},
                  View{"Все", {"Мой общий", "Мой", "Команда один", "Команда два"}, "всего 4"}}) {
                choose_view(window, view.label);
                QCOMPARE(window.row_names(), view.names);
                QCOMPARE(window.count_text(), view.count);
                QCOMPARE(sandbox.read_settings()["list_view"], view.label.toStdString());
            }

            // The search and the color filter find the team's rows by their own texts and
            // colors.
            Window::type(window.search_field(), QStringLiteral("КОМАНДА"));
            QCOMPARE(window.row_names(), (QStringList{"Команда один", "Команда два"}));
            QCOMPARE(window.count_text(), QStringLiteral("показано 2 из 4"));
            Window::set_text(window.search_field(), QStringLiteral("9443"));
            QCOMPARE(window.row_names(), QStringList{"Команда один"});
            Window::set_text(window.search_field(), QString());
            window.color_filter()->setCurrentIndex(
                window.color_filter()->findText(QStringLiteral("Зелёный")));
            QCOMPARE(window.row_names(), QStringList{"Команда один"});
            window.color_filter()->setCurrentIndex(0);
            choose_view(window, QStringLiteral("Команда"));
        }
        // A new window opens on the view last chosen.
        Window window;
        QVERIFY(wait_for_team_rows(window, 3));
        QCOMPARE(gui_test::find_named<QComboBox>(window.root(), "view_combo")->currentText(),
                 QStringLiteral("Команда"));
        QCOMPARE(window.row_names(), (QStringList{"Мой общий", "Команда один", "Команда два"}));
        QCOMPARE(window.count_text(), QStringLiteral("показано 3 из 4"));
    }

    void a_team_server_signs_in_as_any_other_and_the_profile_gains_no_entry() {
        Sandbox sandbox;
        write_own_profile(sandbox);
        StandinClient client(sandbox);
        const fs::path file = sandbox.root() / "share" / "team.csv";
        write_team(file, TEAM);
        sandbox.write_settings(team_settings(platform::path_to_utf8(file), client.exe()));
        Window window;
        QVERIFY(wait_for_team_rows(window, 3));
        window.select_rows({row_of(window, QStringLiteral("t1.example:9443/resto2"))});
        QVERIFY(same_server(sign_in(window, client), TEAM[0].server));
        QCOMPARE(window.status(),
                 QStringLiteral("Авторизация запущена для сервера «Команда один»"));
        // The profile's own list is as it was: the team's server is no entry of it.
        QCOMPARE(iiko_core::load_servers_from(iiko_core::DEFAULT_CONFIG).size(), std::size_t{2});
        QVERIFY(sandbox.read_default().find("t1.example") == std::string::npos);
        QCOMPARE(window.row_names(),
                 (QStringList{"Мой общий", "Мой", "Команда один", "Команда два"}));
    }

    void in_individual_mode_the_teams_login_fills_in_unless_the_user_has_their_own() {
        Sandbox sandbox;
        write_own_profile(sandbox);
        const fs::path file = sandbox.root() / "share" / "team.csv";
        std::vector<state::TeamRow> team = TEAM;
        team[2].login = "команда2";
        write_team(file, team);
        state::SettingsMap settings = team_settings(platform::path_to_utf8(file));
        settings["login_mode"] = "individual";
        settings["server_logins"] = {{"t2.example", {{"login", "мой-логин"}}}};
        sandbox.write_settings(settings);
        Window window;
        QVERIFY(wait_for_team_rows(window, 3));
        struct Case {
            const char* address;
            const char* login;
        };
        for (const Case& c : {Case{"t1.example:9443/resto2", "команда1"},  // the team's
                              Case{"t2.example", "мой-логин"},             // the user's wins
                              Case{"shared.example", "команда-общий"},     // a shared server
                              Case{"own.example", ""}}) {                  // none anywhere
            window.select_rows({row_of(window, QString::fromUtf8(c.address))});
            QCOMPARE(window.login_field()->text(), QString::fromUtf8(c.login));
            QCOMPARE(window.password_field()->text(), QString());
        }
    }

    void the_add_dialog_adds_to_the_team_only_when_a_team_list_is_set() {
        Sandbox sandbox;
        write_own_profile(sandbox);
        const fs::path file = sandbox.root() / "share" / "team.csv";
        write_team(file, TEAM);
        {
            Window window;
            QPointer<QDialog> dialog = open_add_dialog(window, "Без команды", "none.example");
            QVERIFY(dialog);
            QVERIFY(!dialog->findChild<QRadioButton*>(QStringLiteral("to_team_radio")));
            QVERIFY(!dialog->findChild<QRadioButton*>(QStringLiteral("to_own_radio")));
            dialog->close();
            // Nor is the view offered without a team's list.
            QVERIFY(!gui_test::find_named<QComboBox>(window.root(), "view_combo")->isVisible());
        }
        sandbox.write_settings(team_settings(platform::path_to_utf8(file)));
        Window window;
        QVERIFY(wait_for_team_rows(window, 3));
        QPointer<QDialog> dialog = open_add_dialog(window, "Новый общий", "new.example");
        QVERIFY(dialog);
        auto* to_own = gui_test::find_named<QRadioButton>(*dialog, "to_own_radio");
        auto* to_team = gui_test::find_named<QRadioButton>(*dialog, "to_team_radio");
        QCOMPARE(to_own->text(), QStringLiteral("В мой список"));
        QCOMPARE(to_team->text(), QStringLiteral("В список команды"));
        QVERIFY(to_own->isChecked());
        QVERIFY(to_team->isEnabled());
        QTest::mouseClick(to_team, Qt::LeftButton);
        const std::string profile = sandbox.read_default();
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(window.row_addresses().contains("new.example"), WAIT_MS);
        QCOMPARE(team_keys(file), (QStringList{"t1.example:9443/resto2", "shared.example",
                                               "t2.example", "new.example"}));
        QCOMPARE(team_row_of(file, "new.example")->server.name, std::string("Новый общий"));
        QCOMPARE(sandbox.read_default(), profile);
        const int row = row_of(window, "new.example");
        QVERIFY(!cell(window, row, gui::ServerListModel::NAME, Qt::DecorationRole)
                     .value<QIcon>()
                     .isNull());
        QTRY_VERIFY_WITH_TIMEOUT(
            window.messages_after(0).contains(
                QStringLiteral("Сервер «Новый общий» (new.example) добавлен в список команды")),
            WAIT_MS);
    }

    void the_row_menu_removes_from_the_team_after_asking_and_sets_the_teams_color() {
        Sandbox sandbox;
        write_own_profile(sandbox);
        const fs::path file = sandbox.root() / "share" / "team.csv";
        write_team(file, TEAM);
        sandbox.write_settings(team_settings(platform::path_to_utf8(file)));
        Window window;
        QVERIFY(wait_for_team_rows(window, 3));
        const std::string before = test_support::read_bytes(file);

        // "Нет": the file stays as it was.
        window.select_rows({row_of(window, "t1.example:9443/resto2")});
        QVERIFY(choose_from_menu(window, "team_delete_action"));
        QCOMPARE(window.shown().back().kind, QStringLiteral("ask"));
        QCOMPARE(window.shown().back().title, QString::fromUtf8(state::DELETE_QUESTION_TITLE));
        QCOMPARE(window.shown().back().text,
                 QString::fromStdString(state::team_delete_question({TEAM[0].server})));
        Window::settle();
        QCOMPARE(test_support::read_bytes(file), before);
        // A server of the team alone is no entry of the user's profile to delete: the
        // menu's own delete is unavailable, and the list's delete button asks the team's
        // question.
        QMenu* menu = open_row_menu(window);
        QVERIFY(menu_action(menu, "delete_action"));
        QVERIFY(!menu_action(menu, "delete_action")->isEnabled());
        menu->close();
        const std::size_t asked = window.shown().size();
        window.click("delete_button");
        QCOMPARE(window.shown().size(), asked + 1);
        QCOMPARE(window.shown().back().text,
                 QString::fromStdString(state::team_delete_question({TEAM[0].server})));
        Window::settle();
        QCOMPARE(test_support::read_bytes(file), before);

        window.prompter_answers_yes();
        QVERIFY(choose_from_menu(window, "team_delete_action"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.row_addresses().contains("t1.example:9443/resto2"),
                                 WAIT_MS);
        QCOMPARE(team_keys(file), (QStringList{"shared.example", "t2.example"}));
        // The file as it was before the delete is kept among the copies.
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(state::profile_copies_dir())) {
            if (entry.path().filename().string().rfind("Team-", 0) == 0) {
                copies.push_back(entry.path());
            }
        }
        QCOMPARE(copies.size(), std::size_t{1});
        QCOMPARE(test_support::read_bytes(copies.front()), before);
        QTRY_VERIFY_WITH_TIMEOUT(!team_actions(window)->editing(), WAIT_MS);

        // The team section's color is the file's, for every user.
        window.select_rows({row_of(window, "t2.example")});
        QVERIFY(choose_from_menu(window, "team_color_action"));
        QVERIFY(pick_color(window, QStringLiteral("Зелёный")));
        QTRY_COMPARE_WITH_TIMEOUT(window.row_color(row_of(window, "t2.example")), QColor(GREEN),
                                  WAIT_MS);
        QCOMPARE(team_row_of(file, "t2.example")->color, GREEN.toStdString());
        // The user's own colors are not touched by it.
        QVERIFY(!sandbox.read_settings().contains("server_colors") ||
                sandbox.read_settings()["server_colors"].empty());

        // The user's own color for the same row wins over the team's, and stays theirs.
        QTRY_VERIFY_WITH_TIMEOUT(!team_actions(window)->editing(), WAIT_MS);
        window.select_rows({row_of(window, "t2.example")});
        QVERIFY(choose_from_menu(window, "color_action"));
        QVERIFY(pick_color(window, QStringLiteral("Синий")));
        QCOMPARE(window.row_color(row_of(window, "t2.example")), QColor(BLUE));
        QCOMPARE(sandbox.read_settings()["server_colors"]["t2.example"], BLUE.toStdString());
        QCOMPARE(team_row_of(file, "t2.example")->color, GREEN.toStdString());
    }

    void a_read_only_file_offers_no_team_edits_and_says_why() {
        Sandbox sandbox;
        write_own_profile(sandbox);
        const fs::path file = sandbox.root() / "share" / "team.csv";
        write_team(file, TEAM);
        fs::permissions(file,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        sandbox.write_settings(team_settings(platform::path_to_utf8(file)));
        Window window;
        QVERIFY(wait_for_team_rows(window, 3));
        const QString tip =
            QString::fromStdString(state::team_read_only_tip("файл только для чтения"));
        QTRY_COMPARE_WITH_TIMEOUT(team_actions(window)->edits_unavailable(), tip, WAIT_MS);

        window.select_rows({row_of(window, "t2.example")});
        verify_team_items_unavailable(window, tip);

        QPointer<QDialog> dialog = open_add_dialog(window, "Новый", "new.example");
        QVERIFY(dialog);
        auto* to_team = gui_test::find_named<QRadioButton>(*dialog, "to_team_radio");
        QVERIFY(!to_team->isEnabled());
        QCOMPARE(to_team->toolTip(), tip);
        QVERIFY(gui_test::find_named<QRadioButton>(*dialog, "to_own_radio")->isChecked());
        dialog->close();
        QCOMPARE(team_keys(file).size(), 3);
    }

    void a_second_users_edits_show_in_the_first_users_window() {
        // The second user runs as a process of this program of its own: the settings
        // folder and the client's APPDATA are the process's, so two users cannot share one.
        Sandbox sandbox;
        Home home;
        write_own_profile(sandbox);
        const fs::path file = sandbox.root() / "share" / "team.csv";
        write_team(file, {TEAM[2]});
        sandbox.write_settings(team_settings(platform::path_to_utf8(file)));
        Window window;
        QVERIFY(wait_for_team_rows(window, 1));
        team_watcher(window)->set_poll_interval(200);

        QVERIFY(peer_edits(QStringLiteral("add"), file));
        QTRY_VERIFY_WITH_TIMEOUT(window.row_addresses().contains(PEER_ADDR), WAIT_MS);
        const int row = row_of(window, PEER_ADDR);
        QCOMPARE(window.row_names().at(row), QStringLiteral("От второго"));
        QVERIFY(!window.row_color(row).isValid());

        QVERIFY(peer_edits(QStringLiteral("color"), file));
        QTRY_COMPARE_WITH_TIMEOUT(window.row_color(row_of(window, PEER_ADDR)), QColor(YELLOW),
                                  WAIT_MS);
        // Nothing of the other user's own list came along.
        QVERIFY(!window.row_addresses().contains("second-own.example"));
    }

    void a_file_gone_leaves_the_copy_to_work_with_and_its_return_follows_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("why");
        QTest::newRow("replaced by garbage") << "garbage"
                                             << "файл не является списком серверов";
        QTest::newRow("deleted") << "delete"
                                 << "файл не найден";
    }
    void a_file_gone_leaves_the_copy_to_work_with_and_its_return_follows() {
        QFETCH(QString, how);
        QFETCH(QString, why);
        Sandbox sandbox;
        write_own_profile(sandbox);
        StandinClient client(sandbox);
        const fs::path file = sandbox.root() / "share" / "team.csv";
        write_team(file, TEAM);
        sandbox.write_settings(team_settings(platform::path_to_utf8(file), client.exe()));
        Window window;
        QVERIFY(wait_for_team_rows(window, 3));
        gui::TeamWatcher* watcher = team_watcher(window);
        watcher->set_poll_interval(50);
        const QStringList rows = window.row_addresses();
        const qsizetype log_start = window.log_lines().size();

        if (how == "garbage") {
            fs::path next = file;
            next += ".new";
            test_support::write_bytes(next, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
            fs::rename(next, file);
        } else {
            fs::remove(file);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            window.status().startsWith(QStringLiteral("Список команды недоступен (%1)").arg(why)),
            WAIT_MS);
        // The copy is the last good read's: the time in the line is when that was.
        const auto copy = state::read_team_copy(state::team_copy_file());
        QVERIFY(copy);
        const QString line =
            QString::fromStdString(state::team_unavailable_line(why.toStdString(), copy->when));
        QCOMPARE(window.status(), line);
        // Looked at again and again: the line said once, the copy's rows shown as before.
        const int reads = watcher->reads();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->reads() >= reads + 3, WAIT_MS);
        QCOMPARE(window.messages_after(log_start).count(line), 1);
        QCOMPARE(window.row_addresses(), rows);
        QVERIFY(wait_for_team_rows(window, 3));

        window.select_rows({row_of(window, "t1.example:9443/resto2")});
        verify_team_items_unavailable(window, line);
        QPointer<QDialog> dialog = open_add_dialog(window, "Новый", "new.example");
        QVERIFY(dialog);
        QVERIFY(!gui_test::find_named<QRadioButton>(*dialog, "to_team_radio")->isEnabled());
        dialog->close();
        Window::settle();

        // A server of the copy signs in as it did from the file.
        QVERIFY(same_server(sign_in(window, client), TEAM[0].server));

        // The file back, with a server more: the list follows it, and it may be edited again.
        std::vector<state::TeamRow> back = TEAM;
        back.push_back(team_row("Вернувшийся", "back.example", "443", "/resto"));
        write_team(file, back);
        QTRY_VERIFY_WITH_TIMEOUT(window.row_addresses().contains("back.example"), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(window.messages_after(log_start).contains(
                                     QString::fromUtf8(gui::TeamWatcher::AVAILABLE_AGAIN_LINE)),
                                 WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(team_actions(window)->edits_unavailable(), QString(), WAIT_MS);
        QCOMPARE(window.messages_after(log_start).count(line), 1);
    }

#ifdef Q_OS_LINUX
    void while_a_look_at_the_file_waits_a_search_filters_at_once() {
        Sandbox sandbox;
        write_own_profile(sandbox);
        const fs::path file = sandbox.root() / "share" / "team.csv";
        write_team(file, TEAM);
        sandbox.write_settings(team_settings(platform::path_to_utf8(file)));
        Window window;
        QVERIFY(wait_for_team_rows(window, 3));
        gui::TeamWatcher* watcher = team_watcher(window);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher->looking(), WAIT_MS);

        // A new content that the share keeps a reader of waiting for.
        std::vector<state::TeamRow> changed = TEAM;
        changed.push_back(team_row("Позже", "later.example", "443", "/resto"));
        fs::path next = file;
        next += ".new";
        test_support::write_bytes(next, state::team_list_csv(changed));
        // Held before it takes the file's place, so that no look reads it first.
        HeldFile held(next);
        QVERIFY(held.held());
        fs::rename(next, file);
        watcher->set_poll_interval(50);
        // A look has begun reading the file and waits at its open.
        QTRY_VERIFY_WITH_TIMEOUT(held.reader_waits(), WAIT_MS);
        QVERIFY(watcher->looking());

        Window::type(window.search_field(), QStringLiteral("два"));
        QCOMPARE(window.row_names(), QStringList{"Команда два"});
        QVERIFY(watcher->looking());
        QVERIFY(!window.row_addresses().contains("later.example"));

        // The share answers at last: the list follows the file.
        held.release();
        Window::set_text(window.search_field(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(window.row_addresses().contains("later.example"), WAIT_MS);
    }
#endif
};

// As ORVINTA_GUI_TEST_MAIN, and the second user's window when the test runs this program
// as one.
int main(int argc, char** argv) {
    gui_test::prepare_environment();
    QApplication application(argc, argv);
    if (!gui::install_qt_translation()) {
        qFatal("Qt's Russian translation could not be read");
    }
    if (const QString action = qEnvironmentVariable(PEER_ENV); !action.isEmpty()) {
        return run_peer(action, platform::path_from_utf8(
                                    qEnvironmentVariable("ORVINTA_TEAM_PEER_FILE").toStdString()));
    }
    TeamListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_team_list.moc"
