// The project tree's own context menus, drawn by the overlay layer where a
// right press on a row anchored them: the resource menu ("resource-menu":
// "Copy Typst Reference", "Rename", "Delete") and the folder menu of a
// project folder ("tree-folder-menu": "Rename Folder"); and the resource
// renamed in place in its row.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

// The open resource menu; none while `file_tree.resource_menu` is unset.
std::optional<ui::AnyElement> render_resource_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);
// The open folder menu of a project folder; none while no folder menu is
// open or when it was opened on a section's own row, which has nothing
// to rename.
std::optional<ui::AnyElement> render_tree_folder_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);

// Where the resource a menu or a rename was opened on stands now: at its
// index while the name there is still its own, else at the index of a
// resource of that name; none once it is gone. Without a name the index
// stands as it is.
std::optional<size_t> locate_shown_resource(const VantorApp& state, size_t index,
                                            const std::optional<std::string>& name);

// "Rename" of the resource menu: closes the menu and puts a rename input
// holding the resource's name into its row, with the keyboard.
void begin_resource_rename(VantorApp& state, size_t index, ui::Window& window, ui::Context<VantorApp>& cx);
// The rename input's report: the rename closes first; a non-empty name
// renames the resource (`VantorApp::rename_resource` makes it unique).
void on_resource_rename_event(VantorApp& state, size_t index, const std::string& name, ui::Context<VantorApp>& cx);

}  // namespace vantorix
