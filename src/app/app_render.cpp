// The root view of a window: "app-root" with its 135 action listeners and
// the pointer listeners that carry every drag, the 36 px title row, the body
// (side panels and the pane area, left to right), the status row and last
// the overlay layer, so that menus paint above everything. Side panels whose
// own views are still to come are drawn as empty panels of their width.
#include <algorithm>
#include <set>
#include <string>

#include "configs/config_global.h"
#include "icons/icon_name.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/button.h"
#include "src/collab/link_status.h"
#include "src/collab/paper_text_sync.h"
#include "src/collab/render_collab_status.h"
#include "src/actions/hyperlink_popover.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/chrome/app_menus.h"
#include "src/app/app_state.h"
#include "src/app/render_overlays.h"
#include "src/chrome/notification_cards.h"
#include "datatable/editing/commit.h"
#include "src/dialogs/render_data_dialogs.h"
#include "src/dialogs/render_project_dialogs.h"
#include "src/panes/render_file_tree.h"
#include "src/panes/render_inspector.h"
#include "src/panes/render_pivot_editor.h"
#include "src/panes/render_vim_help.h"
#include "src/papers/render_paper_view.h"
#include "src/panes/render_pane_area.h"
#include "src/plots/render_plot_editor.h"
#include "src/plots/render_plot_form_editor.h"
#include "src/chrome/render_status_bar.h"
#include "src/chrome/render_menu_bar.h"
#include "src/chrome/render_overlay_items.h"
#include "src/dialogs/render_merge_confirm.h"
#include "src/actions/sheet_actions_view.h"
#include "src/panes/render_tab_menu.h"
#include "src/query/warehouse_runtime.h"

namespace vantorix {

namespace {

using ui::px;
using ui::rems;
using icons::IconName;

// ---- title row

struct TitleBarDrag {
    bool pending = false;
};

ui::AnyElement window_button(ui::Window& window, const Palette& p, const char* id, IconName icon, bool close,
                             void (*act)(ui::Window&)) {
    const ui::Hsla close_red = ui::rgb(0xE81123).to_hsla();
    ui::Div b = ui::div();
    b.id(id)
        .size(px(36))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .text_color(p.theme.text_primary)
        .hover([p, close, close_red](ui::StyleRefiner& r) {
            if (close) r.bg(close_red).text_color(ui::white());
            else r.bg(p.theme.bg_tab).text_color(p.theme.text_primary);
        })
        .active([](ui::StyleRefiner& r) { r.opacity(0.85f); })
        .child(icons::icon(icon).size(px(12)));
    widgets::make_clickable(b, window, id, [act](ui::Window& w, ui::App&) { act(w); });
    return std::move(b).into_any();
}

// The window's own menus, rebuilt from the configuration and the window's
// state on every frame.
ui::AnyElement menu_bar(VantorApp& state, const WeakApp& self, ui::App& app, const Palette& p) {
    const Tab* active = state.workspace.active_tab();
    MenuInputs inputs = menu_inputs_from_config(app, state.project.recent_projects);
    inputs.paper_active = active && active->paper();
    const MenuBarColors colors{p.theme.bg_panel, p.theme.bg_tab, p.theme.border_subtle, p.theme.text_primary,
                               p.theme.text_muted};
    return render_menu_bar(build_in_window_menus(inputs), state.menu_bar, colors, p.font_size,
                           [self](ui::App& a, const std::function<bool(MenuBarState&)>& change) {
                               self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
                                   if (change(s.menu_bar)) cx.notify();
                               });
                           });
}

// A round avatar: the initial in white on the peer's colour.
ui::Div avatar(float size, ui::Hsla fill, std::string initial, const Palette& p) {
    ui::Div d = ui::div();
    d.size(px(size))
        .flex_shrink_0()
        .rounded(9999)
        .flex()
        .items_center()
        .justify_center()
        .bg(fill)
        .border(2)
        .border_color(p.theme.border_subtle)
        .text_color(ui::hsla(0, 0, 1, 1))
        .text_size(px(p.font_size))
        .child(std::move(initial));
    return d;
}

