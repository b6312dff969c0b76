// Bringing servers in from a file and writing the list out, through "Ещё" on the main
// window, on real files: the menu and its keys, the file dialog in the folder of the
// last import, the preview's rows and their states, its foot following the check boxes,
// only the checked rows written after a copy of the profile, the list read again; the
// boxes of files that are refused and of a write that fails, each leaving the profile
// byte for byte; the export of the servers shown.
#include <filesystem>

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include "gui/server_list_panel.h"
#include "gui_fixture.h"
#include "iiko_core/servers.h"
#include "platform/env.h"
#include "state/profile_backups.h"
#include "state/server_import.h"

using gui_test::Sandbox;
using gui_test::Window;
using test_support::read_bytes;
using test_support::write_bytes;
namespace fs = std::filesystem;

namespace {

// Goes through UTF-8 because QString::fromStdString reads UTF-8, while path::string() may give
// another encoding on Windows; the tests use folders with Cyrillic names such as "Общая папка".
QString qpath(const fs::path& path) {
    return QString::fromStdString(platform::path_to_utf8(path));
}

// A text field's own binding of the window's keys: the field asks for them before any
// shortcut of the window is looked for, as QLineEdit asks for Ctrl+E ("end of line") in
// the X11 key scheme of Linux desktops. (The offscreen platform of the suites has
// Windows' key scheme, so the fields here are told to ask.)
class TakesCtrlIAndE : public QObject {
public:
    using QObject::QObject;
    // Accepting a ShortcutOverride tells Qt that the focused widget wants the key itself, so it
    // comes as an ordinary key press and not as a shortcut. Returning true also keeps the event
    // from the field, whose own handling could change that answer.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The modifiers are compared for equality, so Ctrl+Shift+E and the like pass through
            // untouched.
            if (key->modifiers() == Qt::ControlModifier &&
                (key->key() == Qt::Key_I || key->key() == Qt::Key_E)) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// An environment variable set for a test's lifetime, then as it was.
class EnvironmentSwap {
public:
    // The old value is read in the initializer list, before the body overwrites it. `name` is kept
    // as a bare pointer, so it must outlive the object; the callers pass literals.
    EnvironmentSwap(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    // Destroyed at the end of the scope, also when a failed check returns early from the test, so
    // later tests never see the changed variable.
    ~EnvironmentSwap() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at a moment of its own.
    EnvironmentSwap(const EnvironmentSwap&) = delete;
    EnvironmentSwap& operator=(const EnvironmentSwap&) = delete;

private:
    const char* name_;
    // qgetenv gives an empty array both for an unset variable and for an empty one; this flag
    // tells them apart, so that an unset variable is removed again and not left empty.
    bool had_;
    QByteArray old_;
};

// Never returns null: a missing action ends the whole suite through qFatal, so the callers use the
// result unchecked.
QAction* action(Window& window, const char* name) {
    auto* found = window.root().findChild<QAction*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no action %s", name);
    }
    return found;
}

// "Ещё" → "Импортировать серверы…" with `file` chosen in the file dialog; the preview
// it opened, if any.
QDialog* import_file(Window& window, const fs::path& file) {
    // The answer has to be queued before the action is triggered, since the file dialog takes it
    // during the trigger. Null comes back when no preview opened, which the tests of refused files
    // count on.
    window.prompter().files.push_back(qpath(file));
    action(window, "import_action")->trigger();
    return window.dialog("import_dialog");
}

QTreeWidget* rows(QDialog* dialog) {
    return gui_test::find_named<QTreeWidget>(*dialog, "import_rows");
}

// Reads the label anew at each call, so a check after a key press sees the current count.
QString foot(QDialog* dialog) {
    return gui_test::find_named<QLabel>(*dialog, "import_foot")->text();
}

// Makes row `row` current and presses Space on it, as a user ticks a box.
void press_space_on(QDialog* dialog, int row) {
    // Space toggles, so a second call on the same row brings the first state back; on a row that
    // is not checkable it changes nothing. The row number counts the rows of data from 0, without
    // the file's heading line.
    QTreeWidget* tree = rows(dialog);
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(row));
    QTest::keyClick(tree, Qt::Key_Space);
    Window::settle();
}

// An absent folder counts as no copies, where directory_iterator alone would throw. The order of
// the result is unspecified, so callers look only at its size or at a single entry. It must not be
// called while a plain file occupies the folder's path: exists() is true then and the iterator
// throws.
std::vector<fs::path> copies() {
    std::vector<fs::path> found;
    if (fs::exists(state::profile_copies_dir())) {
        for (const auto& entry : fs::directory_iterator(state::profile_copies_dir())) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// A heading line and eight rows, which the tests address by number. Rows 0, 1 and 7 can be added;
// 2 repeats the profile's server in another letter case, 3 has no name, 4 has port 70000, above
// 65535, 5 repeats the address of row 0, and 6 opens a quote. A row put in between shifts the
// numbers and the "3 из 8" of the foot.
const char* const TEAM_LIST =
    "Имя;Адрес;Порт;Протокол;Путь\r\n"
    "Бета;beta.example.com;;;\r\n"
    "Склад;http://stock.example.com:8080/rms;;;\r\n"
    "Альфа;ALPHA.example.com;;;\r\n"
    ";nameless.example.com;;;\r\n"
    "Гамма;gamma.example.com;70000;;\r\n"
    "Бета снова;beta.example.com;;;\r\n"
    "\"Ёлка;elka.example.com;;;\r\n"
    "Дельта;delta.example.com;9080;http;/resto\r\n";

}  // namespace

// Each test writes its profile and settings before it makes the Window, which reads them at start.
// The Sandbox is declared first, so it is destroyed after the window that works on its files.
class TestImportDialog : public QObject {
    Q_OBJECT

private slots:
    // Checks the menu's texts first, then presses both keys at four places of focus with no file
    // queued, so each file dialog ends as cancelled.
    void the_menu_offers_both_with_their_keys() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        Window window;
        auto* more = gui_test::find_named<QPushButton>(window.root(), "more_button");
        QCOMPARE(more->text(), QStringLiteral("Ещё"));
        QVERIFY(more->menu());
        QStringList texts;
        for (QAction* item : more->menu()->actions()) {
            if (item->isSeparator()) {
                continue;
            }
            // An action without a shortcut gives an empty string here, hence the blank at the end
            // of "Назначить доступ… " in the expected list.
            texts << item->text() + " " + item->shortcut().toString();
            QVERIFY(item->isShortcutVisibleInContextMenu());
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("Импортировать серверы… Ctrl+I"),
                                     QStringLiteral("Экспортировать список… Ctrl+E"),
                                     QStringLiteral("Назначить доступ… ")}));
        // Each key opens its file dialog wherever the focus is, in a text field too (whose
        // own Ctrl+E, "end of line", does not take it); cancelled, nothing happens.
        struct Focus {
            const char* where;
            QWidget* widget;
        };
        const std::vector<Focus> places = {{"the list", window.list()},
                                           {"the search field", window.search_field()},
                                           {"the login field", window.login_field()},
                                           {"the password field", window.password_field()}};
        // Declared after the window, so it is destroyed first; Qt drops an event filter by itself
        // when the filter object goes.
        TakesCtrlIAndE binding;
        // findChildren searches the whole tree, so a line edit nested inside another widget gets
        // the filter too.
        for (QLineEdit* field : window.root().findChildren<QLineEdit*>()) {
            field->installEventFilter(&binding);
        }
        for (const Focus& place : places) {
            // Set again for each place, so that a key that ended up editing the search field would
            // show in the comparison after the inner loop.
            Window::set_text(window.search_field(), QStringLiteral("alp"));
            place.widget->setFocus();
            for (const auto& [key, kind] :
                 {std::pair{Qt::Key_I, "open_file"}, std::pair{Qt::Key_E, "save_file"}}) {
                // Cleared before each key, so a size of 1 means that this very press opened one
                // dialog, not none and not two.
                window.shown().clear();
                QTest::keyClick(place.widget, key, Qt::ControlModifier);
                Window::settle();
                // The message names the place of the focus, since the failing line alone would not
                // tell which pass of the loop it was.
                QVERIFY2(window.shown().size() == 1u, place.where);
                QCOMPARE(window.shown()[0].kind, QString::fromLatin1(kind));
                QCOMPARE(window.shown()[0].owner, &window.root());
            }
            QCOMPARE(window.search_field()->text(), QStringLiteral("alp"));
        }
        // What is left in the list comes from the last pass, Ctrl+E in the password field; the
        // import's title therefore needs a trigger of its own below.
        QCOMPARE(window.shown()[0].title, QStringLiteral("Экспорт списка серверов"));
        window.shown().clear();
        action(window, "import_action")->trigger();
        Window::settle();
        QCOMPARE(window.shown()[0].title, QStringLiteral("Импорт серверов"));
        QVERIFY(window.dialog("import_dialog") == nullptr);
        // No settings were written for this sandbox, so the file's absence shows that a cancelled
        // dialog does not record a folder.
        QVERIFY(!fs::exists(sandbox.settings_file()));
    }

    void the_file_dialog_opens_in_a_folder_that_is_there() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        // A home without "Documents", as on many Linux desktops.
        const test_support::TempDir home;
        const EnvironmentSwap swap_home("HOME", qpath(home.path()));
        // The XDG configuration folder can hold a user-dirs.dirs that names a documents folder
        // elsewhere, so it is moved into the empty home as well; with HOME alone the result could
        // depend on the machine.
        const EnvironmentSwap swap_config("XDG_CONFIG_HOME", qpath(home / ".config"));
        QVERIFY(!fs::exists(home / "Documents"));
        // Only this folder is made. In the third case "Списки/2024" and "Списки" are both absent,
        // so the search for a start has to climb two levels to reach it.
        fs::create_directories(sandbox.path("Общая папка"));
        struct Case {
            const char* what;
            std::string last_import_dir;
            fs::path start;
        };
        const std::vector<Case> cases = {
            {"nothing imported yet", "", home.path()},
            {"the last folder", platform::path_to_utf8(sandbox.path("Общая папка")),
             sandbox.path("Общая папка")},
            {"the last folder since removed: the one above it",
             platform::path_to_utf8(sandbox.path("Общая папка/Списки/2024")),
             sandbox.path("Общая папка")},
        };
        // A new Window for each case, because the settings are read when it starts.
        for (const Case& c : cases) {
            sandbox.write_settings({{"last_import_dir", c.last_import_dir}});
            Window window;
            action(window, "import_action")->trigger();
            Window::settle();
            QVERIFY2(window.shown().size() == 1u, c.what);
            QCOMPARE(window.shown()[0].start_dir, qpath(c.start));
            QVERIFY2(QFileInfo(window.shown()[0].start_dir).isDir(), c.what);
            // The export proposes its file in the same folder.
            window.shown().clear();
            action(window, "export_action")->trigger();
            Window::settle();
            // For a save dialog the recorded start is the folder joined with the proposed file
            // name, so it is compared as a whole path and not as a folder.
            QCOMPARE(window.shown()[0].start_dir, qpath(c.start / "Серверы iiko.csv"));
        }
    }

    // Follows one import from the preview to the profile: the states of the rows, two presses of
    // Space, the button, then the profile, its copy, the log, the list and the remembered folder.
    void preview_shows_each_row_and_writes_only_the_checked_ones() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const std::string before = sandbox.read_default();
        const fs::path file = sandbox.path("Общая папка/servers.csv");
        write_bytes(file, TEAM_LIST);
        Window window;
        const qsizetype first = window.log_lines().size();

        // QPointer turns null when the dialog is deleted, so isNull() after the click proves that
        // it is gone and not merely hidden.
        QPointer<QDialog> dialog = import_file(window, file);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Импорт серверов"));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->parentWidget(), &window.root());
        QTreeWidget* tree = rows(dialog);
        QCOMPARE(tree->topLevelItemCount(), 8);
        struct Expected {
            QString name, addr, status;
            Qt::CheckState check;
            bool checkable;
        };
        // Columns 0, 1 and 5 of the tree are the name, the address and the state; 2 to 4 hold
        // protocol, port and path, checked below for the row given as a URL.
        const std::vector<Expected> expected = {
            {"Бета", "beta.example.com", "добавить", Qt::Checked, true},
            {"Склад", "stock.example.com", "добавить", Qt::Checked, true},
            {"Альфа", "ALPHA.example.com", "уже в списке", Qt::Unchecked, false},
            {"", "nameless.example.com", "пропущен: нет имени", Qt::Unchecked, false},
            {"Гамма", "gamma.example.com", "пропущен: порт не от 1 до 65535", Qt::Unchecked, false},
            {"Бета снова", "beta.example.com", "пропущен: адрес уже был выше в файле",
             Qt::Unchecked, false},
            // A quote that nothing closes: its row only, the rows after it are read.
            {"\"Ёлка", "elka.example.com", "пропущен: незакрытая кавычка", Qt::Unchecked, false},
            {"Дельта", "delta.example.com", "добавить", Qt::Checked, true},
        };
        for (int i = 0; i < 8; ++i) {
            const QTreeWidgetItem* item = tree->topLevelItem(i);
            const Expected& want = expected[static_cast<std::size_t>(i)];
            QCOMPARE(item->text(0), want.name);
            QCOMPARE(item->text(1), want.addr);
            QCOMPARE(item->text(5), want.status);
            QCOMPARE(item->checkState(0), want.check);
            // Checked apart from the tick: an unticked row could still be one the user may tick,
            // and for the rows already listed or skipped that must be impossible.
            QCOMPARE(bool(item->flags() & Qt::ItemIsUserCheckable), want.checkable);
        }
        // The URL's parts are the server's.
        QCOMPARE(tree->topLevelItem(1)->text(2), QStringLiteral("http"));
        QCOMPARE(tree->topLevelItem(1)->text(3), QStringLiteral("8080"));
        QCOMPARE(tree->topLevelItem(1)->text(4), QStringLiteral("/rms"));
        // Rows 0, 1 and 7 start ticked; the 8 counts every row of the file, the skipped ones too.
        QCOMPARE(foot(dialog), QStringLiteral("Будет добавлено: 3 из 8"));

        // The foot follows the boxes; a row that is listed cannot be ticked.
        press_space_on(dialog, 7);
        QCOMPARE(tree->topLevelItem(7)->checkState(0), Qt::Unchecked);
        QCOMPARE(foot(dialog), QStringLiteral("Будет добавлено: 2 из 8"));
        press_space_on(dialog, 2);
        QCOMPARE(tree->topLevelItem(2)->checkState(0), Qt::Unchecked);
        QCOMPARE(foot(dialog), QStringLiteral("Будет добавлено: 2 из 8"));
        // Ticking works on the preview alone; the profile is not touched before the button is
        // pressed.
        QCOMPARE(sandbox.read_default(), before);

        Window::click(*dialog, "import_button");
        QVERIFY(dialog.isNull());
        QVERIFY(window.shown().size() == 1u);  // the file dialog only
        // The checked rows only, each with its own protocol, port and path.
        const auto servers = iiko_core::load_servers_from(iiko_core::DEFAULT_CONFIG);
        // Alpha from before plus rows 0 and 1; row 7 was unticked above.
        QCOMPARE(servers.size(), 3u);
        // The file leaves port, protocol and path empty for this row, and the record gets 443,
        // https and /resto in their place. The next one keeps the 8080, http and /rms of its URL.
        QCOMPARE(servers[1], (iiko_core::ServerRecord{"Бета", "beta.example.com", "443", "https",
                                                      "", "/resto"}));
        QCOMPARE(servers[2], (iiko_core::ServerRecord{"Склад", "stock.example.com", "8080", "http",
                                                      "", "/rms"}));
        // The profile as it was is kept first, as a delete keeps it.
        const auto kept = copies();
        QCOMPARE(kept.size(), 1u);
        // Equal to the profile read before the import, so the copy was taken before the new
        // servers were written.
        QCOMPARE(read_bytes(kept[0]), before);
        // The order counts: the line about the copy comes before the one about the import, and its
        // 2 is the number of servers added, not the 8 read.
        QCOMPARE(
            window.messages_after(first),
            (QStringList{QStringLiteral("Копия профиля Default: ") + qpath(kept[0]),
                         QStringLiteral("Импортировано серверов: 2 (из ") + qpath(file) + ")"}));
        // The list read again.
        QCOMPARE(window.row_names(), (QStringList{"Alpha", "Бета", "Склад"}));
        QCOMPARE(window.count_text(), QStringLiteral("всего 3"));
        // The folder is remembered: the next import's file dialog opens there.
        QCOMPARE(sandbox.read_settings()["last_import_dir"],
                 nlohmann::ordered_json(platform::path_to_utf8(file.parent_path())));
        // Emptied so that entry 0 below is the second import's dialog. The window is still the
        // same one, so the folder is taken up without a restart.
        window.shown().clear();
        action(window, "import_action")->trigger();
        Window::settle();
        QCOMPARE(window.shown().size(), 1u);
        QCOMPARE(window.shown()[0].start_dir, qpath(file.parent_path()));
    }

    void the_names_fit_their_column_and_are_whole_in_their_tooltips() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const QString long_name = QStringLiteral("Ресторан «Белый кролик» на Смоленской площади");
        // 12 characters and 80 wide letters, 92 in all: far more than the column may grow to.
        const QString longest = QStringLiteral("Сеть кофеен ") + QString(80, QChar(u'Ж'));
        const fs::path file = sandbox.path("names.csv");
        write_bytes(file, "Ресторан;Сервер\r\nКафе;cafe.example.com\r\n" + long_name.toStdString() +
                              ";long.example.com\r\n" + longest.toStdString() +
                              ";longest.example.com\r\n");
        Window window;
        QPointer<QDialog> dialog = import_file(window, file);
        QVERIFY(dialog);
        QTreeWidget* tree = rows(dialog);
        // Four lines give three rows: "Ресторан;Сервер" is recognized as a heading although its
        // words differ from those of the other lists.
        QCOMPARE(tree->topLevelItemCount(), 3);
        const int width = tree->header()->sectionSize(0);
        // A name of a usual length is shown whole, beside its check box.
        QVERIFY2(width >= tree->sizeHintForIndex(tree->model()->index(1, 0)).width(),
                 qPrintable(QString::number(width)));
        // One far longer does not push the address and the state out of the dialog.
        QVERIFY(width < tree->sizeHintForIndex(tree->model()->index(2, 0)).width());
        // The first two columns together stay narrower than the visible area, so something is left
        // for the columns after them.
        QVERIFY(width + tree->header()->sectionSize(1) < tree->viewport()->width());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(tree->topLevelItem(i)->toolTip(0), tree->topLevelItem(i)->text(0));
        }
        // The loop only compares the tooltip with the item's text; this makes sure that the text
        // itself was not cut, which would have passed there.
        QCOMPARE(tree->topLevelItem(2)->toolTip(0), longest);
        dialog->close();
    }

    void cancel_writes_nothing() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const std::string before = sandbox.read_default();
        const fs::path file = sandbox.path("servers.csv");
        // The same list as in the full import, with three rows ticked from the start, so Cancel
        // has something to discard.
        write_bytes(file, TEAM_LIST);
        Window window;
        const qsizetype first = window.log_lines().size();
        QPointer<QDialog> dialog = import_file(window, file);
        QVERIFY(dialog);
        Window::click(*dialog, "cancel_button");
        QVERIFY(dialog.isNull());
        QCOMPARE(sandbox.read_default(), before);
        QVERIFY(copies().empty());
        // The folder of the file is not remembered either when the preview is cancelled, though
        // the file was chosen and read.
        QVERIFY(!fs::exists(sandbox.settings_file()));
        QCOMPARE(window.messages_after(first), QStringList());
        QCOMPARE(window.row_names(), QStringList{"Alpha"});
    }

    void nothing_checked_leaves_nothing_to_add() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const fs::path file = sandbox.path("servers.csv");
        // No heading line here: the first line is read as a server, with the name before the
        // address. Alpha is already listed, so row 1 is the only one that can be ticked, and
        // unticking it leaves 0 of 2.
        write_bytes(file, "Alpha;alpha.example.com\r\nНовый;new.example.com\r\n");
        Window window;
        QPointer<QDialog> dialog = import_file(window, file);
        auto* add = gui_test::find_named<QPushButton>(*dialog, "import_button");
        QVERIFY(add->isEnabled());
        press_space_on(dialog, 1);
        QCOMPARE(foot(dialog), QStringLiteral("Будет добавлено: 0 из 2"));
        QVERIFY(!add->isEnabled());
        // The second press ticks the row again; the button has to come back as well, not just go
        // grey once.
        press_space_on(dialog, 1);
        QVERIFY(add->isEnabled());
        dialog->close();
    }

    // Qt Test runs the slot with the ending _data first and then the test once for each row.
    // `kind` picks the content of the file, `text_part` is a piece the box must contain.
    void refused_files_get_a_box_and_leave_the_profile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text_part");
        QTest::newRow("binary") << "binary" << QStringLiteral("не текстовый");
        QTest::newRow("XML with a DTD") << "dtd" << QStringLiteral("(DOCTYPE)");
        QTest::newRow("over the limit") << "large" << QStringLiteral("больше 20 МБ");
        QTest::newRow("no address column")
            << "no_addr" << QStringLiteral("нет столбца с адресом сервера");
        QTest::newRow("no server at all") << "empty" << QStringLiteral("нет ни одного сервера");
    }
    void refused_files_get_a_box_and_leave_the_profile() {
        QFETCH(QString, kind);
        QFETCH(QString, text_part);
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const std::string before = sandbox.read_default();
        const fs::path file = sandbox.path("servers.dat");
        if (kind == "binary") {
            // The length is given because the literal holds zero bytes: without it the string
            // would end at the first one, after 5 of the 8 bytes.
            write_bytes(file, std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "xl/workbook.xml");
        } else if (kind == "dtd") {
            // The server's name uses the entity declared in the DTD; the file is refused for the
            // declaration, so no name is ever made from it.
            write_bytes(file,
                        "<?xml version=\"1.0\"?>\n<!DOCTYPE config [<!ENTITY x \"y\">]>\n"
                        "<config><ServersList><ServerName>&x;</ServerName>"
                        "<ServerAddr>x.example.com</ServerAddr></ServersList></config>\n");
        } else if (kind == "large") {
            write_bytes(file, "Имя;Адрес\r\n");
            // Grows the file to one byte over the limit without writing the content out. The added
            // bytes read as zeros, yet the box must speak of the size, so the size has to be
            // judged before the content.
            fs::resize_file(file, state::IMPORT_FILE_LIMIT + 1);
        } else if (kind == "no_addr") {
            write_bytes(file, "Имя;Порт\r\nКафе;8080\r\n");
        } else {
            // An empty file is no error: its box is the only one of kind "info" in this table.
            write_bytes(file, "");
        }
        Window window;
        const qsizetype first = window.log_lines().size();
        QVERIFY(import_file(window, file) == nullptr);
        // Entry 0 is the file dialog that was answered, entry 1 the box about the file.
        QCOMPARE(window.shown().size(), 2u);
        const auto& box = window.shown()[1];
        QCOMPARE(box.kind, kind == "empty" ? QStringLiteral("info") : QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Импорт серверов"));
        QVERIFY2(box.text.contains(text_part), qPrintable(box.text));
        QCOMPARE(box.owner, &window.root());
        QCOMPARE(sandbox.read_default(), before);
        QVERIFY(copies().empty());
        QCOMPARE(window.messages_after(first), QStringList());
        QVERIFY(!fs::exists(sandbox.settings_file()));
    }

    // Makes the step before the write fail, the copy of the profile, and checks that the import
    // stops there with the preview still open.
    void a_write_that_fails_keeps_the_profile_and_the_preview() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        const fs::path file = sandbox.path("servers.csv");
        write_bytes(file, "Бета;beta.example.com\r\n");
        Window window;
        QPointer<QDialog> dialog = import_file(window, file);
        QVERIFY(dialog);
        // The copy of the profile cannot be written: a file stands where its folder goes.
        write_bytes(state::profile_copies_dir(), "occupied");
        // Taken after the preview opened and just before the click, so the comparison below covers
        // the failed import alone.
        const std::string before = sandbox.read_default();
        const qsizetype first = window.log_lines().size();
        Window::click(*dialog, "import_button");
        QVERIFY(!dialog.isNull());
        QCOMPARE(window.shown().size(), 2u);
        const auto& box = window.shown()[1];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Серверы не импортированы"));
        QVERIFY(box.text.startsWith(
            QStringLiteral("Профиль клиента Default не изменён, ни один сервер не добавлен.")));
        // The preview is still open and modal, so the box belongs to it and not to the main
        // window, unlike the boxes for refused files.
        QCOMPARE(box.owner, dialog.data());
        QVERIFY(box.text.contains(qpath(state::profile_copies_dir())));
        QCOMPARE(sandbox.read_default(), before);
        QCOMPARE(window.row_names(), QStringList{"Alpha"});
        // Other lines may appear in the log after the failure; only the one that reports an import
        // must not.
        for (const QString& line : window.messages_after(first)) {
            QVERIFY2(!line.startsWith(QStringLiteral("Импортировано")), qPrintable(line));
        }
        dialog->close();
    }

    void export_writes_the_servers_shown() {
        Sandbox sandbox;
        // The third name begins with "=", which a spreadsheet would take for a formula; the export
        // has to write it with an apostrophe in front.
        sandbox.write_profile({{"Alpha", "alpha.example.com"},
                               {"Beta", "beta.example.com"},
                               {"=SUM(1)", "sum.example.com"}});
        sandbox.write_settings({{"server_colors", {{"beta.example.com", "#D9F2E2"}}}});
        Window window;
        const fs::path all = sandbox.path("out/all.csv");
        const fs::path some = sandbox.path("out/some.csv");
        // The tests make the folder of the chosen file themselves; both exports go into it.
        fs::create_directories(all.parent_path());
        const qsizetype first = window.log_lines().size();

        window.prompter().files.push_back(qpath(all));
        action(window, "export_action")->trigger();
        Window::settle();
        QCOMPARE(window.shown().size(), 1u);
        QCOMPARE(window.shown()[0].kind, QStringLiteral("save_file"));
        QCOMPARE(window.shown()[0].title, QStringLiteral("Экспорт списка серверов"));
        // Only the end is compared, since no folder was imported from and the start then depends
        // on the machine's home.
        QVERIFY(window.shown()[0].start_dir.endsWith(QStringLiteral("/Серверы iiko.csv")));
        const std::string csv = read_bytes(all);
        // The file opens with the UTF-8 byte order mark, by which spreadsheet programs recognize
        // the encoding. The last hex escape ends before "И" because that letter is not a hex
        // digit.
        QVERIFY(csv.starts_with("\xEF\xBB\xBFИмя;Адрес;Протокол;Порт;Путь;Версия;Цвет\r\n"));
        // The leading line break ties the match to the start of a line. The two semicolons after
        // /resto enclose an empty version; the color follows them and is not compared.
        QVERIFY(csv.find("\r\nBeta;beta.example.com;https;443;/resto;;") != std::string::npos);
        QVERIFY(csv.find("\r\n'=SUM(1);sum.example.com;") != std::string::npos);

        // A search shows one server: only it is written.
        Window::set_text(window.search_field(), QStringLiteral("beta"));
        window.prompter().files.push_back(qpath(some));
        action(window, "export_action")->trigger();
        Window::settle();
        const std::string one = read_bytes(some);
        QVERIFY(one.find("beta.example.com") != std::string::npos);
        // Alpha is still in the profile, so its absence shows that the export follows the search
        // and not the whole list.
        QVERIFY(one.find("alpha.example.com") == std::string::npos);
        QCOMPARE(
            window.messages_after(first),
            (QStringList{QStringLiteral("Экспортировано серверов: 3 (в ") + qpath(all) + ")",
                         QStringLiteral("Экспортировано серверов: 1 (в ") + qpath(some) + ")"}));
        // The profile and the settings are read, never written.
        QVERIFY(!fs::exists(iiko_core::default_config_backup()));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included here,
// after the class it refers to.
ORVINTA_GUI_TEST_MAIN(TestImportDialog)
#include "tst_import_dialog.moc"
