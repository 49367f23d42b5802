// Filing tabs into folders and renaming folders in place.
#include "src/panes/tab_folders.h"

#include "sheetcore/text_space.h"
#include "src/app/app_state.h"

namespace vantorix {

std::string rename_folder_path(std::string_view path, std::string_view old_path, std::string_view new_path,
                               std::string_view old_prefix) {
    if (path == old_path) return std::string(new_path);
    if (path.substr(0, old_prefix.size()) == old_prefix) {
        const std::string_view rest = path.substr(old_prefix.size());
        if (new_path.empty()) return std::string(rest);
        return std::string(new_path) + "/" + std::string(rest);
    }
    return std::string(path);
}

std::string folder_tree_item_id(bool for_papers, std::string_view path) {
    return std::string("tdir:") + (for_papers ? "p" : "s") + ":" + std::string(path);
}

std::string folder_shown_name(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool paper_folder_exists(const std::vector<FolderRecord>& folders, std::string_view name) {
    for (const FolderRecord& f : folders)
        if (f.for_papers && f.name == name) return true;
    return false;
}

void VantorApp::set_tab_folder(uint64_t tab_id, std::optional<std::string> folder, ui::Context<VantorApp>& cx) {
    if (folder) folders.tab_folders[tab_id] = std::move(*folder);
    else folders.tab_folders.erase(tab_id);
    project.dirty = true;
    refresh_file_tree(cx);
    cx.notify();
}

void VantorApp::begin_folder_rename(bool for_papers, std::string path, ui::Window& window, ui::Context<VantorApp>& cx) {
    auto input = cx.app().new_entity<RenameInput>(
        [shown = folder_shown_name(path)](ui::Context<RenameInput>& icx) { return RenameInput::create(icx, shown); });
    ui::Subscription events = cx.subscribe<RenameInputEvent>(
        input, [](VantorApp& a, const RenameInputEvent& e, ui::Context<VantorApp>& acx) {
            a.finish_folder_rename(e.text, acx);
        });
    folders.rename = FolderRename{folder_tree_item_id(for_papers, path), for_papers, std::move(path), input,
                                  std::move(events)};
    window.focus(input.read().focus_handle);
    cx.notify();
}

void VantorApp::finish_folder_rename(const std::string& typed, ui::Context<VantorApp>& cx) {
    if (!folders.rename) return;
    FolderRename rename = std::move(*folders.rename);
    folders.rename.reset();
    cx.notify();
    // A blank text is an abandoned rename, as for a tab.
    const std::string shown_name = std::string(sheetcore::trim(typed));
    if (shown_name.empty()) return;
    // A "/" would move the folder rather than rename it.
    if (shown_name.find('/') != std::string::npos) {
        notify(NotificationKind::Error, "rename_folder: a folder name cannot hold \"/\"; choose another name",
               std::nullopt, cx);
        return;
    }
    // A "/" as the first byte separates no parent.
    const size_t slash = rename.path.rfind('/');
    const std::string new_path =
        slash == std::string::npos || slash == 0 ? shown_name : rename.path.substr(0, slash + 1) + shown_name;
    if (new_path == rename.path) return;
    // Whether the tab is a Paper; none for a tab the project no longer has.
    const auto tab_is_paper = [&](uint64_t id) -> std::optional<bool> {
        for (const Pane& p : workspace.panes)
            for (const Tab& t : p.tabs)
                if (t.id == id) return t.paper() != nullptr;
        for (const Tab& t : workspace.closed_tabs)
            if (t.id == id) return t.paper() != nullptr;
        return std::nullopt;
    };
    // Two folders of a section never share a path: the name of a sibling
    // is refused. A folder the tree shows only because a tab is filed in it,
    // or because a folder below it exists, is a sibling like any other;
    // taking its name would merge the two folders for good.
    const auto names_folder = [&](std::string_view path) {
        if (path == new_path) return true;
        return path.size() > new_path.size() && path.starts_with(new_path) && path[new_path.size()] == '/';
    };
    bool taken = false;
    for (const FolderRecord& f : folders.folders)
        if (f.for_papers == rename.for_papers && names_folder(f.name)) taken = true;
    for (const auto& [id, path] : folders.tab_folders)
        if (tab_is_paper(id) == std::optional<bool>(rename.for_papers) && names_folder(path)) taken = true;
    if (taken) {
        notify(NotificationKind::Error,
               "rename_folder: a folder named \"" + shown_name + "\" already exists here; choose another name",
               std::nullopt, cx);
        return;
    }
    const std::string prefix = rename.path + "/";
    for (FolderRecord& f : folders.folders)
        if (f.for_papers == rename.for_papers) f.name = rename_folder_path(f.name, rename.path, new_path, prefix);
    for (auto& [id, path] : folders.tab_folders)
        if (tab_is_paper(id).value_or(false) == rename.for_papers)
            path = rename_folder_path(path, rename.path, new_path, prefix);
    project.dirty = true;
    refresh_file_tree(cx);
}

}  // namespace vantorix
