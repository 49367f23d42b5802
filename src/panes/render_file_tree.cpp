// The project tree panel, its rows and what presses, drags and drops on them do.
#include "src/panes/render_file_tree.h"

#include <algorithm>

#include "platform/ui/action.h"
#include "platform/ui/clipboard.h"
#include "src/panes/file_tree.h"
#include "src/panes/render_tree_menus.h"

namespace vantorix {

namespace {

using ui::px;

// Draws the project tree panel and turns clicks, right presses, drags and drops on its rows into
// changes of the root object. With a project open, a panel render copies colours, rename inputs
// and connection ids into one RowCapture and hands it to the tree widget's row renderer. Rows draw
// from that snapshot, while their handlers go back to the live app through a weak handle. A row's
// string id carries its meaning: its form decides the buttons, drag, drop, menu and click action.
// As a row can be older than the state, handlers look its id or index up again before acting.
bool render_file_tree_starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Rows that can be dragged onto a folder. The drop resolves the id again with parse_tab_row_id, so
// one that no longer names a tab moves nothing.
bool is_drag_source(std::string_view id) {
    return render_file_tree_starts_with(id, "table-") || render_file_tree_starts_with(id, "dataview-") || render_file_tree_starts_with(id, "typst-");
}

// The folder a row stands for, as a drop target: the sections' own rows
// and every project folder.
std::optional<std::pair<FolderKind, std::string>> drop_folder(std::string_view id) {
    // An empty path stands for the section itself; drop_on_tree_folder passes it on as nullopt,
    // that is, no folder.
    if (id == "folder-sheets") return std::make_pair(FolderKind::Sheets, std::string());
    if (id == "folder-papers") return std::make_pair(FolderKind::Papers, std::string());
    return parse_folder_row_id(id);
}

// What one render hands every row.
struct RowCapture {
    // Weak, because the app holds the tree and the tree holds the renderer with this capture; a
    // strong handle would close a cycle.
    WeakApp app;
    ui::Hsla text_muted, border_subtle, bg_panel, text_primary, accent_20;
    // The id of the row whose label gives way to an input, with that input; `pending` is the same
    // for a file or folder being created.
    std::optional<std::pair<std::string, ui::Entity<RenameInput>>> rename;
    std::optional<std::pair<std::string, ui::Entity<RenameInput>>> pending;
    // The connections the rows showed: index to id.
    std::vector<uint64_t> connection_ids;
};

// The button runs its action on the press, with the live app. The action is kept in the handler
// after this call returns, so it must capture by value whatever it needs.
ui::AnyElement row_button(const std::string& id, const char* tooltip, const char* icon, const RowCapture& c,
                          std::function<void(VantorApp&, ui::Window&, ui::Context<VantorApp>&)> action) {
    ui::Div b = ui::div();
    b.id(ui::ElementId(id))
        .w(px(20))
        .h(px(18))
        .rounded(3)
        .flex()
        .items_center()
        .justify_center()
        .cursor(ui::Cursor::PointingHand)
        .text_color(c.text_muted)
        .hover([h = c.border_subtle.with_alpha(c.border_subtle.a / 2)](ui::StyleRefiner& s) { s.bg(h); })
        .tooltip(tooltip);
    b.child(ui::svg().path(icon).size(px(12)).text_color(c.text_muted));
    b.on_mouse_down(ui::MouseButton::Left, [app = c.app, action = std::move(action)](const ui::MouseDownEvent&, ui::Window& w,
                                                                                   ui::App& a) {
        // On the press, and the row does not take it as a click.
        w.stop_propagation();
        app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { action(s, w, cx); });
    });
    return std::move(b).into_any();
}

// Fills the row from left to right: indent guides, toggle, icon, then label or input, and the
// buttons of a connection row. After that it attaches the handlers its id calls for. They run
// later than this call, so they copy the row's id and label and hold no reference to `row` or `c`.
void render_row(const RowCapture& c, size_t index, const widgets::TreeRow& row, ui::Div& el, ui::AnyElement toggle) {
    (void)index;
    el.w_full().pl(px(6));
    // Each level adds a 16 px column with a 1 px line in its middle, so depth 2 indents by 32 px.
    for (size_t d = 0; d < row.depth; ++d)
        el.child(ui::div().w(px(16)).h_full().flex_none().flex().justify_center().child(
            ui::div().w(px(1)).h_full().bg(c.border_subtle)));
    el.child(std::move(toggle));
    ui::Div content = ui::div();
    // Shrinking below the content's width lets a long label be truncated; otherwise it would push
    // the connection buttons, which do not shrink, out of the row.
    content.flex_row().items_center().gap(px(5)).padding_y(px(3)).flex_shrink(1).min_w_0().overflow_hidden().flex_1();
    const std::string icon = file_tree_row_icon(row.id, row.expanded);
    if (!icon.empty()) content.child(ui::svg().path(icon).size(px(13)).flex_none().text_color(c.text_muted));
    if (c.rename && c.rename->first == row.id) {
        content.child(ui::view(c.rename->second));
    } else if (c.pending && c.pending->first == row.id) {
        content.child(ui::view(c.pending->second));
    } else {
        ui::Div label = ui::div();
        label.text_size(px(12)).whitespace_nowrap().overflow_hidden().truncate().flex_shrink(1).min_w_0().child(
            ui::text(row.label));
        if (render_file_tree_starts_with(row.id, "hidden-")) label.text_color(c.text_muted);
        content.child(std::move(label));
    }
    el.child(std::move(content));
    // The row id gives only a position. The bounds test covers a row that is older than the
    // captured list, and the connection's id goes along with the index so that the action can tell
    // whether the position still holds the same connection.
    if (std::optional<size_t> conn = parse_connection_row_id(row.id); conn && *conn < c.connection_ids.size()) {
        const size_t i = *conn;
        const uint64_t cid = c.connection_ids[i];
        const std::string base = "warehouse-conn-" + std::to_string(i);
        ui::Div group = ui::div();
        group.flex_row().items_center().gap(px(2)).pr(px(4)).flex_none();
        group.child(row_button(base + "-reconnect", "Reconnect", "icons/refresh-ccw.svg", c,
                               [i, cid](VantorApp& s, ui::Window&, ui::Context<VantorApp>& cx) {
                                   reconnect_warehouse_connection(s, i, cid, cx);
                               }));
        group.child(row_button(base + "-edit", "Edit", "icons/pencil.svg", c,
                               [i, cid](VantorApp& s, ui::Window&, ui::Context<VantorApp>& cx) {
                                   edit_warehouse_connection(s, i, cid, cx);
                               }));
        group.child(row_button(base + "-delete", "Delete", "icons/trash-2.svg", c,
                               [i, cid](VantorApp& s, ui::Window& w, ui::Context<VantorApp>& cx) {
                                   delete_warehouse_connection(s, i, cid, &w, cx);
                               }));
        el.child(std::move(group));
    }

    // Right presses on every row.
    el.on_mouse_down(ui::MouseButton::Right, [app = c.app, id = row.id](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
        // The press ends here even on a row without a menu, so no enclosing element handles it as
        // well.
        w.stop_propagation();
        app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // Redraws only if a menu was opened.
            if (open_tree_context_menu(s, id, e.position)) cx.notify();
        });
    });
    if (is_drag_source(row.id)) {
        el.cursor(ui::Cursor::Grab);
        // The payload carries the label for the preview under the pointer and the id for the drop.
        // The preview is built later, so it holds copies of its colours.
        el.on_drag<TreeDragItem>(TreeDragItem{row.label, row.id}, [bg = c.bg_panel, fg = c.text_primary](const TreeDragItem& d) {
            return ui::div()
                .padding_y(px(2))
                .padding_x(px(8))
                .rounded(4)
                .bg(bg)
                .text_color(fg)
                .text_size(px(12))
                .child(ui::text(d.label))
                .into_any();
        });
    }
    // The target's kind and path are fixed when the row is drawn; only the dragged row's id is
    // resolved at the drop.
    if (std::optional<std::pair<FolderKind, std::string>> folder = drop_folder(row.id)) {
        el.drag_over<TreeDragItem>([h = c.accent_20](ui::StyleRefiner& s) { s.bg(h); });
        el.on_drop_payload<TreeDragItem>([app = c.app, kind = folder->first, path = folder->second](
                                             const TreeDragItem& d, ui::Window&, ui::App& a) {
            app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { drop_on_tree_folder(s, d.id, kind, path, cx); });
        });
    }
    // Dropped files are added to the project's resources whichever of these rows they land on; the
    // row under the pointer makes no difference.
    if (row.id == "folder-resources" || render_file_tree_starts_with(row.id, "resource-")) {
        el.drag_over<ui::FileDrag>([h = c.accent_20](ui::StyleRefiner& s) { s.bg(h); });
        el.on_drop([app = c.app](const ui::FileDropEvent& e, ui::Window& w, ui::App& a) {
            // Keeps an enclosing drop handler from taking the same files a second time.
            w.stop_propagation();
            app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { drop_files_on_resources(s, e.paths, cx); });
        });
    }
}

