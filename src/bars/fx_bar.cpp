// The formula bar: binding, render, caret blink, mouse and keys, and its
// text line.
#include "src/bars/fx_bar.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "configs/binding.h"
#include "configs/config_global.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/ime.h"
#include "datatable/editing/caret.h"
#include "datatable/selection/selection.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/input_method.h"
#include "platform/ui/overlay.h"
#include "platform/ui/painter.h"
#include "platform/ui/window.h"
#include "src/core/palette.h"

namespace vantorix {

using ui::px;
using datatable::EditMode;
using formula::lsp::HighlightKind;

namespace {

bool editing(const DataTable& t) { return t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point; }

// After the bar puts the caret: the anchor goes, point readiness follows
// the caret as in the cell editor (only in an edit opened on an existing
// formula), and so do the ghost text and the popup, which belong to the
// name before the caret where it is now.
void caret_moved(DataTable& t) {
    t.edit.edit_anchor.reset();
    if (t.edit.point_follows_caret) t.update_point_mode_ready();
    else t.edit.point_ready = false;
    t.update_formula_assist();
    t.update_completion_mode();
}

// The input text the bar shows for the current cell while nothing is being
// edited: that of the cell an edit would open, so that a cell a merged block
// covers shows the block's text, as the grid does, and not its own hidden
// (mostly empty) one.
std::string shown_input_text(const DataTable& t, datatable::Cell cursor) {
    const datatable::Cell c = t.edit_target_of(cursor.row, cursor.col);
    return t.cell_input_text(c.row, c.col);
}

// Opens the current cell's editor from the bar when the sheet is idle.
void begin_edit_current(DataTable& t) {
    if (t.edit.edit_mode != EditMode::Idle || !t.view.cursor) return;
    t.begin_edit(t.view.cursor->row, t.view.cursor->col, std::nullopt, true, false);
}

// The popup's items: the signature entries of the call the caret is in
// (the catalogue's and the custom functions'), as the cell editor's popup
// shows them, or the completions of the word before the caret.
std::vector<datatable::autocomplete::CompletionItem> popup_items(const DataTable& t, bool signature) {
    namespace ac = datatable::autocomplete;
    const std::string& text = t.edit.edit_buffer;
    const uint64_t caret = t.edit.edit_cursor;
    std::vector<ac::CompletionItem> items;
    if (signature) {
        auto name = ac::call_just_opened(text, caret);
        if (!name) name = ac::enclosing_call_at(text, caret);
        if (name) items = ac::lookup_function(*name, t.edit.assist.custom_functions.get());
        return items;
    }
    if (const auto word = ac::word_at_cursor(text, caret)) items = ac::completion_items(*word, t.edit.assist.custom_functions.get());
    return items;
}

struct PopupColors {
    ui::Hsla bg, border, sel_bg, text, hint, muted;
    std::vector<ui::Hsla> refs;
};

// The completion list (at most 8 rows around the selected one) or one
// signature with the argument being typed emphasised, over a description.
// A press on a list item accepts it and a press on the close mark closes the
// popup; either way the keys stay with the bar. Other presses on the
// signature reach the cells beneath.
ui::AnyElement autocomplete_popup_render(const std::string& id, const std::vector<datatable::autocomplete::CompletionItem>& items,
                                         uint64_t selected_index, bool signature, uint64_t argument, float text_size,
                                         float popup_text_size, const std::string& family, const PopupColors& c,
                                         ui::WeakEntity<DataTable> sheet, ui::FocusHandle focus) {
    const size_t n = items.size();
    const size_t selected = static_cast<size_t>(std::min<uint64_t>(selected_index, n - 1));
    const size_t first = signature ? 0 : (selected >= 7 ? selected - 7 : 0);
    const size_t end = signature ? std::min<size_t>(1, n) : std::min(first + 8, n);
    ui::Div rows = ui::div();
    rows.flex_col();
    for (size_t i = first; i < end; ++i) {
        const auto& item = items[i];
        ui::Div row = ui::div();
        row.id(ui::ElementId(id + "-item-", i)).flex_row().items_center().padding_x(px(8)).padding_y(px(2)).text_color(c.text);
        if (!signature && i == selected) row.bg(c.sel_bg);
        if (signature) {
            const ui::Hsla arg_color = c.refs.empty() ? c.text : c.refs[argument % c.refs.size()];
            ui::Div line = ui::div();
            line.flex_row().whitespace_nowrap();
            const std::string& sig = item.signature;
            const size_t open = sig.find('(');
            line.child(ui::div().font_weight(700).child(open == std::string::npos ? sig : sig.substr(0, open + 1)));
            if (open != std::string::npos) {
                size_t k = 0, depth = 0, from = open + 1;
                for (size_t j = open + 1; j <= sig.size(); ++j) {
                    const char ch = j < sig.size() ? sig[j] : ')';
                    const bool stop = (ch == ',' && depth == 0) || (ch == ')' && depth == 0);
                    if (ch == '[' || (ch == '(' && j > open)) ++depth;
                    else if ((ch == ']' || ch == ')') && depth > 0 && !stop) --depth;
                    if (!stop) continue;
                    ui::Div part = ui::div();
                    part.child(sig.substr(from, j - from) + (ch == ',' ? "," : ")"));
                    if (k == argument) part.id(id + "-arg").font_weight(700).text_color(arg_color);
                    line.child(std::move(part));
                    ++k;
                    from = j + 1;
                    if (ch == ')') break;
                }
            }
            row.child(std::move(line));
        } else {
            row.child(ui::div().font_weight(600).child(item.name)).child(ui::div().ml(px(8)).text_color(c.hint).whitespace_nowrap().child(item.signature));
        }
        if (!signature)
            row.cursor_pointer().on_mouse_down(
                ui::MouseButton::Left, [sheet, focus, name = item.name](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
                    w.stop_propagation();
                    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& tcx) {
                        t.accept_function_completion(name);
                        tcx.notify();
                    });
                    w.focus(focus);
                });
        rows.child(std::move(row));
    }
    const auto& shown = items[signature ? 0 : selected];
    const std::string& detail = signature ? shown.long_description : shown.short_description;
    ui::Div box = ui::div();
    // The list is picked from, so its presses stop here. The signature lies
    // over the grid's top cells while its arguments are still to be written,
    // often by pointing at those cells: its presses (but the close mark's)
    // go to the cell beneath.
    if (!signature) box.on_any_mouse_down([](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    box.id(id)
        .relative()
        .w(px(420))
        .flex_col()
        .bg(c.bg)
        .border(1)
        .border_color(c.border)
        .rounded(4)
        .font_family(family)
        .text_size(px(text_size))
        .child(std::move(rows))
        .child(ui::div()
                   .id(id + "-detail")
                   .padding_x(px(8))
                   .padding_y(px(4))
                   .border_t(1)
                   .border_color(c.border)
                   .text_size(px(popup_text_size))
                   .text_color(c.hint)
                   .child(detail))
        .child(ui::div()
                   .id(id + "-close")
                   .absolute()
                   .top(px(4))
                   .right(px(4))
                   .cursor_pointer()
                   .on_mouse_down(ui::MouseButton::Left,
                                  [sheet, focus](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
                                      w.stop_propagation();
                                      sheet.update(app, [](DataTable& t, ui::Context<DataTable>& tcx) {
                                          t.edit.assist.completion_mode = datatable::CompletionMode::None;
                                          tcx.notify();
                                      });
                                      w.focus(focus);
                                  })
                   .child(ui::svg().path("icons/circle-x.svg").size(px(12)).text_color(c.muted)));
    return std::move(box).into_any();
}

float round_px(float v) { return std::round(v); }

// The input method's text while the bar has the focus: the sheet's own
// handler, with every edit it opens or changes marked as the bar's (so the
// popup and ghost stay under the bar and leaving the grid commits nothing),
// and the caret rectangle of the bar's line.
class FxInputHandler final : public ui::InputHandler {
public:
    FxInputHandler(ui::WeakEntity<DataTable> sheet, ui::WeakEntity<FxBar> bar)
        : sheet_(sheet), bar_(std::move(bar)), inner_(datatable::sheet_input_handler(std::move(sheet))) {}

    void insert_text(std::string_view text, ui::Window& w, ui::App& app) override {
        inner_->insert_text(text, w, app);
        mark(app);
    }
    void set_marked_text(std::string_view text, ui::Window& w, ui::App& app) override {
        inner_->set_marked_text(text, w, app);
        mark(app);
    }
    bool accepts_text_input(ui::Window& w, ui::App& app) override { return inner_->accepts_text_input(w, app); }
    std::optional<ui::InputState> input_state(ui::Window& w, ui::App& app) override { return inner_->input_state(w, app); }
    void replace_text(std::optional<ui::ByteRange> range, std::string_view text, ui::Window& w, ui::App& app) override {
        inner_->replace_text(range, text, w, app);
        mark(app);
    }
    void replace_and_mark_text(std::optional<ui::ByteRange> range, std::string_view text, std::optional<size_t> caret,
                               ui::Window& w, ui::App& app) override {
        inner_->replace_and_mark_text(range, text, caret, w, app);
        mark(app);
    }
    void unmark_text(ui::Window& w, ui::App& app) override { inner_->unmark_text(w, app); }
    std::optional<ui::Bounds> caret_bounds(ui::Window&, ui::App&) override {
        const auto bar = bar_.upgrade();
        const auto sheet = sheet_.upgrade();
        if (!bar || !sheet) return std::nullopt;
        const FxBar& b = bar->read();
        if (!b.line_layout || !b.text_bounds) return std::nullopt;
        const float x = b.line_layout->x_for_index(static_cast<size_t>(sheet->read().edit.edit_cursor));
        return ui::Bounds{{b.text_bounds->left() + x, b.text_bounds->top()}, {1.5f, b.text_bounds->height()}};
    }

private:
    void mark(ui::App& app) {
        sheet_.update(app, [](DataTable& t, ui::Context<DataTable>&) {
            if (editing(t)) t.edit.edit_in_formula_bar = true;
        });
    }
    ui::WeakEntity<DataTable> sheet_;
    ui::WeakEntity<FxBar> bar_;
    std::shared_ptr<ui::InputHandler> inner_;
};

}  // namespace

// ---- the caret

ui::Task<void> FxCursor::blink_loop(ui::WeakEntity<FxCursor> cursor, uint32_t epoch, ui::App& app) {
    for (;;) {
        co_await app.foreground().timer(std::chrono::milliseconds(530));
        bool again = false;
        cursor.update(app, [&](FxCursor& c, ui::Context<FxCursor>& cx) {
            if (c.epoch != epoch) return;
            c.visible = !c.visible;
            cx.notify();
            again = true;
        });
        if (!again) co_return;
    }
}

// ---- the bar

FxBar FxBar::create(ui::Context<FxBar>& cx) {
    return FxBar(cx.app().focus_handle(), cx.app().new_entity<FxCursor>(FxCursor::create));
}

void FxBar::set_table(std::optional<SheetHandle> t, ui::Context<FxBar>& cx) {
    observation.reset();
    if (t) observation = cx.observe(*t, [](FxBar&, SheetHandle, ui::Context<FxBar>& bar) { bar.notify(); });
    table = std::move(t);
    cx.notify();
}

uint64_t FxBar::hit_test(float x, uint64_t text_len) const {
    if (!line_layout || !text_bounds) return 0;
    if (x < text_bounds->left()) return 0;
    if (x >= text_bounds->left() + text_bounds->width()) return text_len;
    float dx = x - text_bounds->left();
    if (ghost_gap && dx > ghost_gap->x) {
        if (dx < ghost_gap->x + ghost_gap->width) return std::min<uint64_t>(ghost_gap->offset, text_len);
        dx -= ghost_gap->width;
    }
    return std::min<uint64_t>(line_layout->index_for_x(dx), text_len);
}

ui::AnyElement FxBar::render(ui::Window& window, ui::Context<FxBar>& cx) {
    ui::App& app = cx.app();
    // What the configuration says this frame.
    const Palette p = palette_of(app);
    std::string mono = "Source Code Pro";
    if (app.has_global<configs::Config>()) mono = configs::current_config(app).typography.mono_font_family;
    const float font_size = p.font_size;

    // The caret blink follows the focus.
    const bool focused = focus_handle.is_focused(window);
    bool caret_visible = false;
    cursor.update(app, [&](FxCursor& c, ui::Context<FxCursor>& ccx) {
        if (focused) {
            if (!c.blink_task) {
                ++c.epoch;
                c.visible = true;
                c.blink_task = ccx.spawn([epoch = c.epoch](ui::WeakEntity<FxCursor> self, ui::App& a) {
                    return FxCursor::blink_loop(self, epoch, a);
                });
            }
        } else if (c.blink_task || c.visible) {
            ++c.epoch;
            c.blink_task.reset();
            c.visible = false;
            ccx.notify();
        }
        caret_visible = focused && c.visible;
    });

    // The text, caret, selection and assist state.
    FxTextInputs in;
    datatable::CompletionMode mode = datatable::CompletionMode::None;
    uint64_t selected = 0;
    const DataTable* t = table ? &table->read() : nullptr;
    if (t) {
        if (editing(*t)) in.text = t->edit.edit_buffer;
        else if (t->view.cursor) in.text = shown_input_text(*t, *t->view.cursor);
        if (focused) {
            in.caret = t->edit.edit_cursor;
            in.anchor = t->edit.edit_anchor;
        } else {
            in.caret = in.text.size();
        }
        if (editing(*t) && t->edit.edit_in_formula_bar) {
            mode = t->edit.assist.completion_mode;
            selected = t->edit.assist.completion_index;
            if (focused) in.ghost = t->formula_ghost_text();
        }
    }
    if (!focused) in.caret = in.text.size();
    // The argument being typed in the call the signature popup shows (the
    // innermost one open at the caret), counted as the cell editor's popup
    // counts it.
    const uint64_t argument = datatable::autocomplete::argument_index_at(in.text, in.caret).first;
    // The formula's parts.
    in.spans = formula::lsp::reference_colors(in.text);
    in.ref_colors = p.theme.formula_refs;
    in.font = mono;
    in.text_size = font_size;
    in.text_color = p.theme.text_primary;
    in.selection_color = p.theme.selection_bg;
    in.ghost_color = p.theme.formula_ghost;
    in.keyword_color = p.theme.formula_keyword;
    in.operator_color = p.theme.formula_operator;
    in.literal_color = p.theme.formula_literal;
    in.show_caret = caret_visible;
    in.focused = focused;
    in.focus = focus_handle;
    if (table) in.sheet = table->downgrade();

    // The popup.
    std::optional<ui::AnyElement> popup;
    if (t && mode != datatable::CompletionMode::None) {
        const bool signature = mode == datatable::CompletionMode::Signature;
        const auto items = popup_items(*t, signature);
        if (!items.empty()) {
            const PopupColors pc{p.theme.autocomplete_bg,  p.theme.autocomplete_border, p.theme.autocomplete_sel_bg,
                                 p.theme.autocomplete_text, p.theme.autocomplete_hint,  p.theme.text_muted,
                                 p.theme.formula_refs};
            popup = ui::deferred(ui::anchored()
                                     .anchor(ui::Corner::TopLeft)
                                     .offset({0, 2})
                                     .snap_to_window_with_margin(4)
                                     .child(autocomplete_popup_render("fx-ac", items, signature ? 0 : selected, signature,
                                                                      argument, font_size, fx_popup_text_size(font_size),
                                                                      mono, pc, table->downgrade(), focus_handle)))
                        .priority(2)
                        .into_any();
        }
    }

    // The input box.
    const ui::WeakEntity<FxBar> self = cx.weak_entity();
    const std::optional<ui::WeakEntity<DataTable>> bound =
        table ? std::optional<ui::WeakEntity<DataTable>>(table->downgrade()) : std::nullopt;
    ui::Div input = ui::div();
    input.id("fx-bar-input")
        .flex_1()
        .min_w_0()
        .flex_row()
        .items_center()
        .overflow_hidden()
        .padding_x(px(6))
        .bg(p.theme.cell_bg)
        .border(1)
        .border_color(focused ? p.theme.accent : p.theme.border_subtle)
        .text_color(p.theme.text_primary)
        .font_family(mono)
        .text_size(px(font_size))
        .cursor(ui::Cursor::IBeam)
        .track_focus(focus_handle)
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
            self.update(a, [&](FxBar& bar, ui::Context<FxBar>& bcx) { bar.on_mouse_down(e, w, bcx); });
        })
        .on_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window&, ui::App& a) {
            self.update(a, [&](FxBar& bar, ui::Context<FxBar>& bcx) { bar.on_mouse_move(e, bcx); });
        })
        .on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
            self.update(a, [](FxBar& bar, ui::Context<FxBar>&) { bar.on_mouse_up(); });
        })
        .on_mouse_up_out(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
            self.update(a, [](FxBar& bar, ui::Context<FxBar>&) { bar.on_mouse_up(); });
        })
        .on_key_down([self, bound](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            // Only a bar rendered with a table takes keys, and only while
            // both still live.
            if (!bound || !self.upgrade()) return;
            bool handled = false, idle = false;
            bound->update(a, [&](DataTable& tt, ui::Context<DataTable>&) {
                handled = FxBar::on_key_down(e, tt, a);
                idle = !editing(tt);
            });
            if (handled) {
                w.stop_propagation();
                return;
            }
            // With no edit open, Undo and Redo are the sheet's, as in the
            // grid: the keyboard stays here after a commit from the bar, and
            // the key Edit > Undo shows would otherwise do nothing.
            if (!idle || !a.has_global<configs::Config>()) return;
            const configs::GlobalKeybindings& g = configs::current_config(a).keybindings.global;
            const bool undo = configs::keystroke_matches_grid_binding(g.undo, e.keystroke);
            if (!undo && !configs::keystroke_matches_grid_binding(g.redo, e.keystroke)) return;
            w.stop_propagation();
            w.dispatch_action(ui::Action(undo ? "zorbel::UndoAction" : "zorbel::RedoAction"));
        });
    const bool empty = in.text.empty();
    if (empty) input.child(ui::div().text_color(p.theme.text_muted).child(std::string(" ")));
    if (!(empty && !focused)) input.child(FxTextElement(std::move(in), self));

    // The wrapper.
    ui::Div wrap = ui::div();
    wrap.id("fx-bar-wrap").flex_1().min_w_0().h_full().flex_col().justify_center().child(std::move(input));
    // The popup hangs from the bar's bottom edge.
    if (popup) wrap.relative().child(ui::div().absolute().top(ui::percent(100)).left(px(0)).child(std::move(*popup)));
    return std::move(wrap).into_any();
}

