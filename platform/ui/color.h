// Colours of the UI layer: `Hsla` (hue, saturation, lightness, alpha, every
// component in 0..1) as styles carry them, and `Rgba` as pixels and stored
// cell styles carry them, with the standard conversion both ways, alpha
// factors and parsing of "#rgb", "#rgba", "#rrggbb" and "#rrggbbaa".
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/result.h"

namespace ui {

struct Hsla;

struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    Hsla to_hsla() const;
    // 0xRRGGBBAA with every channel rounded to the nearest byte.
    uint32_t to_u32() const;

    friend bool operator==(const Rgba& x, const Rgba& y) = default;
};

struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 0;

    Rgba to_rgba() const;
    bool is_transparent() const { return a <= 0; }
    // The same colour with alpha multiplied by `factor`, clamped to 0..1.
    Hsla opacity(float factor) const;
    Hsla with_alpha(float alpha) const { return {h, s, l, alpha}; }

    friend bool operator==(const Hsla& x, const Hsla& y) = default;
};

// Components are clamped to 0..1.
Hsla hsla(float h, float s, float l, float a);
// From 0xRRGGBBAA.
Rgba rgba(uint32_t hex);
// From 0xRRGGBB, opaque.
Rgba rgb(uint32_t hex);
Hsla transparent_black();
Hsla black();
Hsla white();

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" (the "#" is optional).
platform::Result<Rgba> parse_hex_color(std::string_view text);

}  // namespace ui
