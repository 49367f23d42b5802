// The pane area of the main window: the panes side by side with their
// dividers, each with its tab bar, formula bar row and the content of its
// active tab (a sheet's grid, the error log, the empty state), and the
// arithmetic its layout and drags share. It draws from the window's state
// on every frame and changes nothing itself; its listeners call the
// operations of pane_interactions.cpp and app_tabs.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configs/theme.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"

namespace vantorix {

// Pane i's share of the area: from the divider on its left (0 for the
// first) to the one on its right (1 for the last), never below 1 %.
float pane_width_fraction(const std::vector<float>& split_positions, size_t pane);

// Divider i of `panes` dragged to pointer x over an area `area_width` px
// wide: the grab's position moved by the pointer, raised to leave 200 px to
// every pane on its left, then lowered to leave 200 px to every pane on its
// right (so the right-hand bound wins where both cannot hold), and kept in
// 0..1.
float dragged_divider_position(const DividerDrag& grab, float x, float area_width, size_t divider, size_t panes);

// Divider i of the dividers at `split_positions` dragged to pointer x: as
// above, and also kept 200 px from the dividers on either side of it (the
// right-hand one winning where both cannot hold) and never past either, so
// that the pane between two dividers keeps its width and the panes still
// fill the area.
float dragged_divider_between(const DividerDrag& grab, float x, float area_width, size_t divider,
                              const std::vector<float>& split_positions);

// The tab strip's estimated width: 32 px and, per tab, 7 px per byte of
// its title and 56 px.
float estimated_strip_width(const std::vector<std::string_view>& titles);
// How far the strip can scroll in a pane `pane_width` px wide; 0 when the
// labels fit.
inline float max_strip_offset(float strip_width, float pane_width) {
    return strip_width > pane_width ? strip_width - pane_width : 0.0f;
}

// Where a tab dropped onto tab (pane, index) lands: dragged to the right
// within its pane, after that tab; otherwise before it; never before the
// first tab of the first pane.
size_t tab_drop_position(size_t source_pane, size_t source_index, size_t pane, size_t index);

// The name box's reference for a sheet: while pointing, the pointed cell
// (or range); otherwise the merged range holding the cursor, else the
// cursor's cell. Empty without a cursor.
std::string name_box_text(const DataTable& sheet);

ui::AnyElement render_pane_area(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx, const Palette& p);

}  // namespace vantorix
