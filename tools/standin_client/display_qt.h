#pragma once
// The stand-in client's optional window (Linux builds with Qt only): after the
// arguments are recorded, it shows what a real client would have worked with, so a
// login from the demo has a visible effect.
#include <string>
#include <vector>

// True when a display is there to show a window on.
bool standin_has_display();

// Shows the profile folder named by "/AdditionalTmpFolder=", the login found in that
// profile and whether a password came (never the password itself); returns when the
// window is closed, with the exit code for the process.
int standin_show_received(const std::vector<std::string>& args);
