#pragma once
// A window that shows the activity log: every line so far when it opens, then the
// lines its owner appends. The main window feeds only the newest one. A closed window
// is deleted, so nothing feeds a window the user no longer sees.
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace gui {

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

}  // namespace gui
