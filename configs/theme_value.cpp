// Appearance names, and colour texts to HSLA colours and back.
#include "configs/theme_value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "sheetcore/color.h"

namespace configs {
namespace {

// Converts between colour texts and HSLA, and supplies the small pieces theme documents are
// written with: appearance names, nullable values and the abort for a broken built-in. Reading
// goes through the sheet core's parser and then `to_hsla`; writing rebuilds the channels from the
// hue's sector and rounds them to bytes. The names here stand in the order of the `Appearance`
// enumerators.
constexpr std::array<std::string_view, 2> kAppearanceNames = {"dark", "light"};

// Below one unit in the last place of 1.0f two channels count as equal.
constexpr float kEpsilon = 1.1920929e-7f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

ui::Hsla to_hsla(const sheetcore::Rgba& c) {
    const float max = std::max({c.r, c.g, c.b});
    const float min = std::min({c.r, c.g, c.b});
    const float d = max - min;
    const float l = (max + min) / 2.0f;
    float h = 0;
    float s = 0;
    // Greys keep hue and saturation at 0; this also keeps the divisions by `d` and by the sums
    // below away from zero.
    if (d >= kEpsilon) {
        s = l > 0.5f ? d / (2.0f - max - min) : d / (max + min);
        // The added 6 keeps the hue positive when blue exceeds green: r 1, g 0, b 0.5 gives -0.5 +
        // 6 = 5.5, then 5.5 / 6 = 0.917.
        if (std::fabs(max - c.r) < kEpsilon) h = (c.g - c.b) / d + (c.g < c.b ? 6.0f : 0.0f);
        else if (std::fabs(max - c.g) < kEpsilon) h = (c.b - c.r) / d + 2.0f;
        else h = (c.r - c.g) / d + 4.0f;
        h /= 6.0f;
    }
    return {clamp01(h), clamp01(s), clamp01(l), clamp01(c.a)};
}

uint8_t channel_byte(float v) { return static_cast<uint8_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f)); }

}  // namespace

std::string_view appearance_name(Appearance a) { return a == Appearance::Light ? "light" : "dark"; }

// The pointer only selects the overload by type and is never read.
std::span<const std::string_view> json_variants(const Appearance*) { return kAppearanceNames; }

void write_appearance_entry(json::Object& out, Appearance a) { out.insert_or_assign("appearance", appearance_name(a)); }

void builtin_theme_broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

json::Value text_or_null(const std::optional<std::string>& s) { return s ? json::Value(*s) : json::Value(); }

// JSON has no notation for infinity or NaN, hence the null.
json::Value float_or_null(float f) { return std::isfinite(f) ? json::Value(f) : json::Value(); }

std::optional<ui::Hsla> parse_theme_color(std::string_view text) {
    auto rgba = sheetcore::Color::parse(text);
    if (!rgba) return std::nullopt;
    return to_hsla(*rgba);
}

std::string format_theme_color(const ui::Hsla& color) {
    const float h = color.h, s = color.s, l = color.l;
    const float c = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
    const float x = c * (1.0f - std::fabs(std::fmod(6.0f * h, 2.0f) - 1.0f));
    // Lifts the channels so that the smallest is l - c/2 and the largest l + c/2.
    const float m = l - c / 2.0f;
    float r = 0, g = 0, b = 0;
    // Each sixth of the hue circle has its own order of channels. A hue of exactly 1 lands in
    // sector 6, which is red again like sector 0. For hue 1/3, saturation 1 and lightness 0.5,
    // sector 2 gives "#00ff00ff".
    switch (static_cast<int>(std::floor(6.0f * h))) {
        case 0:
        case 6: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
    }
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", channel_byte(clamp01(r + m)), channel_byte(clamp01(g + m)),
                       channel_byte(clamp01(b + m)), channel_byte(color.a));
}

}  // namespace configs
