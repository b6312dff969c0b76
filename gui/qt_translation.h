#pragma once
// Qt's own texts in Russian: the buttons of message boxes ("Да", "Нет", "Отмена"), the
// context menus of text fields and Qt's file dialog. Qt's translation (qtbase_ru.qm of
// our Qt's version) is compiled into the program, so these texts are Russian whatever
// the system's language, on Linux and on Windows alike.

namespace gui {

// Installs Qt's Russian translation on the application, which must exist. Call it
// before the first box, dialog or menu of Qt's is made: a widget takes its texts when it
// is built. A window that shows none of Qt's texts may come first (the main window does:
// the program installs it right after the window's first paint).
// false when the translation could not be read (Qt's texts then stay English).
bool install_qt_translation();

}  // namespace gui
