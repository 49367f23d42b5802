// The per-sheet records a project keeps beside its grid: styles and type
// flags, cell edits, floating plots, embedded pivots, merges, the filter
// state, the query origin and the workbook extras. Field names are the keys
// of their JSON form in the metadata document.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datatable/editing/validation.h"
#include "formula/expr.h"
#include "sheetcore/dates.h"

namespace projectdef {

// Four 32-bit floats, nominally 0 to 1.
struct RgbaColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    friend bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

// A UTC instant with nanoseconds; nanos of one billion or more mark a leap
// second.
using UtcDateTime = sheetcore::NaiveDateTime;

// First row, first column, last row, last column; zero-based, inclusive.
using CellRange = formula::CellRange;

// The style fields shared by cell, row and column styles.
struct StyleFields {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    float font_size = 0.0f;  // points; 0 or less: not set
    std::optional<RgbaColor> font_color;
    std::optional<std::string> font_family;
    std::optional<RgbaColor> fill_color;
    std::string align;           // "left", "center", "right", "justify" or other
    std::string vertical_align;  // "top", "middle", "center", "bottom"; "" (or other): not set
    bool wrap_text = false;
    bool shrink_to_fit = false;
    bool locked = false;
    std::optional<std::string> number_format;
    std::string border_top;  // "thin", "medium", "dashed", "dotted", "thick", "double", "hair"
    std::string border_bottom;
    std::string border_left;
    std::string border_right;
    RgbaColor border_color;  // all four components zero: not set

    friend bool operator==(const StyleFields&, const StyleFields&) = default;
};

struct CellStyleRecord : StyleFields {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    std::optional<std::string> comment;

    friend bool operator==(const CellStyleRecord&, const CellStyleRecord&) = default;
};

// A row's or a column's style.
struct AxisStyleRecord : StyleFields {
    std::uint64_t index = 0;

    friend bool operator==(const AxisStyleRecord&, const AxisStyleRecord&) = default;
};

// Bit 0 of the flags marks text.
inline constexpr std::uint8_t kTypeFlagText = 1;

struct CellTypeFlagRecord {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::uint8_t flags = 0;

    friend bool operator==(const CellTypeFlagRecord&, const CellTypeFlagRecord&) = default;
};

struct AxisTypeFlagRecord {
    std::uint32_t index = 0;
    std::uint8_t flags = 0;

    friend bool operator==(const AxisTypeFlagRecord&, const AxisTypeFlagRecord&) = default;
};

// The type of a cell edit's stored value; the numbers are stored.
enum class CellValueType : std::uint8_t { Number = 0, Bool = 1, Text = 2, Formula = 3, Error = 4 };

// A formula's cached result that is a date, a time of day or a date-time:
// its serial in the workbook's 1900 date system and the built-in number
// format that shows it (14 date, 21 time of day, 22 date and time).
struct CachedSerial {
    double serial = 0.0;
    std::uint16_t format_id = 14;

    friend bool operator==(const CachedSerial&, const CachedSerial&) = default;
};

// A stored cell input over the grid text; a formula keeps its "=".
struct CellEdit {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    std::string value;
    std::optional<std::string> cached_value;
    std::optional<CellValueType> value_type;
    // The cached value is a text result, whatever it reads like ("0042",
    // "TRUE"): known when a live sheet is collected, so that a workbook
    // stores it as a string; not kept in the metadata.
    bool cached_is_text = false;
    // The cached value is a date or time, known the same way, so that a
    // workbook stores it as a date; not kept in the metadata.
    std::optional<CachedSerial> cached_serial;

    friend bool operator==(const CellEdit&, const CellEdit&) = default;
};

struct PlotRecord {
    std::uint64_t id = 0;
    std::string source;  // the plot document's TOML text
    std::uint64_t anchor_row = 0;
    std::uint64_t anchor_col = 0;
    float offset_x = 0.0f;  // pixels from the anchor cell
    float offset_y = 0.0f;
    float width_px = 0.0f;
    float height_px = 0.0f;
    std::uint32_t z_order = 0;
    std::optional<std::string> theme_id;

    friend bool operator==(const PlotRecord&, const PlotRecord&) = default;
};

enum class Aggregation : std::uint8_t {
    Sum = 0, Count = 1, CountDistinct = 2, Average = 3, Min = 4, Max = 5, StdDev = 6,
};

enum class PivotLayout : std::uint8_t { Compact = 0, Tabular = 1 };

struct ValueField {
    std::string source_col;
    Aggregation aggregation = Aggregation::Sum;
    std::string display_name;

