// The window key handler and the least forms of what it reaches: the find
// bar's open, close, stepping and replace (its keys say it is not available
// until the bar is drawn), the pending-edit commit and the
// pivot filter search's typing; and Ctrl+O's open flow with the in-window
// path prompt that stands in when no desktop dialog answers.
#include "src/actions/window_keys.h"

#include <cstdlib>

#include "configs/binding.h"
#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "platform/ui/desktop.h"
#include "platform/ui/window.h"
#include "src/actions/app_actions.h"
#include "src/app/app_state.h"
#include "src/plots/chart_export.h"
#include "src/query/file_dialog.h"

namespace vantorix {

namespace {

ui::Entity<widgets::TextInput> new_line_input(ui::App& app, const char* id, const char* placeholder) {
    return app.new_entity<widgets::TextInput>([id, placeholder](ui::Context<widgets::TextInput>& cx) {
        widgets::TextInputOptions o;
        o.id = id;
        o.placeholder = placeholder;
        return widgets::TextInput(cx, o);
    });
}

void focus_input(ui::Window* window, const std::optional<ui::Entity<widgets::TextInput>>& input) {
    if (window && input) window->focus(input->read().focus_handle());
}

}  // namespace

void pop_utf8_char(std::string& text) {
    if (text.empty()) return;
    size_t start = text.size() - 1;
    // Back over at most three continuation bytes to the lead byte.
    for (size_t k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++k) --start;
    const unsigned char lead = static_cast<unsigned char>(text[start]);
    const size_t want = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (want != text.size() - start) start = text.size() - 1;
    text.resize(start);
}

bool VantorApp::handle_window_key(const ui::Keystroke& key, ui::Window* window, ui::Context<VantorApp>& cx) {
    const configs::GlobalKeybindings bindings = cx.app().has_global<configs::Config>()
                                                    ? configs::current_config(cx.app()).keybindings.global
                                                    : configs::GlobalKeybindings::defaults();
    const bool ctrl = key.modifiers.control, shift = key.modifiers.shift, alt = key.modifiers.alt;
    auto bound = [&](const configs::BindingList& list) {
        return configs::keystroke_matches_binding(list, key.key, ctrl, shift, alt);
    };

    // 1-4: tabs and panes; the step ends the key even when there is
    // nothing to step to.
    if (bound(bindings.next_tab) || bound(bindings.prev_tab)) {
        bound(bindings.next_tab) ? select_next_tab(cx) : select_previous_tab(cx);
        return true;
    }
    if (bound(bindings.next_pane) || bound(bindings.prev_pane)) {
        bound(bindings.next_pane) ? select_next_pane(cx) : select_previous_pane(cx);
        return true;
    }
    // 5-7: a new sheet, a new project, opening a file.
    if (bound(bindings.new_tab)) {
        add_sheet_tab(cx);
        return true;
    }
    if (bound(bindings.new_)) {
        confirm_unsaved_changes(project_action::NewProjectThenSave{}, window, cx);
        return true;
    }
    if (bound(bindings.open)) {
        confirm_unsaved_changes(project_action::OpenDialog{}, window, cx);
        return true;
    }
    // The configured Save As (Ctrl+Shift+S).
    if (bound(bindings.save_as)) {
        open_save_panel(false, cx);
        return true;
    }
    // 8-9: the find bar's fixed keys. The bar is not drawn yet, so they
    // answer as the Edit menu's Find items do instead of focusing an input
    // nobody sees (which would leave the grid without keys).
    if (ctrl && !shift && !alt && (key.key == "f" || key.key == "h")) {
        const char* name = key.key == "h" ? "zorbel::EditFindReplace" : "zorbel::EditFind";
        root_action_body(name)(*this, ui::Action(name), window, cx);
        return true;
    }
    if (ctrl && !shift && key.key == "a" && find_bar.open && find_bar.replace_row) {
        replace_find_matches(cx);
        return true;
    }
    // Enter or Tab on a sheet pointed at from another sheet's formula
    // commits that formula (the grid hands Tab on; Enter comes as its pick).
    if (!ctrl && (key.key == "tab" || key.key == "enter") && commit_cross_sheet_point(cx)) return true;
    // 10: a cell edit left open while the focus is elsewhere.
    if (!ctrl && (key.key == "tab" || key.key == "enter") && commit_pending_edit(cx)) return true;
    // 11: keys of the open find bar.
    if (find_bar.open) {
        if (key.key == "f3" && !ctrl) {
            shift ? select_find_match(cx) : goto_find_match(cx);
            return true;
        }
        if (key.key == "tab" && !ctrl && !alt && find_bar.replace_row) {
            find_bar.focus_on_replace = !find_bar.focus_on_replace;
            focus_input(window, find_bar.focus_on_replace ? find_bar.replace_input : find_bar.search_input);
            cx.notify();
            // Handling continues: the pivot search may still want the key.
        } else if (key.key == "escape") {
            close_find_bar(cx);
            return true;
        }
    }
    // 12: typing into the pivot editor's filter search.
    if (pivot_filter_search.active) {
        const std::optional<std::string> typed = key.typed_text();
        if (pivot_filter_search_key(key.key, typed ? std::optional<std::string_view>(*typed) : std::nullopt, ctrl)) {
            cx.notify();
            return true;
        }
    }
    return false;
}

bool VantorApp::pivot_filter_search_key(std::string_view key, std::optional<std::string_view> typed, bool ctrl) {
    PivotFilterSearch& s = pivot_filter_search;
    if (!s.active) return false;
    if (key == "enter" || key == "escape") {
        s = PivotFilterSearch{};
        return true;
    }
    if (key == "backspace") {
        pop_utf8_char(s.text);
        return true;
    }
    if (typed && !ctrl) {
        s.text.append(*typed);
        return true;
    }
    return false;
}

bool VantorApp::commit_pending_edit(ui::Context<VantorApp>& cx) {
    // A pointed sheet commits through its PointModeFinished; only a plain
    // cell edit is served here.
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* sheet = tab.sheet();
            if (!sheet || sheet->read().edit.edit_mode != datatable::EditMode::Editing) continue;
            SheetHandle s = *sheet;
            s.update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
                datatable::commit_edit(t);
                // A refused value (validation) keeps the editor open.
                if (t.edit.edit_mode != datatable::EditMode::Editing) t.move_cursor(1, 0, false);
                scx.notify();
            });
            sync_fx_bars(cx);
            sync_tree_selection(cx);
            cx.notify();
            return true;
        }
    return false;
}

