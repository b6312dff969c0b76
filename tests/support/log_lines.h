#pragma once
// The activity log's lines as the window keeps them, "[HH:MM:SS] message", for the GUI
// suites.
#include <QLatin1String>
#include <QString>

namespace test_support {

// The message of a log line, without its time.
inline QString log_message(const QString& line) {
    return line.section(QLatin1String("] "), 1);
}

}  // namespace test_support
