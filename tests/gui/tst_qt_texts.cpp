// Qt's own texts in Russian, as the program sets them up before its first window: the
// real boxes of the main window (the delete question's "Да" and "Нет", with Enter
// answering "Нет"; an information box's "ОК") and a text field's context menu.
#include <algorithm>

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "gui/prompter.h"
#include "gui_fixture.h"

using gui_test::Sandbox;
using gui_test::Window;

namespace {

// What a screen reader calls the widget: the text without its mnemonic marker.
QString spoken_name(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The buttons of `box`, left to right, as a screen reader names them.
QStringList button_names(QMessageBox& box) {
    QList<QAbstractButton*> buttons = box.buttons();
    std::sort(buttons.begin(), buttons.end(),
              [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    QStringList names;
    for (QAbstractButton* button : buttons) {
        names << spoken_name(button);
    }
    return names;
}

// The box shown next, once it is up: `inspect` reads it, then Enter goes to the widget
// with the focus, as the user would press it. A missing box ends the suite at once
// rather than leaving a modal loop nobody closes.
struct NextBox {
    QStringList buttons;
    QString default_button;

    void answer_with_enter() {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                qFatal("no message box is open");
            }
            buttons = button_names(*box);
            if (box->defaultButton()) {
                default_button = spoken_name(box->defaultButton());
            }
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused && box->isAncestorOf(focused) ? focused : box, Qt::Key_Return);
        });
    }
};

}  // namespace

class TestQtTexts : public QObject {
    Q_OBJECT

private slots:
    void the_delete_question_says_yes_and_no_in_russian_and_enter_answers_no() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}, {"Beta", "beta.example.com"}});
        const std::string profile = sandbox.read_default();
        Window window;
        gui::QtPrompter real;
        window.prompter().real_boxes = &real;
        window.select_rows({0});

        NextBox box;
        box.answer_with_enter();
        window.click("delete_button");
        QCOMPARE(window.shown().size(), 1u);
        QCOMPARE(window.shown()[0].title, QStringLiteral("Подтверждение удаления"));
        QCOMPARE(box.buttons, (QStringList{"Да", "Нет"}));
        QCOMPARE(box.default_button, QStringLiteral("Нет"));
        // Enter answered "Нет": nothing was deleted.
        QCOMPARE(sandbox.read_default(), profile);
        QCOMPARE(window.row_names(), (QStringList{"Alpha", "Beta"}));
    }

    void an_information_box_says_ok_in_russian() {
        Sandbox sandbox;
        sandbox.write_profile({{"Alpha", "alpha.example.com"}});
        Window window;
        gui::QtPrompter real;
        window.prompter().real_boxes = &real;

        NextBox box;
        box.answer_with_enter();
        window.click("delete_button");  // nothing selected
        QCOMPARE(window.shown().size(), 1u);
        QCOMPARE(window.shown()[0].text, QStringLiteral("Сначала выберите сервер(а)."));
        // Cyrillic "ОК", as on a Russian system.
        QCOMPARE(box.buttons, QStringList{QStringLiteral("\u041e\u041a")});
        QVERIFY(QApplication::activeModalWidget() == nullptr);  // Enter closed it
    }

    void a_text_fields_context_menu_is_russian() {
        Sandbox sandbox;
        Window window;
        QLineEdit* field = window.search_field();
        field->setText(QStringLiteral("кафе"));
        QScopedPointer<QMenu> menu(field->createStandardContextMenu());
        QStringList entries;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                entries << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
            }
        }
        for (const char* entry :
             {"Отменить действие", "Вырезать", "Копировать", "Вставить", "Выделить всё"}) {
            QVERIFY2(entries.contains(QString::fromUtf8(entry)),
                     qPrintable(entries.join(QLatin1String(", "))));
        }
    }
};

ORVINTA_GUI_TEST_MAIN(TestQtTexts)

#include "tst_qt_texts.moc"
