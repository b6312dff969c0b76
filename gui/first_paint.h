#pragma once
// Work that waits for the main window's first paint, so the window shows as early as it
// can and what it does not need for that follows at once; and a switch for timing the
// program's start from the outside: with the environment variable
// ORVINTA_EXIT_AFTER_FIRST_PAINT set to "1", the program ends (exit code 0) as soon as
// its main window has been painted for the first time, before any of that later work.
// Without it nothing changes. The start-up benchmarks use it; see the README.
// For the start-up guard test, ORVINTA_STOP_AFTER_FIRST_PAINT set to "1" (not on
// Windows) stops the program (SIGSTOP) right after that paint, so the test can read what
// the process has loaded by then; continued (SIGCONT), it goes on as asked.
#include <functional>

#include <QObject>

namespace gui {

inline constexpr const char* EXIT_AFTER_FIRST_PAINT_VARIABLE = "ORVINTA_EXIT_AFTER_FIRST_PAINT";
inline constexpr const char* STOP_AFTER_FIRST_PAINT_VARIABLE = "ORVINTA_STOP_AFTER_FIRST_PAINT";

// Runs `work` once on the event loop right after `window`'s first paint pass has been
// flushed to the screen (queued from its first paint event, after the window's children
// painted in the same pass). Nothing runs when `window` is destroyed first, or when the
// program was asked to end after its first paint. The hook lives as a child of `window`.
void after_first_paint(QObject& window, std::function<void()> work);

// Call once, before the event loop runs, with the top-level window. When the variable
// is "1", the window's first paint asks the event loop to end; otherwise this does
// nothing.
void exit_after_first_paint_if_asked(QObject& window);

// Call once, before the event loop runs, with the top-level window. When
// ORVINTA_STOP_AFTER_FIRST_PAINT is "1", the window's first paint stops the process,
// before the work after_first_paint left for then; once continued, `then` runs. Otherwise
// (and on Windows) this does nothing.
void stop_after_first_paint_if_asked(QObject& window, std::function<void()> then);

}  // namespace gui