void FxBar::on_mouse_down(const ui::MouseDownEvent& e, ui::Window& window, ui::Context<FxBar>& cx) {
    window.focus(focus_handle);
    if (table) {
        table->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& tcx) {
            if (!editing(t) && t.view.cursor) t.begin_edit(t.view.cursor->row, t.view.cursor->col, std::nullopt, true, false);
            if (t.edit.edit_mode == EditMode::Editing) t.edit.edit_in_formula_bar = true;
            const uint64_t len = t.edit.edit_buffer.size();
            const uint64_t offset = std::min(hit_test(e.position.x, len), len);
            if (e.click_count <= 1) {
                dragging = true;
                if (e.modifiers.shift) {
                    if (!t.edit.edit_anchor) t.edit.edit_anchor = t.edit.edit_cursor;
                    t.edit.edit_cursor = offset;
                } else {
                    t.edit.edit_cursor = offset;
                    caret_moved(t);
                }
            } else if (e.click_count == 2) {
                dragging = false;
                t.select_word_at(offset);
            } else {
                dragging = false;
                t.edit.edit_anchor = 0;
                t.edit.edit_cursor = len;
            }
            tcx.notify();
        });
    }
    cx.notify();
}

void FxBar::on_mouse_move(const ui::MouseMoveEvent& e, ui::Context<FxBar>& cx) {
    if (!dragging || !line_layout || !table) return;
    table->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& tcx) {
        const uint64_t len = t.edit.edit_buffer.size();
        const uint64_t offset = hit_test(e.position.x, len);
        if (!t.edit.edit_anchor) t.edit.edit_anchor = t.edit.edit_cursor;
        t.edit.edit_cursor = std::min(offset, len);
        tcx.notify();
    });
    cx.notify();
}