// Right of the menus: the empty sign-in slot, or, in a shared document, the
// avatars of the peers over the active tab, the link dot and the local
// avatar, which opens the collaboration status.
ui::AnyElement presence(const VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p) {
    if (!state.collab_client.collab_session) return ui::div().id("title-bar-signin-hidden").into_any();
    const CollabSession& session = *state.collab_client.collab_session;
    const std::vector<ui::Hsla> colours = distinct_peer_colors(p.theme);
    std::optional<std::string> active_name;
    if (const Tab* tab = state.workspace.active_tab()) active_name = tab->name;
    ui::Div group = ui::div();
    group.id("title-bar-presence").flex_row().items_center().gap(px(4)).mr(px(8));
    size_t i = 0;
    for (const ServerPeer* peer : visible_peers(session, active_name))
        group.child(avatar(22, peer_color(colours, peer->color), peer_initial(peer->name), p)
                        .id("title-bar-peer-" + std::to_string(i++)));
    group.child(ui::div()
                    .id("title-bar-link-dot")
                    .size(px(7))
                    .rounded(9999)
                    .bg(link_status(session).color));
    ui::Div local = avatar(26, peer_color(colours, session.color_index), peer_initial(session.display_name), p);
    local.id("title-bar-user-icon")
        .cursor_pointer()
        .hover([p](ui::StyleRefiner& r) { r.border_color(p.theme.text_primary); })
        .on_mouse_down(ui::MouseButton::Left,
                       [press = status_card_press(window)](const ui::MouseDownEvent& e, ui::Window& w, ui::App&) {
                           w.stop_propagation();
                           // This press already closed the open card.
                           press->swallow_release = press->closed_at == e.position;
                           press->closed_at.reset();
                       })
        .on_mouse_up(ui::MouseButton::Left, [self, press = status_card_press(window)](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
            if (std::exchange(press->swallow_release, false)) return;
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) {
                s.collab_client.collab_status_open = !s.collab_client.collab_status_open;
                cx.notify();
            });
        });
    group.child(std::move(local));
    return std::move(group).into_any();
}

ui::AnyElement app_render_title_bar(VantorApp& state, ui::Window& window, ui::App& app, const WeakApp& self, const Palette& p) {
    auto drag = window.keyed_state<TitleBarDrag>("title-bar-drag", [] { return TitleBarDrag{}; });
    ui::Div controls = ui::div();
    controls.id("window-controls")
        .flex_row()
        .items_center()
        .h_full()
        .flex_shrink_0()
        .child(window_button(window, p, "win-minimize", IconName::Minus, false, [](ui::Window& w) { w.minimize(); }))
        .child(window_button(window, p, "win-maximize",
                             window.state().maximized ? IconName::Minimize2 : IconName::Maximize2, false,
                             [](ui::Window& w) { w.toggle_maximize(); }))
        // Closing goes through the close request, so unsaved work is asked
        // about first.
        .child(window_button(window, p, "win-close", IconName::X, true, [](ui::Window& w) { w.request_close(); }));

    ui::Div name = ui::div();
    name.id("project-name-center")
        .flex_row()
        .items_center()
        .gap(rems(0.25f))
        .text_size(px(p.font_size))
        .text_color(p.theme.text_muted)
        .child(state.project.project_name);
    if (state.has_unsaved_changes(app))
        name.child(ui::div().id("project-dirty-dot").size(px(6)).rounded(9999).bg(p.theme.accent));
    // The project's name opens its drop-down.
    name.cursor_pointer().on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.chrome.project_dropdown_open = !s.chrome.project_dropdown_open;
            scx.notify();
        });
    });

    ui::Div bar = ui::div();
    bar.id("title-bar")
        .flex_row()
        .items_center()
        .h(px(36))
        .flex_shrink_0()
        .relative()
        .on_mouse_down(ui::MouseButton::Left, [drag](const ui::MouseDownEvent&, ui::Window&, ui::App&) { drag->pending = true; })
        .on_mouse_up(ui::MouseButton::Left, [drag](const ui::MouseUpEvent&, ui::Window&, ui::App&) { drag->pending = false; })
        .on_mouse_down_out([drag](const ui::MouseDownEvent&, ui::Window&, ui::App&) { drag->pending = false; })
        .on_mouse_move([drag](const ui::MouseMoveEvent&, ui::Window& w, ui::App&) {
            if (!drag->pending) return;
            drag->pending = false;
            w.start_move();
        })
        .child(menu_bar(state, self, app, p))
        .child(ui::div().flex_1())
        .child(presence(state, window, self, p))
        .child(std::move(controls))
        .child(ui::div().absolute().inset(px(0)).flex().items_center().justify_center().child(std::move(name)))
        .child(ui::div().id("title-bar-font-size").text_size(px(p.font_size)));
    return std::move(bar).into_any();
}

}  // namespace

