// The 140 colour keywords of CSS Color Level 3 in their "gray" spellings,
// with their sRGB values: what plot texts may name a colour by, what the
// language service offers and what the source editor's colour marks read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plotdsl {

struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;  // 0xRRGGBB
};

// Sorted by name, aliceblue to yellowgreen.
std::span<const NamedColor> css_named_colors();

// The value of an exact, lower-case name.
std::optional<std::uint32_t> css_named_color(std::string_view name);

}  // namespace plotdsl
