#pragma once
#include <functional>
#include <string>

namespace iiko_core {

// Receives one Russian log line (UTF-8) per step of a profile-store operation.
using LogCallback = std::function<void(const std::string&)>;

// The callback to use when the caller gives none: each line to standard output.
LogCallback log_or_stdout(const LogCallback& log);

}  // namespace iiko_core
