#include "gui/window_support.h"

#include <algorithm>

#include <QApplication>
#include <QLayout>
#include <QWidget>

#include "gui/prompter.h"

namespace gui {

QString version_text() {
    return QStringLiteral("Orvinta " ORVINTA_VERSION);
}

int centred_coordinate(int parent_pos, int parent_size, int window_size) {
    int diff = parent_size - window_size;
    // Integer division rounds towards zero; the placement wants the floor, so that a
    // window 5 px wider than its parent sits 3 px to the left, not 2.
    int half = diff / 2;
    if (diff % 2 != 0 && diff < 0) {
        --half;
    }
    return std::max(0, parent_pos + half);
}

void center_on_parent(QWidget* window, QWidget* parent) {
    if (!window || !parent) {
        return;
    }
    // Finish the pending layout work first, so that the size used below is final.
    if (QLayout* layout = window->layout()) {
        layout->activate();
    }
    window->ensurePolished();
    QApplication::sendPostedEvents(window, QEvent::LayoutRequest);
    // A window given no size of its own takes the size its content asks for, as it
    // would when shown; a size set on purpose stays.
    if (!window->testAttribute(Qt::WA_Resized)) {
        window->adjustSize();
    }

    const QRect parent_frame = parent->frameGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(centred_coordinate(parent_frame.x(), parent_frame.width(), size.width()),
                 centred_coordinate(parent_frame.y(), parent_frame.height(), size.height()));
}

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

bool bring_forward(QWidget* window) {
    if (!window) {
        return false;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    return true;
}

void set_topmost(QWidget* window, bool on) {
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) {
        return;
    }
    const bool was_visible = window->isVisible();
    const QPoint position = window->pos();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (was_visible) {
        window->move(position);
        window->show();
    }
}

}  // namespace gui
