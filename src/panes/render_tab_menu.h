// The tab context menu, open for one tab, in this order: Rename,
// Duplicate, converting a sheet between Spreadsheet and Data View mode
// ("ctx-toggle-mode"), reopening a result tab's query in the SQL bar
// ("ctx-edit-query"), Refresh query, Split Right, Close (kept in the
// project) and Delete ("ctx-rename", "ctx-duplicate", "ctx-split-right",
// "ctx-close", "ctx-delete"); and the new-tab menu.
#pragma once

#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

ui::AnyElement render_tab_context_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);
// The new-tab menu of a pane ("new-tab-menu"): "New Sheet" and "New Paper".
ui::AnyElement render_new_tab_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
