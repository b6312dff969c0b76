// The activity log window: every line so far, each ending in a line break; appended
// lines; the view opened at its newest line and following new ones while at the end;
// Ctrl+End; typing changing nothing; gone once closed.
// Which window receives new lines is the main window's part (tst_main_window).
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

#include "gui/dialogs/log_window.h"
#include "gui_fixture.h"

using gui::LogWindow;

class TestLogWindow : public QObject {
    Q_OBJECT

private slots:
    void shows_every_line_so_far_each_ending_in_a_line_break() {
        QWidget root;
        root.show();
        QPointer<LogWindow> empty = new LogWindow(&root, {});
        QCOMPARE(empty->view()->toPlainText(), QString());
        empty->close();

        QPointer<LogWindow> window = new LogWindow(&root, {QStringLiteral("[10:00:00] Готово.")});
        gui_test::Window::settle();
        QCOMPARE(window->view()->toPlainText(), QStringLiteral("[10:00:00] Готово.\n"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Журнал работы"));
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QCOMPARE(window->size(), QSize(680, 360));
        QVERIFY(window->minimumSize().width() <= 200);  // resizable, no size of its own
        QVERIFY(window->view()->isReadOnly());
        QCOMPARE(window->view()->wordWrapMode(), QTextOption::WordWrap);

        // Typing into the view changes nothing.
        window->view()->setFocus();
        QTest::keyClicks(window->view(), "abc");
        QTest::keyClick(window->view(), Qt::Key_Backspace);
        QTest::keyClick(window->view(), Qt::Key_Return);
        QCOMPARE(window->view()->toPlainText(), QStringLiteral("[10:00:00] Готово.\n"));

        window->append_line(QStringLiteral("[10:00:01] ✅ Сервер 'Кафе' добавлен (cafe.iiko.it)"));
        QCOMPARE(window->view()->toPlainText(),
                 QStringLiteral("[10:00:00] Готово.\n"
                                "[10:00:01] ✅ Сервер 'Кафе' добавлен (cafe.iiko.it)\n"));
        window->close();
    }

    void opens_at_the_newest_line_and_follows_new_ones_while_at_the_end() {
        QWidget root;
        root.show();
        QStringList lines;
        for (int i = 0; i < 300; ++i) {
            lines.append(QStringLiteral("[10:00:00] line %1").arg(i));
        }
        QPointer<LogWindow> window = new LogWindow(&root, lines);
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        gui_test::Window::settle();
        QScrollBar* bar = window->view()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        window->append_line(QStringLiteral("[10:00:01] the newest"));
        gui_test::Window::settle();
        QCOMPARE(bar->value(), bar->maximum());

        // Scrolled up to read: new lines do not pull the view away.
        bar->setValue(10);
        window->append_line(QStringLiteral("[10:00:02] newer"));
        gui_test::Window::settle();
        QCOMPARE(bar->value(), 10);
        QVERIFY(window->view()->toPlainText().endsWith(QStringLiteral("[10:00:02] newer\n")));
        // Ctrl+End goes to the end, and from there the view follows again.
        window->view()->setFocus();
        QTest::keyClick(window->view(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
        window->append_line(QStringLiteral("[10:00:03] newest"));
        gui_test::Window::settle();
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(window.data(), Qt::Key_Escape);  // Esc closes it, and it is deleted
        gui_test::Window::settle();
        QVERIFY(window.isNull());
    }
};

ORVINTA_GUI_TEST_MAIN(TestLogWindow)
#include "tst_log_window.moc"
