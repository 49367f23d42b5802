// The cross-sheet registries: what a formula on one sheet may read of the
// other sheets of its window. `rebuild_sheet_registries` (VantorApp) takes a
// snapshot of every sheet tab (names and shared, immutable maps; never cell
// data) and installs two look-ups over it into every sheet: a cell's text by
// sheet name, and a Data View sheet's DuckDB source by sheet name. Both only
// read immutable shared data, so the formula engine's pool threads may call
// them while the UI thread installs newer ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/sheet.h"

namespace vantorix {

// One sheet tab as the look-ups see it until the next rebuild.
struct SheetSnapshot {
    std::string name;
    std::shared_ptr<const datatable::CellTextMap> texts;
    std::shared_ptr<const datatable::CellValueMap> values;
    std::shared_ptr<const sheetcore::StringTable> strings;
    std::shared_ptr<const datatable::Dataset> dataset;
    // The cells formatted as text: their literals read as their texts.
    datatable::TextFlags text_flags;
    // One past the last used row: the data set's rows with its header, else
    // the cell texts' extent, and at least the pivots' blocks. Whole columns
    // of the sheet are read to it.
    uint64_t used_rows = 0;
    // The pivot tables placed on the sheet, their results as last computed:
    // an empty cell of a pivot's block reads as the pivot shows it.
    std::vector<datatable::EmbeddedPivot> pivots;
};

struct SourceSnapshot {
    std::string name;
    // None for a sheet without data set or without DuckDB source.
    std::shared_ptr<datatable::LazySource> source;
};

// Sheet names compare with ASCII letters folded; every other byte (UTF-8
// included) must be equal.
bool sheet_names_match(std::string_view a, std::string_view b);

// The first entry of that name (in pane and tab order) is final: a computed
// value shown through its string table (Blank and Formula values show
// empty), else the typed text, else what a pivot's block shows in the cell
// (its numbers whole, its labels as texts), else the data set's text (row 0
// of a Data View its column names; an in-memory set only inside its cached
// rows); "#REF!" for an unknown name. The text is the cell's as it is, never
// quoted.
std::string lookup_sheet_cell_text(const std::vector<SheetSnapshot>& entries, std::string_view name, uint64_t row,
                                   uint64_t col);

// The same text with what it is, for the formula machine: a literal of a
// cell formatted as text, a formula's text result, or input as typed.
datatable::OtherSheetCell lookup_sheet_cell(const std::vector<SheetSnapshot>& entries, std::string_view name,
                                            uint64_t row, uint64_t col);

// The first entry of that name's DuckDB source; none without one.
std::shared_ptr<datatable::LazySource> lookup_sheet_source(const std::vector<SourceSnapshot>& entries,
                                                          std::string_view name);

// The used rows of the first entry of that name; 0 when unknown.
uint64_t lookup_sheet_rows(const std::vector<SheetSnapshot>& entries, std::string_view name);

// The snapshot of one sheet under its tab's name.
SheetSnapshot snapshot_sheet(std::string name, const datatable::DataTable& sheet);

// The look-ups over one snapshot of the window, shared by every sheet.
struct SheetRegistries {
    std::shared_ptr<const std::vector<SheetSnapshot>> sheets;
    std::shared_ptr<const std::vector<SourceSnapshot>> sources;
};

// Installs the look-ups into a sheet, releasing the ones it held: the cell
// reader the evaluator uses for other sheets, their used-row counts and
// their DuckDB sources.
void install_sheet_registries(datatable::DataTable& sheet, const SheetRegistries& registries);

}  // namespace vantorix
