// The floor of the start-up benchmark: a bare Qt window with one label and no data, of
// the main window's size, that ends after its first paint like the program does with
// ORVINTA_EXIT_AFTER_FIRST_PAINT=1.
#include <QApplication>
#include <QLabel>

#include "gui/first_paint.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Orvinta"));
    // Titled as the program's window, which the mapped-window measure looks for.
    window.setWindowTitle(QStringLiteral("Orvinta"));
    window.resize(900, 650);
    gui::exit_after_first_paint_if_asked(window);
    window.show();
    return QApplication::exec();
}