std::optional<StatusMessage> VantorApp::status_text(ui::App& app) const {
    if (app.has_global<ArcWarehouseRuntime>())
        if (const ArcWarehouseRuntime& registry = app.global<ArcWarehouseRuntime>()) {
            const size_t running = registry->running_queries();
            if (running == 1) return StatusMessage{"Running query\u2026", false};
            if (running > 1) return StatusMessage{"Running " + std::to_string(running) + " queries\u2026", false};
        }
    if (const Tab* tab = workspace.active_tab())
        if (const SheetHandle* sheet = tab->sheet()) {
            if (sheet->read().recalc.recalculating) return StatusMessage{"Evaluating\u2026", false};
            // The sheet's own progress or failure (a sample drawn, a window
            // that could not be read).
            if (const std::optional<std::string>& own = sheet->read().recalc.status_text)
                return StatusMessage{*own, false};
        }
    if (chrome.status_message) return chrome.status_message;
    // Until the notification cards are drawn, the newest card's message
    // stands in as the status message.
    if (!notices.notifications.empty()) return StatusMessage{notices.notifications.back().message, true};
    return std::nullopt;
}

namespace {

// A side panel whose own view is still to come: its place and width.
ui::AnyElement side_panel(const char* id, float width, const Palette& p, bool left_edge) {
    ui::Div d = ui::div();
    d.id(id).w(px(width)).h_full().flex_shrink_0().overflow_hidden().bg(p.theme.bg_panel).border_color(
        p.theme.border_subtle);
    if (left_edge) d.border_r(1);
    else d.border_l(1);
    return std::move(d).into_any();
}

bool slid_in(const SlidePanel& panel) { return panel.open || panel.progress > 0; }

// Whether a sheet of a pane has a cell edit open (typed, pointing, or shown
// to point into for another sheet's formula).
bool any_cell_edit_open(const Workspace& workspace) {
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet(); sheet && sheet->read().edit.edit_mode != datatable::EditMode::Idle)
                return true;
    return false;
}

// A side panel's resize handle: 4 px over its inner edge, highlighted
// while its drag runs. A left press starts the drag with the panel's width.
ui::AnyElement resize_handle(const char* id, bool right_edge, bool dragging, const Palette& p, const WeakApp& self,
                             std::optional<PanelDrag>& (*drag)(VantorApp&), float (*width)(const VantorApp&)) {
    ui::Div h = ui::div();
    h.id(id).absolute().top(px(0)).bottom(px(0)).w(px(4)).cursor(ui::Cursor::ResizeLeftRight);
    if (right_edge) h.right(px(0));
    else h.left(px(0));
    if (dragging) h.bg(p.theme.accent);
    else h.hover([p](ui::StyleRefiner& r) { r.bg(p.theme.border_subtle); });
    h.on_mouse_down(ui::MouseButton::Left, [self, drag, width](const ui::MouseDownEvent& e, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            drag(s) = PanelDrag{e.position.x, width(s)};
            cx.notify();
        });
    });
    return std::move(h).into_any();
}

}  // namespace

void VantorApp::commit_abandoned_edits(ui::Window& window, ui::Context<VantorApp>& cx) {
    // An open edit whose sheet no longer holds the focus (a click into
    // another pane, the file tree, the menu, any other control) is stored
    // rather than lost; while a formula bar holds the focus the edit of the
    // sheet it is bound to stays open (the bar writes into it), and a sheet
    // whose formula picks references in another sheet keeps its edit. The
    // bar of another pane writes into its own sheet only, so the edit it
    // took the focus from is stored.
    std::optional<SheetHandle> bar_sheet;
    for (const ui::Entity<FxBar>& bar : bars.fx_bars)
        if (bar.read().focus_handle.is_focused(window)) bar_sheet = bar.read().sheet();
    std::vector<WeakSheet> abandoned;
    const ui::FocusId focused = window.focused();
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet()) {
                if (bar_sheet && *bar_sheet == *sheet) continue;
                const DataTable& t = sheet->read();
                const bool editing = t.edit.edit_mode == datatable::EditMode::Editing ||
                                     t.edit.edit_mode == datatable::EditMode::Point;
                // An edit the formula bar drives stays open while the bar is
                // left: the bar shows it again when it comes back.
                if (editing && t.frame.focus_handle.id() != focused && !t.edit.edit_in_formula_bar &&
                    !panes.reference_sheet_names.count(sheet->id()))
                    abandoned.push_back(sheet->downgrade());
            }
    if (abandoned.empty()) return;
    ui::App* app = &cx.app();
    app->defer([abandoned = std::move(abandoned), app] {
        for (const WeakSheet& weak : abandoned)
            weak.update(*app, [](DataTable& t, ui::Context<DataTable>& scx) {
                if (t.edit.edit_mode != datatable::EditMode::Editing && t.edit.edit_mode != datatable::EditMode::Point)
                    return;
                datatable::commit_edit(t);
                scx.notify();
            });
    });
}

