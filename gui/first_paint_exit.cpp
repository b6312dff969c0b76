#include "gui/first_paint_exit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

namespace orvinta {
namespace {

class FirstPaintExit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !asked_) {
            asked_ = true;
            // Queued: the window's children paint in the same pass, after the window
            // itself, and the pass is flushed before the loop gets to this call.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool asked_ = false;
};

}  // namespace

void exit_after_first_paint_if_asked(QObject& window) {
    if (qgetenv(EXIT_AFTER_FIRST_PAINT_VARIABLE) != "1") {
        return;
    }
    window.installEventFilter(new FirstPaintExit(&window));
}

}  // namespace orvinta
