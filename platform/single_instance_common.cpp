/*
 * Hashes a settings folder's path into fixed-width text, and packs arguments into length-prefixed
 * bytes and back. Both directions keep the same size limit and handle lengths byte by byte, so the
 * format does not depend on the machine's byte order.
 */
#include "platform/single_instance.h"

#include <cstdio>

namespace platform {

std::string settings_folder_hash(std::string_view path_utf8) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : path_utf8) {
        // Where char is signed, a byte from 0x80 up would be sign-extended without the cast and
        // change the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string encode_handed_arguments(const std::vector<std::string>& arguments) {
    std::string bytes;
    for (const auto& argument : arguments) {
        // The argument's own size is tested first so that the sum cannot overflow. Length bytes
        // count towards the limit: "ab" takes 6, as 02 00 00 00 61 62.
        if (argument.size() > MAX_HANDED_ARGUMENTS_BYTES ||
            bytes.size() + 4 + argument.size() > MAX_HANDED_ARGUMENTS_BYTES) {
            throw Error("аргументы запуска слишком длинны, чтобы передать их запущенной Orvinta");
        }
        const auto size = static_cast<std::uint32_t>(argument.size());
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((size >> shift) & 0xFF);
        }
        bytes += argument;
    }
    return bytes;
}

std::optional<std::vector<std::string>> decode_handed_arguments(std::string_view bytes) {
    if (bytes.size() > MAX_HANDED_ARGUMENTS_BYTES) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    // Each turn consumes one length and its argument; empty input gives an empty list, not
    // nullopt.
    while (!bytes.empty()) {
        if (bytes.size() < 4) {
            return std::nullopt;
        }
        std::uint32_t size = 0;
        for (int i = 3; i >= 0; --i) {
            size = (size << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        }
        bytes.remove_prefix(4);
        if (size > bytes.size()) {
            return std::nullopt;
        }
        arguments.emplace_back(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    return arguments;
}

}  // namespace platform
