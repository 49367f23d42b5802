// Inside the grid's render: what one frame computes once and hands to the
// builders of its header row, row headers and rows, and the listener
// helper that reaches the sheet through its weak handle. Shared by the
// render room's sources only.
#pragma once

#include "datatable/conditional/conditional_format.h"
#include "datatable/dataset/data_link.h"
#include "datatable/model/autofilter.h"
#include "datatable/model/cells.h"
#include "datatable/model/hyperlinks.h"
#include "datatable/model/sheet_format.h"
#include "datatable/model/view_state.h"
#include "datatable/render/grid_frame_state.h"
#include "datatable/render/grid_geometry.h"
#include "datatable/render/overlay_geometry.h"
#include "sheetcore/string_table.h"
#include "formula/expr.h"
#include "formula/lsp.h"
#include "platform/ui/app.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"
#include "platform/ui/text.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace datatable {

class DataTable;

namespace grid_frame {

// The theme colours the frame paints with, copied once per frame.
struct Colors {
    ui::Hsla header_bg, header_text, header_border, grid_line, selection_bg, cursor_bg, cell_alt_bg;
    ui::Hsla bg_panel, border_subtle, text_primary, text_muted, accent;
    ui::Hsla cell_text, cell_bg, console_error, bg_app;
    // The overlay's: outlines of the edited cell and of references, and the
    // formula popup's surface.
    ui::Hsla cursor_border, formula_ghost, formula_keyword, formula_operator, formula_literal;
    std::vector<ui::Hsla> formula_refs;
    ui::Hsla autocomplete_bg, autocomplete_border, autocomplete_sel_bg, autocomplete_text, autocomplete_hint;

    // Slot s of the reference palette, `accent` when it is empty.
    ui::Hsla ref_color(uint64_t slot) const {
        return formula_refs.empty() ? accent : formula_refs[slot % formula_refs.size()];
    }
};

// What the cells of one frame read of the sheet: shared maps taken once,
// so every cell of the frame sees the same version.
struct CellContext {
    std::shared_ptr<const CellTextMap> texts;
    std::shared_ptr<const CellValueMap> values;
    std::shared_ptr<const sheetcore::StringTable> strings;
    std::shared_ptr<const CellSet> spill_keys;
    // Array formulas whose block the user cleared from outside its anchor:
    // they show nothing until typed again or the clearing is undone. Few on
    // any sheet, usually none.
    CellSet cleared_blocks;
    SheetFormat format;
    std::shared_ptr<const HyperlinkMap> links;
    SheetAutoFilter filter;
    bool formula_view = false;
    // The open in-cell editor's cell and text.
    std::optional<Cell> edit_cell;
    std::string edit_buffer;
    // The ghost text shown at the editor's caret.
    std::string edit_ghost;
    // The editor's caret, selection, blink phase and formula tokens.
    uint64_t edit_cursor = 0;
    std::optional<std::pair<uint64_t, uint64_t>> edit_selection;
    bool caret_visible = false;
    std::vector<formula::lsp::HighlightSegment> edit_spans;
    // Find hits, painted while the find bar highlights them.
    std::shared_ptr<const CellSet> search_hits;
    std::optional<Cell> current_hit;
    std::vector<EmbeddedPivot> pivots;
    // A data-set sheet's rows and derived columns, as the frame found them.
    std::shared_ptr<const Dataset> dataset;
    std::shared_ptr<const DerivedColumns> derived;
    // The sheet's conditional rules, while it has any.
    std::optional<ConditionalEvalContext> conditional;
    // The cells in view waiting for an unsolved solver goal (their texts are
    // drawn faint); none while no goal is pending.
    std::shared_ptr<const CellSet> dimmed;
};


// What one frame shares with every row and header it builds.
struct FrameContext {
    ui::WeakEntity<DataTable> sheet;
    ui::FocusHandle focus;
    Colors colors;
    float font_size = 12;
    std::string font_family;  // the cell font (measures auto-fit widths too)
    // The family the editor line shapes a cell without a font of its own in.
    std::string editor_family;
    bool with_dataset = false;
    float row_height = 20;
    DisplayColumns cols;
    ColumnList visible_cols;
    ColumnSpan span;
    std::shared_ptr<const std::vector<std::string>> labels;
    std::optional<formula::CellRange> selection;
    std::optional<Cell> cursor;
    bool whole_rows_selected = false;
    bool whole_cols_selected = false;
    uint64_t frozen_rows = 0;
    float rem = 16;  // the window's rem size, px
    // The window's size, and the bottom edge of the column header row in
    // window coordinates (the body's top as last laid out minus the frozen
    // rows; 0 before the first layout): where a column menu opens.
    ui::Size window_size;
    float header_bottom = 0;
    CellContext cells;
    ui::TextSystem* text = nullptr;
    std::shared_ptr<FrameStats> stats;

