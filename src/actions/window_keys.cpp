// The window key handler and what it reaches: the find bar's open, close,
// search, stepping and replace, the pending-edit commit and the
// pivot filter search's typing; and Ctrl+O's open flow with the in-window
// path prompt that stands in when no desktop dialog answers.
#include "src/actions/window_keys.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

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

ui::Entity<widgets::TextInput> new_line_input(ui::App& app, const char* id, const char* placeholder,
                                              bool bare = false) {
    return app.new_entity<widgets::TextInput>([id, placeholder, bare](ui::Context<widgets::TextInput>& cx) {
        widgets::TextInputOptions o;
        o.id = id;
        o.placeholder = placeholder;
        o.bare = bare;
        return widgets::TextInput(cx, o);
    });
}

void focus_input(ui::Window* window, const std::optional<ui::Entity<widgets::TextInput>>& input) {
    if (window && input) window->focus(input->read().focus_handle());
}

bool has_focus(ui::Window* window, const std::optional<ui::Entity<widgets::TextInput>>& input) {
    return window && input && window->focused() == input->read().focus_handle().id();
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
    // The configured Close Tab, the key File > Close Tab shows (Ctrl+W,
    // Ctrl+F4): no fixed binding stands behind it, so it is acted on here,
    // as the menu item acts, the tab kept among the closed tabs.
    if (bound(bindings.close_tab)) {
        close_tab_keep(workspace.active_pane, workspace.panes[workspace.active_pane].active, cx);
        return true;
    }
    // The configured Save As (Ctrl+Shift+S).
    if (bound(bindings.save_as)) {
        open_save_panel(false, cx);
        return true;
    }
    // The configured Save: a key the user bound, shown beside File > Save,
    // saves as Ctrl+S does (the desktop's fixed Ctrl+S ends here too).
    if (bound(bindings.save)) {
        do_save_task(cx).detach();
        return true;
    }
    // 8-9: the find bar's fixed keys. Ctrl+A is Replace All in the bar's
    // inputs; in a code editor or a Paper's source it keeps selecting all.
    const bool in_find_inputs =
        find_bar.active && (has_focus(window, find_bar.search_input) || has_focus(window, find_bar.replace_input));
    // Beside the fixed Ctrl+F and Ctrl+H, the keys Edit > Find and Find and
    // Replace show from the sheet table, which the user may have changed.
    const configs::TableKeybindings* table =
        cx.app().has_global<configs::Config>() ? &configs::current_config(cx.app()).keybindings.table : nullptr;
    const bool replace_key = table && bound(table->find_replace);
    const bool find_key = table && bound(table->find);
    if ((ctrl && !shift && !alt && (key.key == "f" || key.key == "h")) || find_key || replace_key) {
        open_find_bar(replace_key || (!find_key && key.key == "h"), window, cx);
        return true;
    }
    if (ctrl && !shift && key.key == "a" && find_bar.show_replace && in_find_inputs) {
        find_replace::replace_matches(*this, window, cx);
        return true;
    }
    // Enter and Tab in the find bar's inputs are the bar's (a step, a
    // replace, the other input): an edit left open, as a formula bar's is
    // while the user searches, stays open.
    const bool commit_key = !ctrl && !in_find_inputs && (key.key == "tab" || key.key == "enter");
    // Enter or Tab on a sheet pointed at from another sheet's formula
    // commits that formula (the grid hands Tab on; Enter comes as its pick).
    if (commit_key && commit_cross_sheet_point(cx)) return true;
    // 10: a cell edit left open while the focus is elsewhere; a text editor
    // with the focus (a Paper's source, a macro, the SQL bar) takes its own
    // Enter and Tab, and a formula bar's edit stays open meanwhile.
    const auto typing_in_an_editor = [&] {
        if (!window || !window->accepts_text_input()) return false;
        for (const Pane& pane : workspace.panes)
            for (const Tab& tab : pane.tabs)
                if (const SheetHandle* sheet = tab.sheet();
                    sheet && sheet->read().frame.focus_handle.id() == window->focused())
                    return false;
        return true;
    };
    if (commit_key && !typing_in_an_editor() && commit_pending_edit(key, cx)) return true;
    // 11: keys of the open find bar.
    if (find_bar.active) {
        if (key.key == "f3" && !ctrl) {
            shift ? select_find_match(window, cx) : goto_find_match(window, cx);
            return true;
        }
        // Enter in the search input steps; Ctrl+Enter there, and Enter in
        // the replacement input, replace the current match.
        if (key.key == "enter" && has_focus(window, find_bar.search_input)) {
            if (ctrl && find_bar.show_replace) find_replace::replace_current_match(*this, window, cx);
            else goto_find_match(window, cx);
            return true;
        }
        if (key.key == "enter" && has_focus(window, find_bar.replace_input) && find_bar.show_replace) {
            find_replace::replace_current_match(*this, window, cx);
            return true;
        }
        // Tab moves between the two inputs from one of them; elsewhere (the
        // grid) it keeps its own meaning.
        if (key.key == "tab" && !ctrl && !alt && find_bar.show_replace && in_find_inputs) {
            find_bar.replace_focused = !find_bar.replace_focused;
            focus_input(window, find_bar.replace_focused ? find_bar.replace_input : find_bar.search_input);
            cx.notify();
            // Handling continues: the pivot search may still want the key.
        } else if (key.key == "escape") {
            close_find_bar(cx);
            return true;
        }
    }
    // 12: typing into the pivot editor's filter search.
    if (pivot_editor.pivot_filter_search.active) {
        const std::optional<std::string> typed = key.typed_text();
        if (pivot_filter_search_key(key.key, typed ? std::optional<std::string_view>(*typed) : std::nullopt, ctrl)) {
            cx.notify();
            return true;
        }
    }
    return false;
}

