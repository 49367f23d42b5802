// Items of the overlay layer outside the menus: the plot context menu
// ("plot-ctx-edit" "Edit", "plot-ctx-theme" "Theme…", "plot-ctx-export" "Export") and the two strips the pivot dialog leaves while
// the user picks on a sheet: "Select a range…" ("pivot-range-done",
// "pivot-range-cancel") and "Select an anchor cell…" ("pivot-anchor-done",
// "pivot-anchor-cancel").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

// The plot context menu while `plot_context_menu` is set.
ui::AnyElement render_plot_context_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);
// The strip of the pick in progress (the range pick first); none while the
// dialog is not picking.
std::optional<ui::AnyElement> render_pivot_pick_strip(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);

// Opens the plot editor on a sheet's plot for the context menu's "Edit".
// The plot editor's own open (VantorApp::open_plot_editor) fills this at
// the merge; until then it says the editor is not available.
void open_plot_editor_from_menu(VantorApp& state, size_t pane, uint64_t plot_id, ui::Context<VantorApp>& cx);

}  // namespace vantorix
