// Folders of the project tree: the folders that exist in its "Sheets" and
// "Papers" sections, the folder each tab is filed in, and the path rewrite
// of a folder rename. The operations that change them are VantorApp's
// (tab_folders.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/app.h"
#include "src/panes/rename_input.h"

namespace vantorix {

// A folder path's levels are separated by "/".
struct FolderRecord {
    std::string name;
    bool for_papers = false;
    friend bool operator==(const FolderRecord&, const FolderRecord&) = default;
};

// The folder being renamed in the tree, and its input.
struct FolderRename {
    std::string tree_item_id;
    bool for_papers = false;
    std::string path;
    ui::Entity<RenameInput> input;
    ui::Subscription events;
};

struct TabFolders {
    std::vector<FolderRecord> folders;
    // Tab id to folder path; a tab without an entry sits at the top of its
    // section.
    std::unordered_map<uint64_t, std::string> tab_folders;
    std::optional<FolderRename> rename;
};

// The path after the folder `old_path` was renamed to `new_path`; callers
// pass `old_path` + "/" as `old_prefix`. An empty new path lifts the
// folder's contents to the top level.
std::string rename_folder_path(std::string_view path, std::string_view old_path, std::string_view new_path,
                               std::string_view old_prefix);

// "tdir:" + "p" or "s" + ":" + the path: the folder's row in the tree.
std::string folder_tree_item_id(bool for_papers, std::string_view path);

// The part of the path after its last "/".
std::string folder_shown_name(std::string_view path);

// Whether a Paper folder of exactly that name exists (sheet folders never match).
bool paper_folder_exists(const std::vector<FolderRecord>& folders, std::string_view name);

}  // namespace vantorix
