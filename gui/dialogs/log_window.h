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
    // view), shows it at its newest line and returns at once. Not modal; deleted once
    // closed. Ctrl+End goes to the newest line.
    LogWindow(QWidget* parent, const QStringList& lines);

    // Adds one line and its line break at the end; the view follows it while it is at
    // the end, and stays where the user scrolled to otherwise.
    void append_line(const QString& line);

    QPlainTextEdit* view() const { return view_; }

private:
    void go_to_end();

    QPlainTextEdit* view_ = nullptr;
};

}  // namespace gui
