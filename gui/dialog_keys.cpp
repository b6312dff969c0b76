#include "gui/dialog_keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace gui {

namespace {

bool is_enter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// A widget that gives Enter a meaning of its own, or the view it is part of (a cell's
// editor belongs to its table). A view whose cells cannot be edited has none: Enter in a
// list to choose from is the dialog's.
bool has_own_enter(QWidget* widget, const QWidget* dialog) {
    for (; widget && widget != dialog; widget = widget->parentWidget()) {
        if (const auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            return view->editTriggers() != QAbstractItemView::NoEditTriggers;
        }
        if (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget)) {
            return true;
        }
    }
    return false;
}

// Sees the Enter a focused widget left unused on its way up to the dialog, which would
// press the default button, and keeps it from there when it comes out of such a widget.
class EnterKeeper : public QObject {
public:
    explicit EnterKeeper(QDialog& dialog) : QObject(&dialog), dialog_(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog_ && event->type() == QEvent::KeyPress &&
            is_enter(*static_cast<QKeyEvent*>(event)) &&
            has_own_enter(QApplication::focusWidget(), &dialog_)) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog& dialog_;
};

}  // namespace

void set_dialog_keys(QDialog& dialog, QPushButton* primary) {
    // An auto-default button is the default while it has the focus.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
    if (primary) {
        primary->setDefault(true);
    }
    dialog.installEventFilter(new EnterKeeper(dialog));
}

}  // namespace gui
