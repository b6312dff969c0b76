#pragma once
// What the user is told about the Default profile as a whole: why it could not be read
// or changed (for a box), the unread list at start-up, and the log lines of the watcher
// that follows the client's changes to it. Everything here runs on the main thread.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "state/box.h"

namespace state {

// Why a profile could not be read or changed, for a box: the file and what went
// wrong. A parse error gives the line and the column; any other error its own message
// (which for a file error is the system's), after the Default profile's path.
std::string describe_profile_error(const std::exception& error);

// The error box shown once the window is up when the Default profile could not be read
// at start-up (`load_error` says why, as describe_profile_error gave it).
Box unread_at_start_box(std::string_view load_error);

// The error box of an add or a delete refused because the Default profile could not be
// read at start-up.
Box unread_list_box(std::string_view load_error);

// The log line when the Default profile changed on disk but could not be read again:
// one line, the list kept as it was. A parse error gives the line and the column; any
// other error its own message.
std::string profile_reread_failed_line(const std::exception& error);

// The log line when the list was replaced by the Default profile as it changed on disk.
std::string profile_reread_line(std::size_t servers);

}  // namespace state
