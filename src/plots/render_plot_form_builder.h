// The top of the plot builder's Builder tab. A single plot shows PLOT (data
// mappings, titles, labels, legend, theme), AXES (the primary scale cards
// and the secondary y axes) and LAYERS, with the switch to a two-panel
// figure; a figure shows LAYOUT (columns, gap) and AXES over one card per
// panel. Every control edits the builder state and commits the plot text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"

namespace vantorix {

// "PLOT", or "PLOT n" when the edited plot is the n-th embedded plot of the
// first sheet tab (panes, then tabs, in order) that holds it.
std::string plot_section_title(const VantorApp& app);

// The Builder tab's form ("plot-builder-form"); `text_size` is the UI text
// size the section headers scale from.
ui::AnyElement render_plot_form_builder(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx,
                                        float text_size);

// The row of the secondary y axis `axis` at `position` in the builder's
// `y_axes`: its header with collapse, visibility and delete, and while
// expanded its Label field and the seven Format pills. A position outside
// the list renders expanded and shown, with an empty label.
ui::AnyElement render_axis_row(VantorApp& app, uint32_t axis, size_t position, ui::Window& window,
                               ui::Context<VantorApp>& cx, float text_size);

}  // namespace vantorix
