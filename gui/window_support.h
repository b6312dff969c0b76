#pragma once
// What every window of the program shares: the palette, the centring of a secondary
// window over its parent, and the conversions between the core's UTF-8 text and Qt's
// strings. Both the main window and the dialogs include this header.
#include <string>
#include <string_view>

#include <QString>

class QWidget;

namespace orvinta {

// The palette, as "#RRGGBB".
inline constexpr const char* BG = "#F3F6FB";          // window, plain frames and labels
inline constexpr const char* SURFACE = "#FFFFFF";     // cards and the labels on them
inline constexpr const char* TEXT = "#1D2939";        // ordinary text
inline constexpr const char* MUTED = "#667085";       // secondary text, the empty-list row
inline constexpr const char* BORDER = "#DCE4EF";      // entry fields and framed areas
inline constexpr const char* BLUE = "#2388F5";        // the primary button and the emblem
inline constexpr const char* BLUE_HOVER = "#1474D4";  // the primary button under the pointer

// The dynamic property the style sheet picks widgets out by ("card", "title", "muted",
// "card_muted", "section", "primary", ...); set it before the widget is first shown.
inline constexpr const char* ROLE_PROPERTY = "role";
void set_role(QWidget* widget, const char* role);

// Moves `window` so that it is centred over `parent` once its own layout is done.
// The top-left corner is kept at or right/below the screen's origin; the size is not
// changed, and nothing limits it at the right or bottom edge of the screen.
void center_on_parent(QWidget* window, QWidget* parent);

// The centring arithmetic on its own: the parent's left edge and width, the window's
// width; the result is rounded towards negative infinity and never below 0.
int centred_coordinate(int parent_pos, int parent_size, int window_size);

// UTF-8 (the core's text) <-> QString, only at the widget boundary.
inline QString qs(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string u8(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace orvinta