// ---- keys

namespace {

bool commit_refused(const DataTable& t) {
    return t.edit.edit_mode != EditMode::Idle && datatable::editing_state(t).validation_popup.has_value();
}

// Commits and moves the current cell, unless the value was refused.
void commit_and_move(DataTable& t, int64_t d_row, int64_t d_col) {
    datatable::commit_edit(t);
    if (commit_refused(t)) return;
    t.move_cursor(d_row, d_col, false);
    t.view.scroll_to_cursor_pending = true;
}

// The completion list's selected name, when the list is open.
std::optional<std::string> selected_completion(const DataTable& t) {
    if (t.edit.assist.completion_mode != datatable::CompletionMode::List) return std::nullopt;
    const auto word = datatable::autocomplete::word_at_cursor(t.edit.edit_buffer, t.edit.edit_cursor);
    if (!word) return std::nullopt;
    const auto items = datatable::autocomplete::completion_items(*word, t.edit.assist.custom_functions.get());
    if (items.empty()) return std::nullopt;
    return items[std::min<size_t>(t.edit.assist.completion_index, items.size() - 1)].name;
}

void copy_text(std::string_view text) {
    ui::ClipboardItem item;
    item.text = std::string(text);
    ui::write_to_clipboard(item);
}

// The selection between anchor and caret; none when empty or when it would
// cut a character.
std::optional<std::string_view> selected_text(const DataTable& t) {
    if (!t.edit.edit_anchor) return std::nullopt;
    const auto s = datatable::text_slice(t.edit.edit_buffer, *t.edit.edit_anchor, t.edit.edit_cursor);
    if (!s || s->empty()) return std::nullopt;
    return s;
}

bool ctrl_key(const ui::Keystroke& k, DataTable& t) {
    const bool ed = editing(t);
    if (k.key == "a") {
        if (!ed) return false;
        t.edit.edit_anchor = 0;
        t.edit.edit_cursor = t.edit.edit_buffer.size();
        return true;
    }
    if (k.key == "c") {
        if (ed) {
            if (t.edit.edit_anchor && t.edit.edit_anchor != t.edit.edit_cursor) {
                // A selection that would cut a character copies nothing.
                if (const auto s = selected_text(t)) copy_text(*s);
            } else {
                copy_text(t.edit.edit_buffer);
            }
        } else if (t.view.cursor) {
            copy_text(shown_input_text(t, *t.view.cursor));
        }
        return true;
    }
    if (k.key == "x") {
        if (!ed) return false;
        const auto s = selected_text(t);
        if (!s) return false;
        copy_text(*s);
        t.delete_before_caret();
        return true;
    }
    if (k.key == "v") {
        const auto clip = ui::read_from_clipboard();
        if (!clip || clip->text.empty()) return true;
        const std::string& text = clip->text;
        if (text.find_first_of("\t\n") != std::string::npos) {
            datatable::commit_edit(t);
            // The grid's paste refuses a view-only sheet with the Data
            // View's notice; the user reads the view-only reason instead.
            if (t.edit.view_only) {
                t.edit.view_only_notice = true;
                return true;
            }
            // The grid's own paste: our last copy brings its styles and
            // sizes, another program's HTML its own, and the pasted cells
            // are recalculated.
            t.paste();
            return true;
        }
        if (!ed) {
            begin_edit_current(t);
            if (!editing(t)) return true;
        }
        t.insert_at_caret(text);
        return true;
    }
    return false;
}

}  // namespace

