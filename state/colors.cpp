/*
 * Brings stored color values to one spelling, so that equal colors compare equal, and builds row
 * tags from them. Both normalize_color overloads end in normalize_text, which replaces older
 * colors with palette ones and puts the rest in upper case; an empty string stands for no color
 * throughout.
 */
#include "state/colors.h"
#include "iiko_core/text.h"

namespace state {

namespace {

// Color values are ASCII; other characters pass through unchanged, which can only
// make an invalid value stay invalid.
std::string ascii_upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string normalize_text(std::string text) {
    if (text.empty()) {
        return "";
    }
    std::string upper = ascii_upper(std::move(text));
    // LEGACY_COLORS keeps its keys in lower case, hence the second conversion: "#D4EDDA" is looked
    // up as "#d4edda" and gives "#D9F2E2".
    const std::string lower = iiko_core::ascii_lower(upper);
    for (const auto& legacy : LEGACY_COLORS) {
        if (legacy.older == lower) {
            return std::string(legacy.palette);
        }
    }
    return upper;
}

}  // namespace

std::string normalize_color(std::optional<std::string_view> color) {
    if (!color) {
        return "";
    }
    return normalize_text(std::string(*color));
}

std::string normalize_color(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::null:
        case nlohmann::ordered_json::value_t::discarded:
            return "";
        case nlohmann::ordered_json::value_t::string:
            return normalize_text(value.get<std::string>());
        case nlohmann::ordered_json::value_t::boolean:
            // True is kept as the text "TRUE", which is not a color but still differs from "no
            // color".
            return value.get<bool>() ? normalize_text("True") : "";
        case nlohmann::ordered_json::value_t::number_integer:
        case nlohmann::ordered_json::value_t::number_unsigned:
        case nlohmann::ordered_json::value_t::number_float:
            // Compares by value, so 0 and 0.0 both mean no color.
            if (value == 0) {
                return "";
            }
            return normalize_text(value.dump());
        case nlohmann::ordered_json::value_t::object:
        case nlohmann::ordered_json::value_t::array:
            if (value.empty()) {
                return "";
            }
            return normalize_text(value.dump());
        case nlohmann::ordered_json::value_t::binary:
            break;
    }
    return "";
}

std::string color_tag(std::string_view color) {
    std::size_t start = color.find_first_not_of('#');
    // For an empty or all-"#" text the search returns npos, and substr would throw on it; starting
    // at the end gives plain "color_". "#D9F2E2" gives "color_D9F2E2".
    if (start == std::string_view::npos) {
        start = color.size();
    }
    return "color_" + std::string(color.substr(start));
}

}  // namespace state
