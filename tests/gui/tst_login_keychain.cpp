// A login against the real credential store: run inside a private D-Bus session with a
// throwaway keyring (tests/support/keyring-session.sh), never the user's own.
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QTreeView>

#include "login_support.h"

using gui_test::Sandbox;
using gui_test::StandinClient;
using gui_test::Window;

namespace {

// What `secret-tool lookup service orvinta user <user>` prints: the stored password.
QByteArray looked_up(const QString& user) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("service"), QStringLiteral("orvinta"),
                QStringLiteral("user"), user});
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0) {
        return QByteArrayLiteral("<nothing: ") + tool.readAllStandardError() + '>';
    }
    return tool.readAllStandardOutput();
}

}  // namespace

class LoginKeychainTest : public QObject {
    Q_OBJECT

private slots:
    void a_shared_login_with_saving_on_leaves_the_password_in_the_keyring() {
        Sandbox sandbox;
        sandbox.write_profile({{"Один", "one.example"}});
        StandinClient client(sandbox);
        sandbox.write_settings(
            {{"iiko_exe", client.exe().string()}, {"login", "ivan"}, {"save_password", true}});
        const QString password = QStringLiteral("пароль с пробелом \"и\" \\");
        {
            Window window(true, nullptr, platform::make_system_credential_store());
            QCOMPARE(window.password_field()->text(), QString());  // nothing stored yet
            window.select_rows({0});
            Window::type(window.password_field(), password);
            QCOMPARE(window.password_field()->text(), password);

            QTest::keyClick(window.password_field(), Qt::Key_Return);
            QVERIFY(gui_test::wait_for_login_end(window));
            QCOMPARE(client.recorded().size(), std::size_t(3));
            QVERIFY(window.shown().empty());
            QCOMPARE(
                window.log_lines().filter(QStringLiteral("Не удалось сохранить пароль")).size(), 0);
        }
        QCOMPARE(QString::fromUtf8(looked_up(QStringLiteral("default"))), password);

        // The next start reads it back into the field.
        Window window(true, nullptr, platform::make_system_credential_store());
        QCOMPARE(window.password_field()->text(), password);
    }
};

ORVINTA_GUI_TEST_MAIN(LoginKeychainTest)
#include "tst_login_keychain.moc"
