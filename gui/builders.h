#pragma once
// Small builders the window's parts share while laying themselves out.
#include <QString>
#include <Qt>

class QFrame;
class QLabel;
class QWidget;

namespace orvinta {

// A frame named `object_name`, with a style role unless `role` is null.
QFrame* make_frame(QWidget* parent, const char* object_name, const char* role = nullptr);
// A label named `object_name`, with a style role unless `role` is null.
QLabel* make_label(QWidget* parent, const QString& text, const char* object_name,
                   const char* role = nullptr);
// Outer spacing around one widget: a transparent holder with those margins. `align` is
// the widget's alignment inside the holder (none: stretched across it).
QWidget* padded(QWidget* widget, int left, int top, int right, int bottom,
                Qt::Alignment align = {});

}  // namespace orvinta
