// The main window as built: its widgets with their texts and styles, accessibility,
// the colors a person sees, and how the window behaves when made small.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include "gui_fixture.h"
#include "gui/colors.h"
#include "gui/server_list_model.h"
#include "gui/style.h"
#include "gui/window_support.h"

using gui_test::Sandbox;
using gui_test::Window;

namespace {

QColor pixel_of(QWidget& root, QWidget* widget, QPoint at) {
    const QImage image = root.grab().toImage();
    return image.pixelColor(widget->mapTo(&root, at) * image.devicePixelRatio());
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void widgets_have_their_texts_and_styles_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        QTest::newRow("title") << "title"
                               << "Orvinta"
                               << "Title.TLabel";
        QTest::newRow("subtitle") << "subtitle"
                                  << "Быстрый доступ к серверам iiko"
                                  << "Muted.TLabel";
        QTest::newRow("emblem") << "emblem"
                                << "◈"
                                << "TLabel";
        QTest::newRow("settings") << "settings_button"
                                  << "Настройки"
                                  << "";
        QTest::newRow("login label") << "login_label"
                                     << "Логин"
                                     << "Card.TLabel";
        QTest::newRow("password label") << "password_label"
                                        << "Пароль"
                                        << "Card.TLabel";
        QTest::newRow("save box") << "save_pwd_check"
                                  << "Сохранять пароль в системе"
                                  << "";
        QTest::newRow("show box") << "show_pwd_check"
                                  << "Показать пароль"
                                  << "";
        QTest::newRow("list heading") << "list_heading"
                                      << "Серверы"
                                      << "Section.TLabel";
        QTest::newRow("search label") << "search_label"
                                      << "Поиск"
                                      << "Card.TLabel";
        QTest::newRow("color label") << "color_label"
                                     << "Цвет"
                                     << "Card.TLabel";
        QTest::newRow("add") << "add_button"
                             << "＋ Добавить сервер"
                             << "";
        QTest::newRow("color") << "color_button"
                               << "🎨 Назначить цвет"
                               << "";
        QTest::newRow("delete") << "delete_button"
                                << "Удалить"
                                << "";
        QTest::newRow("login button") << "login_button"
                                      << "Войти в iiko  →"
                                      << "Primary.TButton";
        QTest::newRow("status") << "status_label"
                                << "Готово. Выберите сервер и нажмите «Войти в iiko»"
                                << "Status.TLabel";
        QTest::newRow("credential card") << "credentials"
                                         << ""
                                         << "Card.TFrame";
        QTest::newRow("list card") << "list_card"
                                   << ""
                                   << "Card.TFrame";
        QTest::newRow("options row") << "opts"
                                     << ""
                                     << "Card.TFrame";
        QTest::newRow("toolbar") << "toolbar"
                                 << ""
                                 << "Card.TFrame";
        QTest::newRow("actions") << "actions"
                                 << ""
                                 << "Card.TFrame";
        QTest::newRow("table wrap") << "table_wrap"
                                    << ""
                                    << "Card.TFrame";
    }

