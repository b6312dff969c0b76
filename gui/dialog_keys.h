#pragma once
// Enter and Esc in the program's dialogs, as Windows users know them. Enter presses the
// focused button, or else the dialog's primary button; Esc closes the dialog as its
// "Отмена" does, with nothing handed back (QDialog's own Esc). Enter inside a widget
// with a meaning of its own for it stays there: in a table whose cells can be edited it
// ends a cell's edit, in a text view it is the view's; it never saves the dialog from
// there. A view whose cells cannot be edited (NoEditTriggers: rows to look at and tick)
// leaves Enter to the dialog, as a field does.
class QDialog;
class QPushButton;

namespace gui {

// Gives `dialog` these keys, with `primary` (may be null: then only a focused button
// answers Enter) as the button Enter presses. Call once the dialog's buttons exist and
// before it is shown. The rules live as long as the dialog.
void set_dialog_keys(QDialog& dialog, QPushButton* primary);

}  // namespace gui
