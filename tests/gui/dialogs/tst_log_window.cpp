// The activity log window: every line so far, each ending in a line break; new lines
// reaching only the newest window; a closed window gone, so the next one shows what was
// logged meanwhile; the view scrolled only by new lines; typing changing nothing.
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

#include "dialog_fixture.h"
#include "gui/dialogs/log_window.h"

using orvinta::ActivityLog;
using orvinta::LogWindow;

class TestLogWindow : public QObject {
    Q_OBJECT

private slots:
    void shows_every_line_so_far_each_ending_in_a_line_break() {
        QWidget root;
        root.show();
        ActivityLog log;
        QPointer<LogWindow> empty = log.open(&root);
        QCOMPARE(empty->view()->toPlainText(), QString());
        empty->close();

        log.add(QStringLiteral("[10:00:00] Готово."));
        QPointer<LogWindow> window = log.open(&root);
        dialog_test::settle();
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

        log.add(QStringLiteral("[10:00:01] ✅ Сервер 'Кафе' добавлен (cafe.iiko.it)"));
        QCOMPARE(window->view()->toPlainText(),
                 QStringLiteral("[10:00:00] Готово.\n"
                                "[10:00:01] ✅ Сервер 'Кафе' добавлен (cafe.iiko.it)\n"));
        window->close();
    }

    void new_lines_reach_only_the_newest_window() {
        QWidget root;
        root.show();
        ActivityLog log;
        log.add(QStringLiteral("one"));
        QPointer<LogWindow> older = log.open(&root);
        QPointer<LogWindow> newer = log.open(&root);
        log.add(QStringLiteral("two"));
        QCOMPARE(older->view()->toPlainText(), QStringLiteral("one\n"));
        QCOMPARE(newer->view()->toPlainText(), QStringLiteral("one\ntwo\n"));
        QVERIFY(older->isVisible() && newer->isVisible());

        // The newest closed: it is gone and nothing receives lines, the older one keeps
        // what it had; the next window shows every line of the run.
        newer->close();
        dialog_test::settle();
        QVERIFY(newer.isNull());
        QVERIFY(log.newest() == nullptr);
        log.add(QStringLiteral("three"));
        QCOMPARE(older->view()->toPlainText(), QStringLiteral("one\n"));
        QPointer<LogWindow> reopened = log.open(&root);
        QCOMPARE(reopened->view()->toPlainText(), QStringLiteral("one\ntwo\nthree\n"));
        QCOMPARE(log.lines(), (QStringList{"one", "two", "three"}));
        older->close();
        QTest::keyClick(reopened.data(), Qt::Key_Escape);  // Esc closes it as well
        dialog_test::settle();
        QVERIFY(older.isNull() && reopened.isNull());
    }

    void opens_at_the_top_and_follows_new_lines() {
        QWidget root;
        root.show();
        ActivityLog log;
        for (int i = 0; i < 300; ++i) {
            log.add(QStringLiteral("[10:00:00] line %1").arg(i));
        }
        QPointer<LogWindow> window = log.open(&root);
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        dialog_test::settle();
        QScrollBar* bar = window->view()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        log.add(QStringLiteral("[10:00:01] the newest"));
        dialog_test::settle();
        QCOMPARE(bar->value(), bar->maximum());
        window->close();
    }
};

ORVINTA_DIALOG_TEST_MAIN(TestLogWindow)
#include "tst_log_window.moc"
