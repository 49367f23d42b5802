// The root view of a window: "app-root" with its 135 action listeners and
// the pointer listeners that carry every drag, the 36 px title row, the body
// (side panels and the pane area, left to right), the status row and last
// the overlay layer, so that menus paint above everything. Side panels whose
// own views are still to come are drawn as empty panels of their width.
#include <string>

#include "configs/config_global.h"
#include "icons/icon_name.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/button.h"
#include "src/actions.h"
#include "src/app_actions.h"
#include "src/app_menus.h"
#include "src/app_state.h"
#include "datatable/editing/commit.h"
#include "src/render_pane_area.h"
#include "src/render_menu_bar.h"
#include "src/render_tab_menu.h"
#include "src/warehouse_runtime.h"

namespace vantorix {

namespace {

using ui::px;
using ui::rems;
using icons::IconName;

// ---- title row

struct TitleBarDrag {
    // True from a left press on the title bar until the first move, the release or a press outside
    // the bar.
    bool pending = false;
};

// `act` is a plain function pointer, so callers can pass only lambdas without captures; the window
// reaches it as an argument. `id` names both the element and its click handler.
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
            // The close button turns red with a white icon under the pointer, whatever the theme;
            // the others take theme colours. The palette is captured by value because this runs
            // after window_button has returned.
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
    // May be null when no tab is active, and `paper_active` is then false.
    const Tab* active = state.workspace.active_tab();
    MenuInputs inputs = menu_inputs_from_config(app, state.project.recent_projects);
    inputs.paper_active = active && active->paper();
    const MenuBarColors colors{p.theme.bg_panel, p.theme.bg_tab, p.theme.border_subtle, p.theme.text_primary,
                               p.theme.text_muted};
    return render_menu_bar(build_in_window_menus(inputs), state.menu_bar, colors, p.font_size,
                           [self](ui::App& a, const std::function<bool(MenuBarState&)>& change) {
                               // `change` reports whether it altered the menu state, and only then
                               // is a redraw requested, so pointer traffic that changes nothing
                               // costs no frame.
                               self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
                                   if (change(s.menu_bar)) cx.notify();
                               });
                           });
}

ui::AnyElement title_bar(VantorApp& state, ui::Window& window, ui::App& app, const WeakApp& self, const Palette& p) {
    // The bar is built anew on every render, so the flag lives in state keyed to the window. A
    // local variable would be lost between the press and the move that follows it. All four
    // listeners below share it.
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
    // Asked on every render, so the dot follows edits without being told. The check looks through
    // the tabs' sheets until it finds one with unsaved changes.
    if (state.has_unsaved_changes(app))
        name.child(ui::div().id("project-dirty-dot").size(px(6)).rounded(9999).bg(p.theme.accent));

    // The spacer pushes the window controls to the right end. The project name sits in an absolute
    // layer across the whole bar, so it is centred on the bar and not on the gap between menus and
    // controls.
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
            // A press alone does not move the window; the first pointer move after it does. The
            // flag is cleared before start_move(), so a press followed by three moves starts one
            // window move.
            if (!drag->pending) return;
            drag->pending = false;
            w.start_move();
        })
        .child(menu_bar(state, self, app, p))
        .child(ui::div().flex_1())
        .child(ui::div().id("title-bar-signin-hidden"))
        .child(std::move(controls))
        .child(ui::div().absolute().inset(px(0)).flex().items_center().justify_center().child(std::move(name)))
        .child(ui::div().id("title-bar-font-size").text_size(px(p.font_size)));
    return std::move(bar).into_any();
}

// ---- status row

