#pragma once
// The keys of a window's actions, wherever the focus is in the window. A text field
// takes some keys for itself before any action of the window sees them: in the X11 key
// scheme QLineEdit's Ctrl+E is "end of line", so Ctrl+E would never reach an action
// while the search or the login field has the focus.
class QAction;
class QWidget;

namespace gui {

// `action`'s keys run it while the focus is anywhere in `owner`'s window, a text field
// included (which then never sees them); in other windows, and while the action is
// disabled, the keys are left to the focused widget. The rule lives as long as `action`.
void keep_keys_for_action(QAction& action, const QWidget& owner);

}  // namespace gui