// Expects the extension without its dot. It comes by value so that it can be lowered in place:
// "PNG" becomes "png" and matches. Only ASCII letters are changed, whatever the locale.
bool is_image_extension(std::string ext) {
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return ext == "png" || ext == "jpg" || ext == "gif" || ext == "svg" || ext == "jpeg" || ext == "webp";
}

// Index `index` of the connections while it still holds `connection_id`.
WarehouseConnection* shown_connection(VantorApp& s, size_t index, uint64_t connection_id) {
    // With ids 7, 8, 9 and 7 deleted, a button drawn for index 1 and id 8 now finds 9 at that
    // index and gets null, so it cannot act on the wrong connection. The pointer returned holds
    // only until the list changes.
    if (index >= s.sql.connections.size() || s.sql.connections[index].id != connection_id) return nullptr;
    return &s.sql.connections[index];
}

// Searches by id alone, because the answer to the prompt can come after the list has shifted. If
// the connection is already gone, nothing happens and the project is not marked as changed.
void remove_connection(VantorApp& s, uint64_t connection_id, ui::Context<VantorApp>& cx) {
    auto it = std::find_if(s.sql.connections.begin(), s.sql.connections.end(),
                           [&](const WarehouseConnection& c) { return c.id == connection_id; });
    if (it == s.sql.connections.end()) return;
    s.delete_connection(static_cast<size_t>(it - s.sql.connections.begin()), cx);
    s.project.dirty = true;
}