ui::AnyElement status_bar(VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p) {
    // Builds one status row button. With `what` set, a click reports that this feature is not
    // available yet. With null, no click handler is attached and the caller adds its own. `what`
    // is kept as a bare pointer by the click handler, so it must be a string literal or live as
    // long.
    auto button = [&](const char* id, float w, IconName icon, float icon_size, const char* tip, const char* what) {
        ui::Div b = ui::div();
        b.id(id)
            .w(px(w))
            .h(px(20))
            .flex()
            .items_center()
            .justify_center()
            .rounded(3)
            .cursor_pointer()
            .text_size(px(p.font_size))
            .text_color(p.theme.text_muted)
            .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.border_subtle).text_color(p.theme.text_primary); })
            .tooltip(tip)
            .child(icons::icon(icon).size(px(icon_size)));
        if (what)
            widgets::make_clickable(b, window, id, [self, what](ui::Window&, ui::App& a) {
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { s.notify_not_available(what, cx); });
            });
        return b;
    };
    // The file tree's button shows and hides its side panel.
    auto file_tree_button = [&] {
        // Passes null for `what`, so that the toggle below is the button's only click handler.
        ui::Div b = button("file-tree-toggle", 20, IconName::FolderTree, 14, "File Explorer", nullptr);
        widgets::make_clickable(b, window, "file-tree-toggle", [self](ui::Window&, ui::App& a) {
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) {
                s.show_file_tree = !s.show_file_tree;
                cx.notify();
            });
        });
        return b;
    };
    // The SQL bar's button opens and closes the bar.
    auto sql_button = [&] {
        ui::Div b = button("footer-db-btn", 20, IconName::DatabaseSearch, 13, "SQL Bar", nullptr);
        widgets::make_clickable(b, window, "footer-db-btn", [self](ui::Window& w, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
                // The new state is worked out once, before anything changes, and the steps below
                // depend on it.
                const bool open = !s.sql.bar_open;
                // A height of zero or less means that none has been set yet, so one is derived
                // from the window's height. A height already set is kept, and the bar reopens at
                // the size it had.
                if (open && s.sql.bar_height <= 0) s.sql.bar_height = default_sql_bar_height(w.viewport_size().height);
                // Runs before the bar opens, so the bar has a query tab by the time it is drawn.
                if (open) s.ensure_query_tab(cx);
                s.set_sql_bar_open(open, cx);
            });
        });
        return b;
    };
    ui::Div footer = ui::div();
    footer.id("footer")
        .flex_row()
        .items_center()
        .w_full()
        .h(px(24))
        .flex_shrink_0()
        .bg(p.theme.bg_panel)
        .border_t(1)
        .border_color(p.theme.border_subtle)
        .padding_x(rems(0.5f))
        .child(file_tree_button())
        .child(button("sharing-toggle", 20, IconName::Share2, 13, "Sharing", "Sharing"))
        .child(ui::div().flex_row().items_center().gap(rems(0.25f)).ml(rems(0.25f)).child(sql_button()));
    // Without a text the whole strip is left out, its divider and icon included.
    if (const std::optional<std::string> text = state.status_text(window.app())) {
        footer.child(ui::div()
                         .id("status-inline")
                         .flex_row()
                         .items_center()
                         .gap(px(6))
                         .text_size(px(11))
                         .text_color(p.theme.text_muted)
                         .child(ui::div().flex_row().padding_x(px(4)).child(
                             ui::div().w(px(1)).h(px(14)).bg(p.theme.border_subtle)))
                         .child(icons::icon(IconName::Info).size(px(11)))
                         .child(ui::div().whitespace_nowrap().child(*text)));
    }
    footer.child(ui::div().flex_1());
    return std::move(footer).into_any();
}

}  // namespace

// Picks one text, the first that applies: running queries, the active sheet's evaluation, that
// sheet's own text, the window's status message, then the newest notification. With three queries
// running it gives "Running 3 queries…" even while the active sheet is evaluating.
std::optional<std::string> VantorApp::status_text(ui::App& app) const {
    // The global may be absent, and the handle stored in it may be null, so both are checked
    // before the registry is used.
    if (app.has_global<ArcWarehouseRuntime>())
        if (const ArcWarehouseRuntime& registry = app.global<ArcWarehouseRuntime>()) {
            size_t running = 0;
            {
                // The mutex guards the count. It is held only for the copy, and the text is built
                // after it is released.
                std::lock_guard lock(registry->mutex);
                running = registry->running_queries;
            }
            if (running == 1) return std::string("Running query\u2026");
            if (running > 1) return "Running " + std::to_string(running) + " queries\u2026";
        }
    // Only the active tab's sheet is looked at. With a Paper active, or with no tab, the window's
    // own messages below are used.
    if (const Tab* tab = workspace.active_tab())
        if (const SheetHandle* sheet = tab->sheet()) {
            // Evaluation comes before the sheet's own text, which shows again once the flag is
            // cleared.
            if (sheet->read().recalc.recalculating) return std::string("Evaluating\u2026");
            // The sheet's own progress or failure (a sample drawn, a window
            // that could not be read).
            if (const std::optional<std::string>& own = sheet->read().recalc.status_text) return *own;
        }
    if (status_message) return status_message->first;
    // Until the notification cards are drawn, the newest card's message
    // stands in as the status message.
    if (!notices.notifications.empty()) return notices.notifications.back().message;
    // Makes status_bar leave out the status strip.
    return std::nullopt;
}

