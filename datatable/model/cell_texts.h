// Cell texts and the readers over them. A sheet keeps the text of every cell
// as typed (formulas with their "=") apart from computed values; these are
// the readers that give a cell's text for editing, for display as a value and
// for formula evaluation, plus the canonical text of a typed Data View value
// and the spreadsheet column label; the DataTable member groups `content`
// and `collab`. The DataTable members that store texts and read through the
// sheet's own state live in cell_texts.cpp as well.
#pragma once

#include "datatable/dataset/dataset.h"
#include "datatable/model/cells.h"
#include "sheetcore/cell_store.h"
#include "sheetcore/dates.h"
#include "sheetcore/string_table.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

// The text a data set shows at a grid cell: with a LazySource, row 0 is the
// column names; otherwise rows of the loaded window. Empty outside it.
std::string dataset_cell_text(const Dataset* dataset, uint64_t row, uint64_t col);
// The text of sheet row `row`, column `col` as a frozen row shows it: the
// head rows while they hold the row (Dataset::head_rows), else as above.
std::string frozen_row_text(const Dataset* dataset, uint64_t row, uint64_t col);

// The cell reader handed to formula evaluation against the live sheet: it
// shares the sheet's maps, so the sheet's later writes (which copy a shared
// map first) do not change what it reads.
struct SheetTextReader {
    std::shared_ptr<const CellValueMap> cell_values;
    std::shared_ptr<const sheetcore::StringTable> formula_result_strings;
    std::shared_ptr<const CellTextMap> cell_texts;
    std::shared_ptr<const Dataset> dataset;

    std::string operator()(uint64_t row, uint64_t col) const;
};

// A computed value first, then the typed text, then the data set's rows.
std::string sheet_text_reader(const SheetTextReader& context, uint64_t row, uint64_t col);

// "%Y-%m-%d" and "%Y-%m-%dT%H:%M:%SZ".
std::string format_date_text(const sheetcore::CivilDate& date);
std::string format_timestamp_text(const sheetcore::NaiveDateTime& datetime);

// The canonical text of a value typed into a Data View column: dates, times,
// timestamps and durations in their display form; any other text (and any
// text that does not read as the column's kind) as typed.
std::string normalize_typed_text(const Dataset* dataset, uint64_t col, std::string text);

// Whether a text is a sparkline's payload (U+E000 then "SPK1|"), which
// cells draw as a chart and never show as text.
bool is_sparkline_payload(std::string_view text);

// The column letters of a zero-based column: "A" to "Z", then "AA" ...
std::string column_label(uint64_t col);

// DataTable::content: what the cells hold. The maps are shared with
// background jobs and readers; a writer copies a shared map before changing
// it, so what a job took stays as it was.
struct CellContent {
    std::shared_ptr<sheetcore::CellStore> cell_store = std::make_shared<sheetcore::CellStore>();
    std::shared_ptr<const CellTextMap> cell_texts = std::make_shared<CellTextMap>();
    std::shared_ptr<const CellValueMap> cell_values = std::make_shared<CellValueMap>();
    std::shared_ptr<const sheetcore::StringTable> formula_result_strings = std::make_shared<sheetcore::StringTable>();
    // Raised by every change of content (texts, spills, an installed data
    // set); other parts compare it to notice a change.
    uint64_t change_counter = 0;
    // Raised by every change of cell texts; the grid's cached layout is valid
    // while it holds.
    uint64_t render_generation = 0;
    // Raised by every write of a computed value (values_mut); statistics
    // over what cells show are valid while it and render_generation hold.
    uint64_t values_generation = 0;
    // Raised by every write access to the texts (texts_mut): while it holds
    // and cell_texts is the same map, the texts are what they were.
    uint64_t texts_generation = 0;
    // One past the highest row and column holding an entry in cell_texts;
    // text writers raise a present value, absent means recompute on use.
    std::optional<uint64_t> text_rows_extent = 0;
    std::optional<uint64_t> text_cols_extent = 0;
};

// A structural change of a shared sheet, reported before the sheet changes:
// `count` rows or columns deleted from `at`, or one inserted at `at`.
enum class StructureOpKind : uint8_t { RowDelete = 0, ColDelete = 1, RowInsert = 2, ColInsert = 3 };
struct StructureOp {
    StructureOpKind kind = StructureOpKind::RowDelete;
    uint32_t at = 0;
    uint32_t count = 1;
    friend bool operator==(const StructureOp&, const StructureOp&) = default;
};

// A sort of a shared sheet's rows 0..row1 over the columns 0..col1: entry
// i of `perm` is the row that now stands at row i.
struct SortRangeOp {
    uint32_t row0 = 0;
    uint32_t col0 = 0;
    uint32_t row1 = 0;
    uint32_t col1 = 0;
    std::vector<uint32_t> perm;
    friend bool operator==(const SortRangeOp&, const SortRangeOp&) = default;
};

// One text write of a batch: the text, or none to remove the cell's entry.
struct CellWrite {
    Cell cell;
    std::optional<std::string> text;
};

// DataTable::collab: the collaboration link's hooks. The listener hears
// every stored text unless changes are muted (while a remote change is
// applied).
// Another collaborator's selection on this sheet: its two corners and the
// collaborator's name and colour (hue, saturation, lightness in 0..1).
struct PeerSelection {
    std::string name;
    Cell cursor;
    Cell anchor;
    std::array<float, 3> color{0, 0, 0};
    friend bool operator==(const PeerSelection&, const PeerSelection&) = default;
};

struct CollabHooks {
    std::function<void(const std::array<uint8_t, 16>& sheet, uint64_t row, uint64_t col,
                       const std::optional<std::string>& text)>
        change_listener;
    // Hears structural changes under the same conditions as the listener.
    std::function<void(const std::array<uint8_t, 16>& sheet, const StructureOp& op)> structure_listener;
    std::function<void(const std::array<uint8_t, 16>& sheet, const SortRangeOp& op)> sort_listener;
    std::optional<std::array<uint8_t, 16>> collab_sheet_id;
    bool changes_muted = false;
    // The other collaborators' selections shown on this sheet, in the
    // order the grid draws them (the collaboration client fills it).
    std::vector<PeerSelection> peer_selections;
};

}  // namespace datatable
