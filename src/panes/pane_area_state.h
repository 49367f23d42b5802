// The pane area's member group of the root object (`VantorApp::panes`): the
// tab strips' context and new-tab menus, a tab's press and drag with its drop
// target, the divider drag, the strips' scrolling, the rename in place, the
// active pane's frame and the cross-sheet reference pick. The pane area's
// view (render_pane_area.cpp) draws from it; its operations
// (pane_interactions.cpp, app_tabs.cpp) change it; opening or starting a
// project resets the menus, drags, scrolling and rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/ui/app.h"
#include "platform/ui/geometry.h"
#include "src/panes/rename_input.h"

namespace vantorix {

// The tab context menu, open for one tab.
struct TabMenu {
    size_t pane = 0;
    size_t tab = 0;
    // The tab the menu was opened on: its items act only while (pane, tab)
    // still names it.
    uint64_t tab_id = 0;
    float x = 0, y = 0;
};

// A tab pressed in a tab strip: it drags once the pointer has moved more
// than 4 px from the press (squared distance above 16).
struct TabDrag {
    size_t source_pane = 0;
    size_t source_index = 0;
    ui::Point start_position;
    ui::Point position;
    bool moved = false;
};

// The press that started a divider drag.
struct DividerDrag {
    float start_x = 0;
    float start_ratio = 0;
};

// The new-tab menu, open for one pane at the pointer.
struct NewTabMenu {
    size_t pane = 0;
    float x = 0, y = 0;
};

// A tab renamed in place: the input shown instead of its label.
struct TabRename {
    size_t pane = 0;
    size_t tab = 0;
    // The renamed tab's id: tabs closed or moved during the rename shift
    // the indices, and the new name belongs to this tab, not to whichever
    // tab then stands at them.
    uint64_t tab_id = 0;
    ui::Entity<RenameInput> input;
    ui::Subscription events;
};

struct PaneAreaState {
    // The tab context menu and the new-tab menu while open.
    std::optional<TabMenu> tab_context_menu;
    std::optional<NewTabMenu> new_tab_menu;
    // The tab pressed or dragged in a tab strip, and the label (pane, tab)
    // under the pointer while it drags.
    std::optional<TabDrag> tab_drag;
    std::optional<std::pair<size_t, size_t>> drop_target;
    // The divider being dragged (its index) and where its drag started.
    std::optional<size_t> pane_divider_drag;
    std::optional<DividerDrag> pane_divider_origin;
    // How far every pane's tab strip is scrolled, px; one value for the
    // window. The generation ends a running auto-repeat when it moves on.
    float tab_scroll_offset = 0;
    uint64_t tab_scroll_generation = 0;
    // The tab renamed in place, while its input shows.
    std::optional<TabRename> rename_input;
    // Frames the active pane's content while set.
    bool pane_highlight = false;
    // The cross-sheet reference pick: for the sheet (by entity id) whose
    // formula is being edited, the name of the tab its pointed references
    // refer to while another sheet is shown for picking.
    std::unordered_map<uint64_t, std::string> reference_sheet_names;
};

}  // namespace vantorix
