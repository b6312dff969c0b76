#include "gui/window_support.h"

#include <algorithm>

#include <QApplication>
#include <QLayout>
#include <QWidget>

namespace orvinta {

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

void set_role(QWidget* widget, const char* role) {
    widget->setProperty(ROLE_PROPERTY, QString::fromLatin1(role));
}

}  // namespace orvinta
