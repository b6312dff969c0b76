#pragma once
// The program's one look, and the widgets made in it: Fusion as the base style, one
// application style sheet and the palette. A widget that looks other than the plain
// ones of its kind is picked out by its object name (#login_button, #status_label) or
// by its role, a dynamic property shared by every window: "card" for a white card and
// the labels on it, "title", "muted", "card_muted" (secondary text on a card) and
// "section" for labels, "primary" for the main button of a window.
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QSize>
#include <QString>
#include <Qt>

class QFrame;
class QLabel;
class QPushButton;
class QStyle;
class QWidget;

class QPainter;
class QRect;

namespace gui {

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

// The left inner spacing of the column headings; row text starts as far in.
inline constexpr int HEADING_TEXT_INDENT = 10;

// The icons of the list's buttons "Добавить сервер" (a plus) and "Назначить цвет" (a
// painter's palette) with the space after them, drawn by the program: as glyphs
// ("＋", "🎨") they would make the font machinery load a CJK and a color emoji font for
// two small pictures, and Windows' own fonts draw them unlike each other.
inline constexpr QSize BUTTON_ICON_SIZE{13, 12};
QIcon add_icon();
// The muted down arrow of the "Ещё" button and the colour filter, centred in `rect`:
// drawn, so that no image (and no image plugin) is loaded for it.
void draw_down_arrow(QPainter& painter, const QRect& rect);
QIcon color_icon();

// A combo box with its arrow drawn by the program: a style sheet's image would load the
// image plugins (and libjpeg) for the first frame.
class ArrowComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Fusion with the program's adjustments (the arrow of a menu button drawn, not an
// image); nullptr when Fusion is not available.
QStyle* make_application_style();

// "Segoe UI" first; where it is missing, Noto Sans or DejaVu Sans.
QFont application_font(double point_size = 9.0, bool bold = false);
QString application_style_sheet();

// Sets the program's style, font and style sheet on the application.
void apply_application_style();

// A frame named `object_name`, with a style role unless `role` is null.
QFrame* make_frame(QWidget* parent, const char* object_name, const char* role = nullptr);
// A label named `object_name`, with a style role unless `role` is null.
QLabel* make_label(QWidget* parent, const QString& text, const char* object_name,
                   const char* role = nullptr);
// A push button of a dialog. Enter presses none of them until the dialog's keys are set
// (set_dialog_keys in dialog_keys.h), which decide which one it presses.
QPushButton* make_button(const QString& text, const QString& object_name);
// Outer spacing around one widget: a transparent holder with those margins. `align` is
// the widget's alignment inside the holder (none: stretched across it).
QWidget* padded(QWidget* widget, int left, int top, int right, int bottom,
                Qt::Alignment align = {});

}  // namespace gui
