#include "gui/later_starts.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>

#include "gui/main_window.h"
#include "platform/single_instance.h"
#include "state/start_arguments.h"

namespace gui {

namespace {

class LaterStarts : public QObject, public QAbstractNativeEventFilter {
public:
    LaterStarts(std::unique_ptr<platform::SingleInstance> instance, MainWindow& window)
        : QObject(&window), instance_(std::move(instance)), window_(window) {
        if (const int descriptor = instance_->request_descriptor(); descriptor >= 0) {
            auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] {
                instance_->answer_requests(
                    [this](const std::vector<std::string>& arguments) { answer(arguments); });
            });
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
            // Arguments that cannot be read bring the window forward all the same.
            answer(platform::come_forward_arguments(message).value_or(std::vector<std::string>{}));
            *result = platform::COME_FORWARD_ANSWER;
            return true;
        }
        return false;
    }

private:
    // The window comes forward while the later start waits for the answer; what its
    // arguments ask for follows through the event loop, so that a box it may open (a
    // login's) does not keep the later start waiting.
    void answer(const std::vector<std::string>& arguments) {
        window_.come_forward();
        const state::StartRequest request = state::parse_start_arguments(arguments);
        QMetaObject::invokeMethod(
            &window_, [window = &window_, request] { window->act_on_start(request); },
            Qt::QueuedConnection);
    }

    std::unique_ptr<platform::SingleInstance> instance_;
    MainWindow& window_;
};

}  // namespace

QObject* answer_later_starts(std::unique_ptr<platform::SingleInstance> instance,
                             MainWindow& window) {
    return new LaterStarts(std::move(instance), window);
}

}  // namespace gui
