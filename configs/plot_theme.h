// Plot themes by id: the built-in parts ("frame_vantor",
// "palette_vantor_light", "palette_vantor_dark", "type_vantor"), the two
// built-in compositions ("vantor_light", "vantor_dark"), the user's plot
// theme files, and `ResolvedPlotTheme`, a plot theme with every part looked
// up and every override applied.
#pragma once

#include <optional>
#include <string_view>

#include "configs/custom_themes.h"
#include "configs/theme.h"

namespace configs {

struct ResolvedPlotTheme {
    Appearance appearance = Appearance::Light;
    PlotPart frame, palette, typography;

    // Parts by id are looked up among the custom parts of their kind, then
    // the built-in ones; an unknown id is logged and replaced by its kind's
    // fallback part. Then each override that is a non-empty object is
    // merged over its part, which must still read, else it stays as it was.
    static ResolvedPlotTheme from_definition(const PlotThemeDefinition& def, const CustomThemesConfig& custom);

    friend bool operator==(const ResolvedPlotTheme&, const ResolvedPlotTheme&) = default;
};

std::optional<PlotPart> builtin_part(PartKind kind, std::string_view id);

// The built-in composition of `id`, parsed once per process.
std::optional<PlotThemeDefinition> builtin_plot_theme_definition(std::string_view id);

// The user's file `themes/plots/<id>.json`: nothing when HOME is unset, the
// id names no file (or holds a "/"), and, with a warning, when the file
// cannot be read or is no plot theme.
std::optional<PlotThemeDefinition> load_user_plot_theme(std::string_view id);

// A plot theme by id: custom, user file, built-in; an unknown id falls back
// to "vantor_light" with a warning.
ResolvedPlotTheme builtin_plot_theme(std::string_view id, const CustomThemesConfig& custom);

// "vantor_light" from its built-in parts alone.
ResolvedPlotTheme builtin_vantor_light_theme();

}  // namespace configs
