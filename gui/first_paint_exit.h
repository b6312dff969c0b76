#pragma once
// A switch for timing the program's start from the outside: with the environment
// variable ORVINTA_EXIT_AFTER_FIRST_PAINT set to "1", the program ends (exit code 0)
// as soon as its main window has been painted for the first time. Without it nothing
// is installed and nothing changes. The start-up benchmarks use it; see the README.
#include <QObject>

namespace orvinta {

inline constexpr const char* EXIT_AFTER_FIRST_PAINT_VARIABLE = "ORVINTA_EXIT_AFTER_FIRST_PAINT";

// Call once, before the event loop runs, with the top-level window. When the variable
// is "1", the window's first paint event asks the event loop to end once the current
// paint pass is done; otherwise this does nothing. The filter lives as a child of
// `window`.
void exit_after_first_paint_if_asked(QObject& window);

}  // namespace orvinta
