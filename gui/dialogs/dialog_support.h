#pragma once
// Small pieces the dialogs and the main window share around them: showing a box the
// list rules returned, and switching always-on-top on a window that is shown.
#include "gui/prompter.h"
#include "state/server_list_rules.h"

#include <QString>

class QPushButton;
class QWidget;

namespace orvinta {

// Shows `box` through the prompter, owned by `owner`, as its kind says.
void show_box(Prompter& prompter, QWidget* owner, const state::Box& box);

// Keeps `window` above all other windows, or releases it. Changing the flag hides a
// shown window; it is shown again at the same place. Nothing happens when the flag
// already has this value.
void set_stays_on_top(QWidget* window, bool on);

// A push button that Enter does not press: the dialogs have no key bindings of their
// own, so Enter in a field never saves or cancels by surprise.
QPushButton* make_button(const QString& text, const QString& object_name);

}  // namespace orvinta
