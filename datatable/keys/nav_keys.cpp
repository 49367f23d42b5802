// The navigation and shortcut keys. The bindings are read afresh at every
// press and tried in a fixed order, the first match ending the key; then
// the arrows, "end", "enter", "escape" and the page keys by name; then the
// `begin_edit` binding; last, a key that types text opens the editor on the
// cursor cell holding that text. A key nothing claims goes on to the window.
#include "datatable/keys/nav_keys.h"

#include "configs/binding.h"
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/clipboard.h"
#include "datatable/selection/selection.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace datatable {

std::string current_date_text(std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return fmt::format("{:04d}-{:02d}-{:02d}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string current_time_text(std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return fmt::format("{:02d}:{:02d}:{:02d}", local.tm_hour, local.tm_min, local.tm_sec);
}

namespace {

using sheetcore::StyleChange;
using K = StyleChange::Kind;

uint64_t nav_keys_last_index(uint64_t n) { return n == 0 ? 0 : n - 1; }

// The font of a cell's effective style; the default font (12 pt) for no
// style, an id past the style sheet or the default font id.
sheetcore::Font cell_font_of(const DataTable& t, uint64_t row, uint64_t col) {
    sheetcore::Font plain;
    plain.size = 12.0f;
    const uint16_t id = effective_style_id(t.format, row, col);
    if (id == 0) return plain;
    const sheetcore::Style* style = t.format.style_sheet->style(id);
    if (!style || style->font == 0) return plain;
    const sheetcore::Font* font = t.format.style_sheet->font(style->font);
    return font ? *font : plain;
}

sheetcore::Font cursor_font(const DataTable& t) {
    const Cell c = t.view.cursor.value_or(Cell{});
    return cell_font_of(t, c.row, c.col);
}

StyleChange number_format(const char* code) {
    return StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(code));
}

// One row of the view up or down (the list's top item moved by one).
void scroll_one_row(DataTable& t, int delta) {
    ui::RowListState& list = t.row_list();
    const size_t top = list.item_at(list.scroll_offset());
    const size_t next = delta < 0 ? (top == 0 ? 0 : top - 1) : top + 1;
    list.scroll_to_offset(list.item_top(next));
}

void scroll_horizontally(DataTable& t, float delta) {
    t.view.scroll_offset[0] = std::max(0.0, t.view.scroll_offset[0] + delta);
}

// The whole-row selection of the cursor's row, extended by repeated use.
void select_cursor_row(DataTable& t) {
    if (!t.view.cursor) return;
    if (t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point) commit_edit(t);
    const uint64_t r = display_position(t.view.visible_rows, t.view.cursor->row).value_or(t.view.cursor->row);
    const uint64_t row = data_row_at(t.view, r);
    const uint64_t first = t.view.visible_cols.empty() ? 0 : t.view.visible_cols.front();
    const uint64_t last = t.view.visible_cols.empty() ? 0 : t.view.visible_cols.back();
    const uint64_t extra = t.view.exact_extent ? 0 : 26;
    t.pointer.whole_cols_selected = false;
    // A plain move since the last press dropped the anchor: the rows
    // selected then are gone and the cursor's row is selected anew.
    if (!t.keys.row_selecting || !t.pointer.whole_rows_selected || !t.view.selection_anchor) {
        t.view.cursor = Cell{row, first};
        t.view.selection_anchor = Cell{row, last + extra};
        t.keys.row_selecting = true;
    } else {
        t.view.selection_anchor->col = first;
        t.view.cursor = Cell{row, last + extra};
    }
    t.pointer.whole_rows_selected = true;
}

// The whole display column of the cursor, from the first visible row to
// the grid's last; while a formula is typed, its reference instead.
void select_cursor_col(DataTable& t) {
    if (!t.view.cursor) return;
    const uint64_t col = t.view.cursor->col;
    if (t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point) {
        if (!t.edit.edit_buffer.empty() && t.edit.edit_buffer[0] == '=') {
            t.edit.point_whole_column = true;
            t.edit.point_anchor.reset();
            t.edit.pointed_cell = Cell{0, col};
            t.edit.edit_mode = EditMode::Point;
            t.apply_point_reference();
            return;
        }
        commit_edit(t);
    }
    const uint64_t first = t.view.visible_rows.empty() ? 0 : t.view.visible_rows.front();
    t.view.cursor = Cell{first, col};
    t.view.selection_anchor = Cell{nav_keys_last_index(t.navigation_rows()), col};
    t.view.cursor_view_row = 0;
    t.pointer.whole_cols_selected = true;
    t.pointer.whole_rows_selected = false;
    t.keys.row_selecting = false;
}

void open_editor_with(DataTable& t, std::string text) {
    if (!t.view.cursor) return;
    t.begin_edit(t.view.cursor->row, t.view.cursor->col, std::move(text), false, false);
}

// Opens the editor on the cursor cell with the text and commits it.
void enter_at_cursor(DataTable& t, std::string text) {
    if (!t.view.cursor || t.refuse_read_only()) return;
    open_editor_with(t, std::move(text));
    if (t.edit.edit_mode == EditMode::Editing) commit_edit(t);
}

// The text of the cell above the cursor: the sheet's own, else a Data
// View's (row 0 is its header row).
std::string text_above(const DataTable& t) {
    const Cell c = *t.view.cursor;
    return t.cell_input_text(c.row - 1, c.col);
}

}  // namespace

