#pragma once
// The color labels of servers: the palette, the older spellings still found in
// settings files, and how a server's stored value becomes the color it is shown in.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace state {

struct ColorFilter {
    std::string_view label;
    std::optional<std::string_view> color;  // absent for "Все", "" for "Без цвета"
};

// The palette in the order the filter box and the color picker offer it.
inline constexpr std::array<ColorFilter, 7> COLOR_FILTERS{{
    {"Все", std::nullopt},
    {"Без цвета", ""},
    {"Зелёный", "#D9F2E2"},
    {"Жёлтый", "#FFF0C2"},
    {"Красный", "#FBE0E2"},
    {"Синий", "#DCEBFF"},
    {"Фиолетовый", "#EAE2FF"},
}};

inline constexpr std::string_view ALL_COLORS_LABEL = "Все";

struct LegacyColor {
    std::string_view older;    // lower case
    std::string_view palette;  // the palette color it is shown as
};

inline constexpr std::array<LegacyColor, 5> LEGACY_COLORS{{
    {"#d4edda", "#D9F2E2"},
    {"#fff3cd", "#FFF0C2"},
    {"#f8d7da", "#FBE0E2"},
    {"#cce5ff", "#DCEBFF"},
    {"#e2d9f3", "#EAE2FF"},
}};

// "" for no color (absent or empty); an older value as its palette color, in any
// letter case; every other value in upper case.
std::string normalize_color(std::optional<std::string_view> color);
inline std::string normalize_color(const std::string& color) {
    return normalize_color(std::optional<std::string_view>(color));
}
inline std::string normalize_color(const char* color) {
    return normalize_color(std::optional<std::string_view>(color));
}
// The same for a value read from the settings file, which a hand edit may have made
// anything: null, false, zero and empty containers count as no color; other
// non-text values are taken by their JSON text.
std::string normalize_color(const nlohmann::ordered_json& value);

// The row tag of a color: "color_" and the color without its leading "#" characters.
std::string color_tag(std::string_view color);

}  // namespace state
