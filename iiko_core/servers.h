#pragma once
// Reading the server list from the client's Default profile.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/server_record.h"
#include "iiko_core/server_records.h"
#include "platform/fs.h"

namespace iiko_core {

// A profile that is not well-formed XML (or refused: an external entity, an
// expansion attack). what() names the file, the line, the column and the message.
class ProfileParseError : public std::runtime_error {
public:
    ProfileParseError(const std::filesystem::path& file, long line, long column,
                      const std::string& message);
    const std::filesystem::path& file() const { return file_; }
    long line() const { return line_; }
    long column() const { return column_; }
    const std::string& message() const { return message_; }

private:
    std::filesystem::path file_;
    long line_;
    long column_;
    std::string message_;
};

// The texts of one ServersList entry (a direct child of the root), each the first such
// child's character content up to its first child element, trimmed of Unicode white
// space; empty when the child is missing. Nothing is skipped or defaulted here.
struct ServerEntryTexts {
    std::string name;
    std::string addr;
    std::string port;
    std::string protocol;
    std::string version;
    std::string sub_url;
    bool operator==(const ServerEntryTexts&) const = default;
};

// A half-open byte range of a text.
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const TextSpan&) const = default;
};

// A parsed profile with the places of the elements the edits touch, as byte offsets
// into the document exactly as it was given: each element's span runs from the "<" of
// its start tag to the ">" of its end tag (for an empty-element tag, the tag itself).
// Edits take their places from here, so a mark inside a comment, a CDATA section or a
// processing instruction is never taken for an element.
struct ProfileLayout {
    std::vector<ServerEntryTexts> entries;  // the root's direct ServersList children
    std::vector<TextSpan> entry_spans;      // entry_spans[i] is where entries[i] stands
    std::vector<TextSpan> login_spans;      // the root's direct Login children
    std::optional<std::size_t> root_end;    // the root's end tag; none for "<config/>"
    std::size_t root_content_begin = 0;     // right after the root's start tag
    bool has_doctype = false;               // a document type declaration came first
    bool operator==(const ProfileLayout&) const = default;
};

// Parses a whole profile document (bytes as stored; the encoding is what its BOM or
// XML declaration says). `file` only names the document in errors. Throws
// ProfileParseError.
std::vector<ServerEntryTexts> parse_server_entries(std::string_view document,
                                                   const std::filesystem::path& file);
// The same parse, with the places of the elements. Throws ProfileParseError.
ProfileLayout parse_profile_layout(std::string_view document, const std::filesystem::path& file);

// The ServerRecords of the profile at `profile` in file order, the entries without a name
// or an address left out; empty when it does not exist. Throws ProfileParseError for a
// document that is not well-formed and platform::Error for a file that cannot be read.
ServerRecords load_servers_from(const std::filesystem::path& profile);

// The record of an entry, with the defaults of an entry that leaves them out: port "443",
// protocol "https", sub URL "/resto".
ServerRecord record_from_entry(ServerEntryTexts entry);

// The record that an entry written for `server` reads back as: the adds and a new domain
// profile write "443", "https" and "/resto" for a port, protocol or sub URL left empty.
ServerRecord record_as_written(const ServerRecord& server);

// The server list with the stamp of the Default profile it was read from.
struct ServerListRead {
    platform::FileStamp stamp;
    ServerRecords servers;
};

// load_servers_from(DEFAULT_CONFIG) while holding lock_profiles(), so an edit of the program's own
// is never read half-way. The stamp is taken just before the read: the bytes read are never older
// than the stamp, so a change the read may have missed leaves the file with another stamp and is
// read at the next check. Throws as load_servers_from does, and platform::Error when the file
// cannot be described.
ServerListRead read_server_list();

// Whether the Default profile still holds the list read at `shown`: `now` is its stamp
// now, and `unchanged` is true when that is `shown` itself or was reached from it only
// through the program's own writes that keep the list (note_list_kept_write). Waits for
// lock_profiles(). Throws platform::Error when the file cannot be described.
struct ServerListCheck {
    platform::FileStamp now;
    bool unchanged = false;
};
ServerListCheck check_server_list(const platform::FileStamp& shown);

}  // namespace iiko_core