    uint64_t col_at(uint64_t p) const { return mapped_position(visible_cols, p); }
};

// The overlay layer above the body's rows: selection and handles, copy
// marquee, formula markers (the clipped list) and the formula popup (the
// free list). `body_height` is the body's height on screen.
ui::AnyElement grid_overlays(const FrameContext& fx, const DataTable& sheet, double body_height);

// A listener that runs `f(sheet, event, window)` inside an update of the
// sheet, and does nothing once the sheet is gone.
template <class E, class F>
ui::Listener<E> on_sheet(const ui::WeakEntity<DataTable>& sheet, F f) {
    return [sheet, f](const E& e, ui::Window& w, ui::App& app) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { f(t, e, w); });
    };
}

// What a header's gestures do: a left press (with Shift), a right press
// at the pointer and the pointer entering it, by display position.
struct HeaderGestures {
    void (DataTable::*press)(uint64_t index, bool shift);
    void (DataTable::*menu)(uint64_t index, float x, float y);
    void (DataTable::*drag_over)(uint64_t index);
};
// Attaches them to a header; both presses focus the grid first.
void attach_header_gestures(ui::Div& header, const FrameContext& fx, uint64_t index, const HeaderGestures& g);

// The column header row.
ui::AnyElement column_header_row(const FrameContext& fx);

// The row of display position `view_row` (the frozen band's and the
// body's alike), `height` px tall; `upper_row` is the data row drawn above
// it (none for the first), whose bottom borders its cells share.
ui::AnyElement grid_row(const FrameContext& fx, uint64_t view_row, uint64_t data_row, float height,
                        std::optional<uint64_t> upper_row);

// One cell of a plain sheet's row: the cell box for the row's cell list,
// and what the text layer over the list places (absolutely, at the cell's
// x): the text box and the filter button, each null when there is none.
struct CellPair {
    ui::AnyElement box;
    ui::AnyElement text;
    ui::AnyElement button;
    float width = 0;  // the cell box's
};
// The ids of a band of cells: the cell box, the cover box of a covered
// merged cell, the filter button, and the cell's text box.
struct BandIds {
    const char* cell;
    const char* cover;
    const char* funnel;
    const char* text;
};
// The row a band builds cells for.
struct BandRow {
    uint64_t row = 0;
    std::optional<uint64_t> upper_row;
    float height = 20;
    // The scrolled positions in view, inclusive: texts spread only inside.
    uint64_t first = 0;
    uint64_t end = 0;
    // A row of the frozen band: the texts of merged ranges of two or more
    // rows are left to the band's block layer (band_merged_texts), which
    // builds them with `block_text` over the block's whole height.
    bool band = false;
    bool block_text = false;
};
// A scrolled cell at column position k whose box starts `x` px into its
// band: its text may run over empty neighbours between `first` and `end`.
CellPair render_sheet_cell(const FrameContext& fx, const BandRow& row, uint64_t k, float x, const BandIds& ids);
// The texts of the merged ranges of two or more rows whose anchors lie in
// the frozen band's `band` rows: each placed over its whole block in its
// pane, for the band (which clips at its bottom) to draw above its rows.
std::vector<ui::AnyElement> band_merged_texts(const FrameContext& fx, const SheetView& view, uint64_t band);
// A frozen cell: its text stays in its own box.
CellPair render_sheet_frozen_cell(const FrameContext& fx, const BandRow& row, uint64_t k, float x, const BandIds& ids);