// ---- the find bar

void VantorApp::open_find_bar(bool replace, ui::Window* window, ui::Context<VantorApp>& cx) {
    find_bar.open = true;
    find_bar.replace_row = replace;
    find_bar.focus_on_replace = false;
    if (!find_bar.search_input) find_bar.search_input = new_line_input(cx.app(), "find-search-input", "Search\u2026");
    if (!find_bar.replace_input)
        find_bar.replace_input = new_line_input(cx.app(), "find-replace-input", "Replace with\u2026");
    focus_input(window, find_bar.search_input);
    cx.notify();
}

void VantorApp::close_find_bar(ui::Context<VantorApp>& cx) {
    find_bar = FindBarState{};
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet(); sheet && sheet->read().search.search_highlight)
                sheet->update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
                    t.search = datatable::SearchState{};
                    scx.notify();
                });
    cx.notify();
}

namespace {

std::string input_text(const std::optional<ui::Entity<widgets::TextInput>>& input) {
    return input ? input->read().text() : std::string();
}

}  // namespace

std::optional<datatable::Cell> VantorApp::current_find_match(ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = active_sheet();
    const std::string query = input_text(find_bar.search_input);
    if (!sheet || query.empty()) return std::nullopt;
    std::optional<datatable::Cell> hit;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        if (query != find_bar.searched_query || !t.search.search_highlight) {
            t.find_all(query, datatable::FindOptions{});
            t.search.search_highlight = true;
        }
        if (!t.search.search_hits.empty())
            hit = t.search.search_hits[std::min<uint64_t>(t.search.current_hit, t.search.search_hits.size() - 1)];
    });
    find_bar.searched_query = query;
    return hit;
}

void VantorApp::goto_find_match(ui::Context<VantorApp>& cx) { move_to_find_match(false, cx); }

void VantorApp::select_find_match(ui::Context<VantorApp>& cx) { move_to_find_match(true, cx); }

