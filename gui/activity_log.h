#pragma once
// The activity log of the run: every message becomes a line "[HH:MM:SS] message" kept
// in memory until the program ends. The status line and a log window follow it through
// line_added. Nothing is written to disk.
#include <string>

#include <QObject>
#include <QString>
#include <QStringList>

#include "iiko_core/log.h"

namespace gui {

class ActivityLog : public QObject {
    Q_OBJECT

public:
    explicit ActivityLog(QObject* parent = nullptr);

    // Adds one line. From a thread other than the log's own the call is posted to it and
    // returns at once; lines posted by one thread keep their order, and each line's time
    // is read when the log's thread handles it. Posted lines are dropped once the log
    // is gone.
    void write(const QString& message);
    void write(const std::string& message);
    // A line for the log alone: the status line keeps what it shows (the outcome of a
    // later action of the user's). Main thread only.
    void write_aside(const QString& message);
    // write() as the callback the profile-store operations report through; valid while
    // the log exists.
    iiko_core::LogCallback callback();

    // Every line of the run so far, oldest first.
    const QStringList& lines() const { return lines_; }

signals:
    // `line` as kept in lines(); `message` without its time, for the status line unless
    // `aside` (written by write_aside).
    void line_added(const QString& line, const QString& message, bool aside);

private:
    void add(const QString& message, bool aside);

    QStringList lines_;
};

}  // namespace gui
