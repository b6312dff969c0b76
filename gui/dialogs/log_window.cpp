#include "gui/dialogs/log_window.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

#include "gui/dialog_keys.h"
#include "gui/style.h"
#include "gui/window_support.h"

namespace gui {

namespace {

QFont log_font() {
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Noto Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(9.0);
    return font;
}

}  // namespace

LogWindow::LogWindow(QWidget* parent, const QStringList& lines) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("log_window"));
    setWindowTitle(QStringLiteral("Журнал работы"));
    setWindowModality(Qt::NonModal);
    resize(680, 360);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(12, 12, 12, 12);
    view_ = new QPlainTextEdit;
    view_->setObjectName(QStringLiteral("log_view"));
    view_->setAccessibleName(QStringLiteral("Журнал работы"));
    view_->setWordWrapMode(QTextOption::WordWrap);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setFont(log_font());
    // The outline is the border color while the view is not focused, the accent
    // while it is.
    view_->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: #FFFFFF; color: %1; "
                                        "border: 1px solid %2; padding: 10px; }"
                                        "QPlainTextEdit:focus { border-color: %3; }")
                             .arg(QLatin1String(TEXT), QLatin1String(BORDER), QLatin1String(BLUE)));
    // Everything in one go; every line, the last included, ends in a line break.
    view_->setPlainText(lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + '\n');
    view_->setReadOnly(true);
    body->addWidget(view_);
    // Esc closes the window; Enter stays the view's.
    set_dialog_keys(*this, nullptr);
    auto* to_end = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_End), this);
    connect(to_end, &QShortcut::activated, this, &LogWindow::go_to_end);

    show();
    center_on_parent(this, parent);
    // The newest line is what the user opened the log for.
    go_to_end();
}

void LogWindow::go_to_end() {
    QTextCursor cursor = view_->textCursor();
    cursor.movePosition(QTextCursor::End);
    view_->setTextCursor(cursor);
    // The cursor ends on the empty line after the break; the end is below it.
    QScrollBar* bar = view_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogWindow::append_line(const QString& line) {
    QScrollBar* bar = view_->verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    const int kept = bar->value();
    // Written through a cursor of its own, so the view's cursor and selection stay.
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QLatin1Char('\n'));
    if (at_end) {
        go_to_end();
    } else {
        bar->setValue(kept);
    }
}

}  // namespace gui
