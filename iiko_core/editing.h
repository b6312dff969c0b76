#pragma once
// Adding and removing servers in the client's Default profile, which holds the server
// list. Both edit the file as text, leaving everything else in it as it was, and report
// every outcome as one log line. Called on the main thread; a login may edit the same
// profile meanwhile, and the profile lock keeps both changes.
#include <string>

#include "iiko_core/log.h"

namespace iiko_core {

// Appends a server entry for `name` and `addr` (both trimmed by the caller) as the last
// one of the Default profile, after writing the profile as it was to its backup. False,
// with a "❌ …" line and nothing written, when there is no Default profile, when it
// already holds this address in exactly this form, or when it offers no safe place for
// the entry ("</config>" not there exactly once, or an edit that would break it).
// File, decoding and write errors reach the caller.
bool add_server(const std::string& name, const std::string& addr, const LogCallback& log = {});

// Cuts the first entry with this address out of the Default profile and removes the
// domain folder of the address. True when the entry was cut, whatever became of the
// folder; false (profile unchanged) when there is no Default profile or no such entry,
// or the entry cannot be cut out as a block of its own. File, decoding, XML and write
// errors reach the caller.
bool remove_server(const std::string& addr, const LogCallback& log = {});

}  // namespace iiko_core
