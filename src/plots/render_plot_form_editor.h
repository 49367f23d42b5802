// The plot editor panel at the window's right edge: the "Builder" and
// "Source" tabs, the builder form (titles, legend, the plot theme and map
// pickers, one card per layer) over the MARKS catalogue of mark cards with
// their pictures, and the plot text in the code editor with the plot
// language service; the panel's edge and the MARKS divider resize by drag.
// Also the pickers' option lists and the vim command-line row.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configs/config.h"
#include "configs/theme.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"

namespace vantorix {

// Width of the fully open panel's bounds and the MARKS area's.
inline constexpr float kPlotEditorMinWidth = 200;
inline constexpr float kPlotEditorMaxWidth = 700;
inline constexpr float kMarksMinHeight = 80;
inline constexpr float kMarksMaxHeight = 500;

// The MARKS height a divider drag asks for, between 80 px and the smaller of
// 0.6 × the viewport height and 500 px (the upper bound wins where they cross).
float dragged_marks_height(float start_height, float start_y, float pointer_y, float viewport_height);

// (value, label) options of the map region picker: the world, the seven
// continents, the built-in countries, the user's map data sets.
std::vector<std::pair<std::string, std::string>> build_region_options();
// (value, label) options of the projection picker.
std::vector<std::pair<std::string, std::string>> projection_options();
// Each "_"-separated piece with its first letter upper-cased, joined by " ".
std::string title_case_words(std::string_view text);
// The plot themes as (id, name), sorted by name in byte order (stable).
std::vector<std::pair<std::string, std::string>> plot_theme_options(const configs::Config& config);

// The panel, `plot_editor_width` × progress px wide ("plot-editor-panel").
ui::AnyElement render_plot_form_editor(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx,
                                       float ui_text_size);

// A code editor's open vim command line as one row: the prefix and the
// typed text, then a block caret.
ui::AnyElement render_command_line_row(char32_t prefix, const std::string& text, const configs::ResolvedTheme& theme);

}  // namespace vantorix
