// The main window as built: its widgets with their texts and style roles, what screen
// readers are told, the order of Tab, the colors a person sees, and how the window
// behaves when made small.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include "gui/activity_log.h"
#include "gui/server_list_model.h"
#include "gui/server_tree_view.h"
#include "gui/style.h"
#include "gui/window_support.h"
#include "gui_fixture.h"
#include "state/colors.h"

using gui_test::Sandbox;
using gui_test::Window;

namespace {

// Takes the color a person would see at `at`, given in the logical coordinates of `widget`, which
// must lie inside `root`. Each call grabs the window anew, so it shows the state at that moment.
// The grabbed image is in device pixels, hence the multiplication: at a ratio of 2 the point (3,
// 3) of the window is read at (6, 6).
QColor pixel_of(QWidget& root, QWidget* widget, QPoint at) {
    const QImage image = root.grab().toImage();
    return image.pixelColor(widget->mapTo(&root, at) * image.devicePixelRatio());
}

}  // namespace

// QtTest runs each private slot as a test, and a slot with a `_data` twin once for each row of its
// table. The tests that need a window build their own Sandbox first and the Window after it, so no
// test sees the state of another, and the sandbox is destroyed only after the window that uses it.
class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    // A row names a widget by its object name, the text it shows and its style role. Cards and
    // rows of widgets have no text of their own, so their text is empty; an empty role also stands
    // for a widget whose role property was never set.
    void widgets_have_their_texts_and_styles_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("role");
        QTest::newRow("title") << "title"
                               << "Orvinta"
                               << "title";
        QTest::newRow("subtitle") << "subtitle"
                                  << "Быстрый доступ к серверам iiko"
                                  << "muted";
        QTest::newRow("emblem") << "emblem"
                                << "◈"
                                << "";
        QTest::newRow("settings") << "settings_button"
                                  << "Настройки"
                                  << "";
        QTest::newRow("login label") << "login_label"
                                     << "Логин"
                                     << "card";
        QTest::newRow("password label") << "password_label"
                                        << "Пароль"
                                        << "card";
        QTest::newRow("save box") << "save_password_check"
                                  << "Сохранять пароль в системе"
                                  << "";
        QTest::newRow("show box") << "show_pwd_check"
                                  << "Показать пароль"
                                  << "";
        QTest::newRow("list heading") << "list_heading"
                                      << "Серверы"
                                      << "section";
        // The test writes no profile, so the count is 0, although the list then shows a
        // placeholder row: that row is not counted as a server.
        QTest::newRow("list count") << "list_count"
                                    << "всего 0"
                                    << "card_muted";
        QTest::newRow("search label") << "search_label"
                                      << "Поиск"
                                      << "card";
        QTest::newRow("color label") << "color_label"
                                     << "Цвет"
                                     << "card";
        QTest::newRow("add") << "add_button"
                             << "Добавить сервер"
                             << "";
        QTest::newRow("color") << "color_button"
                               << "Назначить цвет"
                               << "";
        QTest::newRow("delete") << "delete_button"
                                << "Удалить"
                                << "";
        QTest::newRow("login button") << "login_button"
                                      << "Войти в iiko  →"
                                      << "primary";
        QTest::newRow("status") << "status_label"
                                << "Готово. Выберите сервер и нажмите «Войти в iiko»"
                                << "";
        QTest::newRow("credential card") << "credentials"
                                         << ""
                                         << "card";
        QTest::newRow("list card") << "list_card"
                                   << ""
                                   << "card";
        QTest::newRow("options row") << "opts"
                                     << ""
                                     << "card";
        QTest::newRow("toolbar") << "toolbar"
                                 << ""
                                 << "card";
        QTest::newRow("actions") << "actions"
                                 << ""
                                 << "card";
        QTest::newRow("table wrap") << "table_wrap"
                                    << ""
                                    << "card";
    }

    // Looks the widget up at any depth below the window, so a widget may move to another container
    // without breaking its row, but not change its object name.
    void widgets_have_their_texts_and_styles() {
        QFETCH(QString, object);
        QFETCH(QString, text);
        QFETCH(QString, role);
        Sandbox sandbox;
        Window window;
        auto* widget = window.root().findChild<QWidget*>(object);
        QVERIFY2(widget, qPrintable(object));
        // Stays null for a widget that is neither a label nor a button. QString holds null and
        // empty to be equal, so the rows with an empty text pass for plain containers.
        QString shown;
        // Push buttons and check boxes share QAbstractButton, so these two casts cover the widgets
        // in the table that have a text.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            shown = button->text();
        }
        QCOMPARE(shown, text);
        // An unset property gives an invalid QVariant, whose string is empty, and so matches the
        // empty role in the table.
        QCOMPARE(widget->property(gui::ROLE_PROPERTY).toString(), role);
        // True only if the ancestors are shown as well, so a widget inside a hidden container
        // fails here.
        QVERIFY(widget->isVisible());
    }

    // The two buttons whose pictures are drawn: the icon beside the text, the names
    // a screen reader reads as they always were.
    void drawn_icons_sit_beside_the_buttons_texts() {
        Sandbox sandbox;
        Window window;
        const struct {
            const char* object;
            QString accessible;
        } buttons[] = {{"add_button", QStringLiteral("＋ Добавить сервер")},
                       {"color_button", QStringLiteral("🎨 Назначить цвет")}};
        // The buttons are found by the accessible name, which still carries the sign in front, and
        // then checked by object name. The visible text without that sign is compared in the table
        // of texts above.
        for (const auto& b : buttons) {
            auto* button = gui_test::find_by_accessible_name<QPushButton>(window.root(), b.accessible);
            QVERIFY2(button, b.object);
            QCOMPARE(button->objectName(), QString::fromLatin1(b.object));
            // Drawn at the size the button itself uses, so the check covers the picture as it
            // appears there.
            const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
            QVERIFY2(!icon.isNull(), b.object);
            // A pixmap can be there and yet be fully transparent, so not being null is not enough:
            // at least one pixel has to be more than half opaque. Both loops stop at the first
            // such pixel.
            bool painted = false;
            for (int y = 0; y < icon.height() && !painted; ++y) {
                for (int x = 0; x < icon.width() && !painted; ++x) {
                    painted = icon.pixelColor(x, y).alpha() > 128;
                }
            }
            QVERIFY2(painted, b.object);
        }
    }

    void window_list_and_filter_are_set_up() {
        Sandbox sandbox;
        Window window;
        QCOMPARE(window.root().windowTitle(), QStringLiteral("Orvinta"));
        // The size at opening, from which the test of the small window counts its 90 pixels of
        // lost height.
        QCOMPARE(window.root().size(), QSize(900, 650));
        QCOMPARE(window.root().minimumSize(), QSize(760, 560));

        QComboBox* filter = window.color_filter();
        QStringList labels;
        for (int i = 0; i < filter->count(); ++i) {
            labels << filter->itemText(i);
        }
        // The whole list is compared, so the order of the entries is checked too and a new color
        // has to be added here.
        QCOMPARE(labels, (QStringList{"Все", "Без цвета", "Зелёный", "Жёлтый", "Красный", "Синий",
                                      "Фиолетовый"}));
        QCOMPARE(filter->currentText(), QStringLiteral("Все"));
        QVERIFY(!filter->isEditable());

        QTreeView* list = window.list();
        auto* model = list->model();
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("СЕРВЕР"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("АДРЕС"));
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(!list->rootIsDecorated());
        // Lower bounds only, since the exact widths depend on the viewport; the sharing of the
        // width is checked with numbers in the test of the column sizes.
        QVERIFY(list->header()->sectionSize(0) >= gui::ServerTreeView::NAME_MIN);
        QVERIFY(list->header()->sectionSize(1) >= gui::ServerTreeView::ADDR_MIN);
        // No profile is written here, so there is nothing to scroll, and the bar has to be visible
        // all the same.
        QVERIFY(list->verticalScrollBar()->isVisible());
    }

    // The columns fill the viewport whatever their number: the sharing ones by their
    // parts and never below their minimums, the fixed ones giving way, the last first,
    // once the sharing ones are at their minimums.
    void columns_are_sized_whatever_their_number_data() {
        // The expected sizes follow from a few numbers. At 810 the fixed third column takes 130
        // and the other two share 680 as 310 to 370. At 300 they stand at their minimums, 180 and
        // 220, which go beyond the viewport, and nothing is left for the third.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("the list, wide") << 3 << 810 << QList<int>{310, 370, 130};
        QTest::newRow("the list, wider") << 3 << 1490 << QList<int>{620, 740, 130};
        // The minimums need 400 of the 450, so the fixed column shrinks from 130 to 50. The 400
        // shared as 310 to 370 gives 182 and 217, and the second is raised to its minimum of 220.
        QTest::newRow("the list, version giving way") << 3 << 450 << QList<int>{182, 220, 50};
        QTest::newRow("the list, narrowest") << 3 << 300 << QList<int>{180, 220, 0};
        QTest::newRow("two columns") << 2 << 680 << QList<int>{310, 370};
        QTest::newRow("a fourth column") << 4 << 910 << QList<int>{310, 370, 130, 100};
        // With 400 kept for the first two, 80 is left for the fixed ones: the fourth drops from
        // 100 to 0 before the third goes from 130 to 80.
        QTest::newRow("a fourth giving way first") << 4 << 480 << QList<int>{182, 220, 80, 0};
        QTest::newRow("one column") << 1 << 500 << QList<int>{500};
        QTest::newRow("none") << 0 << 500 << QList<int>{};
    }

    // Calls the calculation directly, without a window, so widths and column counts that the real
    // list does not have can be tried.
    void columns_are_sized_whatever_their_number() {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(QList<int>, sizes);
        // The 100 passed last is the width that the fourth column has in the row of width 910.
        const std::vector<int> got = gui::ServerTreeView::column_sizes(
            gui::ServerTreeView::list_columns(), count, width, 100);
        QCOMPARE(QList<int>(got.begin(), got.end()), sizes);
    }

    void the_window_and_its_fields_speak_to_screen_readers() {
        Sandbox sandbox;
        Window window;
        // The top-level window is a window to screen readers, not a filler.
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window.root());
        QVERIFY(top);
        QCOMPARE(top->role(), QAccessible::Window);
        QCOMPARE(top->text(QAccessible::Name), QStringLiteral("Orvinta"));

        const std::pair<const char*, QString> fields[] = {{"login_entry", "Логин"},
                                                          {"pwd_entry", "Пароль"},
                                                          {"search_entry", "Поиск"},
                                                          {"color_combo", "Цвет"},
                                                          {"tree", "Серверы"}};
        // `find_named` looks up by object name; the name expected is the text a person hears for
        // that field.
        for (const auto& [object, name] : fields) {
            auto* widget = gui_test::find_named<QWidget>(window.root(), object);
            QCOMPARE(widget->accessibleName(), name);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(iface);
            // A combo box on Linux names itself by its current text and is named by the
            // label that it is the buddy of; everything else by its accessible name.
            QStringList heard{iface->text(QAccessible::Name)};
            for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
                heard << other->text(QAccessible::Name);
            }
            QVERIFY2(heard.contains(name), qPrintable(heard.join('|')));
        }
        // The log is written to after the window is built, so this checks that the name of the
        // status label follows its text and is not fixed once at the start.
        window.main().activity_log().write(QStringLiteral("Проверка строки состояния"));
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window.status_label());
        QVERIFY(status);
        QCOMPARE(status->role(), QAccessible::StaticText);
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Проверка строки состояния"));
    }

    // Focus starts at the login field and 13 presses of Tab follow, which gives the 14 names
    // compared below. A widget added to the tab order needs both a name in the list and one more
    // press.
    void tab_goes_through_the_window_in_reading_order() {
        Sandbox sandbox;
        Window window;
        window.login_field()->setFocus();
        QStringList order{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 13; ++i) {
            // The key goes to whichever widget has the focus now, so it is asked for again at each
            // step.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{"login_entry", "pwd_entry", "save_password_check",
                                     "show_pwd_check", "search_entry", "color_combo", "add_button",
                                     "color_button", "delete_button", "check_button", "more_button",
                                     "tree", "login_button", "settings_button"}));
    }

    void password_is_masked_with_black_circles_until_shown() {
        Sandbox sandbox;
        Window window;
        QLineEdit* password = window.password_field();
        Window::set_text(password, QStringLiteral("пар0ль"));
        // One circle for each of the six characters. `displayText` gives what is painted, while
        // `text` gives the value, so the last check shows that switching the mask on and off
        // leaves the password as typed.
        QCOMPARE(password->displayText(), QString(6, QChar(0x25CF)));
        QTest::mouseClick(window.show_password_box(), Qt::LeftButton);
        QVERIFY(window.show_password_box()->isChecked());
        QCOMPARE(password->displayText(), QStringLiteral("пар0ль"));
        QTest::mouseClick(window.show_password_box(), Qt::LeftButton);
        QCOMPARE(password->displayText(), QString(6, QChar(0x25CF)));
        QCOMPARE(password->text(), QStringLiteral("пар0ль"));
    }

    void colors_seen_in_the_window() {
        Sandbox sandbox;
        // Three rows for three looks: the first has a color in the settings, the second gets
        // selected, the third stays plain. Both files are written before the window is built,
        // which then starts with them.
        sandbox.write_profile(
            {{"Зелёный", "green.example"}, {"Простой", "plain.example"}, {"Ещё", "more.example"}});
        sandbox.write_settings({{"server_colors", {{"green.example", "#d4edda"}}}});
        Window window;
        window.select_rows({1});
        QTreeView* list = window.list();

        // Gives the point in window coordinates, since the image below is of the whole window.
        // Four pixels in from the right end keep it off the edge of the cell.
        const auto row_point = [&](int row) {
            const QRect rect = list->visualRect(list->model()->index(row, 1));
            // The right end of the address cell: no text there.
            return list->viewport()->mapTo(&window.root(),
                                           QPoint(rect.right() - 4, rect.center().y()));
        };
        // One grab serves all the checks up to the disabling of the login button. It does not
        // follow later changes, so the last check takes a new one through `pixel_of`.
        const QImage image = window.root().grab().toImage();
        const auto at = [&](QPoint p) { return image.pixelColor(p * image.devicePixelRatio()); };
        auto* card = window.root().findChild<QWidget*>("credentials");
        auto* heading = list->header();
        QPushButton* login = window.login_button();

        // `QColor::name()` writes its hex digits in lower case, so the constants are lowered
        // before they are compared.
        QCOMPARE(at(QPoint(4, 4)).name(), QString(gui::BG).toLower());
        QCOMPARE(at(card->mapTo(&window.root(), QPoint(4, 4))).name(),
                 QString(gui::SURFACE).toLower());
        QCOMPARE(at(login->mapTo(&window.root(), QPoint(3, 3))).name(),
                 QString(gui::BLUE).toLower());
        QCOMPARE(at(window.status_label()->mapTo(&window.root(), QPoint(3, 3))).name(),
                 QStringLiteral("#eaf3ff"));
        QCOMPARE(at(heading->mapTo(&window.root(), QPoint(heading->width() - 30, 4))).name(),
                 QStringLiteral("#f0f4fa"));
        // The settings hold #d4edda for this server, but the row is painted in another shade, so
        // the stored value is not used as it is.
        QCOMPARE(at(row_point(0)).name(), QStringLiteral("#d9f2e2"));  // legacy value, tinted
        QCOMPARE(at(row_point(1)).name(), QStringLiteral("#d8e9ff"));  // selected
        QCOMPARE(at(row_point(2)).name(), QStringLiteral("#ffffff"));

        login->setEnabled(false);  // as while a login runs
        QCOMPARE(pixel_of(window.root(), login, QPoint(3, 3)).name(), QStringLiteral("#a9cff8"));
    }

    void footer_keeps_its_height_when_the_window_is_made_small() {
        Sandbox sandbox;
        Window window;
        auto* footer = window.root().findChild<QWidget*>("footer");
        auto* list_card = window.root().findChild<QWidget*>("list_card");
        // Both heights are taken at the opening size, before any resize, as the base for the
        // comparisons below.
        const int footer_height = footer->height();
        const int card_height = list_card->height();

        window.root().resize(760, 560);
        // Lets the resize and the new layout take effect before sizes are read.
        Window::settle();
        QCOMPARE(window.root().size(), QSize(760, 560));
        QCOMPARE(footer->height(), footer_height);
        // The window goes from 650 to 560, which is 90 less. The footer keeps its height, so the
        // list card gives up the whole difference.
        QCOMPARE(list_card->height(), card_height - 90);
        // `bottom()` is the last row of pixels inside the footer, so it has to be strictly less
        // than the height of the window.
        QVERIFY(footer->geometry().bottom() < window.root().height());

        window.root().resize(500, 300);  // below the minimum
        Window::settle();
        QCOMPARE(window.root().size(), QSize(760, 560));
    }

    // The placeholder is a row of the model with a text in each of its first two columns. An empty
    // list is no error, so no message box may be shown.
    void empty_list_shows_the_placeholder_row() {
        Sandbox sandbox;  // no Default profile at all
        Window window;
        QCOMPARE(window.row_names(), QStringList{QStringLiteral("Серверы не найдены")});
        QCOMPARE(window.list()->model()->index(0, 1).data().toString(),
                 QStringLiteral("Измените поиск или фильтр"));
        QVERIFY(window.shown().empty());
    }
};

// The class with Q_OBJECT is defined in a .cpp, so what moc generates for it has to be included
// after the class, as is done below.
ORVINTA_GUI_TEST_MAIN(LayoutTest)
#include "tst_layout.moc"
