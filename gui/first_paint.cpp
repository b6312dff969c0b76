#include "gui/first_paint.h"

#include <csignal>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

namespace gui {
namespace {

bool exit_after_first_paint_asked() {
    return qgetenv(EXIT_AFTER_FIRST_PAINT_VARIABLE) == "1";
}

class FirstPaintHook : public QObject {
public:
    FirstPaintHook(QObject& window, std::function<void()> work)
        : QObject(&window), work_(std::move(work)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && work_) {
            watched->removeEventFilter(this);
            // Queued: the window's children paint in the same pass, after the window
            // itself, and the pass is flushed before the loop gets to this call.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const std::function<void()> work = std::exchange(work_, nullptr);
                    deleteLater();
                    work();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> work_;
};

}  // namespace

void after_first_paint(QObject& window, std::function<void()> work) {
    if (exit_after_first_paint_asked()) {
        return;
    }
    new FirstPaintHook(window, std::move(work));
}

void exit_after_first_paint_if_asked(QObject& window) {
    if (!exit_after_first_paint_asked()) {
        return;
    }
    new FirstPaintHook(window, [] { QCoreApplication::exit(0); });
}

void stop_after_first_paint_if_asked(QObject& window, std::function<void()> then) {
#ifdef SIGSTOP
    if (qgetenv(STOP_AFTER_FIRST_PAINT_VARIABLE) != "1") {
        return;
    }
    // Installed after the window's own hooks, so its filter is asked first and the stop
    // comes before their work.
    new FirstPaintHook(window, [then = std::move(then)] {
        std::raise(SIGSTOP);
        then();
    });
#else
    Q_UNUSED(window);
    Q_UNUSED(then);
#endif
}

}  // namespace gui