    void widgets_have_their_texts_and_styles() {
        QFETCH(QString, object);
        QFETCH(QString, text);
        QFETCH(QString, style);
        Sandbox sandbox;
        Window window;
        auto* widget = window.root().findChild<QWidget*>(object);
        QVERIFY2(widget, qPrintable(object));
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            shown = button->text();
        }
        QCOMPARE(shown, text);
        QCOMPARE(widget->property(orvinta::STYLE_PROPERTY).toString(), style);
        QVERIFY(widget->isVisible());
    }

    void window_list_and_filter_are_set_up() {
        Sandbox sandbox;
        Window window;
        orvinta::App& app = window.app();
        QCOMPARE(window.root().windowTitle(), QStringLiteral("Orvinta"));
        QCOMPARE(window.root().size(), QSize(900, 650));
        QCOMPARE(window.root().minimumSize(), QSize(760, 560));

        QStringList labels;
        for (int i = 0; i < app.color_combo->count(); ++i) {
            labels << app.color_combo->itemText(i);
        }
        QCOMPARE(labels, (QStringList{"Все", "Без цвета", "Зелёный", "Жёлтый", "Красный", "Синий",
                                      "Фиолетовый"}));
        QCOMPARE(app.color_combo->currentText(), QStringLiteral("Все"));
        QVERIFY(!app.color_combo->isEditable());

        auto* model = app.tree->model();
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("СЕРВЕР"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("АДРЕС"));
        QCOMPARE(app.tree->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(!app.tree->rootIsDecorated());
        QVERIFY(app.tree->header()->sectionSize(0) >= orvinta::ServerTreeView::NAME_MIN);
        QVERIFY(app.tree->header()->sectionSize(1) >= orvinta::ServerTreeView::ADDR_MIN);
        QVERIFY(app.tree->verticalScrollBar()->isVisible());
    }

    void fields_and_status_line_speak_to_screen_readers() {
        Sandbox sandbox;
        Window window;
        orvinta::App& app = window.app();
        const std::pair<QWidget*, QString> fields[] = {{app.login_entry, "Логин"},
                                                       {app.pwd_entry, "Пароль"},
                                                       {app.search_entry, "Поиск"},
                                                       {app.color_combo, "Цвет"},
                                                       {app.tree, "Серверы"}};
        for (const auto& [widget, name] : fields) {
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
        app.write_log(std::string("Проверка строки состояния"));
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(app.status_label);
        QVERIFY(status);
        QCOMPARE(status->role(), QAccessible::StaticText);
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Проверка строки состояния"));
    }

    void password_is_masked_with_black_circles_until_shown() {
        Sandbox sandbox;
        Window window;
        orvinta::App& app = window.app();
        app.password_var.set(QStringLiteral("пар0ль"));
        QCOMPARE(app.pwd_entry->displayText(), QString(6, QChar(0x25CF)));
        auto* show = window.root().findChild<QCheckBox*>("show_pwd_check");
        QTest::mouseClick(show, Qt::LeftButton);
        QVERIFY(app.show_pwd_var.get());
        QCOMPARE(app.pwd_entry->displayText(), QStringLiteral("пар0ль"));
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(app.pwd_entry->displayText(), QString(6, QChar(0x25CF)));
        QCOMPARE(app.pwd_entry->text(), QStringLiteral("пар0ль"));
        QCOMPARE(app.password_var.get(), QStringLiteral("пар0ль"));
    }

    void colors_seen_in_the_window() {
        Sandbox sandbox;
        sandbox.write_profile(
            {{"Зелёный", "green.example"}, {"Простой", "plain.example"}, {"Ещё", "more.example"}});
        sandbox.write_settings({{"server_colors", {{"green.example", "#d4edda"}}}});
        Window window;
        orvinta::App& app = window.app();
        window.select_rows({1});

        const auto row_point = [&](int row) {
            const QRect rect = app.tree->visualRect(app.tree->model()->index(row, 1));
            // The right end of the address cell: no text there.
            return app.tree->viewport()->mapTo(&window.root(),
                                               QPoint(rect.right() - 4, rect.center().y()));
        };
        const QImage image = window.root().grab().toImage();
        const auto at = [&](QPoint p) { return image.pixelColor(p * image.devicePixelRatio()); };
        auto* card = window.root().findChild<QWidget*>("credentials");
        auto* heading = app.tree->header();

        QCOMPARE(at(QPoint(4, 4)).name(), QString(orvinta::BG).toLower());
        QCOMPARE(at(card->mapTo(&window.root(), QPoint(4, 4))).name(),
                 QString(orvinta::SURFACE).toLower());
        QCOMPARE(at(app.login_button->mapTo(&window.root(), QPoint(3, 3))).name(),
                 QString(orvinta::BLUE).toLower());
        QCOMPARE(at(app.status_label->mapTo(&window.root(), QPoint(3, 3))).name(),
                 QStringLiteral("#eaf3ff"));
        QCOMPARE(at(heading->mapTo(&window.root(), QPoint(heading->width() - 30, 4))).name(),
                 QStringLiteral("#f0f4fa"));
        QCOMPARE(at(row_point(0)).name(), QStringLiteral("#d9f2e2"));  // legacy value, tinted
        QCOMPARE(at(row_point(1)).name(), QStringLiteral("#d8e9ff"));  // selected
        QCOMPARE(at(row_point(2)).name(), QStringLiteral("#ffffff"));

        app.login_button->setEnabled(false);
        QCOMPARE(pixel_of(window.root(), app.login_button, QPoint(3, 3)).name(),
                 QStringLiteral("#a9cff8"));
    }

    void footer_keeps_its_height_when_the_window_is_made_small() {
        Sandbox sandbox;
        Window window;
        auto* footer = window.root().findChild<QWidget*>("footer");
        auto* list_card = window.root().findChild<QWidget*>("list_card");
        const int footer_height = footer->height();
        const int card_height = list_card->height();

        window.root().resize(760, 560);
        Window::settle();
        QCOMPARE(window.root().size(), QSize(760, 560));
        QCOMPARE(footer->height(), footer_height);
        QCOMPARE(list_card->height(), card_height - 90);
        QVERIFY(footer->geometry().bottom() < window.root().height());

        window.root().resize(500, 300);  // below the minimum
        Window::settle();
        QCOMPARE(window.root().size(), QSize(760, 560));
    }

    void empty_list_shows_the_muted_placeholder_row() {
        Sandbox sandbox;  // no Default profile at all
        Window window;
        auto* model = window->tree->model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Серверы не найдены"));
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("Измените поиск или фильтр"));
        QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(orvinta::MUTED));
        QCOMPARE(model->index(0, 0).data(orvinta::ServerListModel::TagRole).toString(),
                 QStringLiteral("empty"));
        QVERIFY(window.shown().empty());
    }
};

ORVINTA_GUI_TEST_MAIN(LayoutTest)
#include "tst_layout.moc"
