// How the sheet's cells look and join: the style-id maps of cells, columns
// and rows with the sheet's StyleSheet, and the merged ranges; the DataTable
// member group `format`. Every member is shared and replaced whole (a writer
// copies a shared map first), so undo steps, background jobs and painters
// may hold an older version unchanged.
#pragma once

#include "datatable/model/cells.h"
#include "sheetcore/merge_map.h"
#include "sheetcore/style.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace datatable {

// Style ids (never 0 in a map: 0 is the default style).
using CellStyleMap = CellKeyed<uint16_t>;
using AxisStyleMap = std::unordered_map<uint64_t, uint16_t>;
// Type flags, one byte each (bit 0: the cell reads as text).
using CellFlagMap = CellKeyed<uint8_t>;
using AxisFlagMap = std::unordered_map<uint64_t, uint8_t>;

// How a merge joins the selection: one range over it, one per row, or one
// per column.
enum class MergeMode : uint8_t { All = 0, Horizontal = 1, Vertical = 2 };

// A merge waiting for the user's confirmation that texts may go.
struct PendingMerge {
    MergeMode mode = MergeMode::All;
    bool center = false;
};

// DataTable::format.
struct SheetFormat {
    std::shared_ptr<const CellStyleMap> cell_styles = std::make_shared<CellStyleMap>();
    std::shared_ptr<const AxisStyleMap> row_styles = std::make_shared<AxisStyleMap>();
    std::shared_ptr<const AxisStyleMap> col_styles = std::make_shared<AxisStyleMap>();
    std::shared_ptr<const CellFlagMap> cell_type_flags = std::make_shared<CellFlagMap>();
    std::shared_ptr<const AxisFlagMap> row_type_flags = std::make_shared<AxisFlagMap>();
    std::shared_ptr<const AxisFlagMap> col_type_flags = std::make_shared<AxisFlagMap>();
    sheetcore::SharedStyleSheet style_sheet = std::make_shared<sheetcore::StyleSheet>();
    std::shared_ptr<const sheetcore::MergeMap> merges = std::make_shared<sheetcore::MergeMap>();
    std::optional<PendingMerge> pending_merge;
};

// The ranges a merge of the rectangle makes: none for Horizontal over one
// column or Vertical over one row.
std::vector<sheetcore::MergeRange> merge_ranges_for_mode(MergeMode mode, const sheetcore::CellRect& rect);
// Whether a cell of a range other than its anchor holds a non-empty text.
bool ranges_would_discard_text(const std::vector<sheetcore::MergeRange>& ranges, const CellTextMap& texts);
// The anchors of the stored ranges that share a cell with the rectangle.
std::vector<Cell> merges_intersecting(const sheetcore::MergeMap& merges, const sheetcore::CellRect& rect);

// The style id that applies to a cell: its own, else its column's, else its
// row's; 0 (the default style) when none has one.
uint16_t effective_style_id(const SheetFormat& format, uint64_t row, uint64_t col);

// The text flag as formulas read it: the first entry of the cell's own
// type flags, else its row's, else its column's; only bit 0 of that entry
// counts, so a cell entry 0 hides a text row or column. The maps are shared
// with the sheet as they were when taken.
struct TextFlags {
    std::shared_ptr<const CellFlagMap> cells;
    std::shared_ptr<const AxisFlagMap> rows;
    std::shared_ptr<const AxisFlagMap> cols;
    // Some map holds an entry: without one no cell is text and a read asks
    // nothing more.
    bool any = false;

    static TextFlags of(const SheetFormat& format);
    bool text_at(uint64_t row, uint64_t col) const;
};

// Whether a flagged cell's text reads as text: every text but the empty one
// and one beginning with "=" (a formula, which reads as it is).
inline bool reads_as_flagged_text(std::string_view text) { return !text.empty() && text.front() != '='; }

// Whether a cell's text, written by the user (not a computed value), reads
// as a text by the flag: the readers hand it to the by-name functions and
// the array functions quoted with "'".
inline bool literal_reads_as_text(const TextFlags& flags, uint64_t row, uint64_t col, std::string_view text) {
    return flags.any && reads_as_flagged_text(text) && flags.text_at(row, col);
}

// The cells of `texts` holding a literal whose text flag differs between
// the two versions of the flags, row by row: the cells whose formula readers
// read anew.
std::vector<Cell> text_flag_changes(const CellTextMap& texts, const TextFlags& before, const TextFlags& after);

// The same for a data set's rows in memory (entry i is sheet row
// first_row + i): its cells without a typed text in `texts` whose literal's
// text flag differs, row by row.
std::vector<Cell> text_flag_changes(const std::vector<std::vector<std::string>>& rows, uint64_t first_row,
                                    const CellTextMap& texts, const TextFlags& before, const TextFlags& after);

}  // namespace datatable
