/*
 * Shows a message box through the prompter call that matches its kind, switches a window's
 * always-on-top flag, and makes push buttons that Enter leaves alone.
 */
#include "gui/dialogs/dialog_support.h"

#include <QPushButton>
#include <QWidget>

#include "gui/window_support.h"

namespace orvinta {

void show_box(Prompter& prompter, QWidget* owner, const state::Box& box) {
    const QString title = qs(box.title);
    const QString text = qs(box.text);
    switch (box.kind) {
        case state::Box::Kind::Info:
            prompter.info(owner, title, text);
            return;
        case state::Box::Kind::Warning:
            prompter.warning(owner, title, text);
            return;
        case state::Box::Kind::Error:
            prompter.error(owner, title, text);
            return;
    }
}

void set_stays_on_top(QWidget* window, bool on) {
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) {
        return;
    }
    // Both are read before the flag changes: afterwards the window is already hidden, so
    // isVisible() would be false and it would never be shown again.
    const bool was_visible = window->isVisible();
    const QPoint position = window->pos();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (was_visible) {
        window->move(position);
        window->show();
    }
}

QPushButton* make_button(const QString& text, const QString& object_name) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    // Inside a QDialog a push button is auto-default unless told otherwise, so this has to be
    // switched off explicitly.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace orvinta
