#pragma once
// The last profile text an edit of ours read or wrote, kept with its parse, so that the
// next edit of a file nobody else has changed since need not parse it whole again: a
// full parse of a large profile costs several times its read and write.
//
// The text is kept as read_text_file gives it (UTF-8, LF line ends, a byte-order mark
// as the first character), and it is found again only by comparing it, byte for byte,
// with what the next edit reads: never by a file's time, size or a checksum, since a
// layout taken for the wrong text would put an edit in the wrong place. One entry; all
// of it is guarded by lock_profiles().
#include <filesystem>
#include <string>

#include "iiko_core/text_edits.h"

namespace iiko_core {

// A profile's text as read_text_file gives it, with parse_if_well_formed of it.
struct ProfileText {
    std::string text;
    TextParse parse;
};

// read_text_file(path) with its parse: the kept one when the text read equals the text
// kept for this path, a fresh parse otherwise. A kept entry for this path is handed
// over either way (none is kept afterwards), so whatever goes wrong later leaves
// nothing stale; the caller keeps its result again with keep_profile_text. An entry
// kept for another path stays. The caller holds lock_profiles(). Throws as
// read_text_file does.
ProfileText read_profile_text(const std::filesystem::path& path);

// Keeps `profile` for `path`, in place of whatever was kept. `profile.text` must be what
// read_text_file(path) gives right now (the caller has just read or written it under the
// same lock), and `profile.parse` its parse. A text holding a CR is not kept, since a
// read gives its CR as a LF. The caller holds lock_profiles().
void keep_profile_text(const std::filesystem::path& path, ProfileText profile);

// Forgets the kept entry, so that the next edit parses what it reads. The caller holds
// lock_profiles().
void forget_kept_profile_text();

}  // namespace iiko_core
