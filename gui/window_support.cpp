#include "gui/window_support.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QWidget>

#include "gui/prompter.h"

namespace gui {

namespace {

class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> work)
        : QObject(parent), work_(std::move(work)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The widget handles the click first (in a list, the first click of the pair
            // has selected the row under the pointer); the work runs right after.
            QMetaObject::invokeMethod(this, work_, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> work_;
};

}  // namespace

void show_raised(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void raise_dialogs_over(QWidget* window) {
    for (QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible()) {
            dialog->raise();
        }
    }
    if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != window) {
        dialog->activateWindow();
    }
}

platform::SecretString secret_of(const QString& text) {
    QByteArray bytes = text.toUtf8();
    platform::SecretString secret(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    bytes.fill('\0');
    return secret;
}

void on_double_click(QWidget* widget, std::function<void()> work) {
    widget->installEventFilter(new DoubleClickFilter(widget, std::move(work)));
}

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
        case state::Box::Kind::INFO:
            prompter.info(owner, title, text);
            return;
        case state::Box::Kind::WARNING:
            prompter.warning(owner, title, text);
            return;
        case state::Box::Kind::FAILURE:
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
