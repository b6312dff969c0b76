// The floor of the start-up benchmark: a bare Qt window that measures its text before it
// shows, as any real window does, and nothing else: the main window's size and title, a
// title and two lines of text in a layout and no data. Their widths are measured
// (QFontMetrics) and the layout is run before show(), so the floor holds the application
// font's engine, one text shaping and one layout pass, which no window with text can
// leave out. It ends after its first paint like the program does with
// ORVINTA_EXIT_AFTER_FIRST_PAINT=1.
//
// Until 2027-01 the floor was a single QLabel shown as it came (its text measured only
// by the first paint); figures in docs/benchmarks.md before that date use it.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/first_paint.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    // Titled as the program's window, which the mapped-window measure looks for.
    window.setWindowTitle(QStringLiteral("Orvinta"));
    window.resize(900, 650);
    auto* layout = new QVBoxLayout(&window);
    for (const QString& text : {QStringLiteral("Orvinta"), QStringLiteral("Серверы iiko"),
                                QStringLiteral("Выберите сервер и нажмите «Войти в iiko»")}) {
        auto* label = new QLabel(text, &window);
        // What a window that sizes itself to its text asks first.
        label->setMinimumWidth(QFontMetrics(label->font()).horizontalAdvance(text));
        layout->addWidget(label);
    }
    layout->addStretch();
    layout->activate();
    gui::exit_after_first_paint_if_asked(window);
    window.show();
    return QApplication::exec();
}
