// The one builder of a grid cell, for a plain sheet's rows and a data
// set's alike: the cell box (fill, grid lines, style borders, find hits,
// the error mark, the pointer handlers) and the text box the row's text
// layer places over it (formatted text, sparkline chart or the in-cell
// editor line, running over empty neighbours in the scrolled part). What
// sets the layouts apart is said by `CellBand`. Shared by the render
// room's sources only.
#pragma once

#include "datatable/render/frame_context.h"

#include <functional>
#include <string>

namespace datatable::grid_frame {

// The layout a row belongs to. A plain sheet's cells have 0.5 rem insets,
// merged ranges and spill marks; a data set's have 0.75 rem and 3 px
// insets, a right-aligned number switching to the left past W - 24, and
// no merged boxes.
enum class CellLayout : uint8_t { Sheet, DataSet };

// A cell's input text and whether it is the sheet's own (only those are
// formulas).
struct CellInput {
    std::string text;
    bool own = true;
};

// What one band of cells is.
struct CellBand {
    CellLayout layout = CellLayout::Sheet;
    const BandIds* ids = nullptr;
    // The scrolled part: texts may run over empty neighbours.
    bool spreads = true;
    // A data set's frozen band, which reads its records from the head rows.
    bool head = false;
    // The cell's input text, and whether the neighbour at (row, col) stops
    // a spreading text.
    CellInput (*input)(const CellContext& cx, Cell cell, bool head) = nullptr;
    bool (*occupied)(const CellContext& cx, uint64_t row, uint64_t col, bool head) = nullptr;
};

// The cell at column position k of `row`, whose box starts `x` px into
// its part.
CellPair build_band_cell(const FrameContext& fx, const BandRow& row, uint64_t k, float x, const CellBand& band);

// On (the default), a left-aligned text of a data set's cell that its box
// clips is shaped only as far as the box can show it; off, it keeps the
// longer prefix every such text keeps (frames drawn both ways compare
// equal).
void set_text_cut_to_box(bool on);

// One row of either layout: its display position and data row, what it
// looks like, and the column positions of its parts.
struct RowSpec {
    bool frozen = false;  // a row of the frozen band
    uint64_t view_row = 0;
    uint64_t data_row = 0;
    float height = 20;
    bool selected = false;  // a whole-row selection covers it
    bool striped = false;   // painted `cell_alt_bg` where no cell paints
    float header_padding_rem = 0.5f;
    // The frozen part's positions 0 .. frozen_cols - 1 behind a divider of
    // colour `divider`, and the scrolled part's first .. end - 1.
    uint64_t frozen_cols = 0;
    ui::Hsla divider;
    uint64_t first = 0;
    uint64_t end = 0;
};

// The row: its header, its frozen part (clipped at its right edge, so that
// a frozen text never paints over scrolled cells) when it has frozen
// columns, and its scrolled part shifted by the scroll remainder; each
// part a list of the cell boxes `cell(k, x, in_frozen)` builds under a
// text layer.
ui::AnyElement build_band_row(const FrameContext& fx, const RowSpec& spec,
                              const std::function<CellPair(uint64_t k, float x, bool in_frozen)>& cell);

}  // namespace datatable::grid_frame