namespace {

// A side panel whose own view is still to come: its place and width.
ui::AnyElement side_panel(const char* id, float width, const Palette& p, bool left_edge) {
    ui::Div d = ui::div();
    d.id(id).w(px(width)).h_full().flex_shrink_0().overflow_hidden().bg(p.theme.bg_panel).border_color(
        p.theme.border_subtle);
    // The border goes on the edge that faces the pane area: the right edge of a panel on the left,
    // the left edge of one on the right.
    if (left_edge) d.border_r(1);
    else d.border_l(1);
    return std::move(d).into_any();
}

// A closed panel is still drawn while its progress is above 0, so it can slide out instead of
// vanishing at once.
bool slid_in(const SlidePanel& panel) { return panel.open || panel.progress > 0; }

}  // namespace

// Works in two steps: it collects the sheets concerned while the frame is being built, then
// commits their edits in a deferred call.
void VantorApp::commit_abandoned_edits(ui::Window& window, ui::Context<VantorApp>& cx) {
    // An open edit whose sheet no longer holds the focus (a click into
    // another pane, the menu, any other control) is stored rather than lost;
    // a sheet whose formula picks references in another sheet keeps its edit.
    std::vector<WeakSheet> abandoned;
    const ui::FocusId focused = window.focused();
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet()) {
                const DataTable& t = sheet->read();
                // Both modes count as an open edit, and the deferred step tests the same two.
                const bool editing = t.edit.edit_mode == datatable::EditMode::Editing ||
                                     t.edit.edit_mode == datatable::EditMode::Point;
                // All three conditions must hold: an edit is open, the focus is elsewhere, and the
                // sheet has no entry in `reference_sheet_names`. Without the last one, clicking
                // into another sheet to pick a reference would end the formula being typed.
                if (editing && t.frame.focus_handle.id() != focused && !reference_sheet_names.count(sheet->id()))
                    abandoned.push_back(sheet->downgrade());
            }
    if (abandoned.empty()) return;
    ui::App* app = &cx.app();
    // Committing changes the sheet, so it waits until after this render. The handles are weak, so
    // waiting does not keep a closed sheet alive.
    app->defer([abandoned = std::move(abandoned), app] {
        for (const WeakSheet& weak : abandoned)
            weak.update(*app, [](DataTable& t, ui::Context<DataTable>& scx) {
                // The edit may have ended between the render and this call, so the mode is checked
                // again before anything is committed.
                if (t.edit.edit_mode != datatable::EditMode::Editing && t.edit.edit_mode != datatable::EditMode::Point)
                    return;
                datatable::commit_edit(t);
                scx.notify();
            });
    });
}