bool VantorApp::pivot_filter_search_key(std::string_view key, std::optional<std::string_view> typed, bool ctrl) {
    PivotFilterSearch& s = pivot_editor.pivot_filter_search;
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

bool VantorApp::commit_pending_edit(const ui::Keystroke& key, ui::Context<VantorApp>& cx) {
    // Tab steps along the row and Enter down the column, Shift backwards,
    // as they do in the grid.
    const int64_t step = key.modifiers.shift ? -1 : 1;
    const int64_t d_row = key.key == "enter" ? step : 0;
    const int64_t d_col = key.key == "tab" ? step : 0;
    // A pointed sheet commits through its PointModeFinished; only a plain
    // cell edit is served here.
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* sheet = tab.sheet();
            if (!sheet || sheet->read().edit.edit_mode != datatable::EditMode::Editing) continue;
            SheetHandle s = *sheet;
            s.update(cx.app(), [d_row, d_col](DataTable& t, ui::Context<DataTable>& scx) {
                datatable::commit_edit(t);
                // A refused value (validation) keeps the editor open.
                if (t.edit.edit_mode != datatable::EditMode::Editing) t.move_cursor(d_row, d_col, false);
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
    const bool was_open = find_bar.active;
    find_bar.active = true;
    find_bar.show_replace = replace;
    find_bar.replace_focused = false;
    find_bar.focus_returned = false;
    if (!find_bar.search_input) {
        find_bar.search_input = new_line_input(cx.app(), "find-search-input", "Search\u2026", true);
        find_bar.search_events = cx.subscribe<widgets::InputChanged>(
            *find_bar.search_input, [](VantorApp& a, const widgets::InputChanged& e, ui::Context<VantorApp>& acx) {
                // The prefill set the query and searched already.
                if (e.text == a.find_bar.query) return;
                a.find_bar.query = e.text;
                a.schedule_find_search(acx);
            });
    }
    if (!find_bar.replace_input) {
        find_bar.replace_input = new_line_input(cx.app(), "find-replace-input", "Replace with\u2026", true);
        find_bar.replace_events = cx.subscribe<widgets::InputChanged>(
            *find_bar.replace_input, [](VantorApp& a, const widgets::InputChanged& e, ui::Context<VantorApp>& acx) {
                a.find_bar.replacement = e.text;
                acx.notify();
            });
    }
    // The prefill: exactly one selected cell's text, not a formula.
    if (!was_open)
        if (std::optional<SheetHandle> sheet = active_sheet()) {
            const DataTable& t = sheet->read();
            const std::optional<datatable::Cell> at = t.view.cursor;
            const bool single = at && (!t.view.selection_anchor || *t.view.selection_anchor == *at);
            const std::string text = single ? t.cell_input_text(at->row, at->col) : std::string();
            if (!text.empty() && text[0] != '=') {
                find_bar.query = text;
                find_bar.search_input->update(cx.app(), [&](widgets::TextInput& i, ui::Context<widgets::TextInput>& icx) {
                    i.set_text(text, icx);
                    i.select_all(icx);
                });
            }
        }
    focus_input(window, find_bar.search_input);
    set_sheet_find_active(true, cx);
    // A fresh bar starts from the first match; the search below fills the
    // list again (and its highlights with it).
    if (!was_open) {
        find_bar.text_matches.clear();
        find_bar.match_index = 0;
    }
    refresh_find_matches(cx);
    cx.notify();
}

void VantorApp::close_find_bar(ui::Context<VantorApp>& cx) {
    find_bar.active = false;
    find_bar.show_replace = false;
    find_bar.focus_returned = false;
    find_bar.replace_focused = false;
    find_bar.query.clear();
    find_bar.replacement.clear();
    find_bar.searched_query.clear();
    find_bar.searched_tab.reset();
    // A pending search never runs.
    find_bar.search_task = ui::Task<void>();
    clear_text_matches(cx);
    // Every sheet's hits go, not only the active one's: a sheet searched
    // before a tab switch keeps none painted.
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet(); sheet && sheet->read().search.search_highlight)
                sheet->update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
                    t.search = datatable::SearchState{};
                    scx.notify();
                });
    set_sheet_find_active(false, cx);
    cx.notify();
}

