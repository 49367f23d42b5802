// What a plot embedded in the sheet reads of its cells while it is built:
// a cell's typed datum for numeric series and its text as the grid shows it
// (number format applied) for labels. The sheet makes one source per build
// from shared snapshots of its texts, values, data set, style maps and style
// sheet, and its reader of other sheets; later edits do not change it.
#pragma once

#include "datatable/dataset/dataset.h"
#include "datatable/model/cells.h"
#include "datatable/model/pivots.h"
#include "datatable/model/sheet_format.h"
#include "datatable/recalc/eval_snapshot.h"
#include "sheetcore/string_table.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace datatable {
class DataTable;
}

namespace datatable::render {

// A cell read for a plot: Number, Text, Bool or Empty.
struct CellDatum {
    using Data = std::variant<double, std::string, bool, std::monostate>;
    Data data = std::monostate{};

    // "" is Empty; a decimal number (untrimmed) a Number; "true" or "false"
    // in any ASCII case a Bool; anything else Text.
    static CellDatum from_text(std::string_view text);

    bool is_empty() const { return std::holds_alternative<std::monostate>(data); }
    friend bool operator==(const CellDatum&, const CellDatum&) = default;
};

// Where a bulk read puts its cells: room for `n` more cells, Empty, then
// each filled one by its place among them. Places are put once each,
// possibly from several threads at once.
class CellDataSink {
public:
    virtual ~CellDataSink() = default;
    virtual void extend(size_t n) = 0;
    virtual void put(size_t i, CellDatum::Data&& data) = 0;
};

// Nothing fails: missing cells read as Empty or "", unknown style ids as
// "General". A sheet name reads that sheet through the workbook's reader,
// without its number formats.
class PlotCellSource {
public:
    virtual ~PlotCellSource() = default;
    virtual CellDatum cell_datum(std::optional<std::string_view> sheet, uint64_t row, uint64_t col) const = 0;
    virtual std::string cell_display_text(std::optional<std::string_view> sheet, uint64_t row, uint64_t col) const = 0;
    // The data of rows first_row..last_row and columns first_col..last_col,
    // row by row and left to right, each as cell_datum reads it, appended to
    // `out`; the rows appended are returned, and every later row reads
    // Empty. None when the source reads cell by cell only (the default).
    virtual std::optional<uint64_t> cell_data(std::optional<std::string_view> sheet, uint64_t first_row,
                                              uint64_t last_row, uint64_t first_col, uint64_t last_col,
                                              std::vector<CellDatum>& out) const {
        (void)sheet, (void)first_row, (void)last_row, (void)first_col, (void)last_col, (void)out;
        return std::nullopt;
    }
    // The same read into a sink, for a caller that keeps the cells in its
    // own form (by default through cell_data).
    virtual std::optional<uint64_t> cell_data_to(std::optional<std::string_view> sheet, uint64_t first_row,
                                                 uint64_t last_row, uint64_t first_col, uint64_t last_col,
                                                 CellDataSink& out) const;
};

// The source over one sheet's state.
class SheetCellSource final : public PlotCellSource {
public:
    std::shared_ptr<const CellTextMap> cell_texts;
    std::shared_ptr<const CellValueMap> cell_values;
    std::shared_ptr<const sheetcore::StringTable> strings;  // of cell_values' texts
    std::shared_ptr<const Dataset> dataset;
    SheetFormat format;
    std::shared_ptr<const OtherSheetReader> other_sheets;
    // The same cells marked; a literal formatted as text there shows as
    // its text, as on its own sheet.
    std::shared_ptr<const OtherSheetCellReader> other_sheet_cells;
    // The pivot tables placed on the sheet, as last computed.
    std::vector<EmbeddedPivot> pivots;

    // The own sheet's text: a formula's computed value (its text while it has
    // none), an entered text as it is, a stored value, then what a pivot's
    // block shows in an empty cell (its numbers whole), then the data set's
    // header or held rows; none otherwise.
    std::optional<std::string> cell_text_at(uint64_t row, uint64_t col) const;

    CellDatum cell_datum(std::optional<std::string_view> sheet, uint64_t row, uint64_t col) const override;
    std::string cell_display_text(std::optional<std::string_view> sheet, uint64_t row, uint64_t col) const override;
    // The own sheet's cells of a rectangle found by one pass over the text
    // and value maps instead of a lookup per cell, up to the last row that
    // holds anything there. None for another sheet, a sheet over a data
    // set, a rectangle a pivot's block reaches, or one too wide to lay out.
    std::optional<uint64_t> cell_data(std::optional<std::string_view> sheet, uint64_t first_row, uint64_t last_row,
                                      uint64_t first_col, uint64_t last_col,
                                      std::vector<CellDatum>& out) const override;
    std::optional<uint64_t> cell_data_to(std::optional<std::string_view> sheet, uint64_t first_row, uint64_t last_row,
                                         uint64_t first_col, uint64_t last_col, CellDataSink& out) const override;

private:
    // The filled cells of the own sheet's text and value maps within a band
    // of rows, every column, found by the first bulk read: later reads of
    // rows within the band (a plot's other ranges) pick their cells from it
    // instead of passing over the maps again. It belongs to the two maps it
    // was found in; copies of the source share it.
    struct RowBand;
    struct RowBandCache {
        std::mutex mutex;
        std::shared_ptr<const RowBand> band;
        bool tried = false;  // the first bulk read has looked for a band
    };
    std::shared_ptr<const RowBand> row_band(uint64_t first_row, uint64_t last_row) const;
    std::shared_ptr<RowBandCache> row_band_cache_ = std::make_shared<RowBandCache>();

    std::string other_sheet_text(std::string_view sheet, uint64_t row, uint64_t col) const;
};

// A source sharing the sheet's current state.
std::shared_ptr<const PlotCellSource> plot_cell_source(const DataTable& sheet);
// The same as a value, for readers of many cells (a Paper's live data).
SheetCellSource sheet_cell_source(const DataTable& sheet);

}  // namespace datatable::render
