// The Export Chart dialog over the window: a draggable card offering SVG
// and PNG for one embedded plot, over a backdrop that closes it.
#pragma once

#include <string>

#include "configs/config_global.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"

namespace vantorix::modal_plot {

// "plot-export-backdrop" with the card "plot-export-modal", while
// `plot_editor.chart_export_plot` is set.
ui::AnyElement render_export_dialog(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, float text_size);

// One 90 px format button: the accent with a white label when primary,
// else the tab colour with the primary text colour.
ui::Div export_format_button(const std::string& label, const configs::ResolvedTheme& theme, bool primary,
                             float text_size);

}  // namespace vantorix::modal_plot
