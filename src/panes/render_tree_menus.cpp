// The project tree's resource and folder menus, and a resource's rename in
// its row.
#include "src/panes/render_tree_menus.h"

#include "src/app/app_state.h"
#include "src/core/popup_menu.h"
#include "src/core/theme_in_force.h"
#include "src/panes/render_file_tree.h"

namespace vantorix {

// Draws the project tree's two context menus and takes a resource through its rename in the row.
// Optional state in `file_tree` drives it: a menu is drawn while its value is set and disappears
// once a handler resets it. The resource entries keep the index and name from the time of drawing
// and find the resource again through `locate_shown_resource` before acting. A rename begins in
// `begin_resource_rename`, which stores the input and its subscription, and ends in
// `on_resource_rename_event`, which drops both.
std::optional<ui::AnyElement> render_resource_menu(VantorApp& state, ui::Window&, ui::Context<VantorApp>& cx) {
    if (!state.file_tree.resource_menu) return std::nullopt;
    const ResourceMenu menu = *state.file_tree.resource_menu;
    const WeakApp self = cx.weak_entity();
    const configs::ResolvedTheme theme = theme_of(cx.app());
    ui::Div list = popup_menu_list(theme, "resource-menu", menu.x, menu.y, 200);
    using Entry = void (*)(VantorApp&, size_t, ui::Window&, ui::Context<VantorApp>&);
    const auto entry = [&](const char* id, const char* label, Entry f) {
        ui::Div d = popup_menu_row(theme, id, label);
        d.on_mouse_down(ui::MouseButton::Left, [self, index = menu.index, name = menu.name, f](
                                                   const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                // The entry acts on the resource the menu was opened on, never
                // on whichever took its place in the list.
                if (std::optional<size_t> at = locate_shown_resource(s, index, name)) f(s, *at, w, scx);
                // Reset after the entry has run and also when the resource was not found, so a
                // stale menu still closes. "Rename" has already reset it by then, which is
                // harmless because `index` and `name` are the closure's own copies.
                s.file_tree.resource_menu.reset();
                scx.notify();
            });
        });
        list.child(std::move(d));
    };
    entry("resource-copy-ref", "Copy Typst Reference",
          [](VantorApp& s, size_t i, ui::Window&, ui::Context<VantorApp>& scx) { copy_typst_reference(s, i, scx); });
    entry("resource-rename", "Rename",
          [](VantorApp& s, size_t i, ui::Window& w, ui::Context<VantorApp>& scx) { begin_resource_rename(s, i, w, scx); });
    entry("resource-delete", "Delete",
          [](VantorApp& s, size_t i, ui::Window&, ui::Context<VantorApp>& scx) { s.delete_resource(i, scx); });
    // A press outside the menu closes it without running an entry.
    list.on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.file_tree.resource_menu.reset();
            scx.notify();
        });
    });
    return std::move(list).into_any();
}

std::optional<ui::AnyElement> render_tree_folder_menu(VantorApp& state, ui::Window&, ui::Context<VantorApp>& cx) {
    // The path is checked here so that the press handler can dereference it in its own copy of the
    // menu.
    if (!state.file_tree.folder_menu || !state.file_tree.folder_menu->path) return std::nullopt;
    const FolderMenu menu = *state.file_tree.folder_menu;
    const WeakApp self = cx.weak_entity();
    const configs::ResolvedTheme theme = theme_of(cx.app());
    ui::Div list = popup_menu_list(theme, "tree-folder-menu", menu.x, menu.y, 180);
    ui::Div rename = popup_menu_row(theme, "tree-rename-folder", "Rename Folder");
    rename.on_mouse_down(ui::MouseButton::Left, [self, menu](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.file_tree.folder_menu.reset();
            // Dropped here so that a folder rename does not open beside a resource rename;
            // `begin_resource_rename` does the reverse for folders.
            s.file_tree.resource_rename.reset();
            s.begin_folder_rename(menu.kind == FolderKind::Papers, *menu.path, w, scx);
        });
    });
    list.child(std::move(rename));
    list.on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.file_tree.folder_menu.reset();
            scx.notify();
        });
    });
    return std::move(list).into_any();
}

std::optional<size_t> locate_shown_resource(const VantorApp& s, size_t index, const std::optional<std::string>& name) {
    const auto& resources = s.project.kept.resources;
    if (!name) return index < resources.size() ? std::optional<size_t>(index) : std::nullopt;
    // The index is tried before the search so that equal names stay apart: with the same name at 0
    // and 2, a menu opened on 2 gets 2, where the search alone would give 0.
    if (index < resources.size() && resources[index].name == *name) return index;
    // Finds a resource that moved: one opened at index 2 is found at 1 after the resource at 0 was
    // deleted.
    for (size_t i = 0; i < resources.size(); ++i)
        if (resources[i].name == *name) return i;
    return std::nullopt;
}

void begin_resource_rename(VantorApp& s, size_t index, ui::Window& window, ui::Context<VantorApp>& cx) {
    s.file_tree.resource_menu.reset();
    const auto& resources = s.project.kept.resources;
    if (index >= resources.size()) return;
    // A copy, because the closures below use the name after the list may have changed.
    const std::string name = resources[index].name;
    auto input = cx.app().new_entity<RenameInput>(
        [name](ui::Context<RenameInput>& icx) { return RenameInput::create(icx, name); });
    ui::Subscription events = cx.subscribe<RenameInputEvent>(
        input, [index, name](VantorApp& a, const RenameInputEvent& e, ui::Context<VantorApp>& acx) {
            // The list may have changed while the name was typed: rename the
            // resource that was shown, or nothing once it is gone.
            if (std::optional<size_t> at = locate_shown_resource(a, index, name)) {
                on_resource_rename_event(a, *at, e.text, acx);
                return;
            }
            a.file_tree.resource_rename.reset();
            acx.notify();
        });
    // One rename in the tree at a time.
    s.folders.rename.reset();
    // Storing the subscription keeps the input's reports coming for as long as the rename lasts. A
    // rename already open is replaced together with its input.
    s.file_tree.resource_rename = ResourceRename{index, name, input, std::move(events)};
    window.focus(input.read().focus_handle);
    cx.notify();
}

void on_resource_rename_event(VantorApp& s, size_t index, const std::string& name, ui::Context<VantorApp>& cx) {
    // The input goes first, also when the name is refused.
    s.file_tree.resource_rename.reset();
    // An empty text only closes the input and leaves the old name. The index was looked up by the
    // caller just before, so it is current.
    if (!name.empty()) s.rename_resource(index, name, cx);
    cx.notify();
}

}  // namespace vantorix
