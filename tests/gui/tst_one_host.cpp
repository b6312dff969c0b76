// One host serving several restaurants on ports and paths of their own, beside two
// servers whose addresses share their first label: every action on a row takes that
// row's server and no other (its color, its login and password, its domain profile,
// its link and shortcut, the add of another port, the delete question).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include "gui/server_list_panel.h"
#include "iiko_core/domain_profiles.h"
#include "iiko_core/paths.h"
#include "iiko_core/server_identity.h"
#include "login_support.h"
#include "sandbox.h"
#include "state/settings.h"
#include "state/start_arguments.h"

namespace fs = std::filesystem;
using gui_test::Sandbox;
using gui_test::Home;
using gui_test::StandinClient;
using gui_test::Window;
using gui_test::choose_from_menu;

namespace {

struct Listed {
    const char* name;
    const char* addr;
    const char* port;
    const char* path;
    // The same text is expected as the key in server_colors, after "server:" in the credential
    // store and at the end of the server's link.
    const char* key;     // what the address column shows
    // The first server signed in to with a given first label gets the short folder, here "127" or
    // "10". The later ones get a folder from their whole key, with ":" and "/" turned into "_".
    const char* folder;  // the domain profile its logins use, signed in to in this order
};

// The order is part of the data: an index here is also the row number in the window and the turn
// in which the server signs in. Swapping the last two would swap which of them owns the folder
// "10".
const std::vector<Listed> LISTED = {
    {"Бета основной", "127.0.0.5", "443", "/resto", "127.0.0.5", "127"},
    {"Бета второй порт", "127.0.0.5", "8081", "/resto", "127.0.0.5:8081", "127.0.0.5_8081"},
    {"Бета второй путь", "127.0.0.5", "8081", "/resto2", "127.0.0.5:8081/resto2",
     "127.0.0.5_8081_resto2"},
    {"Десять пять", "10.0.0.5", "443", "/resto", "10.0.0.5", "10"},
    {"Десять шесть", "10.0.0.6", "443", "/resto", "10.0.0.6", "10.0.0.6"},
};

// The values go into the XML without escaping, so the names and paths in LISTED must not contain
// characters such as "&" or "<".
std::string profile_text() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n";
    for (const Listed& s : LISTED) {
        // The explicit std::string makes the rest of the chain string concatenation; two char
        // pointers cannot be added.
        xml += std::string("  <ServersList>\n    <ServerName>") + s.name +
               "</ServerName>\n    <ServerAddr>" + s.addr + "</ServerAddr>\n    <Port>" + s.port +
               "</Port>\n    <Protocol>https</Protocol>\n    <ServerSubUrl>" + s.path +
               "</ServerSubUrl>\n  </ServersList>\n";
    }
    return xml + "  <Login>old</Login>\n</config>\n";
}

// Uses the same "https" that profile_text writes, so the result can be compared with what is read
// back from a domain profile.
iiko_core::ServerIdentity identity_of(const Listed& s) {
    return iiko_core::server_identity({s.name, s.addr, s.port, "https", "", s.path});
}

// The value of the client's argument that starts with `prefix`.
std::optional<std::string> argument(const std::vector<std::string>& args, const std::string& prefix) {
    // The first match wins. No match gives nullopt, which the callers can tell from an argument
    // that is present with an empty value.
    for (const auto& arg : args) {
        // rfind with position 0 can match only at the very start, so a prefix found further inside
        // an argument does not count.
        if (arg.rfind(prefix, 0) == 0) {
            return arg.substr(prefix.size());
        }
    }
    return std::nullopt;
}

}  // namespace

