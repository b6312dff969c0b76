/*
 * Supplies a fallback log sink that flushes after each line, used when the given callback is
 * empty.
 */
#include "iiko_core/log.h"

#include <cstdio>

namespace iiko_core {

LogCallback log_or_stdout(const LogCallback& log) {
    if (log) {
        return log;
    }
    return [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
}

}  // namespace iiko_core
