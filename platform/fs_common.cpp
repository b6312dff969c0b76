// File reading shared by every system, on top of the system's read_file_into.
#include <string>

#include "platform/fs.h"

namespace platform {

std::string read_file(const std::filesystem::path& path) {
    std::string data;
    std::size_t kept = 0;  // the bytes read so far; what lies beyond is room only
    read_file_into(
        path,
        [&](std::size_t wanted) {
            data.resize(kept + wanted);
            return std::span<char>(data.data() + kept, wanted);
        },
        [&](std::size_t count, bool /*at_end*/) {
            kept += count;
            data.resize(kept);
        });
    return data;
}

}  // namespace platform
