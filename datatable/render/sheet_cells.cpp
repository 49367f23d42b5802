// The cells of a plain sheet's rows: what their text is and what stops a
// text running over its neighbours, for the cell builder (cell_builder.cpp)
// that draws them in the plain layout (merged ranges as one box, spill
// marks); and what both layouts' cells share: the filter button, the cell
// presses and the conditional style.
#include "datatable/data_table.h"
#include "datatable/render/cell_builder.h"
#include "datatable/render/frame_context.h"

#include "platform/ui/window.h"

#include <algorithm>
#include <string>

namespace datatable::grid_frame {

namespace {
constexpr float kFilterButtonWidth = 18;
constexpr float kFilterButtonRight = 2;
constexpr float kFilterIconSize = 12;
}  // namespace

// The button at the right of a cell box spanning x .. x + width of the
// text layer.
ui::AnyElement filter_button(const FrameContext& fx, const char* funnel_id, uint64_t col, float x, float width) {
    ui::Div button = ui::div();
    button.id(ui::ElementId(funnel_id, col))
        .absolute()
        .left(ui::px(x + width - kFilterButtonRight - kFilterButtonWidth))
        .top(ui::px(0))
        .h_full()
        .w(ui::px(kFilterButtonWidth))
        .flex_row()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .capture_any_mouse_down(on_sheet<ui::MouseDownEvent>(fx.sheet, [col](DataTable& t, const ui::MouseDownEvent& e, ui::Window& w) {
            if (e.button != ui::MouseButton::Left) return;
            w.stop_propagation();
            t.toggle_filter_popup(col);
        }))
        .child(ui::svg().path("icons/funnel.svg").size(ui::px(kFilterIconSize)).text_color(fx.colors.accent));
    return button.into_any();
}

// The left press selects `target`, the right press opens its menu; both
// focus the grid first. One listener for both buttons: every cell in view
// carries it.
void attach_cell_presses(ui::Div& box, const FrameContext& fx, Cell target) {
    const ui::FocusHandle focus = fx.focus;
    box.on_any_mouse_down(on_sheet<ui::MouseDownEvent>(fx.sheet, [target, focus](DataTable& t, const ui::MouseDownEvent& e, ui::Window& w) {
        if (e.button == ui::MouseButton::Left) {
            w.focus(focus);
            t.pointer.context_menu.reset();
            t.click_cell(target.row, target.col, e.modifiers.shift, e.modifiers.control, e.click_count);
        } else if (e.button == ui::MouseButton::Right) {
            w.focus(focus);
            t.cell_context_menu(target.row, target.col, e.position.x, e.position.y);
        }
    }));
}

std::optional<ConditionalStyle> conditional_style_at(const CellContext& cx, uint64_t row, uint64_t col,
                                                     std::string_view shown) {
    if (!cx.conditional) return std::nullopt;
    // A computed number counts whole, as the rule's statistics count it.
    if (cx.values)
        if (const auto v = cx.values->find(Cell{row, col}); v != cx.values->end() && v->second.is_number())
            return evaluate_conditional_rules(row, col, shown, v->second.as_number(), *cx.conditional);
    return evaluate_conditional_rules(row, col, shown, *cx.conditional);
}

namespace {

// A plain sheet's input text of a cell: its own text, else a spilled
// value's text; both count as its own.
CellInput sheet_input(const CellContext& cx, Cell cell, bool) {
    if (const auto t = cx.texts->find(cell); t != cx.texts->end()) return {t->second, true};
    if (cx.spill_keys->count(cell))
        if (const auto v = cx.values->find(cell); v != cx.values->end()) return {v->second.display(*cx.strings), true};
    return {};
}

// Whether the neighbour at (row, col) stops a spreading text.
bool sheet_occupied(const CellContext& cx, uint64_t row, uint64_t col, bool) {
    const Cell cell{row, col};
    // A merged block is one cell of its own, its covered cells too: no
    // text runs over it.
    if (const sheetcore::MergeMap& merges = *cx.format.merges; !merges.empty() && merges.merge_at(row, col))
        return true;
    if (const auto t = cx.texts->find(cell); t != cx.texts->end() && !t->second.empty()) return true;
    if (cx.values->count(cell)) return true;
    return cx.edit_cell == cell;
}

CellPair build_cell(const FrameContext& fx, const BandRow& brow, uint64_t k, float x, const BandIds& ids, bool spreads) {
    CellBand band;
    band.layout = CellLayout::Sheet;
    band.ids = &ids;
    band.spreads = spreads;
    band.input = sheet_input;
    band.occupied = sheet_occupied;
    return build_band_cell(fx, brow, k, x, band);
}

}  // namespace

CellPair render_sheet_cell(const FrameContext& fx, const BandRow& row, uint64_t k, float x, const BandIds& ids) {
    return build_cell(fx, row, k, x, ids, true);
}

CellPair render_sheet_frozen_cell(const FrameContext& fx, const BandRow& row, uint64_t k, float x, const BandIds& ids) {
    return build_cell(fx, row, k, x, ids, false);
}

}  // namespace datatable::grid_frame