void VantorApp::set_sheet_find_active(bool on, ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = active_sheet();
    if (!sheet) return;
    sheet->update(cx.app(), [on](DataTable& t, ui::Context<DataTable>& scx) {
        t.search.search_highlight = on;
        if (!on) {
            t.search.search_hits.clear();
            t.search.search_hit_set = std::make_shared<datatable::CellSet>();
            t.search.search_truncated = false;
            t.search.current_hit = 0;
        }
        scx.notify();
    });
}

void VantorApp::schedule_find_search(ui::Context<VantorApp>& cx) {
    WeakApp self = cx.weak_entity();
    ui::App* app = &cx.app();
    find_bar.search_task = app->foreground().spawn([](WeakApp self, ui::App* app) -> ui::Task<void> {
        co_await app->foreground().timer(kFindDebounce);
        self.update(*app, [](VantorApp& a, ui::Context<VantorApp>& acx) {
            a.refresh_find_matches(acx);
            acx.notify();
        });
    }(self, app));
}

VantorApp::FindCount VantorApp::find_match_count() const {
    if (std::optional<SheetHandle> sheet = active_sheet()) {
        const datatable::SearchState& s = sheet->read().search;
        if (!s.search_highlight) return {};
        return {s.search_hits.size(), std::min<uint64_t>(s.current_hit, s.search_hits.empty() ? 0 : s.search_hits.size() - 1),
                s.search_truncated};
    }
    const uint64_t n = find_bar.text_matches.size();
    return {n, n ? std::min<uint64_t>(find_bar.match_index, n - 1) : 0, n >= datatable::kMaxSearchHits};
}

void VantorApp::refresh_find_matches(ui::Context<VantorApp>& cx) {
    if (!find_bar.active) return;
    const Pane& pane = workspace.panes[workspace.active_pane];
    if (pane.active >= pane.tabs.size()) return;
    find_bar.searched_query = find_bar.query;
    find_bar.searched_tab = pane.tabs[pane.active].id;
    std::optional<SheetHandle> sheet = active_sheet();
    if (!sheet) {
        search_text_target(cx);
        return;
    }
    const std::string query = find_bar.query;
    const datatable::FindOptions options{find_bar.match_case, find_bar.whole_cell, false, nullptr};
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        if (t.is_data_view()) t.start_search(query, options.match_case, options.whole_cell, false);
        else t.find_all(query, options);
        t.search.search_highlight = true;
        scx.notify();
    });
}

