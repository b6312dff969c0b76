#pragma once
// The program's one look: Fusion as the base style and one application style sheet
// holding the named styles (the dynamic property "orvStyle" names a widget's style,
// e.g. "Card.TFrame"; widgets without it take the plain styles).
#include <QFont>
#include <QString>

class QStyle;

namespace orvinta {

inline constexpr const char* STYLE_PROPERTY = "orvStyle";
// The left inner spacing of the column headings; row text starts as far in.
inline constexpr int HEADING_TEXT_INDENT = 10;

// Fusion (the counterpart of the flat "clam" theme) with the program's adjustments;
// nullptr when Fusion is not available.
QStyle* make_application_style();

// "Segoe UI" first; where it is missing, Noto Sans or DejaVu Sans.
QFont application_font(double point_size = 9.0, bool bold = false);
QString application_style_sheet();

}  // namespace orvinta