bool FxBar::on_key_down(const ui::KeyDownEvent& event, DataTable& t, ui::App& app) {
    const ui::Keystroke& k = event.keystroke;
    const ui::Modifiers& m = k.modifiers;
    const std::string& key = k.key;
    const bool ctrl = m.control;
    auto done = [&] {
        t.host().notify();
        return true;
    };

    // The reference anchoring cycle comes first.
    if (editing(t) && app.has_global<configs::Config>()) {
        const auto& cycle = configs::current_config(app).keybindings.table.cycle_ref_abs;
        if (configs::keystroke_matches_binding(cycle, key, ctrl, m.shift, m.alt)) {
            t.cycle_reference_anchoring(true);
            return done();
        }
    }

    // Pointing: the arrows move the reference; any other key ends pointing.
    if (t.edit.edit_mode == EditMode::Point) {
        int64_t dr = 0, dc = 0;
        if (key == "up") dr = -1;
        else if (key == "down") dr = 1;
        else if (key == "left") dc = -1;
        else if (key == "right") dc = 1;
        if (dr != 0 || dc != 0) {
            if (ctrl) t.jump_pointer(static_cast<int>(dr), static_cast<int>(dc), m.shift);
            else t.move_pointer(dr, dc, m.shift);
            t.view.scroll_to_cursor_pending = true;
            return done();
        }
        if (key == "escape") {
            datatable::reset_edit_state(t);
            return done();
        }
        if (key == "delete" || key == "backspace") {
            t.exit_point_mode();
            return done();
        }
        if (key == "enter") {
            datatable::stop_pointing(t);
            commit_and_move(t, 1, 0);
            return done();
        }
        datatable::stop_pointing(t);
        if (k.typed_text() == ",") {
            t.insert_at_caret(",");
            return done();
        }
    }

    // Control keys of one character. Ctrl+Shift+C is the window's Insert
    // Chart, not a copy.
    if (ctrl) {
        if (key.size() == 1 && !(m.shift && key == "c") && ctrl_key(k, t)) return done();
        return false;
    }

    // The arrows start pointing where a reference may go.
    const bool ed = editing(t);
    if (ed && t.edit.point_ready &&
        formula::lsp::accepts_reference_at(t.edit.edit_buffer, static_cast<size_t>(t.edit.edit_cursor))) {
        int64_t dr = 0, dc = 0;
        if (key == "up") dr = -1;
        else if (key == "down") dr = 1;
        else if (key == "left") dc = -1;
        else if (key == "right") dc = 1;
        if (dr != 0 || dc != 0) {
            t.begin_pointing(dr, dc, m.shift);
            t.view.scroll_to_cursor_pending = true;
            return done();
        }
    }

    // Caret, grid and editing keys.
    std::string& buffer = t.edit.edit_buffer;
    if (key == "up" || key == "down" || key == "home" || key == "end") {
        const bool to_start = key == "up" || key == "home";
        if (!ed) {
            if (key == "home" || key == "end") return false;
            t.move_cursor(to_start ? -1 : 1, 0, m.shift);
            t.view.scroll_to_cursor_pending = true;
            return done();
        }
        if (m.shift) {
            if (!t.edit.edit_anchor) t.edit.edit_anchor = t.edit.edit_cursor;
            t.edit.edit_cursor = to_start ? 0 : buffer.size();
        } else {
            t.edit.edit_cursor = to_start ? 0 : buffer.size();
            caret_moved(t);
        }
        return done();
    }
    if (key == "left" || key == "right") {
        const bool left = key == "left";
        if (!ed) {
            t.move_cursor(0, left ? -1 : 1, m.shift);
            t.view.scroll_to_cursor_pending = true;
        } else if (m.shift) {
            left ? t.select_left() : t.select_right();
        } else {
            left ? t.caret_left() : t.caret_right();
            t.update_completion_mode();
        }
        return done();
    }
    if (key == "escape") {
        datatable::reset_edit_state(t);
        done();
        // With no edit to cancel the key is the window's (it closes the
        // find bar).
        return ed;
    }
    if (key == "delete") {
        if (!ed) return false;
        t.delete_after_caret();
        return done();
    }
    if (key == "backspace") {
        if (ed) {
            t.delete_before_caret();
        } else {
            begin_edit_current(t);
            if (editing(t)) t.delete_before_caret();
        }
        return done();
    }
    if (key == "enter") {
        if (const auto name = selected_completion(t)) {
            t.accept_function_completion(*name);
            return done();
        }
        if (datatable::autocomplete::call_wants_more_args(buffer, t.edit.edit_cursor)) {
            t.insert_at_caret(",");
            return done();
        }
        commit_and_move(t, 1, 0);
        return done();
    }
    if (key == "tab") {
        if (ed && datatable::autocomplete::call_wants_more_args(buffer, t.edit.edit_cursor)) {
            t.insert_at_caret(",");
            return done();
        }
        if (const auto name = selected_completion(t)) {
            t.accept_function_completion(*name);
            return done();
        }
        if (ed && t.accept_inline_suggestion()) return done();
        commit_and_move(t, 0, m.shift ? -1 : 1);
        return done();
    }

    // Typing.
    const std::optional<std::string> typed = k.typed_text();
    if (!typed) return false;
    if (ed) {
        t.insert_at_caret(*typed);
        return done();
    }
    if (!t.view.cursor) return false;
    const datatable::Cell cell = *t.view.cursor;
    t.begin_edit(cell.row, cell.col, std::string(), false, false);
    if (!editing(t)) return true;
    t.edit.edit_in_formula_bar = true;
    // The edit cell is the one begin_edit opened, the current cell it leaves:
    // on a cell a merged block covers, the block's own cell, where the grid
    // shows the text. Writing to the covered cell would hide what was typed.
    t.insert_at_caret(*typed);
    return done();
}