void VantorApp::open_queued_papers(ui::Context<VantorApp>& cx) {
    if (papers.queued_papers.empty()) return;
    std::vector<QueuedPaper> queue = std::move(papers.queued_papers);
    papers.queued_papers.clear();
    // A name has one Paper: a queued one whose name a Paper tab has (or an
    // earlier one of the queue took) is dropped. The closed tabs count too,
    // or a second Paper would take a name the tab names already hold.
    std::set<std::string> names;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.paper()) names.insert(tab.name);
    for (const Tab& tab : workspace.closed_tabs)
        if (tab.paper()) names.insert(tab.name);
    if (workspace.panes.empty()) workspace.panes.emplace_back();
    const size_t target = std::min(workspace.active_pane, workspace.panes.size() - 1);
    for (QueuedPaper& queued : queue) {
        if (!names.insert(queued.name).second) continue;
        // Its editor, language service and first preview come when the tab
        // is first drawn, as for every Paper tab.
        ui::Entity<TypstTab> paper = cx.app().new_entity<TypstTab>(TypstTab::create);
        paper.update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>&) {
            t.text = std::move(queued.source);
            t.split_ratio = std::clamp(queued.split_ratio, 0.2f, 0.8f);
        });
        Tab tab;
        tab.kind = tab_kind::Paper{paper};
        tab.name = queued.name;
        tab.id = workspace.take_tab_id();
        tab.category = TabCategory::Paper;
        workspace.tab_names.insert(tab.name, tab.id);
        if (!queued.folder.empty()) folders.tab_folders[tab.id] = queued.folder;
        // Appended; the pane's active tab stays.
        if (queued.open_as_closed) workspace.closed_tabs.push_back(std::move(tab));
        else workspace.panes[target].tabs.push_back(std::move(tab));
    }
    refresh_file_tree(cx);
    cx.notify();
}