void VantorApp::follow_find_to_active_tab(ui::Context<VantorApp>& cx) {
    if (!find_bar.active) return;
    const Tab* tab = workspace.active_tab();
    if (!tab || find_bar.searched_tab == tab->id) return;
    set_sheet_find_active(true, cx);
    refresh_find_matches(cx);
}

namespace {

// The cursor's display position for a hit: its place in the shown rows (a
// row left out of a non-empty list lands one past its end, a row past the
// list's last one counts on from there); a column left out keeps its number.
void put_cursor_on(DataTable& t, datatable::Cell hit) {
    t.view.selection_anchor = hit;
    t.view.cursor = hit;
    t.view.cursor_view_row = datatable::display_position_or_end(t.view.visible_rows, hit.row);
    t.view.cursor_view_col = t.view.visible_cols.position_of(hit.col).value_or(hit.col);
    t.view.scroll_to_cursor_pending = true;
}

}  // namespace

void VantorApp::goto_find_match(ui::Window* window, ui::Context<VantorApp>& cx) { step_find_match(false, window, cx); }

void VantorApp::select_find_match(ui::Window* window, ui::Context<VantorApp>& cx) { step_find_match(true, window, cx); }

void VantorApp::step_find_match(bool backward, ui::Window* window, ui::Context<VantorApp>& cx) {
    if (!find_bar.active) return;
    const bool input_had_focus = find_replace::search_input_focused(*this, window);
    // A step in a text focuses it; from the replacement input the keyboard
    // stays there, or the Enter that follows (Replace) would type a line
    // break over the match just selected.
    const bool replace_had_focus = has_focus(window, find_bar.replace_input);
    // The input's text is what the user steps through, however it got
    // there; a step taken while the typing's search is still pending
    // searches first.
    if (find_bar.search_input) find_bar.query = find_bar.search_input->read().text();
    if (find_bar.query != find_bar.searched_query) {
        find_bar.search_task = ui::Task<void>();
        refresh_find_matches(cx);
    }
    const Pane& pane = workspace.panes[workspace.active_pane];
    if (std::optional<SheetHandle> sheet = active_sheet()) {
        sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            const uint64_t n = t.search.search_hits.size();
            if (n == 0) return;
            uint64_t& k = t.search.current_hit;
            k = backward ? (k == 0 || k > n ? n : k) - 1 : (k + 1) % n;
            put_cursor_on(t, t.search.search_hits[k]);
            scx.notify();
        });
        sync_fx_bars(cx);
    } else if (find_bar.text_target || pane.active < pane.tabs.size()) {
        backward ? prev_text_match(window, cx) : next_text_match(window, cx);
    }
    restore_find_focus(input_had_focus, window, cx);
    if (replace_had_focus) focus_input(window, find_bar.replace_input);
    cx.notify();
}

void VantorApp::restore_find_focus(bool had_focus, ui::Window* window, ui::Context<VantorApp>&) {
    if (!had_focus) return;
    focus_input(window, find_bar.search_input);
    find_bar.focus_returned = true;
}

void VantorApp::find_bar_load_into_memory(ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = active_sheet();
    if (!sheet) return;
    std::optional<std::string> refused;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        refused = t.load_into_memory();
        scx.notify();
    });
    if (refused) notify(NotificationKind::Warning, "Load into memory: " + *refused, std::nullopt, cx);
    else refresh_find_matches(cx);
    cx.notify();
}