// The shared pointer is a parameter by value, so the coroutine's frame keeps the receiver alive
// while it waits. The app is held weakly and reached again only after the answer.
ui::Task<void> render_file_tree_delete_when_confirmed(WeakApp self, ui::App& app, std::shared_ptr<ui::OneshotReceiver<size_t>> answer,
                                     uint64_t connection_id) {
    std::optional<size_t> chosen = co_await std::move(*answer);
    // 0 is the place of "Delete" in the prompt's buttons. "Cancel" gives 1 and a missing answer
    // gives nullopt; both end here without deleting.
    if (chosen != std::optional<size_t>(0)) co_return;
    self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { remove_connection(a, connection_id, cx); });
}

}  // namespace

// Renews the tree's row renderer and click handler on every render, because the renderer works on
// copies: without this, rows would keep old colours, inputs and connection ids. Without a tree
// state it shows a short notice instead.
ui::AnyElement render_file_tree_panel(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx, const Palette& p) {
    (void)window;
    ui::Div panel = ui::div();
    panel.id("file-tree-panel")
        .w(px(state.side_panels.file_tree_width))
        .h_full()
        .flex_shrink_0()
        .flex_col()
        .relative()
        .bg(p.theme.bg_panel)
        .border_r(1)
        .border_color(p.theme.border_subtle)
        .overflow_hidden();
    ui::Div area = ui::div();
    // The zero minimum height lets the area become smaller than its rows, so that the tree stays
    // inside the panel.
    area.flex_1().min_h(px(0)).overflow_hidden();
    if (state.file_tree.state) {
        RowCapture c;
        c.app = cx.weak_entity();
        c.text_muted = p.theme.text_muted;
        c.border_subtle = p.theme.border_subtle;
        c.bg_panel = p.theme.bg_panel;
        c.text_primary = p.theme.text_primary;
        c.accent_20 = p.theme.accent.with_alpha(p.theme.accent.a * 0.2f);
        // A folder rename takes precedence over a resource rename, as the capture has room for
        // one. The resource's row id is built from the position found now, not from the stored
        // index; if the resource is not found, no row shows the input.
        if (state.folders.rename) c.rename.emplace(state.folders.rename->tree_item_id, state.folders.rename->input);
        else if (const auto& r = state.file_tree.resource_rename)
            if (std::optional<size_t> at = locate_shown_resource(state, r->index, r->name))
                c.rename.emplace("resource-" + std::to_string(*at), r->input);
        // The input appears only on the row with exactly this id, so the ids here must match those
        // the tree gives its placeholder rows.
        if (state.file_tree.pending_item && state.file_tree.pending_item->input)
            c.pending.emplace(state.file_tree.pending_item->folder ? "collab-new-folder" : "collab-new-file",
                              *state.file_tree.pending_item->input);
        // Same order as the connections, so the index in a row's id finds its connection id at
        // that position.
        for (const WarehouseConnection& conn : state.sql.connections) c.connection_ids.push_back(conn.id);
        // `c` is moved into the renderer below, so the click handler needs a weak handle of its
        // own.
        const WeakApp self = cx.weak_entity();
        state.file_tree.state->update(cx.app(), [&](widgets::TreeState& t, ui::Context<widgets::TreeState>&) {
            t.set_row_renderer([c = std::move(c)](size_t i, const widgets::TreeRow& row, ui::Div& el, ui::AnyElement toggle,
                                                  ui::Window&, ui::App&) { render_row(c, i, row, el, std::move(toggle)); });
            t.on_click([self](const widgets::TreeClick& click, ui::Window& w, ui::App& a) {
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { on_file_tree_row_click(s, click.row.id, &w, scx); });
            });
        });
        area.child(ui::view(*state.file_tree.state));
    } else {
        area.child(ui::div()
                       .padding_x(ui::rems(0.75f))
                       .padding_y(px(8))
                       .text_size(px(p.font_size))
                       .text_color(p.theme.text_muted)
                       .child(ui::text("No project open")));
    }
    panel.child(std::move(area));
    return std::move(panel).into_any();
}