ui::AnyElement VantorApp::render(ui::Window& window, ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    const Palette p = palette_of(app);
    const WeakApp self = cx.weak_entity();
    // The work other parts left for the window, before anything is drawn:
    // other writers' text reaches the Paper editors, queued Papers get their
    // tabs, the pending focus moves. Abandoned cell edits are looked for
    // once the frame is built, so that a focus this frame moves counts.
    merge_remote_paper_texts(*this, cx);
    open_queued_papers(cx);
    if (const Tab* tab = workspace.active_tab(); tab && tab->sheet()) macros.last_active_sheet_tab = tab->id;
    follow_find_to_active_tab(cx);
    if (focus_active_sheet) {
        focus_active_sheet = false;
        // Moving the focus away from a rename input abandons its rename; the
        // input's own blur report cannot reach this state while it renders.
        if (panes.rename_input) {
            panes.rename_input.reset();
            panes.tab_context_menu.reset();
        }
        if (const Tab* tab = workspace.active_tab()) {
            if (const SheetHandle* sheet = tab->sheet()) {
                const ui::FocusHandle h = sheet->read().frame.focus_handle;
                if (h) window.focus(h);
            } else if (const ui::Entity<TypstTab>* paper = tab->paper(); paper && !any_cell_edit_open(workspace)) {
                // A Paper takes the keys into its source, or they would stay
                // with a grid still drawn in another pane and type into that
                // sheet. A cell edit left open (a formula pointing into other
                // sheets among them) keeps the keyboard where it is.
                ensure_paper_editor(*paper, cx.app(), cx.weak_entity());
                if (paper->read().editor) window.focus(paper->read().editor->read().focus_handle());
            }
        }
    }

    // Keys from a focus whose element is gone reach the active pane's grid.
    {
        const Tab* tab = workspace.active_tab();
        const SheetHandle* sheet = tab ? tab->sheet() : nullptr;
        window.set_default_focus(sheet ? sheet->read().frame.focus_handle : ui::FocusHandle());
    }

    ui::Div root = ui::div();
    root.id(kAppRootId)
        .size_full()
        .flex_col()
        .relative()
        .bg(p.theme.bg_app)
        .text_color(p.theme.text_primary)
        .text_size(px(p.font_size));
    if (app.has_global<configs::Config>())
        if (const auto& family = configs::current_config(app).typography.font_family) root.font_family(*family);
    attach_root_action_listeners(root, self);
    // The window's own keys, after the focused element had its chance; a
    // key that acts here is not dispatched again through the keymap.
    // An open pivot filter popup takes the keys before the focused element
    // (a focused grid would start editing a cell with them).
    root.capture_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        bool used = false;
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            if (!s.pivot_editor.pivot_filter_search.active) return;
            const std::optional<std::string> typed = e.keystroke.typed_text();
            used = s.pivot_filter_search_key(e.keystroke.key, typed ? std::optional<std::string_view>(*typed) : std::nullopt,
                                             e.keystroke.modifiers.control);
            if (used) scx.notify();
        });
        if (used) w.stop_propagation();
    });
    root.on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        bool used = false;
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { used = s.handle_window_key(e.keystroke, &w, scx); });
        if (used) w.stop_propagation();
    });
    root.on_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window& w, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.root_mouse_move(e.position, w.viewport_size().width, scx);
        });
    });
    root.on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.root_mouse_up(scx); });
    });
    root.on_drop([self](const ui::FileDropEvent& e, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { s.open_dropped_files(e.paths, scx); });
    });

    ui::Div body = ui::div();
    body.id("body-container").absolute().inset(px(0)).flex_row().overflow_hidden();
    if (side_panels.show_file_tree)
        body.child(ui::div().relative().h_full().flex_shrink_0().child(render_file_tree_panel(*this, window, cx, p)).child(
            resize_handle("file-tree-resize", true, side_panels.file_tree_drag.has_value(), p, self,
                          [](VantorApp& s) -> std::optional<PanelDrag>& { return s.side_panels.file_tree_drag; },
                          [](const VantorApp& s) { return s.side_panels.file_tree_width; })));
    body.child(render_pane_area(*this, window, cx, p));
    if (slid_in(side_panels.inspector))
        if (auto panel = render_inspector(*this, window, cx, p, side_panels.inspector.width * side_panels.inspector.progress))
            body.child(std::move(*panel));
    if (requests.vim_help_open) body.child(render_vim_help(*this, cx, p));
    if (slid_in(side_panels.history))
        body.child(ui::div().relative().h_full().flex_shrink_0().child(
            render_version_history_panel(*this, side_panels.history.width * side_panels.history.progress, p, cx)).child(
            resize_handle("vh-resize", false, side_panels.history_drag.has_value(), p, self,
                          [](VantorApp& s) -> std::optional<PanelDrag>& { return s.side_panels.history_drag; },
                          [](const VantorApp& s) { return s.side_panels.history.width; })));
    if (slid_in(side_panels.plot_editor)) body.child(render_plot_form_editor(*this, window, cx, p.font_size));
    if (slid_in(side_panels.pivot_editor))
        body.child(render_pivot_editor(*this, window, cx, p));

    root.child(ui::div().w_full().h(px(36)).flex_shrink_0().child(app_render_title_bar(*this, window, app, self, p)))
        .child(ui::div().id("body-row").flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_h(px(0)).relative().child(std::move(body)));
    // A closing bar is drawn, shrinking, until its slide reaches 0; one that
    // never had a query tab is not made one by its last frames.
    if (sql.bar_open || (sql.bar_progress > 0 && !sql.query_tabs.empty())) {
        // The bar's top edge resizes it; it grows when the pointer moves up.
        ui::Div handle = ui::div();
        handle.id("sql-bar-resize-handle").absolute().left(px(0)).right(px(0)).top(px(0)).h(px(4)).cursor(
            ui::Cursor::ResizeUpDown);
        if (side_panels.sql_bar_drag) handle.bg(p.theme.accent);
        handle.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& e, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                s.side_panels.sql_bar_drag = PanelDrag{e.position.y, s.sql.bar_height};
                scx.notify();
            });
        });
        root.child(ui::div().relative().w_full().flex_shrink_0().child(render_sql_bar(*this, window, cx)).child(std::move(handle)));
    }
    root.child(render_status_bar(*this, window, self, p, status_text(app)));
    commit_abandoned_edits(window, cx);
    // The overlay layer, last so that it paints above everything.
    for (ui::AnyElement& e : render_overlays(*this, window, cx, p)) root.child(std::move(e));
    return std::move(root).into_any();
}

}  // namespace vantorix
