// The tab context menu, open for one tab: switching a sheet between
// Spreadsheet and Data View mode ("ctx-toggle-mode"), reopening a result
// tab's query in the SQL bar ("ctx-open-query"), and Rename, Split Right,
// Close (kept in the project) and Delete ("ctx-rename", "ctx-split-right",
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
