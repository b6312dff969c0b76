// The add-server dialog as "＋ Добавить сервер" opens it on the main window, over real
// profile files: its field checks, the duplicate test against the list shown, the
// profile store's own refusals, the errors of a profile that cannot be read or written,
// and the dialog closing only once a server was added, which the list then shows.
#include <filesystem>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "gui/server_list_panel.h"
#include "gui_fixture.h"
#include "iiko_core/paths.h"
#include "iiko_core/servers.h"

using gui_test::Sandbox;
using gui_test::Window;

namespace {

// The dialog that "＋ Добавить сервер" opened on `window`.
QDialog* open(Window& window) {
    // The result is null when the click opened no dialog. Tests keep it in a QPointer, because a
    // successful save or a cancel destroys the dialog.
    window.click("add_button");
    return window.dialog("add_server_dialog");
}

QLineEdit* name_entry(QDialog* dialog) {
    return gui_test::find_named<QLineEdit>(*dialog, "name_entry");
}

QLineEdit* addr_entry(QDialog* dialog) {
    return gui_test::find_named<QLineEdit>(*dialog, "addr_entry");
}

QPushButton* save_button(QDialog* dialog) {
    return gui_test::find_named<QPushButton>(*dialog, "save_button");
}

QPushButton* cancel_button(QDialog* dialog) {
    return gui_test::find_named<QPushButton>(*dialog, "cancel_button");
}

void fill(QDialog* dialog, const QString& name, const QString& addr) {
    // As pasted: a tab cannot be typed into a field, but it can be pasted.
    name_entry(dialog)->clear();
    // Both fields are emptied first because insert() adds at the cursor instead of replacing the
    // text.
    addr_entry(dialog)->clear();
    name_entry(dialog)->insert(name);
    addr_entry(dialog)->insert(addr);
}

// Clicks the button and lets the deferred delete run, so a dialog that accepted its input is
// already destroyed on return. Check the caller's QPointer before touching the dialog again.
void save(QDialog* dialog) {
    QTest::mouseClick(save_button(dialog), Qt::LeftButton);
    Window::settle();
}

}  // namespace

