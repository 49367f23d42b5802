// The tab context menu.
#include "src/panes/render_tab_menu.h"

#include "platform/widgets/button.h"
#include "src/app/app_state.h"
#include "src/core/popup_menu.h"
#include "src/core/theme_in_force.h"
#include "src/dialogs/query_rerun.h"

namespace vantorix {

using ui::px;

namespace {

// After the menu's Close or Delete the keyboard goes to the sheet now shown.
void focus_active_grid(const VantorApp& s, ui::Window& w) {
    // Each step may come up empty: no active tab, a tab without a sheet, or a sheet whose frame
    // has no focus handle yet. In those cases the focus stays where it is.
    if (const Tab* t = s.workspace.active_tab())
        if (const SheetHandle* sheet = t->sheet())
            if (const ui::FocusHandle h = sheet->read().frame.focus_handle; h) w.focus(h);
}

}  // namespace

// Builds the menu from state.panes.new_tab_menu, which must hold a value because it is
// dereferenced unchecked. Choosing an entry or pressing outside the list empties it again.
ui::AnyElement render_new_tab_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    const NewTabMenu menu = *state.panes.new_tab_menu;
    const WeakApp self = cx.weak_entity();
    const configs::ResolvedTheme theme = theme_of(cx.app());
    using Entry = void (*)(VantorApp&, size_t, ui::Context<VantorApp>&);
    ui::Div list = popup_menu_list(theme, "new-tab-menu", menu.x, menu.y, 180);
    // The references captured here serve only while the list is being built. The click handler
    // outlives this call, so it takes the weak handle, the function pointer and the pane index by
    // value.
    const auto entry = [&](const char* id, const char* label, Entry f) {
        ui::Div d = popup_menu_row(theme, id, label);
        widgets::make_clickable(d, window, id, [self, f, pane = menu.pane](ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                // The pane index already sits in the closure, so clearing the menu first loses
                // nothing that f needs.
                s.panes.new_tab_menu.reset();
                f(s, pane, scx);
            });
        });
        list.child(std::move(d));
    };
    entry("new-tab-sheet", "New Sheet",
          [](VantorApp& s, size_t pane, ui::Context<VantorApp>& scx) { s.add_sheet_tab_in_pane(pane, scx); });
    entry("new-tab-paper", "New Paper", [](VantorApp& s, size_t pane, ui::Context<VantorApp>& scx) {
        // new_paper_tab takes no pane, so the target is made active beforehand. If the index has
        // gone out of range, the active pane is left as it was.
        if (pane < s.workspace.panes.size()) s.workspace.active_pane = pane;
        s.new_paper_tab(scx);
    });
    list.on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.panes.new_tab_menu.reset();
            scx.notify();
        });
    });
    return std::move(list).into_any();
}

