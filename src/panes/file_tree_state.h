// The project tree panel's state (`VantorApp::file_tree`): the tree widget's
// state, the menus its rows anchor, the collaboration server's listing it
// shows and the server item being named. The rows themselves are built
// again from the application state on every rebuild (file_tree.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/widgets/tree.h"
#include "src/panes/rename_input.h"

namespace vantorix {

class VantorApp;

// The two sections that hold project folders.
enum class FolderKind : uint8_t { Sheets = 0, Papers = 1 };

// What the collaboration server lists of the shared document's space: its
// label, its files (id and "/"-separated path) in arrival order and its
// folders (paths).
struct ServerListing {
    struct File {
        std::string id;
        std::string path;
    };
    std::string server_label;
    std::vector<File> files;
    std::vector<std::string> folders;
};

// A server folder or file whose name the user is typing, under the folder
// `parent_path` (empty: the top level).
struct PendingServerItem {
    std::string parent_path;
    bool folder = false;
    std::optional<ui::Entity<RenameInput>> input;
    ui::Subscription events;  // the input's reports, while it is pending
};

// The resource menu, anchored by a right press on a resource row, with the
// name of the resource it was opened on (peers and the assistant may change
// the list while it is open).
struct ResourceMenu {
    size_t index = 0;
    float x = 0, y = 0;
    std::optional<std::string> name;
};

// The folder menu: a project folder, or the section itself (no path).
struct FolderMenu {
    FolderKind kind = FolderKind::Sheets;
    std::optional<std::string> path;
    float x = 0, y = 0;
};

// The collaboration menu: the server root, a folder (its path without
// leading "/") or a file (its id).
struct CollabMenu {
    enum class Target : uint8_t { Root = 0, Folder = 1, File = 2 };
    Target target = Target::Root;
    std::string value;
    float x = 0, y = 0;
};

// A resource renamed in the tree: its row, the name it had and the input.
struct ResourceRename {
    size_t index = 0;
    std::string name;
    ui::Entity<RenameInput> input;
    ui::Subscription events;
};

struct FileTreePanel {
    // Made by the first rebuild; lives as long as the window.
    std::optional<ui::Entity<widgets::TreeState>> state;
    std::optional<ResourceMenu> resource_menu;
    std::optional<FolderMenu> folder_menu;
    std::optional<CollabMenu> collab_menu;
    // Filled by the collaboration client while the window takes part in a
    // shared document.
    std::optional<ServerListing> server_listing;
    std::optional<PendingServerItem> pending_item;
    std::optional<ResourceRename> resource_rename;
    // Where files dropped on Resources go instead of
    // `VantorApp::add_resource_from_path`; tests put fakes here.
    std::function<void(VantorApp&, const std::string& path, ui::Context<VantorApp>&)> add_resource;
};

}  // namespace vantorix
