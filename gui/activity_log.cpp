/*
 * Turns messages into time-stamped lines, keeps them and announces each by a signal. Both forms of
 * write() end in add() on the log's own thread; write_aside() calls add() directly, so its caller
 * must already be there.
 */
#include "gui/activity_log.h"

#include <QThread>
#include <QTime>

#include "gui/window_support.h"

namespace gui {

ActivityLog::ActivityLog(QObject* parent) : QObject(parent) {}

void ActivityLog::write(const std::string& message) {
    write(qs(message));
}

void ActivityLog::write(const QString& message) {
    if (QThread::currentThread() != thread()) {
        // Queued calls keep their order; deleting the log drops those still waiting.
        QMetaObject::invokeMethod(
            this, [this, message] { write(message); }, Qt::QueuedConnection);
        return;
    }
    add(message, false);
}

void ActivityLog::write_aside(const QString& message) {
    add(message, true);
}

void ActivityLog::add(const QString& message, bool aside) {
    const QString line = QLatin1Char('[') +
                         QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                         QLatin1String("] ") + message;
    // Stored before the signal goes out, so a slot that reads lines() already finds the new line
    // there.
    lines_.append(line);
    emit line_added(line, message, aside);
}

iiko_core::LogCallback ActivityLog::callback() {
    return [this](const std::string& message) { write(message); };
}

}  // namespace gui
