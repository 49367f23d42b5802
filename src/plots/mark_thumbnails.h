// Small pictures of the mark kinds, drawn by the plot engine itself: a short
// built-in plot of each kind over a few rows of demo data, on a 132 × 80
// canvas without titles, legend or axes. The plot builder's catalogue and
// the format bar's chart menu show them. Pictures are made once per mark
// and theme name and then served from a cache of the calling (UI) thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "configs/config.h"
#include "configs/plot_theme.h"
#include "platform/ui/image.h"

namespace vantorix::mark_thumbnails {

struct ThumbnailTheme {
    std::string name;
    configs::ResolvedPlotTheme theme;
};

// The configured plot theme when its appearance matches the application's
// (`app_is_dark`: the theme's background lightness is below 0.5), else the
// built-in "vantor_dark" or "vantor_light".
ThumbnailTheme thumbnail_theme(const configs::Config& config, bool app_is_dark);

// The picture of `mark` under `theme_name`: none for a kind without demo
// data or whose plot does not build (remembered too). A second call with
// the same mark and theme name returns the same image object.
std::optional<ui::Image> render(std::string_view mark, std::string_view theme_name,
                                const configs::ResolvedPlotTheme& theme);

// The demo plot text of `mark` (its alternative names included); none for
// a kind without one.
std::optional<std::string_view> demo_source(std::string_view mark);

}  // namespace vantorix::mark_thumbnails
