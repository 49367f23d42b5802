// The grid's pointer gestures and selection modes (the DataTable member
// group `pointer`): what a press started and its release must end, whether
// the selection was made from the headers, the open context menu and the
// selection posted for the application.
#pragma once

#include "datatable/model/cells.h"
#include "formula/expr.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace datatable {

class DataTable;

// A scrollbar thumb drag: the pointer coordinate along the bar and the
// scroll offset when it was pressed.
struct ThumbDrag {
    float start_position = 0;
    float start_offset = 0;
};

// A column-width drag: the data column, the pointer x of the last step and
// the column's width when pressed, which the release's undo step goes back
// to.
struct ColResizeDrag {
    uint64_t col = 0;
    float last_x = 0;
    float width_before = 0;
};

// A row-height drag: the row's display position, the pointer y of the last
// step and the row's custom height when pressed (none: the default).
struct RowResizeDrag {
    uint64_t view_row = 0;
    float last_y = 0;
    std::optional<float> height_before;
};

// The last press on a column's resize handle, for telling a double press.
struct ResizePress {
    uint64_t col = 0;
    std::chrono::nanoseconds at{0};
};

// Where the grid's context menu is open: the data cell (row 0 for a column
// header) and the pointer position in window coordinates.
struct ContextMenuTarget {
    uint64_t row = 0;
    uint64_t col = 0;
    float x = 0;
    float y = 0;
    friend bool operator==(const ContextMenuTarget&, const ContextMenuTarget&) = default;
};

// The context menu's submenus, opened by hovering their item.
enum class ContextSubmenuKind : uint8_t { ConvertColumn = 0, ConditionalFormat = 1, Merge = 2 };
struct ContextSubmenu {
    ContextSubmenuKind kind = ContextSubmenuKind::ConvertColumn;
    float x = 0;
    float y = 0;
    friend bool operator==(const ContextSubmenu&, const ContextSubmenu&) = default;
};

// The error mark the pointer is over; the grid body shows the error's
// popup for that cell while `hovered` holds.
struct HoveredError {
    bool hovered = false;
    uint64_t row = 0;
    uint64_t col = 0;
    friend bool operator==(const HoveredError&, const HoveredError&) = default;
};

// The pointer over one kind of cell action pill: the cell whose pill area
// it is in, and the cell whose pill itself it is over (the pill may reach
// past its cell). A hover listener sets its field on entering and clears
// it on leaving only while it still names its own cell.
struct PillHover {
    std::optional<Cell> area;
    std::optional<Cell> pill;
    bool on(Cell c) const { return area == c || pill == c; }
};

// The selection as posted for the application: the cursor and the other
// corner (the cursor again for a single cell).
struct SelectionReport {
    Cell cursor;
    Cell anchor;
    friend bool operator==(const SelectionReport&, const SelectionReport&) = default;
};

// A plot card moved (mode 0) or resized by one of its eight handles: 1
// top, 2 bottom, 3 right, 4 left, 5 top-right, 6 top-left, 7 bottom-right,
// 8 bottom-left; kNoPlotDrag while none is. The card records at its press
// the pointer (window px), the plot's anchor, offset and size, its left and
// top in unscrolled sheet px (from column A's left edge and row 1's top)
// and the default row height, and every motion works from those.
inline constexpr uint8_t kNoPlotDrag = 9;
struct PlotDrag {
    uint64_t plot_id = 0;
    float press_x = 0;
    float press_y = 0;
    uint64_t anchor_row = 0;
    uint64_t anchor_col = 0;
    float offset_x = 0;
    float offset_y = 0;
    float width = 0;
    float height = 0;
    float left = 0;
    float top = 0;
    float row_height = 20;
    uint8_t mode = kNoPlotDrag;
};

// The plot's new size and, for the left and top handles, its new left and
// top (the opposite edges stay), for a resize by (dx, dy) from the press:
// at least 80 × 60 px, never left of column A or above row 1.
struct PlotGeometry {
    float width = 0;
    float height = 0;
    float left = 0;
    float top = 0;
};
PlotGeometry plot_resize_geometry(const PlotDrag& drag, float dx, float dy);

// Two presses on one resize handle this close together auto-fit the column.
inline constexpr std::chrono::milliseconds kDoublePressInterval{500};

// DataTable::pointer.
struct GridPointer {
    // The selection was made from the row or the column headers.
    bool whole_rows_selected = false;
    bool whole_cols_selected = false;
    // A row-header, column-header or cell press is in progress.
    bool row_header_drag = false;
    bool col_header_drag = false;
    bool selecting = false;
    // The selected cell was pressed again; its release opens the editor.
    std::optional<Cell> pending_edit_click;
    // The plot card selected on the sheet, by its number.
    std::optional<uint64_t> selected_plot;
    // A card resized since its plot was last rendered: the card renders it
    // at its new size once in its next frame.
    std::optional<uint64_t> plot_resized;
    // The plot whose card's export menu is open.
    std::optional<uint64_t> plot_export_menu;
    // Per plot, the hover region of its picture under the pointer (none
    // over no region); a plot's entry goes when the pointer leaves its card.
    std::unordered_map<uint64_t, std::optional<uint32_t>> plot_hover;
    // The embedded pivot the pivot editor shows, by its id.
    std::optional<std::string> selected_pivot_id;
    // The drag handle's move and the fill handle's drag, with their blocks.
    bool moving_block = false;
    std::optional<formula::CellRange> move_source;
    bool filling = false;
    std::optional<formula::CellRange> fill_source;
    // The cells of the last copy (the selection grown over merged ranges),
    // outlined until a paste; DataTable::mark_copied and clear_copy_marquee
    // are how copy and paste keep it.
    std::optional<formula::CellRange> copy_marquee;
    // The fill handle's double click: fills the selected column down and
    // gives the changed cells (none when nothing was filled). Installed by
    // the fill code; without it the double click only ends the fill drag.
    std::function<std::optional<std::vector<Cell>>(DataTable&)> fill_down;
    std::optional<ThumbDrag> h_scroll_drag;
    std::optional<ThumbDrag> v_scroll_drag;
    std::optional<ColResizeDrag> col_resize_drag;
    std::optional<RowResizeDrag> row_resize_drag;
    std::optional<ResizePress> last_resize_press;
    PlotDrag plot_drag;
    std::optional<ContextMenuTarget> context_menu;
    bool context_menu_column_header = false;
    std::optional<ContextSubmenu> context_submenu;
    HoveredError hovered_error;
    // The cell action pills: Resample, Inspect and the solver's, and the
    // cell the last Inspect press pinned (its pill stays shown).
    PillHover resample_hover;
    PillHover inspect_hover;
    PillHover solver_hover;
    std::optional<Cell> inspected_cell;
    // Read and cleared by the application.
    std::optional<SelectionReport> pending_selection_report;

    // Some gesture waits for its release.
    bool drag_active() const {
        return col_resize_drag || row_resize_drag || h_scroll_drag || v_scroll_drag || moving_block || filling ||
               selecting || row_header_drag || col_header_drag || plot_drag.mode != kNoPlotDrag;
    }
};

}  // namespace datatable