// ---- the text line

ui::Hsla FxTextElement::span_color(const FxTextInputs& in, const formula::lsp::HighlightSegment& span) {
    switch (span.kind) {
        case HighlightKind::Equals:
        case HighlightKind::Plain: return in.operator_color;
        case HighlightKind::Function: return in.keyword_color;
        case HighlightKind::Literal: return in.literal_color;
        case HighlightKind::Tail: return ui::hsla(0.0f, 1.0f, 0.55f, 1.0f);
        case HighlightKind::Reference:
            return in.ref_colors.empty() ? in.text_color : in.ref_colors[span.color % in.ref_colors.size()];
    }
    return in.text_color;
}

std::vector<ui::TextRun> FxTextElement::runs(const FxTextInputs& in) {
    const ui::Font font{in.font, 400, false};
    std::vector<ui::TextRun> out;
    auto add = [&](size_t len, ui::Hsla color) {
        if (len == 0) return;
        ui::TextRun r;
        r.len = len;
        r.font = font;
        r.color = color;
        out.push_back(r);
    };
    if (in.spans.empty()) {
        add(in.text.size(), in.text_color);
        return out;
    }
    size_t at = 0;
    for (const auto& s : in.spans) {
        const size_t b = std::min(s.start, in.text.size()), e = std::min(s.end, in.text.size());
        if (b > at) add(b - at, in.text_color);
        if (e > std::max(b, at)) add(e - std::max(b, at), span_color(in, s));
        at = std::max(at, e);
    }
    add(in.text.size() - at, in.text_color);
    return out;
}

