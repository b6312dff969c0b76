#pragma once
// Reading the server list from the client's Default profile.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/server_record.h"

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
};

// Parses a whole profile document (bytes as stored; the encoding is what its BOM or
// XML declaration says). `file` only names the document in errors. Throws
// ProfileParseError.
std::vector<ServerEntryTexts> parse_server_entries(std::string_view document,
                                                   const std::filesystem::path& file);

// The ServerRecords of DEFAULT_CONFIG in file order; empty when it does not exist.
// Throws ProfileParseError for a document that is not well-formed and
// platform::Error for a file that cannot be read.
std::vector<ServerRecord> load_servers();
std::vector<ServerRecord> load_servers_from(const std::filesystem::path& profile);

}  // namespace iiko_core
