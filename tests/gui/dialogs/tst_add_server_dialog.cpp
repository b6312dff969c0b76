// The add-server dialog over real profile files: its field checks, the duplicate test
// against the list shown, the profile store's own refusals, the errors of a profile
// that cannot be read or written, and the dialog closing only once a server was added.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "dialog_fixture.h"
#include "gui/dialogs/add_server_dialog.h"
#include "iiko_core/paths.h"

using dialog_test::ListWindow;
using dialog_test::Sandbox;
using orvinta::AddServerDialog;

class TestAddServerDialog : public QObject {
    Q_OBJECT

private:
    // A dialog on `window` wired to its on_add, the fields typed as the user would.
    static AddServerDialog* open(ListWindow& window) {
        auto* dialog = new AddServerDialog(
            &window.root(), window.prompter,
            [&window](const std::string& name, const std::string& addr, QWidget* owner) {
                return window.on_add(name, addr, owner);
            });
        dialog_test::settle();
        return dialog;
    }
    static void fill(AddServerDialog* dialog, const QString& name, const QString& addr) {
        // As pasted: a tab cannot be typed into a field, but it can be pasted.
        dialog->name_entry()->clear();
        dialog->addr_entry()->clear();
        dialog->name_entry()->insert(name);
        dialog->addr_entry()->insert(addr);
    }

private slots:
    void opens_modal_with_its_labels_and_fields() {
        Sandbox sandbox;
        ListWindow window;
        window.root().show();
        QPointer<AddServerDialog> dialog = open(window);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Добавить сервер"));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->size(), QSize(500, 310));
        QCOMPARE(dialog->minimumSize(), QSize(500, 310));
        QCOMPARE(dialog->maximumSize(), QSize(500, 310));
        QCOMPARE(dialog->parentWidget(), &window.root());
        QStringList labels;
        for (auto* label : dialog->findChildren<QLabel*>()) {
            labels << label->text();
        }
        QVERIFY(labels.contains(QStringLiteral("Новый сервер")));
        QVERIFY(labels.contains(QStringLiteral("Название")));
        QVERIFY(labels.contains(QStringLiteral("Адрес (например, my-restaurant.iiko.it)")));
        QCOMPARE(dialog->name_entry()->accessibleName(), QStringLiteral("Название"));
        QCOMPARE(dialog->addr_entry()->accessibleName(),
                 QStringLiteral("Адрес (например, my-restaurant.iiko.it)"));
        QVERIFY(dialog->name_entry()->text().isEmpty());
        QVERIFY(dialog->addr_entry()->text().isEmpty());
        // Enter in a field presses no button.
        QVERIFY(!dialog->save_button()->autoDefault() && !dialog->cancel_button()->autoDefault());
        QCOMPARE(dialog->save_button()->property("role").toString(), QStringLiteral("primary"));
        // Enter in a field neither saves nor cancels.
        fill(dialog, QStringLiteral("Кафе"), QStringLiteral("cafe.iiko.it"));
        QTest::keyClick(dialog->addr_entry(), Qt::Key_Return);
        dialog_test::settle();
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        QCOMPARE(window.log_lines.size(), 0u);
        // "Отмена" first, "Сохранить" right after it.
        QVERIFY(dialog->cancel_button()->x() < dialog->save_button()->x());
        QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        dialog_test::settle();
        QVERIFY(dialog.isNull());
    }