float FxTextElement::x_for(const ui::ShapedLine& line, const std::string& text, uint64_t index) {
    if (text.empty()) return 0;
    if (index >= text.size()) return line.width();
    return line.x_for_index(static_cast<size_t>(index));
}

ui::LayoutId FxTextElement::request_layout(ui::FrameCx& cx) {
    line_height_ = round_px(cx.text_style().resolved_line_height());
    // The layout keeps the style by reference for the frame.
    style_ = ui::Style{};
    style_.width = ui::percent(100);
    style_.height = px(line_height_);
    style_.flex_shrink = 0;
    layout_id_ = cx.layout().add_node(style_, {});
    return layout_id_;
}

void FxTextElement::prepaint(ui::FrameCx& cx, const ui::Bounds& bounds) {
    bounds_ = bounds;
    cx.record(ui::ElementId("fx-text"), {bounds, cx.clip(), nullptr, nullptr, this, cx.hovered(bounds), {}});
    if (in_.focused && in_.sheet) cx.handle_input(in_.focus, std::make_shared<FxInputHandler>(*in_.sheet, bar_));
    std::string display = in_.text;
    std::replace(display.begin(), display.end(), '\n', ' ');
    const std::vector<ui::TextRun> r = runs(in_);
    line_ = cx.text_system().shape_line(display, in_.text_size, r);
    caret_x_ = x_for(line_, in_.text, in_.caret);
    selection_x_.reset();
    if (in_.anchor && !in_.text.empty() && *in_.anchor != in_.caret) {
        const uint64_t s = std::min<uint64_t>(std::min(*in_.anchor, in_.caret), in_.text.size());
        const uint64_t e = std::min<uint64_t>(std::max(*in_.anchor, in_.caret), in_.text.size());
        selection_x_ = std::pair{x_for(line_, in_.text, s), x_for(line_, in_.text, e)};
    }
    ghost_line_.reset();
    if (in_.ghost && !in_.ghost->empty()) {
        ui::TextRun g;
        g.len = in_.ghost->size();
        g.font = ui::Font{in_.font, 400, false};
        g.color = in_.ghost_color;
        ghost_line_ = cx.text_system().shape_line(*in_.ghost, in_.text_size, g);
    }
    // The ghost goes in at the caret, so the text after the caret stands
    // right of it; the room stays while the caret blinks, so that the text
    // does not jump.
    ghost_shift_ = ghost_line_ && !selection_x_ && in_.caret < in_.text.size() ? ghost_line_->width() : 0.0f;
    if (ghost_line_ && !selection_x_) {
        const ui::Bounds g{{bounds.left() + caret_x_, bounds.top()}, {ghost_line_->width(), bounds.height()}};
        cx.record(ui::ElementId("fx-ghost"), {g, cx.clip(), nullptr, nullptr, this, false, {}});
    }
}