// Tries the kinds of id in turn, and the first that fits ends the call; an id that fits none
// changes nothing. `window` may be null, in which case a macro row does nothing.
void on_file_tree_row_click(VantorApp& s, const std::string& id, ui::Window* window, ui::Context<VantorApp>& cx) {
    if (render_file_tree_starts_with(id, "macro-fn-")) {
        // The function itself is not looked for in the source.
        if (window) window->dispatch_action(ui::Action("zorbel::OpenMacros"));
        return;
    }
    // The number after the prefix is an index into closed_tabs: "hidden-3" reopens closed_tabs[3].
    // If no number can be read, the id goes on to the tests below.
    if (render_file_tree_starts_with(id, "hidden-"))
        if (std::optional<uint64_t> k = parse_row_number(std::string_view(id).substr(7))) {
            if (*k < s.workspace.closed_tabs.size()) {
                // Moved out before the erase, which shifts the later closed tabs down by one.
                // Their rows carry old indices until refresh_file_tree runs.
                Tab tab = std::move(s.workspace.closed_tabs[*k]);
                s.workspace.closed_tabs.erase(s.workspace.closed_tabs.begin() + static_cast<std::ptrdiff_t>(*k));
                // The tab needs a pane to go to: one is made if there is none, and an active index
                // past the end falls back to the first pane.
                if (s.workspace.panes.empty()) s.workspace.panes.emplace_back();
                if (s.workspace.active_pane >= s.workspace.panes.size()) s.workspace.active_pane = 0;
                Pane& pane = s.workspace.panes[s.workspace.active_pane];
                // Kind and name are read now, because `tab` is moved into the pane below and the
                // name is needed after that.
                const bool sheet = tab.sheet() != nullptr;
                const std::string name = tab.name;
                pane.tabs.push_back(std::move(tab));
                pane.active = pane.tabs.size() - 1;
                s.sync_fx_bars(cx);
                s.project.dirty = true;
                s.rebuild_sheet_registries(false, cx);
                s.refresh_file_tree(cx);
                // The Papers naming the sheet find it again.
                if (sheet) s.refresh_papers_naming_sheet(name, cx);
            }
            s.focus_active_sheet = true;
            cx.notify();
            return;
        }
    if (render_file_tree_starts_with(id, "collab-file:")) {
        // Handed over as an action instead of being run here, so that unsaved changes can be asked
        // about first. The id without its 12-character prefix names the file.
        s.confirm_unsaved_changes(project_action::OpenServerFile{id.substr(12)}, window, cx);
        return;
    }
    if (std::optional<std::pair<size_t, size_t>> at = parse_tab_row_id(s.workspace.panes, id)) {
        s.workspace.active_pane = at->first;
        s.workspace.panes[at->first].active = at->second;
        s.focus_active_sheet = true;
        s.sync_fx_bars(cx);
        s.sync_tree_selection(cx);
        cx.notify();
    }
}