    void field_checks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString empty_title = QStringLiteral("Не все поля заполнены");
        const QString empty_text = QStringLiteral("Укажите название и адрес сервера.");
        const QString addr_title = QStringLiteral("Проверьте адрес");
        const QString addr_text = QStringLiteral("Введите доменное имя сервера без пробелов.");
        QTest::newRow("no name") << ""
                                 << "cafe.iiko.it" << empty_title << empty_text;
        QTest::newRow("blank name") << "   "
                                    << "cafe.iiko.it" << empty_title << empty_text;
        QTest::newRow("no address") << "Кафе"
                                    << "" << empty_title << empty_text;
        QTest::newRow("blank address")
            << "Кафе" << QStringLiteral("\u3000 ") << empty_title << empty_text;
        QTest::newRow("space inside") << "Кафе"
                                      << "cafe iiko.it" << addr_title << addr_text;
        QTest::newRow("tab inside") << "Кафе"
                                    << "cafe\tiiko.it" << addr_title << addr_text;
        QTest::newRow("no dot") << "Кафе"
                                << "localhost" << addr_title << addr_text;
    }
    void field_checks() {
        QFETCH(QString, name);
        QFETCH(QString, addr);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const std::string before = sandbox.read_profile();
        ListWindow window;
        QPointer<AddServerDialog> dialog = open(window);
        fill(dialog, name, addr);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QCOMPARE(window.prompter.shown.size(), 1u);
        const auto& box = window.prompter.shown[0];
        QCOMPARE(box.kind, QStringLiteral("warning"));
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, text);
        QCOMPARE(box.owner, dialog.data());
        // The dialog stays open with what was typed; nothing was written or logged.
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        QCOMPARE(dialog->name_entry()->text(), name);
        QCOMPARE(dialog->addr_entry()->text(), addr);
        QCOMPARE(sandbox.read_profile(), before);
        QVERIFY(window.log_lines.empty());
        dialog->close();
    }

    void adds_trimmed_values_and_closes() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        ListWindow window;
        QPointer<AddServerDialog> dialog = open(window);
        // A name of a listed server is fine for a new address.
        fill(dialog, QStringLiteral("  Alpha\u00A0"), QStringLiteral("\tcafe.iiko.it  "));
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QVERIFY(dialog.isNull());
        QVERIFY(window.prompter.shown.empty());
        QCOMPARE(dialog_test::addrs_of(window.servers),
                 (std::vector<std::string>{"alpha.example.com", "cafe.iiko.it"}));
        QCOMPARE(window.servers[1].name, std::string("Alpha"));
        QCOMPARE(window.redraws, 1);
        QVERIFY(sandbox.read_profile().find("<ServerAddr>cafe.iiko.it</ServerAddr>") !=
                std::string::npos);
        QCOMPARE(window.log_lines,
                 (std::vector<std::string>{"✅ Сервер 'Alpha' добавлен (cafe.iiko.it)"}));
    }

    void refuses_a_listed_address_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("listed_name");
        QTest::newRow("letter case") << "ALPHA.Example.COM"
                                     << "Alpha";
        QTest::newRow("full case folding") << QStringLiteral("STRAßE.example.de") << "Улица";
        QTest::newRow("trailing slashes typed") << "alpha.example.com//"
                                                << "Alpha";
        QTest::newRow("trailing slash listed") << "beta.example.com"
                                               << "Beta";
        QTest::newRow("surrounding space") << "  beta.example.com/ "
                                           << "Beta";
    }
    void refuses_a_listed_address() {
        QFETCH(QString, typed);
        QFETCH(QString, listed_name);
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"},
                               {"Улица", "strasse.example.de"},
                               {"Beta", "beta.example.com/"}});
        const std::string before = sandbox.read_profile();
        ListWindow window;
        QPointer<AddServerDialog> dialog = open(window);
        fill(dialog, QStringLiteral("Новый"), typed);
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QCOMPARE(window.prompter.shown.size(), 1u);
        const auto& box = window.prompter.shown[0];
        QCOMPARE(box.kind, QStringLiteral("warning"));
        QCOMPARE(box.title, QStringLiteral("Сервер уже добавлен"));
        // The address as it went to the check: trimmed, otherwise as typed.
        QCOMPARE(box.text, QStringLiteral("Сервер с адресом «%1» уже существует:\n%2")
                               .arg(typed.trimmed(), listed_name));
        QCOMPARE(box.owner, dialog.data());
        QVERIFY(!dialog.isNull());
        QCOMPARE(sandbox.read_profile(), before);
        QVERIFY(!std::filesystem::exists(iiko_core::default_config_backup()));
        QVERIFY(window.log_lines.empty());
        dialog->close();
    }

    void stays_open_when_the_profile_store_refuses() {
        // An address the file holds in an entry the list does not show, and no Default
        // profile at all: the reason is the log line, no box, the dialog stays.
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}, {"", "hidden.example.com"}});
        const std::string before = sandbox.read_profile();
        ListWindow window;
        QCOMPARE(window.servers.size(), 1u);
        QPointer<AddServerDialog> dialog = open(window);
        fill(dialog, QStringLiteral("Скрытый"), QStringLiteral("hidden.example.com"));
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QVERIFY(!dialog.isNull());
        QVERIFY(window.prompter.shown.empty());
        QCOMPARE(window.log_lines,
                 (std::vector<std::string>{"❌ Сервер с адресом 'hidden.example.com' уже есть"}));
        QCOMPARE(sandbox.read_profile(), before);

        std::filesystem::remove(iiko_core::DEFAULT_CONFIG);
        window.log_lines.clear();
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QVERIFY(!dialog.isNull());
        QVERIFY(window.prompter.shown.empty());
        QCOMPARE(window.log_lines.size(), 1u);
        QVERIFY(window.log_lines[0].rfind("❌ Не найден ", 0) == 0);
        QVERIFY(!sandbox.has_profile());
        QCOMPARE(window.redraws, 0);
        // Cancelling afterwards leaves everything as it was.
        QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        dialog_test::settle();
        QVERIFY(dialog.isNull());
        QVERIFY(!sandbox.has_profile());
    }

    void reports_a_profile_that_cannot_be_read_or_written() {
        Sandbox sandbox;
        // Read at start: not well-formed. Adding is refused, nothing is written.
        sandbox.write_raw_profile("<config>\n  <ServersList>\n</config>\n");
        const std::string broken = sandbox.read_profile();
        ListWindow window;
        QVERIFY(window.load_error.has_value());
        QPointer<AddServerDialog> dialog = open(window);
        fill(dialog, QStringLiteral("Кафе"), QStringLiteral("cafe.iiko.it"));
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QCOMPARE(window.prompter.shown.size(), 1u);
        QCOMPARE(window.prompter.shown[0].kind, QStringLiteral("error"));
        QCOMPARE(window.prompter.shown[0].title, QStringLiteral("Список серверов не прочитан"));
        QVERIFY(window.prompter.shown[0].text.contains(
            QString::fromStdString(iiko_core::DEFAULT_CONFIG.string())));
        QVERIFY(window.prompter.shown[0].text.contains(QStringLiteral("Строка 3")));
        QCOMPARE(window.prompter.shown[0].owner, dialog.data());
        QVERIFY(!dialog.isNull());
        QCOMPARE(sandbox.read_profile(), broken);
        dialog->close();

        // Read at start, then the backup cannot be written: the error names the file and
        // the system's message; the dialog stays, the profile is as it was.
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const std::string before = sandbox.read_profile();
        std::filesystem::create_directories(iiko_core::default_config_backup() / "occupied");
        ListWindow second;
        dialog = open(second);
        fill(dialog, QStringLiteral("Кафе"), QStringLiteral("cafe.iiko.it"));
        QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
        dialog_test::settle();
        QCOMPARE(second.prompter.shown.size(), 1u);
        const auto& box = second.prompter.shown[0];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Сервер не добавлен"));
        QVERIFY(
            box.text.contains(QString::fromStdString(iiko_core::default_config_backup().string())));
        QVERIFY(!dialog.isNull());
        QCOMPARE(sandbox.read_profile(), before);
        dialog->close();
    }
};

ORVINTA_DIALOG_TEST_MAIN(TestAddServerDialog)
#include "tst_add_server_dialog.moc"
