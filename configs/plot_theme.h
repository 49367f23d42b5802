// Plot themes by id and their resolution: the built-in parts
// ("frame_vantor", "palette_vantor_light", "palette_vantor_dark",
// "type_vantor"), the two built-in compositions ("vantor_light",
// "vantor_dark"), the user's plot theme files, and `ResolvedPlotTheme`, a
// plot theme with every part looked up and every override applied, which
// charts are drawn with.
//
// Resolving never fails: what cannot be found falls back to a built-in,
// with a warning (target "configs::theme"). Nothing is cached here: every
// call reads the user's file and the built-in texts it needs again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configs/custom_themes.h"
#include "configs/plot_frame.h"
#include "configs/plot_palette.h"
#include "configs/plot_typography.h"
#include "configs/theme_value.h"
#include "platform/ui/color.h"

namespace configs {

// The runtime plot theme. It keeps no names: neither the composition's nor
// its parts', nor authors, nor the palette's own appearance.
struct ResolvedPlotTheme {
    Appearance appearance = Appearance::Light;  // the composition's
    // From the palette.
    ui::Hsla bg, panel_bg, axis, grid_major, grid_minor, text, mark;
    std::optional<ui::Hsla> text_title;
    std::vector<ui::Hsla> series;
    // From the frame.
    AxesSpec axes;
    TicksSpec ticks;
    GridSpec grid;
    PanelBorder panel_border = PanelBorder::None;
    float panel_border_width = 0.0f;
    float axis_line_width = 1.0f;
    TypographySizes typography_sizes;
    // From the typography.
    std::string family;
    std::optional<std::string> family_title, weight_axis, weight_title;

    static ResolvedPlotTheme from_parts(Appearance appearance, const FrameDefinition& frame,
                                        const PaletteDefinition& palette, const TypographyDefinition& typography);

    friend bool operator==(const ResolvedPlotTheme&, const ResolvedPlotTheme&) = default;
};

// The built-in parts, read from their texts at each call; nothing for an id
// that is not one of them. A text that does not read is logged.
std::optional<FrameDefinition> builtin_frame(std::string_view id);
std::optional<PaletteDefinition> builtin_palette(std::string_view id);
std::optional<TypographyDefinition> builtin_typography(std::string_view id);

// The texts of the built-in compositions ("vantor_light", "vantor_dark")
// and parts ("frame_vantor", "palette_vantor_light", "palette_vantor_dark",
// "type_vantor"); nothing for any other id.
std::optional<std::string_view> builtin_plot_theme_text(std::string_view id);
std::optional<std::string_view> builtin_plot_part_text(std::string_view id);

// The user's file themes/plots/<id>.json: nothing when HOME is unset, the
// id holds a "/" or names no file; with a warning when the file cannot be
// read or is no plot theme document.
std::optional<PlotThemeDefinition> load_user_plot_theme(std::string_view id);

// Parts by id are looked up among the custom parts of their kind, then the
// built-in ones; an unknown id is logged and replaced by its kind's
// fallback part. Then each override that is an object with members is
// merged over its part's written form, which must read back, else the part
// stays as it was.
ResolvedPlotTheme resolve_plot_theme_definition(const PlotThemeDefinition& def, const CustomThemesConfig& custom);

// A plot theme by id: custom, user file, built-in; an unknown id falls back
// to "vantor_light" (looked up the same way) with a warning.
ResolvedPlotTheme builtin_plot_theme(std::string_view id, const CustomThemesConfig& custom);

// "vantor_light" from its built-in parts alone: no custom list, no user
// file, no overrides.
ResolvedPlotTheme builtin_vantor_light_theme();

}  // namespace configs
