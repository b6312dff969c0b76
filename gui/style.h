#pragma once
// The program's one look: Fusion as the base style and one application style sheet.
// A widget that looks other than the plain ones of its kind is picked out by its object
// name (#login_button, #status_label) or by its role, a dynamic property shared by
// every window: "card" for a white card and the labels on it, "title", "muted",
// "card_muted" (secondary text on a card) and "section" for labels, "primary" for the
// main button of a window.
#include <QFont>
#include <QString>

#include "gui/window_support.h"  // set_role

class QStyle;
class QWidget;

namespace orvinta {

// The left inner spacing of the column headings; row text starts as far in.
inline constexpr int HEADING_TEXT_INDENT = 10;

// Fusion (the counterpart of the flat "clam" theme) with the program's adjustments;
// nullptr when Fusion is not available.
QStyle* make_application_style();

// "Segoe UI" first; where it is missing, Noto Sans or DejaVu Sans.
QFont application_font(double point_size = 9.0, bool bold = false);
QString application_style_sheet();

// Sets the program's style, font and style sheet on the application.
void apply_application_style();

}  // namespace orvinta
