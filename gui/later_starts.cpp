#include "gui/later_starts.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>

#include "gui/main_window.h"
#include "platform/single_instance.h"

namespace gui {

namespace {

class LaterStarts : public QObject, public QAbstractNativeEventFilter {
public:
    LaterStarts(std::unique_ptr<platform::SingleInstance> instance, MainWindow& window)
        : QObject(&window), instance_(std::move(instance)), window_(window) {
        if (const int descriptor = instance_->request_descriptor(); descriptor >= 0) {
            auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this] { instance_->answer_requests([this] { window_.come_forward(); }); });
        }
#ifdef Q_OS_WIN
        instance_->publish_window(static_cast<std::uintptr_t>(window_.winId()));
        window_.installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
#endif
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Changing a window flag (always on top) may give the window a new handle.
        if (watched == &window_ && event->type() == QEvent::WinIdChange) {
            instance_->publish_window(static_cast<std::uintptr_t>(window_.winId()));
        }
        return QObject::eventFilter(watched, event);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type.startsWith("windows_") && platform::is_come_forward_message(message)) {
            window_.come_forward();
            *result = platform::COME_FORWARD_ANSWER;
            return true;
        }
        return false;
    }

private:
    std::unique_ptr<platform::SingleInstance> instance_;
    MainWindow& window_;
};

}  // namespace

QObject* answer_later_starts(std::unique_ptr<platform::SingleInstance> instance,
                             MainWindow& window) {
    return new LaterStarts(std::move(instance), window);
}

}  // namespace gui
