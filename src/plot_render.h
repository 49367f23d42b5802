// The window's drawing of the plots embedded in its sheets: a plot's text
// built over the sheet's cells into SVG, kept in the sheet's render cache
// with its size, or the build's error text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "src/sheet.h"

namespace vantorix {

// Renders the plot with that id into the sheet's render cache; the error
// text of a failed build (the cache then holds no SVG), none on success.
// An unknown id renders nothing.
std::optional<std::string> render_embedded_plot(DataTable& sheet, uint64_t plot_id);

// The sheet's whole render cache drawn again (its refresh count raised);
// installed as the sheet's plot refresh after recalculations.
void refresh_embedded_plots(DataTable& sheet);

// The chart's SVG as it is now: the cached SVG, else a fresh build; none
// when the plot is unknown or does not build.
std::optional<std::string> chart_svg(DataTable& sheet, uint64_t plot_id);

}  // namespace vantorix