// Sets up the menu that belongs to the row and returns true, or changes nothing and returns false.
// `at` becomes the menu's position.
bool open_tree_context_menu(VantorApp& s, std::string_view id, ui::Point at) {
    FileTreePanel& t = s.file_tree;
    // Shared by the three kinds of server row; it returns true so that each branch can return its
    // result directly.
    auto collab = [&](CollabMenu::Target target, std::string value) {
        t.collab_menu = CollabMenu{target, std::move(value), at.x, at.y};
        s.panes.tab_context_menu.reset();
        t.folder_menu.reset();
        return true;
    };
    if (id == "collab-server-root") return collab(CollabMenu::Target::Root, {});
    // The path goes on without leading slashes: "collab-folder:/a/b" gives "a/b", and
    // "collab-folder:" alone gives an empty path.
    if (id.size() > 13 && render_file_tree_starts_with(id, "collab-folder:")) {
        std::string_view path = id.substr(14);
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        return collab(CollabMenu::Target::Folder, std::string(path));
    }
    if (id.size() > 11 && render_file_tree_starts_with(id, "collab-file:")) return collab(CollabMenu::Target::File, std::string(id.substr(12)));
    if (render_file_tree_starts_with(id, "resource-"))
        if (std::optional<uint64_t> k = parse_row_number(id.substr(9))) {
            const auto& resources = s.project.kept.resources;
            std::optional<std::string> name;
            // The name is stored next to the index. For an index past the end of the list it stays
            // empty, and the menu opens all the same.
            if (*k < resources.size()) name = resources[static_cast<size_t>(*k)].name;
            t.resource_menu = ResourceMenu{static_cast<size_t>(*k), at.x, at.y, std::move(name)};
            s.panes.tab_context_menu.reset();
            t.folder_menu.reset();
            return true;
        }
    if (std::optional<std::pair<FolderKind, std::string>> folder = drop_folder(id)) {
        std::optional<std::string> path;
        // A section's own row such as "folder-sheets" leaves the path as nullopt, although
        // drop_folder gives an empty string for it.
        if (render_file_tree_starts_with(id, "tdir:")) path = folder->second;
        t.folder_menu = FolderMenu{folder->first, std::move(path), at.x, at.y};
        s.panes.tab_context_menu.reset();
        return true;
    }
    if (std::optional<std::pair<size_t, size_t>> tab = parse_tab_row_id(s.workspace.panes, id)) {
        s.panes.tab_context_menu =
            TabMenu{tab->first, tab->second, s.workspace.panes[tab->first].tabs[tab->second].id, at.x, at.y};
        t.folder_menu.reset();
        return true;
    }
    return false;
}

void drop_on_tree_folder(VantorApp& s, std::string_view dragged_id, FolderKind kind, const std::string& path,
                         ui::Context<VantorApp>& cx) {
    // Looked up at the drop, since the tab can have been closed or moved during the drag.
    std::optional<std::pair<size_t, size_t>> at = parse_tab_row_id(s.workspace.panes, dragged_id);
    if (!at) return;
    const Tab& tab = s.workspace.panes[at->first].tabs[at->second];
    // Papers go only into Papers folders and other tabs only into the rest: a paper on a Sheets
    // folder gives true != false and is refused, as is a sheet on a Papers folder.
    if ((tab.paper() != nullptr) != (kind == FolderKind::Papers)) return;
    s.set_tab_folder(tab.id, path.empty() ? std::nullopt : std::optional<std::string>(path), cx);
}