// Shared by the cell bands of both layouts.
// The cell presses: the left one selects `target`, the right one opens
// its menu; both focus the grid first.
void attach_cell_presses(ui::Div& box, const FrameContext& fx, Cell target);
// The filter button (id `funnel_id`, col) at the right of a cell box that
// spans x .. x + width of its text layer.
ui::AnyElement filter_button(const FrameContext& fx, const char* funnel_id, uint64_t col, float x, float width);
// What the sheet's conditional rules give a cell showing `shown`.
std::optional<ConditionalStyle> conditional_style_at(const CellContext& cx, uint64_t row, uint64_t col,
                                                     std::string_view shown);
// The row header's padding on each side, rem: a Data View's and a plain
// sheet's.
inline constexpr float kDatasetRowHeaderPaddingRem = 0.75f;
inline constexpr float kSheetRowHeaderPaddingRem = 0.5f;

// The row header of display position `view_row` (data row `data_row`)
// with its resize strip, in the ids of its layout and band;
// `padding_rem` is its horizontal padding.
ui::AnyElement row_header(const FrameContext& fx, bool frozen, uint64_t view_row, uint64_t data_row, bool selected,
                          float padding_rem);

// The rows of a sheet with a data set (dataset_rows.cpp): the frozen band's
// row of display position `view_row` (frozen row index) and the body's.
// `view` is the sheet's view state the frame's row list lays out.
ui::AnyElement render_frozen_row(const FrameContext& fx, const SheetView& view, uint64_t view_row);
ui::AnyElement render_dataset_row(const FrameContext& fx, const SheetView& view, uint64_t list_index);

// The error card under the hovered formula cell showing an error, for the
// overlay's free list (error_card.cpp); none when nothing is explained.
std::optional<ui::AnyElement> error_card(const FrameContext& fx, const DataTable& sheet,
                                         const overlay::OverlayLayout& layout);
// An item of the overlay's clipped list and where it lies.
struct PlacedItem {
    overlay::OverlayRect rect;
    ui::AnyElement item;
};
// A plain sheet's merged ranges of two or more rows over the body, each one
// block with its anchor's text, for the overlay's clipped list
// (merged_blocks.cpp); a block anchored in the frozen band without text.
std::vector<PlacedItem> merged_blocks(const FrameContext& fx, const DataTable& sheet,
                                      const overlay::OverlayLayout& layout);
// The filter range's 1 px outline, for the overlay's clipped list, and the
// column filter popup under its column's header, for the free list
// (filter_popup.cpp); none while the filter is off or the popup closed.
std::optional<PlacedItem> filter_outline(const FrameContext& fx, const DataTable& sheet,
                                         const overlay::OverlayLayout& layout);
std::optional<ui::AnyElement> filter_popup(const FrameContext& fx, const DataTable& sheet,
                                           const overlay::OverlayLayout& layout);
// The validation rules' chevrons, the open dropdown, the refused value's
// card, the flag markers and the flagged cell's card, for the free list
// (validation_popups.cpp).
std::vector<ui::AnyElement> validation_popups(const FrameContext& fx, const DataTable& sheet,
                                              const overlay::OverlayLayout& layout);
// The cell action pills (Resample, Inspect, Solve) of the cells in view,
// for the overlay's free list (cell_pills.cpp); none before the first
// render stored the sheet's handle.
std::vector<ui::AnyElement> cell_pills(const FrameContext& fx, const DataTable& sheet,
                                       const overlay::OverlayLayout& layout);
// The cell context menu with its open submenu while `context_menu` is set,
// for the overlay's free list (context_menu_view.cpp).
std::optional<ui::AnyElement> context_menu(const FrameContext& fx, const DataTable& sheet);
// The frames of the sheet's pivots with their pencil buttons, for the
// overlay's free list (pivot_frames.cpp).
std::vector<ui::AnyElement> pivot_frames(const FrameContext& fx, const DataTable& sheet,
                                         const overlay::OverlayLayout& layout);
// The Go To Cell dialog while the go-to box is open, for the overlay's free
// list (goto_dialog.cpp).
std::optional<ui::AnyElement> goto_dialog(const FrameContext& fx, const DataTable& sheet);

}  // namespace grid_frame
}  // namespace datatable