    friend bool operator==(const ValueField&, const ValueField&) = default;
};

struct PivotFilter {
    std::string field;
    std::vector<std::string> include;
    bool active = false;

    friend bool operator==(const PivotFilter&, const PivotFilter&) = default;
};

struct PivotConfig {
    std::string source_sheet;
    std::vector<std::string> row_fields;
    std::vector<std::string> col_fields;
    std::vector<ValueField> value_fields;
    std::vector<PivotFilter> filters;
    bool show_row_totals = false;
    bool show_col_totals = false;
    std::uint64_t source_row_start = 0;
    std::uint64_t source_col_start = 0;
    std::optional<std::uint64_t> source_row_end;
    std::optional<std::uint64_t> source_col_end;
    PivotLayout layout = PivotLayout::Compact;

    friend bool operator==(const PivotConfig&, const PivotConfig&) = default;
};

struct EmbeddedPivotRecord {
    std::string id;
    std::uint64_t anchor_row = 0;
    std::uint64_t anchor_col = 0;
    std::string source_sheet;
    PivotConfig config;
    bool panel_open = false;

    friend bool operator==(const EmbeddedPivotRecord&, const EmbeddedPivotRecord&) = default;
};

// The top-left cell of a merged block and how many rows and columns it spans.
struct MergeRecord {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    std::uint64_t row_span = 0;
    std::uint64_t col_span = 0;

    friend bool operator==(const MergeRecord&, const MergeRecord&) = default;
};

// The block an array formula's result covered when the sheet was saved: the
// anchor at its top left, `rows` × `cols` cells.
struct ArrayBlockRecord {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    std::uint64_t rows = 1;
    std::uint64_t cols = 1;

    friend bool operator==(const ArrayBlockRecord&, const ArrayBlockRecord&) = default;
};

// A Data View's derived column as the user typed it: the grid column it
// fills, the name its header shows and the formula with its "=". The
// sheet's Parquet data holds its values as a column of that name.
struct DerivedColumnRecord {
    std::uint64_t col = 0;
    std::string name;
    std::string formula;

    friend bool operator==(const DerivedColumnRecord&, const DerivedColumnRecord&) = default;
};

// What a Data View orders and computes over its data: the sort the user
// chose, by the column's name (none when unsorted), and its derived
// columns in column order.
struct DataViewRecord {
    std::optional<std::string> sort_column;
    bool sort_ascending = true;
    // A text column orders its texts that read as numbers first, by value.
    bool sort_numbers_first = false;
    std::vector<DerivedColumnRecord> derived_columns;

    friend bool operator==(const DataViewRecord&, const DataViewRecord&) = default;
};

struct SheetFilterState {
    std::uint64_t header_row = 0;
    std::uint64_t data_end_row = 0;
    std::vector<std::uint64_t> filter_cols;
    // Per filtered column, the texts it shows; kept in column order.
    std::map<std::uint64_t, std::vector<std::string>> columns;

    friend bool operator==(const SheetFilterState&, const SheetFilterState&) = default;
};

struct QueryOrigin {
    std::uint64_t connection_id = 0;
    std::string sql;
    UtcDateTime ran_at;
    std::array<std::uint8_t, 16> credentials_fingerprint{};

    friend bool operator==(const QueryOrigin&, const QueryOrigin&) = default;
};

struct RowHeightRecord {
    std::uint64_t row = 0;
    float points = 0.0f;

    friend bool operator==(const RowHeightRecord&, const RowHeightRecord&) = default;
};

struct HyperlinkRecord {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    std::string target;
    std::optional<std::string> tooltip;

    friend bool operator==(const HyperlinkRecord&, const HyperlinkRecord&) = default;
};

// A data-validation rule: the sheet model's own record (`operator_` is the
// key "operator").
using DataValidationRecord = datatable::ValidationRule;

// Worksheet features kept only so that a workbook survives a round trip.
struct ExcelSheetExtras {
    std::vector<RowHeightRecord> row_heights;
    std::vector<std::uint64_t> hidden_cols;
    std::optional<RgbaColor> tab_color;
    std::optional<CellRange> autofilter;
    std::vector<HyperlinkRecord> hyperlinks;
    std::vector<DataValidationRecord> validations;

    friend bool operator==(const ExcelSheetExtras&, const ExcelSheetExtras&) = default;
};

}  // namespace projectdef
