/*
 * Writes the message with a line break and flushes at once, ignoring the title.
 */
#include <cstdio>

#include "platform/notice.h"

namespace platform {

void tell_user(const std::string&, const std::string& text, bool failure) {
    std::FILE* out = failure ? stderr : stdout;
    std::fputs((text + "\n").c_str(), out);
    std::fflush(out);
}

}  // namespace platform
