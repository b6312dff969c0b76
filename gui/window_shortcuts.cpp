#include "gui/window_shortcuts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

namespace gui {

namespace {

// Sees the question "do you want these keys yourself?" that Qt asks the focused widget
// and each widget above it before it looks for a shortcut, and answers no for the
// action's keys, so the shortcut runs.
class ActionKeysKeeper : public QObject {
public:
    ActionKeysKeeper(QAction& action, const QWidget& owner)
        : QObject(&action), action_(action), owner_(&owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride || !owner_ || !action_.isEnabled()) {
            return QObject::eventFilter(watched, event);
        }
        const auto* widget = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!widget || widget->window() != owner_->window() ||
            QKeySequence(key->keyCombination()) != action_.shortcut()) {
            return QObject::eventFilter(watched, event);
        }
        event->ignore();
        return true;
    }

private:
    QAction& action_;
    QPointer<const QWidget> owner_;
};

}  // namespace

void keep_keys_for_action(QAction& action, const QWidget& owner) {
    // The question goes to the focused widget first: only a filter of the whole program
    // sees it before a text field answers.
    qApp->installEventFilter(new ActionKeysKeeper(action, owner));
}

}  // namespace gui