// Needs state.panes.tab_context_menu to hold a value. The menu is copied because the handlers keep
// its indices and tab id after that state has been reset.
ui::AnyElement render_tab_context_menu(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    const TabMenu menu = *state.panes.tab_context_menu;
    const WeakApp self = cx.weak_entity();
    const configs::ResolvedTheme theme = theme_of(cx.app());
    // The pane index is tested before it is used to reach the tabs. With two panes and menu.pane
    // 2, tab is null and the list is drawn without its query rows. The pointer leads into the tabs
    // vector, so it is used only during this render and no handler captures it.
    const Tab* tab = menu.pane < state.workspace.panes.size() && menu.tab < state.workspace.panes[menu.pane].tabs.size()
                         ? &state.workspace.panes[menu.pane].tabs[menu.tab]
                         : nullptr;
    const bool data_view = tab && tab->sheet() && tab->sheet()->read().is_data_view();

    auto item = [&](const char* id, const char* label) { return popup_menu_row(theme, id, label); };
    ui::Div list = popup_menu_list(theme, "tab-context-menu", menu.x, menu.y, 200);
    // The tab's own commands, while the menu's indices still name its tab.
    using TabCommand = void (*)(VantorApp&, const TabMenu&, ui::Window&, ui::Context<VantorApp>&);
    const auto command = [&](const char* id, const char* label, TabCommand f) {
        ui::Div d = item(id, label);
        widgets::make_clickable(d, window, id, [self, menu, f](ui::Window& w, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                // Indices alone could name another tab by the time of the click. If the menu was
                // opened on index 1 and the tab at index 0 has since gone, index 1 holds the next
                // tab; its id differs from tab_id, so the command is not run.
                const bool same = menu.pane < s.workspace.panes.size() &&
                                  menu.tab < s.workspace.panes[menu.pane].tabs.size() &&
                                  s.workspace.panes[menu.pane].tabs[menu.tab].id == menu.tab_id;
                // f still receives valid data after this reset, since menu is the closure's own
                // copy.
                s.panes.tab_context_menu.reset();
                if (same) f(s, menu, w, scx);
                // Runs for a stale tab too, so that the closed menu disappears from the screen.
                scx.notify();
            });
        });
        list.child(std::move(d));
    };
    command("ctx-rename", "Rename", [](VantorApp& s, const TabMenu& m, ui::Window& w, ui::Context<VantorApp>& scx) {
        s.begin_tab_rename(m.pane, m.tab, w, scx);
    });
    command("ctx-duplicate", "Duplicate",
            [](VantorApp& s, const TabMenu& m, ui::Window&, ui::Context<VantorApp>& scx) { s.duplicate_tab(m.pane, m.tab, scx); });
    // The label names the mode to switch to, not the current one. A tab without a sheet counts as
    // not being a data view.
    ui::Div toggle = item("ctx-toggle-mode", data_view ? "Convert to Spreadsheet Mode" : "Convert to DataView Mode");
    widgets::make_clickable(toggle, window, "ctx-toggle-mode", [self, menu](ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            // The tab id travels with the indices here, so this handler does no comparison of its
            // own, unlike those made by command.
            s.toggle_sheet_mode(menu.pane, menu.tab, menu.tab_id, scx);
        });
    });
    list.child(std::move(toggle));
    // Either a source query or an origin is enough for this row; the refresh row below also
    // requires a sheet.
    if (tab && (tab->source_query || tab->origin)) {
        ui::Div reopen = item("ctx-edit-query", "Edit Query");
        widgets::make_clickable(reopen, window, "ctx-edit-query", [self, menu](ui::Window& w, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                // The order matters: both range tests must pass before the id is read. A mismatch
                // only closes the menu.
                if (menu.pane >= s.workspace.panes.size() || menu.tab >= s.workspace.panes[menu.pane].tabs.size() ||
                    s.workspace.panes[menu.pane].tabs[menu.tab].id != menu.tab_id) {
                    s.panes.tab_context_menu.reset();
                    scx.notify();
                    return;
                }
                s.open_sql_bar_with_query(menu.pane, menu.tab, w.viewport_size().height, scx);
            });
        });
        list.child(std::move(reopen));
    }
    // A warehouse result runs again on its connection, a local result on
    // the window's own database; either asks first when it holds unsaved
    // edits.
    if (tab && (tab->origin || tab->source_query) && tab->sheet())
        command("ctx-refresh-warehouse-query", "Refresh query",
                [](VantorApp& s, const TabMenu& m, ui::Window&, ui::Context<VantorApp>& scx) {
                    refresh_result_tab(s, m.pane, m.tab, scx);
                });
    command("ctx-split-right", "Split Right",
            [](VantorApp& s, const TabMenu& m, ui::Window&, ui::Context<VantorApp>& scx) { s.split_right(m.pane, m.tab, scx); });
    command("ctx-close", "Close", [](VantorApp& s, const TabMenu& m, ui::Window& w, ui::Context<VantorApp>& scx) {
        s.close_tab_keep(m.pane, m.tab, scx);
        // Must follow the close, because the helper looks up whichever tab is active at that
        // moment.
        focus_active_grid(s, w);
    });
    command("ctx-delete", "Delete", [](VantorApp& s, const TabMenu& m, ui::Window& w, ui::Context<VantorApp>& scx) {
        // Differs from Close in calling close_tab instead of close_tab_keep; the focus again moves
        // last.
        s.close_tab(m.pane, m.tab, scx);
        focus_active_grid(s, w);
    });
    // A press outside the menu closes it.
    list.on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            s.panes.tab_context_menu.reset();
            scx.notify();
        });
    });
    return std::move(list).into_any();
}

}  // namespace vantorix
