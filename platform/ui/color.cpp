// Colour conversions and hex parsing.
#include "platform/ui/color.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {
namespace {

float clamp01(float v) {
    if (!(v >= 0)) return 0;  // also maps NaN to 0
    return v > 1 ? 1 : v;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `t` is a hue in turns. One wrap each way is enough because `to_rgba` passes a fraction of a turn
// shifted by at most a third. The channel climbs from `p` to `q` in the first sixth, holds `q` up
// to a half and is back at `p` by two thirds: p = 0, q = 1, t = 1/12 gives 0.5.
float hue_to_channel(float p, float q, float t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

}  // namespace

Hsla Rgba::to_hsla() const {
    float mx = std::max({r, g, b});
    float mn = std::min({r, g, b});
    float l = (mx + mn) / 2;
    float d = mx - mn;
    float s = 0;
    // The bounds on `l` keep both divisors above zero; greys, black and white stay at saturation
    // 0.
    if (l > 0 && l < 1 && d > 0) s = l < 0.5f ? d / (2 * l) : d / (2 - 2 * l);
    float h = 0;
    if (d > 0) {
        // Ties between channels go to red, then green.
        if (mx == r) {
            h = std::fmod((g - b) / d, 6.0f);
            // Magenta (1, 0, 1) gives -1 here, becomes 5 and ends as hue 5/6.
            if (h < 0) h += 6;
        } else if (mx == g) {
            h = (b - r) / d + 2;
        } else {
            h = (r - g) / d + 4;
        }
        h /= 6;
    }
    return {h, s, l, a};
}

uint32_t Rgba::to_u32() const {
    // Clamping first keeps each channel within its own eight bits of the packed value; 0.5 becomes
    // 128.
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(clamp01(v) * 255)); };
    return byte(r) << 24 | byte(g) << 16 | byte(b) << 8 | byte(a);
}

Rgba Hsla::to_rgba() const {
    // Hue wraps instead of clamping: -0.25 turns into 0.75, and 1 is the same red as 0.
    float hh = h - std::floor(h);
    if (s <= 0) return {l, l, l, a};
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    return {hue_to_channel(p, q, hh + 1.0f / 3), hue_to_channel(p, q, hh),
            hue_to_channel(p, q, hh - 1.0f / 3), a};
}

Hsla Hsla::opacity(float factor) const { return {h, s, l, clamp01(a * factor)}; }

Hsla hsla(float h, float s, float l, float a) { return {clamp01(h), clamp01(s), clamp01(l), clamp01(a)}; }

Rgba rgba(uint32_t hex) {
    return {((hex >> 24) & 0xff) / 255.0f, ((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f,
            (hex & 0xff) / 255.0f};
}

Rgba rgb(uint32_t hex) { return rgba(hex << 8 | 0xff); }
Hsla transparent_black() { return {0, 0, 0, 0}; }
Hsla black() { return {0, 0, 0, 1}; }
Hsla white() { return {0, 0, 1, 1}; }

platform::Result<Rgba> parse_hex_color(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    size_t n = digits.size();
    // This check also bounds the writes into `values`.
    if (n != 3 && n != 4 && n != 6 && n != 8)
        return platform::Err("parse_hex_color: expected 3, 4, 6 or 8 hex digits in \"" + std::string(text) + "\"");
    int values[8];
    for (size_t i = 0; i < n; ++i) {
        values[i] = hex_digit(digits[i]);
        if (values[i] < 0)
            return platform::Err("parse_hex_color: invalid hex digit in \"" + std::string(text) + "\"");
    }
    // Alpha stays 1 when the text has only three or six digits.
    float ch[4] = {0, 0, 0, 1};
    if (n <= 4) {
        // Times 17 doubles the digit: "8" is 136, the same as "88".
        for (size_t i = 0; i < n; ++i) ch[i] = values[i] * 17 / 255.0f;
    } else {
        for (size_t i = 0; i < n / 2; ++i) ch[i] = (values[2 * i] * 16 + values[2 * i + 1]) / 255.0f;
    }
    return Rgba{ch[0], ch[1], ch[2], ch[3]};
}

}  // namespace ui