void VantorApp::move_to_find_match(bool select, ui::Context<VantorApp>& cx) {
    std::optional<datatable::Cell> hit = current_find_match(cx);
    if (!hit) return;
    active_sheet()->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        // Selecting grows the selection from its anchor to the match.
        if (!select) t.view.selection_anchor = *hit;
        else if (!t.view.selection_anchor) t.view.selection_anchor = t.view.cursor;
        t.view.cursor = *hit;
        t.view.scroll_to_cursor_pending = true;
        scx.notify();
    });
    sync_fx_bars(cx);
    cx.notify();
}

void VantorApp::replace_find_matches(ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = active_sheet();
    const std::string query = input_text(find_bar.search_input);
    const std::string replacement = input_text(find_bar.replace_input);
    if (!sheet || query.empty()) return;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.find_all(query, datatable::FindOptions{});
        const std::vector<datatable::Cell> hits = t.search.search_hits;
        // Each replaced cell goes through the commit path, as if typed.
        for (const datatable::Cell& c : hits) {
            const std::string before = t.cell_input_text(c.row, c.col);
            std::string after = datatable::replace_in_cell_input(before, query, replacement, datatable::FindOptions{});
            if (after != before) (void)datatable::enter_cell_text(t, c.row, c.col, std::move(after));
        }
        t.find_all(query, datatable::FindOptions{});
        scx.notify();
    });
    find_bar.searched_query = query;
    cx.notify();
}

// ---- Ctrl+O

void VantorApp::show_open_dialog(ui::Window* window, ui::Context<VantorApp>& cx) {
    WeakApp self = cx.weak_entity();
    ui::App* app = &cx.app();
    ui::FileDialogOptions options;
    options.title = "Open Project";
    const bool shown = show_desktop_file_dialog(*app, false, options, [self, app](std::optional<std::filesystem::path> path) {
        if (!path) return;
        app->defer([self, app, path = *path] {
            self.update(*app, [&](VantorApp& a, ui::Context<VantorApp>& acx) { a.open_file_at_path(path, acx); });
        });
    });
    if (!shown) show_open_path_prompt(window, cx);
}

void VantorApp::show_open_path_prompt(ui::Window* window, ui::Context<VantorApp>& cx) {
    if (!open_path_input) {
        open_path_input = new_line_input(cx.app(), "open-path-input", "Path of a file to open");
        open_path_events = cx.subscribe<widgets::InputEnter>(
            *open_path_input,
            [](VantorApp& a, const widgets::InputEnter&, ui::Context<VantorApp>& acx) { a.submit_open_path(acx); });
    }
    focus_input(window, open_path_input);
    cx.notify();
}

void VantorApp::submit_open_path(ui::Context<VantorApp>& cx) {
    if (!open_path_input) return;
    std::string text = open_path_input->read().text();
    const std::optional<bool> saves = open_path_saves;
    std::optional<PendingChartExport> chart = std::move(open_path_chart);
    open_path_input.reset();
    open_path_events = ui::Subscription();
    open_path_saves.reset();
    open_path_chart.reset();
    cx.notify();
    if (text.empty()) {
        if (saves) action_after_save.reset();
        return;
    }
    // "~/" is the home folder, as a shell would read it.
    if (text.rfind("~/", 0) == 0)
        if (const char* home = std::getenv("HOME")) text = std::string(home) + text.substr(1);
    if (chart) {
        // Written after this update, as the dialog's answer would be.
        WeakApp self = cx.weak_entity();
        ui::App* app = &cx.app();
        app->defer([self, app, chart = std::move(*chart), path = std::filesystem::path(text)] {
            if (chart.png) finish_chart_png_export(self, *app, chart.svg, chart.width, chart.height, path);
            else finish_chart_svg_export(self, *app, chart.svg, path);
        });
        return;
    }
    if (saves) {
        save_panel_chosen(std::filesystem::path(text), *saves, cx);
        return;
    }
    open_file_at_path(std::filesystem::path(text), cx);
}

void VantorApp::cancel_open_path(ui::Context<VantorApp>& cx) {
    open_path_saves.reset();
    open_path_chart.reset();
    action_after_save.reset();
    open_path_input.reset();
    open_path_events = ui::Subscription();
    cx.notify();
}

}  // namespace vantorix