bool DataTable::handle_nav_key(const ui::Keystroke& key, float viewport) {
    const std::shared_ptr<const GridKeyConfig> config = key_config();
    const configs::GlobalKeybindings& g = config->bindings.global;
    const configs::TableKeybindings& tb = config->bindings.table;
    const ui::Modifiers& m = key.modifiers;
    auto bound = [&](const configs::BindingList& list) { return configs::keystroke_matches_grid_binding(list, key); };
    auto done = [&] {
        host_->notify();
        return true;
    };
    auto recalc = [&](const std::vector<Cell>& cells) {
        if (!cells.empty()) recalc_after_change(cells, false);
    };
    auto style = [&](StyleChange change) {
        apply_style_to_selection(std::move(change));
        return done();
    };
    const bool extending = m.shift || keys.extend_mode;
    // Where the cursor stood before the key: a move from the scrolled body
    // into the frozen band (Ctrl+Up onto a frozen header, Page Up, Home onto
    // a frozen column) passes the body's rows or columns above or left of
    // it, and the body goes back to its start, as it is in view of nothing.
    const std::optional<uint64_t> from_row = view.cursor ? display_row_of(view, view.cursor->row) : std::nullopt;
    const std::optional<uint64_t> from_col = view.cursor ? display_col_of(view, view.cursor->col) : std::nullopt;
    auto after_move = [&] {
        if (!m.shift) keys.extend_mode = false;
        if (view.cursor) {
            const std::optional<uint64_t> row = display_row_of(view, view.cursor->row);
            const std::optional<uint64_t> col = display_col_of(view, view.cursor->col);
            if (row && *row < view.frozen_rows && (!from_row || *from_row >= view.frozen_rows)) {
                row_list().scroll_to_offset(0.0);
                if (data.dataset) ensure_rows_loaded(data_row_at(view, view.frozen_rows));
            }
            if (col && *col < view.frozen_cols && (!from_col || *from_col >= view.frozen_cols))
                view.scroll_offset[0] = 0.0f;
        }
        scroll_cursor_into_view(viewport);
        return done();
    };

    // 1-5: the global history and clipboard bindings.
    if (bound(g.undo)) {
        undo();
        return done();
    }
    if (bound(g.redo)) {
        redo();
        return done();
    }
    if (bound(g.copy)) {
        if (!view.cursor && view.extra_ranges.empty()) return true;
        copy_selection_to_clipboard(*this);
        return done();
    }
    if (bound(g.cut)) {
        cut_selection_to_clipboard(*this);
        return done();
    }
    if (bound(g.paste)) {
        clear_copy_marquee();
        paste();
        return done();
    }
    // 6-12: selection, clearing and fills.
    if (bound(tb.select_all) && !search.search_highlight) {
        const uint64_t cols = col_count();
        const uint64_t rows = navigation_rows();
        if (rows == 0 || cols == 0) return true;
        // The visible row list goes on row by row past its last entry, to
        // the last row: the selection ends at whichever comes later.
        const uint64_t r0 = view.visible_rows.empty() ? 0 : view.visible_rows.front();
        const uint64_t r1 = view.visible_rows.empty() ? rows - 1 : std::max(view.visible_rows.back(), rows - 1);
        const uint64_t c0 = view.visible_cols.empty() ? 0 : view.visible_cols.front();
        const uint64_t c1 = view.visible_cols.empty() ? cols - 1 : view.visible_cols.back();
        view.selection_anchor = Cell{r0, c0};
        view.cursor = Cell{r1, c1};
        return done();
    }
    if (bound(tb.delete_cell)) {
        // The rows a filter or the user hid inside the selection keep
        // their cells: Delete empties what the grid shows.
        recalc(clear_selected_ranges(true));
        return done();
    }
    if (bound(tb.select_row)) {
        if (!view.cursor) return true;
        select_cursor_row(*this);
        return done();
    }
    if (bound(tb.select_col)) {
        if (!view.cursor) return true;
        select_cursor_col(*this);
        return done();
    }
    if (bound(tb.fill_down)) {
        // A one-row selection fills down to the end of the guide column's
        // run. Selected rows ask for their top row copied into them: the
        // automatic fill would repeat the whole selection, empties included,
        // below it and leave the selected cells as they were.
        const auto rect = grown_selection_rect(view, *format.merges);
        std::optional<std::vector<Cell>> filled;
        if (rect && rect->row0 == rect->row1) filled = auto_fill_down();
        recalc(filled ? *filled : fill_down_copy());
        return done();
    }
    if (bound(tb.fill_right)) {
        recalc(fill_right());
        return done();
    }
    if (bound(tb.fill_selection)) {
        if (!view.cursor) return true;
        recalc(fill_selection_with_text(cell_input_text(view.cursor->row, view.cursor->col)));
        return done();
    }
    // 13-16: inserting, the sheet's font size, deleting. With the defaults
    // Ctrl+plus inserts and Ctrl+- shrinks the font (earlier rows win).
    if (bound(tb.insert_cells)) {
        pointer.whole_cols_selected ? insert_col_left() : insert_row_above();
        return done();
    }
    if (bound(tb.font_size_up_sheet) || bound(tb.font_size_down_sheet)) {
        const float size = std::max(cell_font_of(*this, 0, 0).size, 1.0f);
        const float next = bound(tb.font_size_up_sheet) ? size + 1.0f : std::max(size - 1.0f, 1.0f);
        apply_style_to_all_columns(StyleChange::font_size(next));
        scale_sheet(next / size);
        return done();
    }
    if (bound(tb.delete_cells)) {
        if (pointer.whole_rows_selected) {
            delete_selection_rows();
        } else if (pointer.whole_cols_selected) {
            delete_selection_cols();
        } else {
            recalc(clear_selected_ranges(true));
        }
        return done();
    }
    // 17-19: texts into the cursor cell.
    if (bound(tb.insert_date) || bound(tb.insert_time)) {
        if (!view.cursor) return true;
        const auto now = keys.clock ? keys.clock() : std::chrono::system_clock::now();
        enter_at_cursor(*this, bound(tb.insert_date) ? current_date_text(now) : current_time_text(now));
        return done();
    }
    if (bound(tb.copy_above)) {
        if (!view.cursor || view.cursor->row == 0) return true;
        open_editor_with(*this, text_above(*this));
        return done();
    }
    // 20-26: view, go-to, selection modes, repeat.
    if (bound(tb.scroll_to_active)) {
        scroll_cursor_into_view(viewport);
        return done();
    }
    if (bound(tb.toggle_formula_view)) {
        view.formula_view = !view.formula_view;
        ++content.render_generation;
        return done();
    }
    if (bound(tb.goto_)) {
        keys.goto_open = true;
        keys.goto_text.clear();
        return done();
    }
    if (bound(tb.extend_selection_mode)) {
        keys.extend_mode = !keys.extend_mode;
        if (keys.extend_mode) keys.add_mode = false;
        return done();
    }
    if (bound(tb.add_to_selection_mode)) {
        if (!keys.add_mode) {
            view.selection_anchor = view.cursor;
            keys.extend_mode = false;
            keys.add_mode = true;
        } else {
            if (const auto rect = selection_rect(view)) view.extra_ranges.push_back(*rect);
            keys.add_mode = false;
        }
        return done();
    }
    if (key.key == "scroll_lock" || key.key == "scrolllock") {
        keys.scroll_lock = !keys.scroll_lock;
        return done();
    }
    if (bound(tb.repeat_last_action)) {
        repeat_last_action();
        return done();
    }
    // 27-33: rows and columns, recalculation, Paste Special.
    if (bound(tb.insert_row)) {
        insert_row_above();
        return done();
    }
    if (bound(tb.delete_row)) {
        delete_selection_rows();
        return done();
    }
    if (bound(tb.insert_col)) {
        insert_col_left();
        return done();
    }
    if (bound(tb.delete_col)) {
        delete_selection_cols();
        return done();
    }
    if (bound(tb.recalculate) || bound(tb.recalculate_sheet)) {
        refresh_formula_cache();
        return done();
    }
    if (bound(tb.paste_special)) {
        paste_special();
        return done();
    }
    if (bound(tb.insert_function) || bound(tb.format_cells)) return done();
    // 34-47: formats.
    if (bound(tb.bold)) return style(StyleChange::with_flag(K::Bold, !cursor_font(*this).bold));
    if (bound(tb.italic)) return style(StyleChange::with_flag(K::Italic, !cursor_font(*this).italic));
    if (bound(tb.underline)) return style(StyleChange::with_flag(K::Underline, !cursor_font(*this).underline));
    if (bound(tb.strikethrough))
        return style(StyleChange::with_flag(K::Strikethrough, !cursor_font(*this).strikethrough));
    if (bound(tb.format_currency)) return style(StyleChange::with_flag(K::Currency, true));
    if (bound(tb.format_percent)) return style(number_format("0%"));
    if (bound(tb.format_date)) return style(number_format("YYYY-MM-DD"));
    if (bound(tb.format_time)) return style(number_format("HH:MM:SS"));
    if (bound(tb.format_number)) return style(number_format("#,##0.00"));
    if (bound(tb.format_scientific)) return style(number_format("0.00E+00"));
    if (bound(tb.format_general)) return style(number_format("General"));
    if (bound(tb.border_outline)) return style(StyleChange::border_preset(sheetcore::BorderKind::Outer));
    if (bound(tb.border_remove)) return style(StyleChange::border_preset(sheetcore::BorderKind::None));
    if (bound(tb.font_size_up)) return style(StyleChange::font_size(cursor_font(*this).size + 2.0f));
    if (bound(tb.font_size_down))
        return style(StyleChange::font_size(std::max(cursor_font(*this).size - 2.0f, 1.0f)));
    if (bound(tb.align_left)) return style(StyleChange::with_byte(K::HorizontalAlign, 1));
    if (bound(tb.align_center)) return style(StyleChange::with_byte(K::HorizontalAlign, 2));
    if (bound(tb.align_right)) return style(StyleChange::with_byte(K::HorizontalAlign, 3));
    // 48-52: hiding, AutoSum.
    if (bound(tb.hide_rows) || bound(tb.hide_cols)) {
        if (!view.cursor) return true;
        if (bound(tb.hide_rows)) hide_selected_rows();
        else hide_selected_cols();
        return done();
    }
    if (bound(tb.unhide_rows)) {
        unhide_selected_rows();
        return done();
    }
    if (bound(tb.unhide_cols)) {
        unhide_selected_cols();
        return done();
    }
    if (bound(tb.auto_sum)) {
        if (!view.cursor) return true;
        open_editor_with(*this, autosum_formula_text(*this, view.cursor->row, view.cursor->col));
        return done();
    }
    // 53-63: paging sideways, jumps, sheet corners, page selections, Home.
    if (bound(tb.page_right)) {
        scroll_horizontally(*this, 800.0f);
        return done();
    }
    if (bound(tb.page_left)) {
        scroll_horizontally(*this, -800.0f);
        return done();
    }
    const bool select_jump = bound(tb.select_jump_up) || bound(tb.select_jump_down) || bound(tb.select_jump_left) ||
                             bound(tb.select_jump_right);
    auto jump = [&](int dr, int dc) {
        if (keys.scroll_lock) {
            if (dr != 0) scroll_one_row(*this, dr);
            else scroll_horizontally(*this, dc < 0 ? -80.0f : 80.0f);
            return done();
        }
        jump_to_edge(dr, dc, extending || select_jump);
        return after_move();
    };
    if (bound(tb.jump_up) || bound(tb.select_jump_up)) return jump(-1, 0);
    if (bound(tb.jump_down) || bound(tb.select_jump_down)) return jump(1, 0);
    if (bound(tb.jump_left) || bound(tb.select_jump_left)) return jump(0, -1);
    if (bound(tb.jump_right) || bound(tb.select_jump_right)) return jump(0, 1);
    if (bound(tb.goto_sheet_start) || bound(tb.select_to_sheet_start)) {
        set_cursor_display(0, 0, extending || bound(tb.select_to_sheet_start));
        // The sheet's start is shown whole: with frozen rows or columns the
        // cursor lands in the frozen band, always in view, and the body
        // goes back to its own start beside it.
        row_list().scroll_to_offset(0.0);
        view.scroll_offset[0] = 0.0f;
        if (data.dataset) ensure_rows_loaded(data_row_at(view, view.frozen_rows));
        scroll_cursor_into_view(viewport);
        return done();
    }
    if (bound(tb.goto_sheet_end) || bound(tb.select_to_sheet_end)) {
        set_cursor_display(nav_keys_last_index(navigation_rows()), nav_keys_last_index(view.visible_cols.size()),
                           extending || bound(tb.select_to_sheet_end));
        scroll_cursor_into_view(viewport);
        return done();
    }
    if (bound(tb.select_page_up) || bound(tb.select_page_down)) {
        keys.end_mode = false;
        move_cursor(bound(tb.select_page_up) ? -20 : 20, 0, true);
        scroll_cursor_into_view(viewport);
        return done();
    }
    if (bound(tb.goto_row_start)) {
        keys.end_mode = false;
        const Cell old = view.cursor.value_or(Cell{});
        const uint64_t first = view.visible_cols.empty() ? 0 : view.visible_cols.front();
        if (extending) {
            if (!view.selection_anchor) view.selection_anchor = old;
        } else {
            collapse_selection(*this);
        }
        // A row start under a merged block is the block's own cell, as for
        // every other move: a covered cell is not shown to type into.
        Cell start{old.row, first};
        if (const auto anchor = format.merges->anchor_of(start.row, start.col))
            start = Cell{anchor->first, anchor->second};
        place_cursor(view, start);
        return after_move();
    }

    // Fixed key names, without Control: Control with them is the window's
    // (Ctrl+PageDown steps through the tabs) when no binding took it.
    const std::string& k = key.key;
    if (m.control) return false;
    int64_t dr = 0, dc = 0;
    if (k == "up") dr = -1;
    else if (k == "down") dr = 1;
    else if (k == "left") dc = -1;
    else if (k == "right") dc = 1;
    if (dr != 0 || dc != 0) {
        if (keys.scroll_lock) {
            if (dr != 0) scroll_one_row(*this, static_cast<int>(dr));
            else scroll_horizontally(*this, dc < 0 ? -80.0f : 80.0f);
            return done();
        }
        if (keys.end_mode) {
            keys.end_mode = false;
            jump_to_edge(static_cast<int>(dr), static_cast<int>(dc), extending);
        } else {
            move_cursor(dr, dc, extending);
        }
        return after_move();
    }
    if (k == "end") {
        keys.end_mode = !keys.end_mode;
        return done();
    }
    if (k == "enter") {
        keys.end_mode = false;
        keys.extend_mode = false;
        if (m.shift) {
            move_cursor(-1, 0, false);
            scroll_cursor_into_view(viewport);
            return done();
        }
        if (view.cursor) begin_edit(view.cursor->row, view.cursor->col, std::nullopt, false, false);
        return done();
    }
    if (k == "escape") {
        keys.end_mode = false;
        keys.extend_mode = false;
        const bool shown = pointer.copy_marquee.has_value();
        clear_copy_marquee();
        if (shown) host_->notify();
        return true;
    }
    if (k == "pageup" || k == "page_up" || k == "pagedown" || k == "page_down") {
        keys.end_mode = false;
        move_cursor(k == "pageup" || k == "page_up" ? -20 : 20, 0, extending);
        return after_move();
    }
    if (bound(tb.begin_edit)) {
        keys.end_mode = false;
        keys.extend_mode = false;
        if (view.cursor) begin_edit(view.cursor->row, view.cursor->col, std::nullopt, false, false);
        return done();
    }
    // Typing: the key's text becomes the cell's whole new text.
    if (!m.control && view.cursor && k != "tab")
        if (const std::optional<std::string> text = key.typed_text()) {
            keys.end_mode = false;
            keys.extend_mode = false;
            begin_edit(view.cursor->row, view.cursor->col, *text, false, false);
            return done();
        }
    return false;
}

}  // namespace datatable
