// The project tree panel: the tree in the left side panel, one row drawn per
// visible row ("tree-row-<n>") with its icon, label or rename input, its
// indentation guides and, on connection rows, the Reconnect, Edit and Delete
// buttons; and what the rows do: a click activates or reopens what the row
// stands for, a right press anchors the tab, resource, folder or
// collaboration menu, tab rows drag into project folders and files from the
// desktop dropped on Resources become resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"

namespace vantorix {

// The payload of a tab row dragged in the tree.
struct TreeDragItem {
    std::string label;
    std::string id;
};

// "file-tree-panel" with the tree, or "No project open" before the first
// rebuild; its resize handle is the root view's.
ui::AnyElement render_file_tree_panel(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx, const Palette& p);

// A click on a row: a macro function opens the macros tab, "hidden-k"
// reopens closed tab k into the active pane, a server file opens through
// the unsaved-changes gate, a tab row activates its tab. Every closed-tab
// click asks for the active tab's focus, also when nothing reopened.
void on_file_tree_row_click(VantorApp& state, const std::string& id, ui::Window* window, ui::Context<VantorApp>& cx);

// A right press on a row at `at`: anchors the menu the row offers and closes
// the menus it replaces. False (nothing changed) for rows without a menu.
bool open_tree_context_menu(VantorApp& state, std::string_view id, ui::Point at);

// A tree row dropped on the folder `path` of section `kind` (empty: the
// section's top level): a tab of that section is filed there; anything
// else changes nothing.
void drop_on_tree_folder(VantorApp& state, std::string_view dragged_id, FolderKind kind, const std::string& path,
                         ui::Context<VantorApp>& cx);

// Files from the desktop dropped on Resources: each becomes a resource.
void drop_files_on_resources(VantorApp& state, const std::vector<std::string>& paths, ui::Context<VantorApp>& cx);

// The resource menu's "Copy Typst Reference": the resource's path for a
// Paper (an image call for pictures) on the clipboard.
void copy_typst_reference(VantorApp& state, size_t index, ui::Context<VantorApp>& cx);

// The connection row's buttons. Each acts only while `index` still names
// the connection `connection_id` the row showed.
void reconnect_warehouse_connection(VantorApp& state, size_t index, uint64_t connection_id, ui::Context<VantorApp>& cx);
void edit_warehouse_connection(VantorApp& state, size_t index, uint64_t connection_id, ui::Context<VantorApp>& cx);
// Asks first in the window (when there is one); the connection goes, with
// the query tabs' bindings to it.
void delete_warehouse_connection(VantorApp& state, size_t index, uint64_t connection_id, ui::Window* window,
                                 ui::Context<VantorApp>& cx);

}  // namespace vantorix
