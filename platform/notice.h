#pragma once
// A message to the user from a start that opens no window (registering the link
// handler, say). Windows: in the console the program was started from, if any, else in
// a message box; elsewhere on the standard output (a failure on the standard error).
#include <string>

namespace platform {

void tell_user(const std::string& title, const std::string& text, bool failure);

}  // namespace platform