// The tests start from the same five-server profile and address rows by their index in LISTED.
// Three of the servers share one host and two share only the first label "10", so an action that
// looked up its server by host or by first label would hit the wrong row.
class OneHostTest : public QObject {
    Q_OBJECT

private slots:
    // Signs in to the five servers in turn, then goes back over them to see that no later login
    // changed an earlier server's fields, stored password or domain profile.
    void each_row_signs_in_with_its_own_credentials_and_domain_profile() {
        Sandbox sandbox;
        sandbox.write_default(profile_text());
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()},
                                {"login_mode", "individual"},
                                {"check_servers", false}});
        Window window;
        QStringList keys;
        for (const Listed& s : LISTED) {
            keys << QString::fromUtf8(s.key);
        }
        // Settles that row i is LISTED[i], which the index-based selections below depend on.
        QCOMPARE(window.row_addresses(), keys);

        std::vector<std::string> first_label_profiles;
        for (std::size_t i = 0; i < LISTED.size(); ++i) {
            const Listed& s = LISTED[i];
            // Removes the previous login's record, so the arguments read below can only come from
            // this one. On the first pass there is no file, and remove simply returns false.
            fs::remove(client.record());
            window.select_rows({int(i)});
            Window::settle();
            // Nothing of the rows signed in before shows in this one's fields.
            QCOMPARE(window.login_field()->text(), QString());
            QCOMPARE(window.password_field()->text(), QString());
            // The index goes into both values, so a login or password that lands on another row
            // shows whose it was.
            Window::set_text(window.login_field(), QStringLiteral("логин %1").arg(i));
            Window::set_text(window.password_field(), QStringLiteral("пароль %1").arg(i));
            QTest::mouseClick(window.login_button(), Qt::LeftButton);
            QVERIFY(gui_test::wait_for_login_end(window));
            const auto args = client.recorded();
            // Comparing optionals makes a missing argument fail as a mismatch, without reading an
            // empty optional.
            QCOMPARE(argument(args, "/AdditionalTmpFolder="), std::optional<std::string>(s.folder));
            // The client opens on the server chosen: its domain profile names it.
            const auto named = iiko_core::server_named_by(iiko_core::domain_config_path(s.folder));
            QVERIFY(named);
            // Name, address, port and path come from LISTED again, so a profile left pointing at a
            // neighbour on the same host fails here.
            QVERIFY(iiko_core::server_identity(*named) == identity_of(s));
            QCOMPARE(window.status(),
                     QStringLiteral("Авторизация запущена для сервера «%1»").arg(s.name));
            // Rows 0 and 3 own the short folders "127" and "10". Their bytes are kept right after
            // their own login, before the servers that could compete for the folder sign in.
            if (i == 0 || i == 3) {
                first_label_profiles.push_back(
                    test_support::read_bytes(iiko_core::domain_config_path(s.folder)));
            }
        }
        // The first-label profiles stay as their own servers' logins left them.
        QCOMPARE(test_support::read_bytes(iiko_core::domain_config_path("127")),
                 first_label_profiles[0]);
        QCOMPARE(test_support::read_bytes(iiko_core::domain_config_path("10")),
                 first_label_profiles[1]);

        // Each row shows its own login and password again, and each is stored apart.
        for (std::size_t i = LISTED.size(); i-- > 0;) {
            // The rows are visited from 4 down to 0, against the order of the logins.
            window.select_rows({int(i)});
            Window::settle();
            QCOMPARE(window.login_field()->text(), QStringLiteral("логин %1").arg(i));
            QCOMPARE(window.password_field()->text(), QStringLiteral("пароль %1").arg(i));
            QCOMPARE(window.store().entries().at({"orvinta", std::string("server:") + LISTED[i].key}),
                     QStringLiteral("пароль %1").arg(i).toStdString());
        }

        // A second login to a server of its own folder uses that folder again.
        fs::remove(client.record());
        window.select_rows({4});
        Window::settle();
        QTest::mouseClick(window.login_button(), Qt::LeftButton);
        QVERIFY(gui_test::wait_for_login_end(window));
        QCOMPARE(argument(client.recorded(), "/AdditionalTmpFolder="),
                 std::optional<std::string>("10.0.0.6"));
    }

    void each_row_has_its_own_color_link_and_shortcut() {
        Sandbox sandbox;
        sandbox.write_default(profile_text());
        StandinClient client(sandbox);
        sandbox.write_settings({{"iiko_exe", client.exe().string()},
                                {"check_servers", false},
                                {"server_colors", {{"127.0.0.5", "#FBE0E2"}}}});
        Home home;
        // The desktop folder is made first, as the shortcuts are expected in it.
        fs::create_directories(home.desktop());
        Window window;
        // A color kept under the address is the plain entry's alone.
        QCOMPARE(window.row_color(0), QColor("#FBE0E2"));
        QVERIFY(!window.row_color(1).isValid());
        QVERIFY(!window.row_color(2).isValid());

        window.select_rows({1});
        window.click("color_button");
        // A QPointer turns null if the dialog is deleted, where a plain pointer would be left
        // dangling.
        QPointer<QDialog> picker = window.dialog("color_picker");
        QVERIFY(picker);
        for (QPushButton* button :
             picker->findChildren<QPushButton*>(QStringLiteral("swatch_button"))) {
            if (button->text() == QStringLiteral("Зелёный")) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        Window::settle();
        QCOMPARE(window.row_color(0), QColor("#FBE0E2"));
        // Only row 1 may change: its neighbours on the same host keep the red they had or stay
        // without a color.
        QCOMPARE(window.row_color(1), QColor("#D9F2E2"));
        QVERIFY(!window.row_color(2).isValid());
        // The new color is stored under the key with the port, beside the old entry. Comparing the
        // dumped text also fixes the order of the two.
        QCOMPARE(state::load_settings()["server_colors"].dump(),
                 std::string(R"({"127.0.0.5":"#FBE0E2","127.0.0.5:8081":"#D9F2E2"})"));

        // Each row's link selects that row, from any other; its shortcut holds the same.
        std::vector<std::string> links;
        for (std::size_t i = 0; i < LISTED.size(); ++i) {
            window.select_rows({int(i)});
            Window::settle();
            QVERIFY2(choose_from_menu(window, "copy_link_action"), qPrintable(QString::number(i)));
            links.push_back(QGuiApplication::clipboard()->text().toStdString());
            QVERIFY(choose_from_menu(window, "shortcut_action"));
            // The shortcut's file is named after the server, so five different names give five
            // files and none is overwritten.
            const std::string shortcut =
                test_support::read_bytes(home.desktop() / (std::string(LISTED[i].name) + ".desktop"));
            // The option and the link are looked for as two separately quoted arguments, with the
            // link exactly as it was copied to the clipboard.
            QVERIFY2(shortcut.find("\"--login\" \"" + links.back() + "\"") != std::string::npos,
                     shortcut.c_str());
        }
        QCOMPARE(links, (std::vector<std::string>{
                            "orvinta://server/127.0.0.5", "orvinta://server/127.0.0.5:8081",
                            "orvinta://server/127.0.0.5:8081/resto2", "orvinta://server/10.0.0.5",
                            "orvinta://server/10.0.0.6"}));
        for (std::size_t i = 0; i < LISTED.size(); ++i) {
            // Another row is selected first, so the link has to move the selection to pass. For i
            // = 4 the remainder wraps round to row 0.
            window.select_rows({int((i + 1) % LISTED.size())});
            Window::settle();
            window.main().act_on_start(state::parse_start_arguments({links[i]}));
            Window::settle();
            QCOMPARE(window.selected_rows(), std::vector<int>{int(i)});
        }

        // The shortcut's --login signs in to its own row.
        Window::set_text(window.login_field(), QStringLiteral("Иван"));
        Window::set_text(window.password_field(), QStringLiteral("p"));
        // Row 0 is selected while the link names row 2, so a login that followed the selection and
        // not the link would go to the wrong server.
        window.select_rows({0});
        Window::settle();
        window.main().act_on_start(state::parse_start_arguments({"--login", links[2]}));
        QVERIFY(gui_test::wait_for_login_end(window));
        QCOMPARE(argument(client.recorded(), "/AdditionalTmpFolder="),
                 std::optional<std::string>("127"));  // the first-label profile was still free
        const auto named = iiko_core::server_named_by(iiko_core::domain_config_path("127"));
        QVERIFY(named);
        // The folder alone would not settle it, since "127" is also what row 0 would get on a
        // first login. The server named inside the profile tells the two apart.
        QVERIFY(iiko_core::server_identity(*named) == identity_of(LISTED[2]));
        QCOMPARE(window.status(),
                 QStringLiteral("Авторизация запущена для сервера «Бета второй путь»"));
    }

    void another_port_is_added_and_the_delete_question_names_each_server() {
        Sandbox sandbox;
        sandbox.write_default(profile_text());
        sandbox.write_settings({{"check_servers", false}});
        Window window;
        window.click("add_button");
        QPointer<QDialog> dialog = window.dialog("add_server_dialog");
        QVERIFY(dialog);
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "name_entry"),
                         QStringLiteral("Бета третий порт"));
        // The port is typed as part of the address, and the record checked below must hold them
        // apart.
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "addr_entry"),
                         QStringLiteral("127.0.0.5:8082"));
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        Window::settle();
        // The QPointer is null once the dialog has been deleted, which shows that the save was
        // accepted and closed it.
        QVERIFY(dialog.isNull());
        QCOMPARE(window.row_addresses().last(), QStringLiteral("127.0.0.5:8082"));
        // Neither protocol nor path was typed, so "https" and "/resto" come from the add itself.
        QCOMPARE(window.server_list()->servers().back(),
                 (iiko_core::ServerRecord{"Бета третий порт", "127.0.0.5", "8082", "https", "",
                                          "/resto"}));

        // The same server again is refused, naming the one listed.
        window.click("add_button");
        dialog = window.dialog("add_server_dialog");
        QVERIFY(dialog);
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "name_entry"),
                         QStringLiteral("Ещё раз"));
        // Written differently on purpose: with the scheme and a trailing slash it still means the
        // third row, so the duplicate check has to compare identities and not the typed text.
        Window::set_text(gui_test::find_named<QLineEdit>(*dialog, "addr_entry"),
                         QStringLiteral("https://127.0.0.5:8081/resto2/"));
        QTest::mouseClick(gui_test::find_named<QPushButton>(*dialog, "save_button"),
                          Qt::LeftButton);
        QCOMPARE(window.shown().back().title, QStringLiteral("Сервер уже добавлен"));
        QVERIFY(window.shown().back().text.contains(QStringLiteral("127.0.0.5:8081/resto2")));
        // After the refusal the dialog is still there and has to be closed before the main window
        // is used again.
        dialog->reject();
        Window::settle();

        // Read after the add, so the comparison at the end covers the delete question alone.
        const std::string before = sandbox.read_default();
        // Drops the refusal's box, so that the count below is of the delete question only.
        window.shown().clear();
        // These two share host and port and differ only in the path; a question listing bare
        // addresses would show the same line twice.
        window.select_rows({1, 2});
        window.click("delete_button");
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown().front().text,
                 QStringLiteral("Удалить 2 сервер(ов)?\n\n127.0.0.5:8081\n127.0.0.5:8081/resto2"));
        QCOMPARE(sandbox.read_default(), before);  // answered No
    }
};

QTEST_MAIN(OneHostTest)
#include "tst_one_host.moc"
