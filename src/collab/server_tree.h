// The server section's menu "collab-tree-menu": New Folder and New File on
// the top level and on a folder, Delete Folder on a folder, Delete File on
// a file. What the entries start lives with `VantorApp` (server_tree.cpp).
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

// The menu at the press that opened it (`FileTreePanel::collab_menu`).
ui::AnyElement render_collab_tree_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