void drop_files_on_resources(VantorApp& s, const std::vector<std::string>& paths, ui::Context<VantorApp>& cx) {
    for (const std::string& path : paths) {
        // When the add_resource hook is set, it takes the place of the built-in way of adding a
        // file.
        if (s.file_tree.add_resource) s.file_tree.add_resource(s, path, cx);
        else s.add_resource_from_path(path, cx);
    }
}

// Copies what a Typst source needs to refer to the resource: an #image call for an image, the
// quoted path alone for any other file.
void copy_typst_reference(VantorApp& s, size_t index, ui::Context<VantorApp>& cx) {
    s.file_tree.resource_menu.reset();
    const auto& resources = s.project.kept.resources;
    if (index >= resources.size()) {
        // The menu was closed above, so a redraw is due even though nothing is copied.
        cx.notify();
        return;
    }
    const projectdef::ResourceRecord& r = resources[index];
    const std::string path = r.typst_path();
    // The last dot counts: "plot.v2.PNG" gives "PNG" and is an image, while a name without a dot
    // is not. The kind comes from the name, the copied path from typst_path().
    const size_t dot = r.name.rfind('.');
    const bool image = dot != std::string::npos && is_image_extension(r.name.substr(dot + 1));
    // A name may hold a double quote or a backslash; inside the Typst string
    // they are escaped, or the pasted reference would end early.
    std::string quoted = "\"";
    for (const char c : path) {
        // A path a"b becomes "a\"b", with the outer quotes added before and after the loop.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    const std::string text = image ? "#image(" + quoted + ")" : quoted;
    ui::write_to_clipboard(ui::ClipboardItem{text, std::nullopt, std::nullopt});
    s.notify(NotificationKind::Success, "Copied " + text, std::nullopt, cx);
    cx.notify();
}

// The index is used only once shown_connection has confirmed that it still holds the connection
// the row showed.
void reconnect_warehouse_connection(VantorApp& s, size_t index, uint64_t connection_id, ui::Context<VantorApp>& cx) {
    WarehouseConnection* c = shown_connection(s, index, connection_id);
    if (!c) return;
    s.reconnect_connection(index, cx);
}

void edit_warehouse_connection(VantorApp& s, size_t index, uint64_t connection_id, ui::Context<VantorApp>& cx) {
    if (!shown_connection(s, index, connection_id)) return;
    s.edit_connection(index, cx);
}

// Without a window there is nothing to ask in, so the connection is removed at once. Otherwise
// this call only opens the prompt, and the removal follows from the task that waits for the
// answer.
void delete_warehouse_connection(VantorApp& s, size_t index, uint64_t connection_id, ui::Window* window,
                                 ui::Context<VantorApp>& cx) {
    WarehouseConnection* c = shown_connection(s, index, connection_id);
    if (!c) return;
    if (!window) return remove_connection(s, connection_id, cx);
    ui::PromptRequest ask;
    ask.level = ui::PromptLevel::Warning;
    ask.message = "Delete the connection '" + c->name + "'?";
    ask.detail = "Its stored credentials and cached schema are removed from the project.";
    // The order matters: render_file_tree_delete_when_confirmed takes index 0 as the consent, and
    // `cancel` below points at index 1.
    ask.buttons = {"Delete", "Cancel"};
    ask.cancel = 1;
    auto answer = std::make_shared<ui::OneshotReceiver<size_t>>(window->prompt(std::move(ask)));
    // The task takes the connection's id and not `c` or the index, since both can be out of date
    // by the time of the answer. Detached, it goes on waiting after this function returns.
    cx.spawn([answer, connection_id](WeakApp self, ui::App& app) {
          return render_file_tree_delete_when_confirmed(self, app, answer, connection_id);
      }).detach();
}

}  // namespace vantorix
