#pragma once
// What the program's windows share beyond their look: the conversions between the
// core's UTF-8 text and Qt's strings, the centring of a secondary window over its
// parent, always-on-top, and showing a box the rules below the window returned. Both
// the main window and the dialogs include this header.
#include <functional>
#include <string>
#include <string_view>

#include <QString>

#include "platform/secret.h"
#include "state/box.h"

class QWidget;

namespace gui {

class Prompter;

// Moves `window` so that it is centred over `parent` once its own layout is done.
// The top-left corner is kept at or right/below the screen's origin; the size is not
// changed, and nothing limits it at the right or bottom edge of the screen.
void center_on_parent(QWidget* window, QWidget* parent);

// The centring arithmetic on its own: the parent's left edge and width, the window's
// width; the result is rounded towards negative infinity and never below 0.
int centred_coordinate(int parent_pos, int parent_size, int window_size);

// Keeps `window` above all other windows, or releases it. Changing the flag hides a
// shown window; it is shown again at the same place. Nothing happens when the flag
// already has this value.
void set_topmost(QWidget* window, bool on);

// Raises and activates `window` when there is one (a dialog opened before and still
// open): true; false when there is none.
bool bring_forward(QWidget* window);

// "Orvinta 1.2.3": the program's name and its version, as project() in the top-level
// CMakeLists.txt sets it.
QString version_text();

// The window shown, not minimized, raised and active.
void show_raised(QWidget* window);
// The dialogs open over `window` raised above it again; a modal one keeps the focus.
void raise_dialogs_over(QWidget* window);

// A password field's text as UTF-8, leaving no copy of it behind but the result. The
// line edit's own buffer and the QString it hands out belong to Qt and cannot be wiped;
// every copy the program makes from here on is a SecretString.
platform::SecretString secret_of(const QString& text);

// Runs `work` after each double click with the first mouse button on `widget` (a list's
// viewport: its rows or its empty area), once the widget has handled the click itself.
void on_double_click(QWidget* widget, std::function<void()> work);

// Shows `box` through the prompter, owned by `owner`, as its kind says.
void show_box(Prompter& prompter, QWidget* owner, const state::Box& box);

// UTF-8 (the core's text) <-> QString, only at the widget boundary.
inline QString qs(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string u8(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace gui
