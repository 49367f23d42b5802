// The grid's key-down listener: every key press goes to exactly one of, in
// order, a pending range pick, the validation dropdown, the go-to box, the
// filter popup's search, the find results, the formula bar's hand-off, the
// in-cell editor and its point mode, a selected plot, vim mode and the
// navigation keys. A key none of them claims goes on to the window.
#include "configs/binding.h"
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/range_refs.h"
#include "datatable/editing/validation.h"
#include "datatable/keys/vim.h"
#include "datatable/selection/selection.h"
#include "sheetcore/ascii.h"
#include "sheetcore/text_space.h"

#include <algorithm>
#include <cmath>

namespace datatable {

namespace {

void pop_last_char(std::string& text) {
    if (text.empty()) return;
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.resize(i);
}

// A key for a text box of the grid (the go-to box, the filter search):
// Backspace removes a character, a typed text is appended; true when the
// text changed or a repaint is due.
bool text_box_key(std::string& text, const ui::Keystroke& key) {
    if (key.key == "backspace") {
        pop_last_char(text);
        return true;
    }
    if (key.modifiers.control) return false;
    if (const std::optional<std::string> typed = key.typed_text()) {
        text += *typed;
        return true;
    }
    return false;
}

// The largest image a plot copy makes: 64 Mpx.
constexpr double kMaxPlotPixels = 64.0 * 1024 * 1024;

uint32_t saturating_times4(uint32_t v) {
    const uint64_t x = uint64_t{v} * 4;
    return static_cast<uint32_t>(std::clamp<uint64_t>(x, 1, 0xFFFF'FFFFull));
}

}  // namespace

std::shared_ptr<const GridKeyConfig> default_grid_key_config() {
    static const std::shared_ptr<const GridKeyConfig> defaults = std::make_shared<const GridKeyConfig>();
    return defaults;
}

std::shared_ptr<const GridKeyConfig> DataTable::key_config() const {
    if (keys.config)
        if (std::shared_ptr<const GridKeyConfig> c = keys.config()) return c;
    return default_grid_key_config();
}

void DataTable::leave_vim_insert() {
    const SheetEditState& e = editing_state(*this);
    const Cell cell{e.edit_row, e.edit_col};
    // Escape again on the value validation has just refused, unchanged:
    // the edit is dropped, as Escape drops it without vim mode, and vim
    // goes back to Normal with nothing to repeat.
    const bool refused_here =
        e.validation_popup && e.validation_popup->row == cell.row && e.validation_popup->col == cell.col;
    // A lone "=" in an editor a vim command opened (vim's "=" with nothing
    // typed after it) is no formula: the cell keeps what it held.
    const bool bare_formula = keys.vim_insert_from_normal && edit.edit_buffer == "=" && !e.opened_text;
    if ((refused_here && keys.vim_refused_text == edit.edit_buffer) || bare_formula) {
        keys.vim_refused_text.reset();
        keys.vim_insert_from_normal = false;
        reset_edit_state(*this);
        if (keys.vim) keys.vim->insert_finished(*this, std::nullopt);
        host_->notify();
        return;
    }
    commit_edit(*this);
    if (edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point) {
        // Refused: the editor stays open with the message and vim stays in
        // Insert mode; the text can be mended, or dropped by Escape again.
        keys.vim_refused_text = edit.edit_buffer;
        host_->notify();
        return;
    }
    keys.vim_refused_text.reset();
    const bool from_normal = std::exchange(keys.vim_insert_from_normal, false);
    std::optional<std::string> inserted;
    if (from_normal) inserted = cell_input_text(cell.row, cell.col);
    if (keys.vim) keys.vim->insert_finished(*this, inserted);
    host_->notify();
}

bool DataTable::handle_point_key(const ui::Keystroke& key, float viewport) {
    const ui::Modifiers& m = key.modifiers;
    const std::string& k = key.key;
    int rdir = 0, cdir = 0;
    if (k == "up") rdir = -1;
    else if (k == "down") rdir = 1;
    else if (k == "left") cdir = -1;
    else if (k == "right") cdir = 1;
    const bool arrow = rdir != 0 || cdir != 0;
    if (m.control) {
        if (!arrow) return false;
        jump_pointer(rdir, cdir, m.shift);
        scroll_cursor_into_view(viewport);
        host_->notify();
        return true;
    }
    if (arrow) {
        move_pointer(rdir, cdir, m.shift);
        scroll_cursor_into_view(viewport);
        host_->notify();
        return true;
    }
    if (k == "enter") {
        // The picked reference stays in the formula, which is stored.
        stop_pointing(*this);
        commit_edit(*this);
        scroll_cursor_into_view(viewport);
        host_->notify();
        return true;
    }
    if (k == "delete" || k == "backspace") {
        exit_point_mode();
        host_->notify();
        return true;
    }
    if (k == "escape") {
        reset_edit_state(*this);
        host_->notify();
        return true;
    }
    // Any other key ends pointing with the reference kept; "," goes in
    // here, the rest to the editor keys.
    stop_pointing(*this);
    if (key.typed_text() == std::optional<std::string>(",")) {
        insert_at_caret(",");
        host_->notify();
        return true;
    }
    return false;
}

bool DataTable::handle_key_down(const ui::KeyDownEvent& event) {
    const ui::Keystroke& key = event.keystroke;
    const ui::Modifiers& m = key.modifiers;
    const std::string& k = key.key;
    const float viewport = view.viewport_size[0];
    auto done = [&] {
        host_->notify();
        return true;
    };
    if (k == "escape" && pointer.context_menu) {
        pointer.context_menu.reset();
        return done();
    }
    // A handle, a border, a plot card or a thumb held under the button: its
    // release decides, and no key may change the cells or the selection it
    // works on meanwhile (a Delete would clear the cells the block is about
    // to land on, a typed key would open an editor the block then lands
    // under). Escape calls the drag off.
    const GridPointer& p = pointer;
    if (p.moving_block || p.filling || p.col_resize_drag || p.row_resize_drag || p.h_scroll_drag || p.v_scroll_drag ||
        p.plot_drag.mode != kNoPlotDrag) {
        if (k == "escape") cancel_gesture();
        return true;
    }

    // 1. A range pick for the application ends with Enter.
    if (edit.edit_mode == EditMode::Picking && k == "enter") {
        if (view.cursor) {
            const Cell c = *view.cursor;
            const Cell a = view.selection_anchor.value_or(c);
            if (!keys.picked_range) keys.picked_range = formula::CellRange{a.row, a.col, c.row, c.col};
        }
        keys.range_picked = true;
        return done();
    }
    // 2. The open validation dropdown; another key closes it and goes on.
    SheetEditState& state = editing_state(*this);
    if (state.validation.dropdown) {
        ValidationDropdown& d = *state.validation.dropdown;
        if (k == "up") {
            d.highlighted = d.highlighted == 0 ? 0 : d.highlighted - 1;
            return done();
        }
        if (k == "down") {
            if (d.highlighted + 1 < d.items.size()) ++d.highlighted;
            return done();
        }
        if (k == "tab" || k == "enter") {
            commit_list_choice(*this, false, 0);
            return done();
        }
        state.validation.dropdown.reset();
        if (k == "escape") return done();
    }
    const bool formula_bar = edit.edit_mode == EditMode::Editing && edit.edit_in_formula_bar;
    // 3. Alt+Down opens the cursor cell's list; on a cell a merged block
    // covers (Shift+Space can leave the cursor there), the list of the
    // block's own cell, as its chevron does: a choice written under the
    // block would never show.
    if (k == "down" && m.alt && !m.control && (edit.edit_mode == EditMode::Idle || formula_bar) && view.cursor) {
        Cell target = *view.cursor;
        if (const auto a = format.merges->anchor_of(target.row, target.col)) target = Cell{a->first, a->second};
        if (open_validation_dropdown(*this, target.row, target.col)) return done();
    }
    // 4. The go-to box. A reference is read as formulas read it, without
    // regard to case, and names a data cell, shown where it is displayed;
    // a hidden one lands on the nearest shown row or column after it.
    if (keys.goto_open) {
        if (k == "enter") {
            const std::string text = sheetcore::ascii_uppercase(sheetcore::trim(keys.goto_text));
            keys.goto_open = false;
            keys.goto_text.clear();
            if (const auto ref = parse_cell_ref(text)) {
                // A cell still being typed is committed first, as a press
                // on another cell commits it: left open, its editor stayed
                // on its own cell, out of sight, and took what was typed
                // next for the cell the user had gone to. A text the cell
                // refuses keeps its editor, and the cursor stays.
                const auto editor_open = [&] {
                    return edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point;
                };
                if (editor_open()) {
                    commit_edit(*this);
                    if (editor_open()) return done();
                }
                const uint64_t r = nearest_display_position(view.visible_rows, ref->first);
                const uint64_t c = go_to_display_col(nearest_display_position(view.visible_cols, ref->second));
                set_cursor_display(r, c, false);
                scroll_cursor_into_view(viewport);
            }
            return done();
        }
        if (k == "escape") {
            keys.goto_open = false;
            keys.goto_text.clear();
            return done();
        }
        if (text_box_key(keys.goto_text, key)) {
            host_->notify();
            return true;
        }
        // A Control key the box has no use for is one of the window's
        // shortcuts, matched after this listener.
        return !key.modifiers.control;
    }
    // 5. The filter popup's search box.
    if (filter.filter_popup) {
        if (k == "enter" || k == "escape") {
            filter.filter_popup.reset();
            filter.filter_popup_query.clear();
            return done();
        }
        if (text_box_key(filter.filter_popup_query, key)) {
            host_->notify();
            return true;
        }
        return !key.modifiers.control;
    }
    // 6. The find results, while no cell is being edited: an open editor
    // keeps Enter and Escape, and F3 steps again once it is closed.
    if (search.search_highlight && edit.edit_mode == EditMode::Idle) {
        const bool prev = k == "f3" && m.shift;
        const bool next = (k == "f3" || k == "enter") && !m.shift && !m.control;
        if (prev || next) {
            const uint64_t n = search.search_hits.size();
            if (n > 0) {
                const uint64_t i = search.current_hit;
                search.current_hit = prev ? (i == 0 ? n : i) - 1 : (i + 1) % n;
                const Cell hit = search.search_hits[search.current_hit];
                view.selection_anchor = hit;
                place_cursor(view, hit);
                scroll_cursor_into_view(viewport);
            }
            return done();
        }
        if (k == "escape") {
            search.search_highlight = false;
            search.search_hits.clear();
            search.search_hit_set = std::make_shared<CellSet>();
            ++search.search_generation;
            search.search_truncated = false;
            search.current_hit = 0;
            // The find bar belongs to the window: the key goes on to it, so
            // the bar closes with the results instead of staying open with
            // none.
            host_->notify();
            return false;
        }
    }
    // 7. The formula bar holds the edit.
    if (formula_bar) {
        if (!m.control) {
            if (k == "tab" || k == "enter" || k == "escape") {
                host_->request(sheet_request::EditFinished{k != "escape"});
                return done();
            }
        }
        return handle_nav_key(key, viewport);
    }
    const std::shared_ptr<const GridKeyConfig> config = key_config();
    // 8. By edit mode.
    switch (edit.edit_mode) {
        case EditMode::Editing:
            if (k == "escape" && !m.control && config->vim_mode) {
                leave_vim_insert();
                return true;
            }
            return handle_edit_key(key, viewport);
        case EditMode::Point:
            if (handle_point_key(key, viewport)) return true;
            return handle_edit_key(key, viewport);
        case EditMode::Idle:
        case EditMode::Picking: break;
    }
    if (pointer.selected_plot && edit.edit_mode == EditMode::Idle) {
        const uint64_t id = *pointer.selected_plot;
        const float step = m.shift ? 10.0f : 1.0f;
        auto plot = std::find_if(keys.plots.begin(), keys.plots.end(), [&](const FloatingPlot& p) { return p.id == id; });
        auto nudge = [&](float dx, float dy) {
            if (plot != keys.plots.end()) {
                plot->x = std::max(0.0f, plot->x + dx);
                plot->y = std::max(0.0f, plot->y + dy);
                edit.modified = true;
            }
            return done();
        };
        if (!m.control) {
            if (k == "up") return nudge(0, -step);
            if (k == "down") return nudge(0, step);
            if (k == "left") return nudge(-step, 0);
            if (k == "right") return nudge(step, 0);
            if (k == "enter") {
                keys.pending_plot_open = id;
                host_->request(sheet_request::OpenPlot{id});
                return done();
            }
            if (k == "escape") {
                pointer.selected_plot.reset();
                return done();
            }
            if (k == "delete" || k == "backspace") {
                std::erase_if(keys.plots, [&](const FloatingPlot& p) { return p.id == id; });
                pointer.selected_plot.reset();
                edit.modified = true;
                return done();
            }
        }
        if (m.control && !m.shift && k == "c") {
            // The plot as an image, at four times its size but at most
            // 64 Mpx; the cell clipboard is left alone.
            const std::optional<PlotImageSource> source =
                keys.plot_image_source ? keys.plot_image_source(id) : std::nullopt;
            if (!source || !keys.rasterize_svg) return true;
            uint32_t w = saturating_times4(source->width), h = saturating_times4(source->height);
            const double pixels = double(w) * double(h);
            if (pixels > kMaxPlotPixels) {
                const double scale = std::sqrt(kMaxPlotPixels / pixels);
                w = static_cast<uint32_t>(std::max(1.0, std::floor(w * scale)));
                h = static_cast<uint32_t>(std::max(1.0, std::floor(h * scale)));
            }
            if (std::optional<ui::Image> image = keys.rasterize_svg(source->svg, w, h)) {
                ui::ClipboardItem item;
                item.image = std::move(*image);
                host_->write_clipboard(item);
            }
            return true;
        }
        const configs::GlobalKeybindings& g = config->bindings.global;
        if (configs::keystroke_matches_grid_binding(g.undo, key)) {
            undo();
            return done();
        }
        if (configs::keystroke_matches_grid_binding(g.redo, key)) {
            redo();
            return done();
        }
        // The window's shortcuts (Ctrl+S, Ctrl+T, Ctrl+Shift+C, ...) are
        // matched after this listener: a Control key the plot does not use
        // goes on to them. Other keys stay here, so typing edits no cell
        // under the selected plot.
        return !m.control;
    }
    if (config->vim_mode && edit.edit_mode == EditMode::Idle) {
        install_grid_vim(*this);
        if (keys.vim && keys.vim->handle_key(*this, key)) return done();
    }
    return handle_nav_key(key, viewport);
}

}  // namespace datatable
