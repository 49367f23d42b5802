// A Spreadsheet-mode sheet as its project record and back: the grid's
// texts (a formula's row text is the value it shows, and its cell edit
// carries that value), the view (columns, widths, visible and hidden rows,
// frozen panes, cursor, scroll, the autofilter) and the metadata that lives
// on the sheet (styles, type flags, merges, row heights, hidden columns,
// hyperlinks, validations).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatable/data_table.h"
#include "datatable/editing/validation.h"
#include "platform/core/result.h"
#include "projectdef/model/project.h"
#include "projectdef/records/sheet_meta.h"

namespace projectdef {

// What the window keeps beside a sheet: the extras read when its file was
// opened and the embedded pivots' definitions (the sheet holds only where
// each one sits).
struct CollectOptions {
    std::string_view sheet_name;
    const ExcelSheetExtras* window_extras = nullptr;
    const std::vector<EmbeddedPivotRecord>* window_pivots = nullptr;
};

// The record of the sheet as it stands. The window's extras supply only
// what the sheet has no model for (tab colour, the workbook's autofilter
// range); everything the sheet holds is taken from it. Row heights are
// written in points (pixels × 0.75). A Data View carries its relation as
// Parquet bytes; a failed export fails the collection with its text. A
// sheet over an in-memory data set writes the data set's rows (row 0 the
// header) with its own texts over them. Pivot i takes its definition from
// the window's record i and its anchor from the sheet.
platform::Result<ProjectSheet> collect_sheet_record(const datatable::DataTable& sheet, const CollectOptions& options = {});

// collect_sheet_record in two halves, so the UI thread only takes the
// snapshot: it shares the sheet's maps (which the sheet copies before its
// next change while the snapshot holds them), copies the view's lists and
// exports a Data View's relation; the record is built from it anywhere.
struct SheetSnapshot {
    std::optional<std::string> parquet_data;
    std::optional<DataViewRecord> data_view;  // a Data View's sort and derived columns
    std::shared_ptr<const datatable::Dataset> dataset;  // rows written under the texts
    // The first row names the columns (a data set loaded whole, or such a
    // sheet reopened).
    bool first_row_names = false;
    std::shared_ptr<const datatable::CellTextMap> cell_texts;
    std::shared_ptr<const datatable::CellValueMap> cell_values;
    std::shared_ptr<const datatable::AnchorMap> spill_anchors;  // spilled cell -> its anchor
    std::shared_ptr<const sheetcore::StringTable> result_strings;
    std::vector<std::string> column_names;
    std::vector<float> col_widths;
    std::vector<std::uint64_t> visible_rows, visible_cols, hidden_rows, hidden_cols;
    std::vector<std::pair<std::uint64_t, float>> row_heights;  // pixels
    std::uint64_t frozen_rows = 0, frozen_cols = 0;
    float h_scroll = 0.0f;
    std::optional<datatable::Cell> cursor;
    std::vector<datatable::EmbeddedPivot> embedded_pivots;
    std::vector<datatable::EmbeddedPlot> plots;
    sheetcore::SharedStyleSheet style_sheet;
    std::shared_ptr<const datatable::CellStyleMap> cell_styles;
    std::shared_ptr<const datatable::AxisStyleMap> row_styles, col_styles;
    std::shared_ptr<const datatable::CellFlagMap> cell_type_flags;
    std::shared_ptr<const datatable::AxisFlagMap> row_type_flags, col_type_flags;
    std::shared_ptr<const sheetcore::MergeMap> merges;
    std::shared_ptr<const datatable::HyperlinkMap> hyperlinks;
    std::shared_ptr<const datatable::ValidationRules> validations;
    std::shared_ptr<const datatable::ConditionalRules> conditional_rules;
    std::optional<SheetFilterState> filter_state;
    std::optional<RgbaColor> tab_color;
    std::optional<CellRange> autofilter;
    std::vector<EmbeddedPivotRecord> window_pivots;
    // Every block the sheet's formulas drew larger than one cell, by anchor.
    std::vector<ArrayBlockRecord> array_blocks;
};
platform::Result<SheetSnapshot> take_sheet_snapshot(const datatable::DataTable& sheet, const CollectOptions& options = {});
ProjectSheet sheet_record_from_snapshot(const SheetSnapshot& snapshot);

struct RestoreOptions {
    std::string_view sheet_name;
    // The file came from another program (xls, xlsx, ods, csv, tsv): text
    // flags are derived from the "@" number format of the styles.
    bool foreign_workbook = false;
};

// Installs `record` on a fresh sheet from its stored rows: names padded to
// 26 columns, widths to cover them, hidden rows from the visible rows when
// none are stored, texts and formulas recalculated, view, styles, flags,
// merges, row heights, hidden columns, hyperlinks and validations. The
// array formulas get their blocks back over the extents the record keeps;
// an extent that cannot be one is left out with a warning, and its anchor
// is sized as in a file without extents.
void restore_sheet_rows(datatable::DataTable& sheet, const ProjectSheet& record, const RestoreOptions& options);

// A record with embedded Parquet data opens that data set (its file in the
// private temporary folder, owned by the data set while it reads it) and
// then the record's layout and metadata; its rows, texts and formulas are
// not applied. Data that does not load is logged ("Failed to load embedded
// parquet for sheet …") and the sheet opens from its rows.
void restore_sheet(datatable::DataTable& sheet, const ProjectSheet& record, const RestoreOptions& options);

// The sheet's metadata members as a collaboration document carries them:
// what the project writer records of the sheet's styles, flags, merges,
// rules, layout, filter, pivots and workbook extras, without its rows.
records::SheetMetaSpec sheet_meta_spec(const datatable::DataTable& sheet, const CollectOptions& options = {});
// The record of a pivot's configuration, as the project writer makes it. A
// sheet's conditional rules are their own records.
PivotConfig pivot_config_record(const datatable::PivotConfig& config);

// A received metadata document installed whole, each part replacing the
// sheet's own: styles with a fresh style sheet, type flags, merges,
// conditional rules, validations, hyperlinks, pivots, then the layout
// (widths only when the document has some; frozen counts, hidden rows and
// the filter always). The sheet is marked modified and repainted; row
// heights, hidden columns, the tab colour and the autofilter stay.
void install_sheet_meta(datatable::DataTable& sheet, const records::SheetMetaSpec& meta, std::string_view sheet_name);

}  // namespace projectdef
