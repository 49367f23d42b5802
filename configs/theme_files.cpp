// Theme file listing, colour text and the shared looks.
#include "configs/theme_files.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "configs/paths.h"
#include "platform/core/ascii.h"
#include "platform/core/text_file.h"
#include "platform/core/utf8.h"

namespace configs {

namespace {

// Offers the user's theme files for choice, writes colours as hex text and builds two styled
// elements. The listing takes each folder entry through cheap name checks first and reads and
// parses only the files that pass, dropping a failing one without a report. Colour text goes from
// HSLA to channels through `hue_channel`, then to bytes through `byte_of`. Nothing here keeps
// state between calls.
float hue_channel(float p, float q, float t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

// Clamping comes before the cast because converting a negative or oversized float to an integer is
// undefined; 0.5 gives 127.5, rounds to 128 and prints as "80".
unsigned byte_of(float v) {
    const float scaled = std::round(v * 255.0f);  // halves away from zero
    return static_cast<unsigned>(std::clamp(scaled, 0.0f, 255.0f));
}

}  // namespace

std::vector<UserThemeEntry> list_user_themes(std::filesystem::directory_iterator folder,
                                             std::span<const ThemeDefinition> listed) {
    std::vector<UserThemeEntry> out;
    std::error_code ec;
    // The iterator is consumed: a folder is listed once per opened iterator. Advancing with `ec`
    // reports a failure without throwing, and the entries gathered so far are still returned.
    for (auto it = std::move(folder); it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::filesystem::path& path = it->path();
        const std::string ext = path.extension().string();
        // Names with no extension (".json" alone, "..") have none to match.
        if (ext.size() < 2 || !platform::ascii_iequals(ext.substr(1), "json")) continue;
        const std::string stem = platform::utf8_lossy(path.stem().string());
        if (stem.empty() || stem == "default-light" || stem == "default-dark") continue;
        if (std::any_of(listed.begin(), listed.end(), [&](const ThemeDefinition& t) { return t.name == stem; })) continue;
        // Of two files answering to one id ("nord.json", "nord.JSON") only
        // the one the id finds is listed.
        if (user_theme_file(path.parent_path(), stem) != path) continue;
        auto text = platform::read_text_file(path);
        if (!text) continue;
        auto theme = ThemeDefinition::deserialize(*text);
        if (!theme) continue;
        out.push_back({stem, theme->name, theme->appearance});
    }
    return out;
}

// Pure red {0, 1, 0.5, 1} gives q = 1 and p = 0, so red reads q, green and blue read p, and the
// text is "#ff0000ff".
std::string color_text(const ui::Hsla& c) {
    float r = c.l, g = c.l, b = c.l;
    // Without saturation the hue has no effect, and all three channels stay at the lightness.
    if (c.s != 0) {
        const float q = c.l < 0.5f ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
        const float p = 2 * c.l - q;
        r = hue_channel(p, q, c.h + 1.0f / 3);
        g = hue_channel(p, q, c.h);
        b = hue_channel(p, q, c.h - 1.0f / 3);
    }
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", byte_of(r), byte_of(g), byte_of(b), byte_of(c.a));
}

ui::Div section_label(const ResolvedTheme& theme, float base, std::string text) {
    return ui::div().text_size(ui::px(base * 0.85f)).font_weight(600).text_color(theme.text_muted).child(std::move(text));
}

// The hover callback holds its own copy of `red`, so it does not depend on this function's local.
ui::Div danger_menu_item(float size, std::string text) {
    const ui::Hsla red{0, 1, 0.5f, 1};
    return ui::div()
        .padding_x(ui::px(8))
        .padding_y(ui::px(4))
        .rounded(4)
        .cursor_pointer()
        .text_size(ui::px(size))
        .text_color(red)
        .hover([red](ui::StyleRefiner& r) { r.bg(ui::Hsla{red.h, red.s, red.l, 1.0f / 15}); })
        .child(std::move(text));
}

}  // namespace configs