bool VantorApp::find_bar_hand_back_key(const ui::Keystroke& key, ui::Window& window, ui::Context<VantorApp>& cx) {
    if (!find_bar.active || !find_bar.focus_returned) return false;
    if (key.modifiers.control || key.modifiers.alt || key.modifiers.super) return false;
    static constexpr std::string_view kKept[] = {"f3",    "fn",     "tab",     "alt",     "enter",
                                                 "shift", "escape", "control", "capslock"};
    for (std::string_view k : kKept)
        if (key.key == k) return false;
    find_bar.focus_returned = false;
    if (std::optional<widgets::TextTarget> target = find_text_target()) window.focus(target->focus_handle());
    else if (std::optional<SheetHandle> sheet = active_sheet())
        window.focus(sheet->read().frame.focus_handle);
    cx.notify();
    return true;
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
    if (!path_prompt.open_path_input) {
        path_prompt.open_path_input = new_line_input(cx.app(), "open-path-input", "Path of a file to open");
        path_prompt.open_path_events = cx.subscribe<widgets::InputEnter>(
            *path_prompt.open_path_input,
            [](VantorApp& a, const widgets::InputEnter&, ui::Context<VantorApp>& acx) { a.submit_open_path(acx); });
    }
    focus_input(window, path_prompt.open_path_input);
    // The prompt keeps the keyboard: a grid asked for in the same step (the
    // new project's sheet before Ctrl+Shift+N's save panel) would take it at
    // the next frame and the path typed would fill its cell behind the
    // prompt. Once the prompt closes, the active grid has the keys again.
    focus_active_sheet = false;
    cx.notify();
}

void VantorApp::submit_open_path(ui::Context<VantorApp>& cx) {
    if (!path_prompt.open_path_input) return;
    std::string text = path_prompt.open_path_input->read().text();
    const std::optional<bool> saves = path_prompt.open_path_saves;
    std::optional<PendingChartExport> chart = std::move(path_prompt.open_path_chart);
    std::optional<PromptedSave> writes = std::move(path_prompt.open_path_writes);
    auto serves = std::exchange(path_prompt.open_path_serves, nullptr);
    path_prompt.open_path_input.reset();
    path_prompt.open_path_events = ui::Subscription();
    path_prompt.open_path_saves.reset();
    path_prompt.open_path_chart.reset();
    path_prompt.open_path_writes.reset();
    cx.notify();
    if (text.empty()) {
        if (saves) project.action_after_save.reset();
        if (serves) serves(std::nullopt);
        return;
    }
    // "~/" is the home folder, as a shell would read it.
    if (text.rfind("~/", 0) == 0)
        if (const char* home = std::getenv("HOME")) text = std::string(home) + text.substr(1);
    if (serves) {
        serves(text);
        return;
    }
    if (chart) {
        // A folder, as the export dialog asks for, takes the chart under
        // its own file name.
        std::filesystem::path path(text);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) path /= chart->png ? "chart.png" : "chart.svg";
        // Written after this update, as the dialog's answer would be.
        WeakApp self = cx.weak_entity();
        ui::App* app = &cx.app();
        app->defer([self, app, chart = std::move(*chart), path = std::move(path)] {
            if (chart.png) finish_chart_png_export(self, *app, chart.svg, chart.width, chart.height, path);
            else finish_chart_svg_export(self, *app, chart.svg, path);
        });
        return;
    }
    if (writes) {
        // A folder takes the file under the name the dialog would offer.
        std::filesystem::path path(text);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) path /= writes->file_name;
        cx.app().defer([write = std::move(writes->write), path = std::move(path)] { write(path); });
        return;
    }
    if (saves) {
        save_panel_chosen(std::filesystem::path(text), *saves, cx, false);
        return;
    }
    open_file_at_path(std::filesystem::path(text), cx);
}

void VantorApp::cancel_open_path(ui::Context<VantorApp>& cx) {
    if (auto serves = std::exchange(path_prompt.open_path_serves, nullptr)) serves(std::nullopt);
    path_prompt.open_path_saves.reset();
    path_prompt.open_path_chart.reset();
    path_prompt.open_path_writes.reset();
    project.action_after_save.reset();
    path_prompt.open_path_input.reset();
    path_prompt.open_path_events = ui::Subscription();
    cx.notify();
}

}  // namespace vantorix
