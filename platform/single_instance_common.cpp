#include "platform/single_instance.h"

#include <cstdio>

namespace platform {

std::string settings_folder_hash(std::string_view path_utf8) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : path_utf8) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace platform
