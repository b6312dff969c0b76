#pragma once
// Reading the server list from the client's Default profile.
#include <filesystem>
#include <stdexcept>
#include <string>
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

// The ServerRecords of DEFAULT_CONFIG in file order; empty when it does not exist.
// Throws ProfileParseError for a document that is not well-formed and
// platform::Error for a file that cannot be read.
std::vector<ServerRecord> load_servers();
std::vector<ServerRecord> load_servers_from(const std::filesystem::path& profile);

}  // namespace iiko_core
