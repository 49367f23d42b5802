// The project model: a `Project` with its tabs and `ProjectSheet`s, as the
// project writer reads it and the project reader fills it. Sheets hold their
// grid as texts, with the stored inputs that differ from it (`cell_edits`)
// and every per-sheet record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "projectdef/model/conditional_rule.h"
#include "projectdef/model/project_records.h"
#include "projectdef/model/sheet_records.h"

namespace projectdef {

// The extent of a collected sheet's grid of typed cells: a worksheet's
// rows and columns.
inline constexpr std::uint64_t kGridRows = 1'048'576;
inline constexpr std::uint64_t kGridCols = 16'384;

struct ProjectSheet {
    // Data.
    std::vector<std::string> column_names;
    // The grid: entry c of row r is the text of data row r, data column c;
    // rows may be shorter than others. A collected sheet's cell past
    // `kGridRows` by `kGridCols` is one of `cell_edits` instead, so that a
    // cell far down or far right costs a record, not a grid up to it.
    std::vector<std::vector<std::string>> rows;
    std::vector<CellEdit> cell_edits;

    // View state. Display orders are data indexes; empty means natural order.
    std::vector<std::uint64_t> visible_rows;
    std::vector<std::uint64_t> visible_cols;
    std::vector<std::uint64_t> hidden_rows;
    std::vector<float> col_widths;  // pixels, by data column
    std::uint64_t frozen_rows = 0;
    std::uint64_t frozen_cols = 0;
    std::uint64_t first_visible_row = 0;
    float h_scroll = 0.0f;
    std::optional<std::uint64_t> cursor_row;
    std::optional<std::uint64_t> cursor_col;

    // Query the sheet's data came from.
    std::optional<std::string> query_sql;
    std::optional<std::string> query_source_sheet;
    std::optional<QueryOrigin> query_origin;

    // Formatting and objects.
    std::vector<PlotRecord> plots;
    std::vector<CellStyleRecord> cell_styles;
    std::vector<AxisStyleRecord> row_styles;
    std::vector<AxisStyleRecord> col_styles;
    std::vector<CellTypeFlagRecord> cell_type_flags;
    std::vector<AxisTypeFlagRecord> row_type_flags;
    std::vector<AxisTypeFlagRecord> col_type_flags;
    std::vector<EmbeddedPivotRecord> embedded_pivots;
    std::vector<MergeRecord> merges;
    std::optional<SheetFilterState> filter_state;
    std::vector<ConditionalRule> conditional_rules;
    ExcelSheetExtras excel;
    // The blocks of the sheet's array formulas, by anchor, and whether the
    // list is whole: every anchor whose block was larger than one cell is
    // in it, so an anchor left out had none. Not whole in files written
    // before the blocks were kept and when a record of the list does not
    // read; the anchors it leaves out are then sized from their formulas
    // and the texts beside them.
    std::vector<ArrayBlockRecord> array_blocks;
    bool array_blocks_complete = false;

    // The sheet's data as Parquet, for sheets backed by a data set.
    std::optional<std::string> parquet_data;
    // A Data View's sort and derived columns, which its Parquet data does
    // not carry (the derived columns only as values); none for other sheets
    // and for a Data View with neither.
    std::optional<DataViewRecord> data_view;
    // The first row names the columns: the sheet held a file or a query
    // result loaded whole (its header row first), or was such a sheet.
    bool first_row_names = false;

    friend bool operator==(const ProjectSheet&, const ProjectSheet&) = default;
};

struct Project {
    std::string name;
    std::optional<std::string> author;
    std::string created_at;  // as stored
    std::string updated_at;
    std::uint64_t active_sheet = 0;
    std::optional<std::string> plot_theme_id;
    std::array<std::uint8_t, 16> project_id{};  // a UUID
    std::vector<WarehouseConnection> connections;
    std::uint32_t warehouse_query_counter = 0;
    std::vector<QueryTabRecord> query_tabs;
    std::vector<DefinedName> defined_names;
    std::vector<TabMeta> tabs;
    std::vector<ProjectSheet> sheets;
    std::vector<MacroRecord> macros;
    std::optional<std::string> macros_js;
    std::vector<PaperRecord> papers;
    std::vector<ResourceRecord> resources;
    std::vector<FolderRecord> folders;
    // Filled by the reader; the writer takes the key as an argument instead.
    std::optional<std::array<std::uint8_t, 32>> embedded_credential_key;
    // What a package this program wrote holds but could not be read (a
    // damaged part), one text naming each; filled by the reader, never
    // written. The rest of the project is read as for a file without it.
    std::vector<std::string> read_warnings;
    // Value fields of the workbook's own pivot tables whose aggregation has
    // no form here and was read as a sum; filled by the reader, for the
    // open's notice of what the file holds that is not kept.
    std::uint64_t pivot_aggregations_read_as_sum = 0;
    // Formula cells of a workbook whose formulas are not read as text (xls,
    // xlsb, ods), read as their cached values; for the same notice.
    std::uint64_t formulas_kept_as_values = 0;

    // A new project (random id) named after `path`'s stem, with one empty
    // sheet and a sheet tab of that name. Defined with the CSV import.
    static Project single_sheet(std::string_view path);

    friend bool operator==(const Project&, const Project&) = default;
};

}  // namespace projectdef