// Builds the whole element tree afresh on each call. The order of the children matters: it sets
// the rows from top to bottom and, for the layers at the end, which one covers the others.
ui::AnyElement VantorApp::render(ui::Window& window, ui::Context<VantorApp>& cx) {
    ui::App& app = cx.app();
    const Palette p = palette_of(app);
    const WeakApp self = cx.weak_entity();
    // A one-time request, cleared before it is served. If it stayed set, every later render would
    // pull the focus back to the sheet. It is served before commit_abandoned_edits() further down,
    // which compares sheets with the window's focus.
    if (focus_active_sheet) {
        focus_active_sheet = false;
        // Moving the focus away from a rename input abandons its rename; the
        // input's own blur report cannot reach this state while it renders.
        if (rename_input) {
            rename_input.reset();
            tab_context_menu.reset();
        }
        if (const Tab* tab = workspace.active_tab())
            if (const SheetHandle* sheet = tab->sheet()) {
                const ui::FocusHandle h = sheet->read().frame.focus_handle;
                // A sheet without a focus handle leaves the focus where it is.
                if (h) window.focus(h);
            }
    }

    ui::Div root = ui::div();
    root.id(kAppRootId)
        .size_full()
        .flex_col()
        .relative()
        .bg(p.theme.bg_app)
        .text_color(p.theme.text_primary)
        .text_size(px(p.font_size));
    // Without a configuration, or without a family in it, the root sets no font of its own.
    if (app.has_global<configs::Config>())
        if (const auto& family = configs::current_config(app).typography.font_family) root.font_family(*family);
    attach_root_action_listeners(root, self);
    // Pointer moves are taken at the root, not at the handle being dragged, so a drag goes on when
    // the pointer leaves its handle. The viewport's width goes along with the position.
    root.on_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window& w, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.root_mouse_move(e.position, w.viewport_size().width, scx);
        });
    });
    // The matching end of a drag: the button may be released anywhere within the root.
    root.on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.root_mouse_up(scx); });
    });
    root.on_drop([self](const ui::FileDropEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.notify_not_available("Opening dropped files", scx); });
    });

    ui::Div body = ui::div();
    // Absolute within the relative "body-row", so the body takes that row's size and wide or tall
    // content is clipped instead of stretching the window's layout.
    body.id("body-container").absolute().inset(px(0)).flex_row().overflow_hidden();
    if (show_file_tree) body.child(side_panel("file-tree-panel", file_tree_width, p, true));
    body.child(render_pane_area(*this, window, cx, p));
    // Panels added after the pane area stand to its right, in this order. The drawn width is the
    // full width times the progress: a 300 px panel at 0.5 takes 150 px, and the pane area gives
    // up that much.
    if (slid_in(side_panels.inspector))
        body.child(side_panel("inspector-panel", side_panels.inspector.width * side_panels.inspector.progress, p, false));
    // This panel does not slide; it is either absent or 320 px wide.
    if (requests.vim_help_open) body.child(side_panel("vim-help-panel", 320, p, false));
    if (slid_in(side_panels.history))
        body.child(side_panel("version-history-panel", side_panels.history.width * side_panels.history.progress, p, false));
    if (slid_in(side_panels.plot_editor))
        body.child(side_panel("plot-editor-panel", side_panels.plot_editor.width * side_panels.plot_editor.progress, p, false));
    if (slid_in(side_panels.pivot_editor))
        body.child(side_panel("pivot-editor-panel", side_panels.pivot_editor.width * side_panels.pivot_editor.progress, p, false));

    // The title row has a fixed height and the body row takes what is left, thanks to its zero
    // basis and zero minimum height. In an 800 px window with the SQL bar closed that is 800 - 36
    // - 24 = 740 px.
    root.child(ui::div().w_full().h(px(36)).flex_shrink_0().child(title_bar(*this, window, app, self, p)))
        .child(ui::div().id("body-row").flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_h(px(0)).relative().child(std::move(body)));
    // Stands between the body and the status row, so its height is taken from the body.
    if (sql.bar_open) root.child(render_sql_bar(*this, window, cx));
    root.child(status_bar(*this, window, self, p));
    commit_abandoned_edits(window, cx);
    // The overlay layer, last so that it paints above everything.
    if (tab_context_menu) root.child(render_tab_context_menu(*this, window, cx));
    if (new_tab_menu) root.child(render_new_tab_menu(*this, window, cx));
    // Added after the menus, so it covers them too. Its fill is fully opaque black, which hides
    // the whole window beneath it.
    if (presentation) {
        ui::Div overlay = ui::div();
        overlay.id(kPresentationOverlayId).absolute().inset(px(0)).bg(ui::hsla(0, 0, 0, 1));
        attach_presentation_listeners(overlay, self);
        root.child(std::move(overlay));
    }
    return std::move(root).into_any();
}

}  // namespace vantorix
