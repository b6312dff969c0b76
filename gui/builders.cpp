/*
 * Builds named frames and labels, giving them a style role when one is passed, and wraps widgets
 * in margin holders for use in layouts.
 */
#include "gui/builders.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

#include "gui/style.h"

namespace orvinta {

QFrame* make_frame(QWidget* parent, const char* object_name, const char* role) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(object_name));
    if (role) {
        set_role(frame, role);
    }
    return frame;
}

QLabel* make_label(QWidget* parent, const QString& text, const char* object_name,
                   const char* role) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(object_name));
    if (role) {
        set_role(label, role);
    }
    return label;
}

// The holder takes the widget's old parent, read before addWidget makes the holder the new one.
// Callers must therefore place the returned holder, not the widget, in their layout.
QWidget* padded(QWidget* widget, int left, int top, int right, int bottom, Qt::Alignment align) {
    auto* holder = new QWidget(widget->parentWidget());
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(widget, 0, align);
    return holder;
}

}  // namespace orvinta
