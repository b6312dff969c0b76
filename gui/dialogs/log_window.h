#pragma once
// The activity log: the lines of the run kept in memory, and the windows that show
// them. Each opening makes a new window holding every line so far; only the newest
// window receives the lines logged afterwards. A closed window is deleted, so nothing
// feeds a window the user no longer sees.
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QPlainTextEdit;

namespace orvinta {

class LogWindow : public QDialog {
    Q_OBJECT

public:
    // Builds the window on `parent` with `lines` (each ending in a line break in the
    // view), shows it without scrolling and returns at once. Not modal; deleted once
    // closed.
    LogWindow(QWidget* parent, const QStringList& lines);

    // Adds one line and its line break at the end and scrolls to it.
    void append_line(const QString& line);

    QPlainTextEdit* view() const { return view_; }

private:
    QPlainTextEdit* view_ = nullptr;
};

// The lines of the run and the newest log window. Lives as long as the main window.
class ActivityLog {
public:
    // Keeps `line` and hands it to the newest log window while that one is open.
    void add(const QString& line);
    // Opens a new log window on `parent`; it becomes the newest.
    LogWindow* open(QWidget* parent);

    const QStringList& lines() const { return lines_; }
    // The window that receives new lines; null when it was closed or none was opened.
    LogWindow* newest() const { return newest_; }

private:
    QStringList lines_;
    QPointer<LogWindow> newest_;
};

}  // namespace orvinta
