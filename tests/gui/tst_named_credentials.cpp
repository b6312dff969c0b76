// Named credentials in the window: thirty servers given one credential in one action
// (after a search, from "Ещё"), a login to any of them sending its login and password, a
// change of the password once changing it for all, "Свой" bringing a server's own back, a
// delete in the settings that asks and leaves its servers on "Свой", and no password in
// the settings file, the log or the program's output after all of it.
#include <numeric>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include "login_support.h"

using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;
using json = nlohmann::ordered_json;

namespace {

constexpr int SHARED_COUNT = 30;
const QString PASSWORD = QStringLiteral("тайна склада");
const QString NEW_PASSWORD = QStringLiteral("новая тайна");
const QString OWN_PASSWORD = QStringLiteral("свой пароль");

// What the Qt message handler saw while a test ran: the program's own output.
QStringList g_output;
void keep_output(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_output << message;
}

// Thirty "Склад NN" servers at s01.example … s30.example and one "Офис".
std::vector<std::pair<std::string, std::string>> servers() {
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 1; i <= SHARED_COUNT; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        list.push_back({"Склад " + n, "s" + n + ".example"});
    }
    list.push_back({"Офис", "office.example"});
    return list;
}

json saved_settings(const Sandbox& sandbox) {
    return json::parse(sandbox.read_settings_text());
}

// A login of the selected server; the client's arguments and the login the profile got.
struct Sent {
    std::vector<std::string> args;
    QString login;
};
Sent log_in(Window& window, const StandinClient& client) {
    std::filesystem::remove(client.record());
    QTest::mouseClick(window.login_button(), Qt::LeftButton);
    if (!gui_test::wait_for_login_end(window)) {
        return {};
    }
    Sent sent{client.recorded(), {}};
    const QString prefix = QStringLiteral("Обновлён <Login> в Default-конфиге: ");
    for (const QString& message :
         gui_test::messages_from(window.log_lines(), QStringLiteral("Подключение к серверу"))) {
        if (message.startsWith(prefix)) {
            sent.login = message.mid(prefix.size());
        }
    }
    return sent;
}

std::string password_argument(const QString& password) {
    return "/password=" + password.toStdString();
}

QComboBox* access_combo(Window& window) {
    return gui_test::find_named<QComboBox>(window.root(), "access_combo");
}

// Chooses `text` in the card's "Доступ", as the user does.
void choose_access(Window& window, const QString& text) {
    QComboBox* combo = access_combo(window);
    const int index = combo->findText(text);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    Window::settle();
}

}  // namespace

class NamedCredentialsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { g_output.clear(); }

    void thirty_servers_share_one_credential_and_none_leaks_its_password() {
        Sandbox sandbox;
        sandbox.write_profile(servers());
        StandinClient client(sandbox);
        sandbox.write_settings({{"login_mode", "individual"},
                                {"iiko_exe", client.exe().string()},
                                {"named_credentials", {{"Склад", {{"login", "кладовщик"}}}}},
                                {"server_logins", {{"s07.example", {{"login", "свой"}}}}}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        store->write("orvinta", "set:Склад", PASSWORD.toStdString());
        store->write("orvinta", "server:s07.example", OWN_PASSWORD.toStdString());
        const QtMessageHandler before = qInstallMessageHandler(keep_output);
        Window window(true, std::move(store));

        // All the servers a search shows, given the credential in one action from "Ещё".
        Window::set_text(window.search_field(), QStringLiteral("Склад"));
        Window::settle();
        QCOMPARE(window.row_names().size(), SHARED_COUNT);
        std::vector<int> rows(SHARED_COUNT);
        std::iota(rows.begin(), rows.end(), 0);
        window.select_rows(rows);
        QAction* assign = gui_test::find_named<QMenu>(window.root(), "more_menu")
                              ->findChild<QAction*>(QStringLiteral("more_access_action"));
        QVERIFY(assign);
        const qsizetype lines = window.log_lines().size();
        assign->trigger();
        Window::settle();
        QDialog* picker = window.dialog("access_picker");
        QVERIFY(picker);
        QPushButton* shared =
            gui_test::find_by_accessible_name<QPushButton>(*picker, QStringLiteral("Склад"));
        QVERIFY(shared);
        QTest::mouseClick(shared, Qt::LeftButton);
        Window::settle();
        QCOMPARE(window.messages_after(lines),
                 QStringList{QStringLiteral("Доступ «Склад» назначен серверам: 30")});
        const json access = saved_settings(sandbox)["server_access"];
        QCOMPARE(access.size(), std::size_t(SHARED_COUNT));
        QVERIFY(!access.contains("office.example"));

        // A login to any of them sends the credential's login and password.
        window.select_rows({16});
        QCOMPARE(access_combo(window)->currentText(), QStringLiteral("Склад"));
        QCOMPARE(window.login_field()->text(), QStringLiteral("кладовщик"));
        QCOMPARE(window.password_field()->text(), PASSWORD);
        QCOMPARE(window.password_field()->echoMode(), QLineEdit::Password);
        Sent sent = log_in(window, client);
        QCOMPARE(sent.login, QStringLiteral("кладовщик"));
        QCOMPARE(sent.args.back(), password_argument(PASSWORD));
        QVERIFY(window.shown().empty());  // nothing changed: nothing asked

        // A new password typed once, agreed to once, is every server's.
        window.prompter_answers_yes();
        Window::set_text(window.password_field(), NEW_PASSWORD);
        sent = log_in(window, client);
        QCOMPARE(sent.args.back(), password_argument(NEW_PASSWORD));
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown().front().kind, QStringLiteral("ask"));
        QVERIFY2(window.shown().front().text.contains(QStringLiteral("серверов: 30")),
                 qPrintable(window.shown().front().text));
        for (const int row : {0, 29}) {
            window.select_rows({row});
            QCOMPARE(window.password_field()->text(), NEW_PASSWORD);
        }
        sent = log_in(window, client);
        QCOMPARE(sent.login, QStringLiteral("кладовщик"));
        QCOMPARE(sent.args.back(), password_argument(NEW_PASSWORD));

        // "Свой" for one of them brings its own back; the others keep the credential.
        window.select_rows({6});
        choose_access(window, QStringLiteral("Свой"));
        QCOMPARE(window.login_field()->text(), QStringLiteral("свой"));
        QCOMPARE(window.password_field()->text(), OWN_PASSWORD);
        sent = log_in(window, client);
        QCOMPARE(sent.login, QStringLiteral("свой"));
        QCOMPARE(sent.args.back(), password_argument(OWN_PASSWORD));
        QCOMPARE(saved_settings(sandbox)["server_access"]["s07.example"], std::string(""));
        window.select_rows({7});
        QCOMPARE(window.password_field()->text(), NEW_PASSWORD);
        QCOMPARE(window.store().entries().at({"orvinta", "set:Склад"}), NEW_PASSWORD.toStdString());

        qInstallMessageHandler(before);
        // Neither password is anywhere but the store: not the settings, the log or the
        // program's output.
        const QString settings_text = QString::fromStdString(sandbox.read_settings_text());
        const QString log = window.log_lines().join(u'\n');
        const QString output = g_output.join(u'\n');
        for (const QString& secret : {PASSWORD, NEW_PASSWORD, OWN_PASSWORD}) {
            QVERIFY2(!settings_text.contains(secret), qPrintable(secret));
            QVERIFY2(!log.contains(secret), qPrintable(secret));
            QVERIFY2(!output.contains(secret), qPrintable(secret));
        }
        QVERIFY(settings_text.contains(QStringLiteral("Склад")));
    }

    void deleting_a_credential_in_use_asks_and_leaves_its_servers_on_their_own() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}, {"Два", "two.example"}});
        sandbox.write_settings(
            {{"login_mode", "individual"},
             {"named_credentials",
              {{"Склад", {{"login", "кладовщик"}}}, {"Бар", {{"login", "б"}}}}},
             {"server_access", {{"one.example", "Склад"}, {"two.example", "Склад"}}},
             {"server_logins", {{"one.example", {{"login", "свой"}}}}}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        store->write("orvinta", "set:Склад", "тайна");
        Window window(true, std::move(store));
        window.select_rows({0});
        QCOMPARE(window.login_field()->text(), QStringLiteral("кладовщик"));

        window.click("settings_button");
        QDialog* settings = window.dialog("settings_dialog");
        QVERIFY(settings);
        auto* table = gui_test::find_named<QTableWidget>(*settings, "named_credentials_table");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("2"));
        table->selectRow(0);

        // No: nothing goes.
        Window::click(*settings, "remove_named_button");
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown().back().title, QStringLiteral("Удалить доступ?"));
        QVERIFY2(window.shown().back().text.contains(QStringLiteral("серверов: 2")),
                 qPrintable(window.shown().back().text));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(window.store().entries().count({"orvinta", "set:Склад"}), std::size_t(1));

        window.prompter_answers_yes();
        Window::click(*settings, "remove_named_button");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Бар"));
        QCOMPARE(window.store().entries().count({"orvinta", "set:Склад"}), std::size_t(0));
        const json saved = saved_settings(sandbox);
        QCOMPARE(saved["server_access"], json({{"one.example", ""}, {"two.example", ""}}));
        QVERIFY(!saved["named_credentials"].contains("Склад"));
        // The selected server is on its own at once.
        QCOMPARE(access_combo(window)->currentText(), QStringLiteral("Свой"));
        QCOMPARE(window.login_field()->text(), QStringLiteral("свой"));
    }

    void the_settings_add_rename_and_set_a_password_for_a_credential() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        sandbox.write_settings(
            {{"login_mode", "individual"}, {"server_access", {{"one.example", "Склад"}}}});
        Window window;
        window.click("settings_button");
        QDialog* settings = window.dialog("settings_dialog");
        auto* table = gui_test::find_named<QTableWidget>(*settings, "named_credentials_table");
        auto* name = gui_test::find_named<QLineEdit>(*settings, "named_name_entry");
        auto* login = gui_test::find_named<QLineEdit>(*settings, "named_login_entry");
        auto* password = gui_test::find_named<QLineEdit>(*settings, "named_password_entry");
        Window::set_text(name, QStringLiteral("Кладовая"));
        Window::set_text(login, QStringLiteral("кладовщик"));
        Window::set_text(password, QStringLiteral("п1"));
        Window::click(*settings, "add_named_button");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("сохранён"));

        // A name already there is refused with a box.
        Window::click(*settings, "add_named_button");
        QCOMPARE(window.shown().size(), std::size_t(1));
        QCOMPARE(window.shown().back().title, QStringLiteral("Доступ не добавлен"));
        QCOMPARE(table->rowCount(), 1);

        // Renamed to the name the server already chose: it now finds it, password and all.
        table->selectRow(0);
        Window::set_text(name, QStringLiteral("Склад"));
        Window::set_text(password, QStringLiteral("п2"));
        Window::click(*settings, "change_named_button");
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Склад"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("1"));
        QCOMPARE(window.store().entries(),
                 (std::map<std::pair<std::string, std::string>, std::string>{
                     {{"orvinta", "set:Склад"}, "п2"}}));
        Window::click(*settings, "clear_named_password_button");
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("нет"));
        QVERIFY(window.store().entries().empty());
        QVERIFY(sandbox.read_settings_text().find("п1") == std::string::npos);
    }
};

ORVINTA_GUI_TEST_MAIN(NamedCredentialsTest)
#include "tst_named_credentials.moc"
