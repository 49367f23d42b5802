// The plot editor's views in the window: the cards of the active sheet's
// embedded plots above its grid and the range picker "Select a data range"
// (the panel itself is render_plot_form_editor.h).
#pragma once

#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"

namespace vantorix {

// An absolutely placed card "plot-<id>-<refresh>" per plot of the sheet,
// over its grid at the plot's anchor and offset; nothing without plots.
ui::AnyElement render_plot_cards(VantorApp& state, const SheetHandle& sheet, ui::Window& window,
                                 const WeakApp& self, const Palette& p);

// "plot-range-picker" while a range pick waits for its target field.
ui::AnyElement render_range_picker(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx,
                                   const Palette& p);

}  // namespace vantorix