class TestAddServerDialog : public QObject {
    Q_OBJECT

private slots:
    void opens_modal_with_its_labels_and_fields() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        Window window;
        // The window may log while starting; counting from here leaves those lines out of
        // messages_after(first).
        const qsizetype first = window.log_lines().size();
        // A QPointer turns null when its object is destroyed, so isNull() further down proves the
        // dialog was deleted and not merely hidden.
        QPointer<QDialog> dialog = open(window);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Добавить сервер"));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        // Size, minimum and maximum are all equal, which means the user cannot resize the dialog.
        QCOMPARE(dialog->size(), QSize(500, 310));
        QCOMPARE(dialog->minimumSize(), QSize(500, 310));
        QCOMPARE(dialog->maximumSize(), QSize(500, 310));
        QCOMPARE(dialog->parentWidget(), &window.root());
        QStringList labels;
        // Collects the labels at any depth; the checks below use contains(), so their order and
        // any further labels do not matter.
        for (auto* label : dialog->findChildren<QLabel*>()) {
            labels << label->text();
        }
        QVERIFY(labels.contains(QStringLiteral("Новый сервер")));
        QVERIFY(labels.contains(QStringLiteral("Название")));
        QVERIFY(labels.contains(QStringLiteral("Адрес (например, my-restaurant.iiko.it)")));
        // A line edit has no caption of its own, so a screen reader needs the label's text as the
        // accessible name.
        QCOMPARE(name_entry(dialog)->accessibleName(), QStringLiteral("Название"));
        QCOMPARE(addr_entry(dialog)->accessibleName(),
                 QStringLiteral("Адрес (например, my-restaurant.iiko.it)"));
        QVERIFY(name_entry(dialog)->text().isEmpty());
        QVERIFY(addr_entry(dialog)->text().isEmpty());
        // The primary button is the one Enter presses (tst_dialog_keys).
        QCOMPARE(save_button(dialog)->property("role").toString(), QStringLiteral("primary"));
        QVERIFY(save_button(dialog)->isDefault());
        QVERIFY(!cancel_button(dialog)->isDefault());
        // Valid values are entered before cancelling, so the unchanged row list below shows that
        // Cancel discards an entry that could have been added.
        fill(dialog, QStringLiteral("Кафе"), QStringLiteral("cafe.iiko.it"));
        // "Отмена" first, "Сохранить" right after it.
        QVERIFY(cancel_button(dialog)->x() < save_button(dialog)->x());
        QTest::mouseClick(cancel_button(dialog), Qt::LeftButton);
        Window::settle();
        QVERIFY(dialog.isNull());
        QCOMPARE(window.row_names(), QStringList{"Alpha"});
        QCOMPARE(window.messages_after(first), QStringList());
        QVERIFY(window.shown().empty());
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
        QTest::newRow("URL without a dot in its host")
            << "Кафе"
            << "http://localhost:8080" << addr_title << addr_text;
        QTest::newRow("URL with a port out of range")
            << "Кафе"
            << "http://cafe.iiko.it:65536/resto" << addr_title
            << QStringLiteral("Порт в адресе должен быть числом от 1 до 65535.");
        QTest::newRow("a user and a password")
            << "Кафе"
            << "http://admin:secret@cafe.iiko.it/resto" << addr_title
            << QStringLiteral(
                   "Уберите из адреса имя пользователя и пароль: в списке серверов они "
                   "не хранятся, логин и пароль вводятся отдельно.");
        QTest::newRow("a query") << "Кафе"
                                 << "cafe.iiko.it/resto?x=1" << addr_title
                                 << QStringLiteral(
                                        "Уберите из адреса часть после «?»: в адресе "
                                        "сервера нет параметров.");
        QTest::newRow("a fragment")
            << "Кафе"
            << "https://cafe.iiko.it#top" << addr_title
            << QStringLiteral("Уберите из адреса часть после «#»: в адресе сервера её нет.");
        QTest::newRow("another scheme") << "Кафе"
                                        << "ftp://cafe.iiko.it" << addr_title
                                        << QStringLiteral(
                                               "Адрес сервера начинается с http:// или "
                                               "https:// либо указывается без протокола.");
        QTest::newRow("IPv6 without brackets")
            << "Кафе"
            << "2001:db8::1" << addr_title
            << QStringLiteral(
                   "Адрес IPv6 укажите в квадратных скобках, например [2001:db8::1] или "
                   "https://[2001:db8::1]:8080.");
    }
    void field_checks() {
        QFETCH(QString, name);
        QFETCH(QString, addr);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const std::string before = sandbox.read_default();
        Window window;
        const qsizetype first = window.log_lines().size();
        QPointer<QDialog> dialog = open(window);
        fill(dialog, name, addr);
        save(dialog);
        QCOMPARE(window.shown().size(), 1u);
        const auto& box = window.shown()[0];
        QCOMPARE(box.kind, QStringLiteral("warning"));
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, text);
        QCOMPARE(box.owner, dialog.data());
        // The dialog stays open with what was typed; nothing was written, logged or
        // listed.
        QVERIFY(!dialog.isNull() && dialog->isVisible());
        QCOMPARE(name_entry(dialog)->text(), name);
        QCOMPARE(addr_entry(dialog)->text(), addr);
        QCOMPARE(sandbox.read_default(), before);
        QCOMPARE(window.messages_after(first), QStringList());
        QCOMPARE(window.row_names(), QStringList{"Alpha"});
        dialog->close();
    }

    void adds_trimmed_values_shows_the_row_and_closes() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}, {"Beta", "beta.example.com"}});
        Window window;
        window.select_rows({1});
        const qsizetype first = window.log_lines().size();
        QPointer<QDialog> dialog = open(window);
        // A name of a listed server is fine for a new address.
        fill(dialog, QStringLiteral("  Alpha\u00A0"), QStringLiteral("\tcafe.iiko.it  "));
        save(dialog);
        QVERIFY(dialog.isNull());
        QVERIFY(window.shown().empty());
        QCOMPARE(window.row_names(), (QStringList{"Alpha", "Beta", "Alpha"}));
        QCOMPARE(window.row_addresses(),
                 (QStringList{"alpha.example.com", "beta.example.com", "cafe.iiko.it"}));
        QCOMPARE(window.count_text(), QStringLiteral("всего 3"));
        QVERIFY(sandbox.read_default().find("<ServerAddr>cafe.iiko.it</ServerAddr>") !=
                std::string::npos);
        QCOMPARE(window.messages_after(first),
                 QStringList{QStringLiteral("✅ Сервер 'Alpha' добавлен (cafe.iiko.it)")});
        // The new row is not selected; the selection is kept, and the status line keeps
        // the add's line.
        QCOMPARE(window.selected_rows(), std::vector<int>{1});
        QCOMPARE(window.status(), QStringLiteral("✅ Сервер 'Alpha' добавлен (cafe.iiko.it)"));
        // An add writes no settings.
        QVERIFY(!std::filesystem::exists(sandbox.settings_file()));
    }

    void a_url_gives_the_entry_its_protocol_port_and_path() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        Window window;
        const qsizetype first = window.log_lines().size();
        QPointer<QDialog> dialog = open(window);
        fill(dialog, QStringLiteral("Склад"),
             QStringLiteral(" http://stock.example.com:8080/rms "));
        save(dialog);
        QVERIFY(dialog.isNull());
        QVERIFY(window.shown().empty());
        // The host alone is the address in the profile; the list shows its port and path.
        QCOMPARE(window.row_addresses(),
                 (QStringList{"alpha.example.com", "stock.example.com:8080/rms"}));
        const iiko_core::ServerRecord added{"Склад", "stock.example.com", "8080", "http", "",
                                            "/rms"};
        QCOMPARE(iiko_core::load_servers_from(iiko_core::DEFAULT_CONFIG).back(), added);
        QCOMPARE(window.server_list()->servers().back(), added);
        QCOMPARE(window.messages_after(first),
                 QStringList{QStringLiteral("✅ Сервер 'Склад' добавлен (stock.example.com)")});

        // A port without a scheme: https at that port.
        dialog = open(window);
        fill(dialog, QStringLiteral("Кафе"), QStringLiteral("cafe.iiko.it:9080"));
        save(dialog);
        QVERIFY(dialog.isNull());
        QCOMPARE(iiko_core::load_servers_from(iiko_core::DEFAULT_CONFIG).back(),
                 (iiko_core::ServerRecord{"Кафе", "cafe.iiko.it", "9080", "https", "", "/resto"}));
    }

    void refuses_a_listed_address_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("listed_name");
        QTest::addColumn<QString>("listed_key");
        QTest::newRow("letter case") << "ALPHA.Example.COM"
                                     << "Alpha"
                                     << "alpha.example.com";
        QTest::newRow("full case folding") << QStringLiteral("STRAßE.example.de") << "Улица"
                                           << "strasse.example.de";
        QTest::newRow("trailing slash typed") << "alpha.example.com/"
                                              << "Alpha"
                                              << "alpha.example.com";
        QTest::newRow("the default port and path typed") << "https://alpha.example.com:443/resto"
                                                         << "Alpha"
                                                         << "alpha.example.com";
        QTest::newRow("trailing slash listed") << "beta.example.com"
                                               << "Beta"
                                               << "beta.example.com/";
        QTest::newRow("surrounding space") << "  beta.example.com/ "
                                           << "Beta"
                                           << "beta.example.com/";
    }
    void refuses_a_listed_address() {
        QFETCH(QString, typed);
        QFETCH(QString, listed_name);
        QFETCH(QString, listed_key);
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"},
                               {"Улица", "strasse.example.de"},
                               {"Beta", "beta.example.com/"}});
        const std::string before = sandbox.read_default();
        Window window;
        const qsizetype first = window.log_lines().size();
        QPointer<QDialog> dialog = open(window);
        fill(dialog, QStringLiteral("Новый"), typed);
        save(dialog);
        QCOMPARE(window.shown().size(), 1u);
        const auto& box = window.shown()[0];
        QCOMPARE(box.kind, QStringLiteral("warning"));
        QCOMPARE(box.title, QStringLiteral("Сервер уже добавлен"));
        // The listed server, by its key.
        QCOMPARE(box.text, QStringLiteral("Сервер с адресом «%1» уже существует:\n%2")
                               .arg(listed_key, listed_name));
        QCOMPARE(box.owner, dialog.data());
        QVERIFY(!dialog.isNull());
        QCOMPARE(sandbox.read_default(), before);
        QVERIFY(!std::filesystem::exists(iiko_core::default_config_backup()));
        QCOMPARE(window.messages_after(first), QStringList());
        QCOMPARE(window.row_names(), (QStringList{"Alpha", "Улица", "Beta"}));
        dialog->close();
    }

    void stays_open_when_the_profile_store_refuses() {
        // An address the file holds in an entry the list does not show, and no Default
        // profile at all: the reason is the log line, no box, the dialog stays.
        Sandbox sandbox;
        // The entry without a name is in the file but not in the list. The duplicate test against
        // the list therefore passes, and the store is the one to find hidden.example.com.
        sandbox.write_profile({{"Alpha", "alpha.example.com"}, {"", "hidden.example.com"}});
        const std::string before = sandbox.read_default();
        Window window;
        QCOMPARE(window.row_names(), QStringList{"Alpha"});
        qsizetype first = window.log_lines().size();
        QPointer<QDialog> dialog = open(window);
        fill(dialog, QStringLiteral("Скрытый"), QStringLiteral("hidden.example.com"));
        save(dialog);
        QVERIFY(!dialog.isNull());
        QVERIFY(window.shown().empty());
        QCOMPARE(window.messages_after(first),
                 QStringList{QStringLiteral("❌ Сервер с адресом 'hidden.example.com' уже есть")});
        QCOMPARE(sandbox.read_default(), before);

        // The profile disappears while the dialog is open. Saving again with the fields untouched
        // gets past the dialog's checks and meets a different refusal from the store.
        std::filesystem::remove(iiko_core::DEFAULT_CONFIG);
        first = window.log_lines().size();
        save(dialog);
        QVERIFY(!dialog.isNull());
        // This also shows that the fields kept their text after the first refusal: empty ones
        // would have brought up a box.
        QVERIFY(window.shown().empty());
        const QStringList lines = window.messages_after(first);
        QCOMPARE(lines.size(), 1);
        // Only the start of the line is compared, so the rest of the message is free to change.
        QVERIFY(lines[0].startsWith(QStringLiteral("❌ Не найден ")));
        // A failed add must not create a profile where there was none.
        QVERIFY(!sandbox.has_default());
        // Nothing was added, so the list is not read again.
        QCOMPARE(window.row_names(), QStringList{"Alpha"});
        // Cancelling afterwards leaves everything as it was.
        QTest::mouseClick(cancel_button(dialog), Qt::LeftButton);
        Window::settle();
        QVERIFY(dialog.isNull());
        QVERIFY(!sandbox.has_default());
    }

    void reports_a_profile_that_cannot_be_read_or_written() {
        Sandbox sandbox;
        // Read at start: not well-formed. Adding is refused before any dialog opens;
        // nothing is written.
        sandbox.write_default("<config>\n  <ServersList>\n</config>\n");
        const std::string broken = sandbox.read_default();
        {
            // The inner scope ends this window before the profile is replaced; the list is read at
            // start, so the second half needs a new window.
            Window window;
            window.shown().clear();  // the box of the start
            window.click("add_button");
            QVERIFY(window.dialog("add_server_dialog") == nullptr);
            QCOMPARE(window.shown().size(), 1u);
            const auto& box = window.shown()[0];
            QCOMPARE(box.kind, QStringLiteral("error"));
            QCOMPARE(box.title, QStringLiteral("Список серверов не прочитан"));
            QVERIFY(box.text.contains(QString::fromStdString(iiko_core::DEFAULT_CONFIG.string())));
            QVERIFY(box.text.contains(QStringLiteral("Строка 3")));
            // No dialog exists at this point, so the main window owns the box.
            QCOMPARE(box.owner, &window.root());
            QCOMPARE(sandbox.read_default(), broken);
        }

        // Read at start, then the backup cannot be written: the error names the file and
        // the system's message; the dialog stays, the profile and the list are as they
        // were.
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const std::string before = sandbox.read_default();
        // Creates a folder where the backup file belongs, with another folder inside it. A file
        // cannot be written over a folder, and a folder with contents cannot be removed by a plain
        // delete. This makes the backup fail without relying on file permissions, which an
        // administrator account could bypass.
        std::filesystem::create_directories(iiko_core::default_config_backup() / "occupied");
        Window window;
        QPointer<QDialog> dialog = open(window);
        fill(dialog, QStringLiteral("Кафе"), QStringLiteral("cafe.iiko.it"));
        save(dialog);
        QCOMPARE(window.shown().size(), 1u);
        const auto& box = window.shown()[0];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Сервер не добавлен"));
        // Only the path is checked, because the system's own message differs between platforms.
        QVERIFY(
            box.text.contains(QString::fromStdString(iiko_core::default_config_backup().string())));
        QCOMPARE(box.owner, dialog.data());
        QVERIFY(!dialog.isNull());
        // The backup comes first, and its failure has to stop the add before the profile is
        // touched.
        QCOMPARE(sandbox.read_default(), before);
        QCOMPARE(window.row_names(), QStringList{"Alpha"});
        dialog->close();
    }
};

ORVINTA_GUI_TEST_MAIN(TestAddServerDialog)
#include "tst_add_server_dialog.moc"
