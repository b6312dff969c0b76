// The team's list names a named credential ("Доступ") for its servers: a user who has one
// of that name signs in with it; a user who lacks it gets the team's login and an empty
// password, and the first login with the password saved creates it from what was typed;
// the user's own choice for a server wins over the team's.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "login_support.h"
#include "sandbox.h"

using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;

namespace {

const QString STORE_PASSWORD = QStringLiteral("тайна склада");

int row_of(const Window& window, const QString& name) {
    return static_cast<int>(window.row_names().indexOf(name));
}

void select(Window& window, const QString& name) {
    const int row = row_of(window, name);
    QVERIFY2(row >= 0, qPrintable(name));
    window.select_rows({row});
    Window::settle();
}

std::vector<std::string> log_in(Window& window, const StandinClient& client) {
    std::filesystem::remove(client.record());
    QTest::mouseClick(window.login_button(), Qt::LeftButton);
    if (!gui_test::wait_for_login_end(window)) {
        return {};
    }
    return client.recorded();
}

bool has(const std::vector<std::string>& args, const std::string& arg) {
    return std::find(args.begin(), args.end(), arg) != args.end();
}

}  // namespace

class TeamAccessTest : public QObject {
    Q_OBJECT

private slots:
    void the_teams_credential_is_used_created_at_the_first_login_and_the_users_choice_wins() {
        Sandbox sandbox;
        sandbox.write_profile({{"Офис", "office.example"}});
        StandinClient client(sandbox);
        const std::filesystem::path team = sandbox.path("share/servers.csv");
        test_support::write_bytes(team,
                                  "Название;Адрес;Логин;Доступ\r\n"
                                  "Бар;bar.example;бармен;Склад\r\n"
                                  "Кафе;cafe.example;админ;Сеть\r\n");
        sandbox.write_settings({{"login_mode", "individual"},
                                {"iiko_exe", client.exe().string()},
                                {"save_password", true},
                                {"team_list", team.string()},
                                {"named_credentials", {{"Склад", {{"login", "кладовщик"}}}}}});
        auto store = std::make_unique<gui_test::MemoryCredentialStore>();
        store->write("orvinta", "set:Склад", STORE_PASSWORD.toStdString());
        Window window(true, std::move(store));
        // The team's list is read after the first paint, off the window's thread.
        QTRY_VERIFY_WITH_TIMEOUT(row_of(window, QStringLiteral("Кафе")) >= 0, 10000);

        // A name the user has: its login and password, also sent to the client.
        select(window, QStringLiteral("Бар"));
        QCOMPARE(window.login_field()->text(), QStringLiteral("кладовщик"));
        QCOMPARE(window.password_field()->text(), STORE_PASSWORD);
        const auto bar = log_in(window, client);
        QVERIFY(has(bar, "/password=" + STORE_PASSWORD.toStdString()));

        // A name the user lacks: the team's login, no password; the login with the password
        // saved makes the credential of that name.
        select(window, QStringLiteral("Кафе"));
        QCOMPARE(window.login_field()->text(), QStringLiteral("админ"));
        QCOMPARE(window.password_field()->text(), QString());
        Window::set_text(window.password_field(), QStringLiteral("сетевой пароль"));
        const auto cafe = log_in(window, client);
        QVERIFY(has(cafe, "/password=сетевой пароль"));
        const auto made = window.store().read("orvinta", "set:Сеть");
        QVERIFY(made);
        QCOMPARE(QString::fromStdString(*made), QStringLiteral("сетевой пароль"));
        QVERIFY(window.log_lines().filter(
                    QStringLiteral("Доступ «Сеть» создан из введённых логина и пароля"))
                    .size() == 1);

        // The user's own choice for the server wins over the team's name.
        select(window, QStringLiteral("Бар"));
        auto* access = gui_test::find_named<QComboBox>(window.root(), "access_combo");
        const int own = access->findText(QStringLiteral("Свой"));
        QVERIFY(own >= 0);
        access->setCurrentIndex(own);
        emit access->activated(own);
        Window::settle();
        select(window, QStringLiteral("Офис"));
        select(window, QStringLiteral("Бар"));
        QCOMPARE(access->currentText(), QStringLiteral("Свой"));
        QVERIFY(window.password_field()->text() != STORE_PASSWORD);

        // No password in the settings file or the team's file.
        const std::string settings = sandbox.read_settings_text();
        QVERIFY(settings.find("сетевой пароль") == std::string::npos);
        QVERIFY(settings.find(STORE_PASSWORD.toStdString()) == std::string::npos);
        QVERIFY(test_support::read_bytes(team).find("сетевой") == std::string::npos);
    }
};

ORVINTA_GUI_TEST_MAIN(TeamAccessTest)
#include "tst_team_access.moc"