void FxTextElement::paint(ui::FrameCx& cx) {
    ui::Painter& painter = cx.painter();
    const float x0 = bounds_.left(), y0 = bounds_.top(), h = bounds_.height();
    if (selection_x_) {
        ui::Quad q;
        q.bounds = ui::Bounds{{x0 + selection_x_->first, y0}, {selection_x_->second - selection_x_->first, h}};
        q.background = in_.selection_color;
        painter.paint_quad(q);
    }
    if (!in_.text.empty() && ghost_shift_ > 0) {
        // The line in two parts: up to the caret, and the rest moved right
        // by the ghost's width.
        const float rest = line_.width() - caret_x_ + 1;
        painter.push_clip(ui::Bounds{{x0 - 1, y0}, {caret_x_ + 1, h}});
        painter.paint_line(line_, {x0, y0}, line_height_);
        painter.pop_clip();
        painter.push_clip(ui::Bounds{{x0 + caret_x_ + ghost_shift_, y0}, {rest, h}});
        painter.paint_line(line_, {x0 + ghost_shift_, y0}, line_height_);
        painter.pop_clip();
    } else if (!in_.text.empty()) {
        painter.paint_line(line_, {x0, y0}, line_height_);
    }
    if (!selection_x_ && in_.show_caret) {
        ui::Quad q;
        q.bounds = ui::Bounds{{x0 + caret_x_, y0}, {1.5f, h}};
        q.background = in_.text_color;
        painter.paint_quad(q);
        if (ghost_line_) painter.paint_line(*ghost_line_, {x0 + caret_x_, y0}, line_height_);
    }
    const ui::ShapedLine line = line_;
    const ui::Bounds b = bounds_;
    std::optional<FxBar::GhostGap> gap;
    if (ghost_shift_ > 0) gap = FxBar::GhostGap{caret_x_, ghost_shift_, in_.caret};
    bar_.update(cx.app(), [&](FxBar& bar, ui::Context<FxBar>&) {
        bar.line_layout = line;
        bar.text_bounds = b;
        bar.ghost_gap = gap;
    });
}

}  // namespace vantorix
