// The JSON records and text forms of the assistant tools: the workspace,
// workspace resource and Paper entries, the sheet list functions, A1 texts,
// and the Markdown, CSV and JSON renderings of a window of cell texts.
//
// Number rules of every record: counts are JSON integers; other numbers are
// 64-bit floats, written by the JSON writer in the shortest form that reads
// back, always with a fraction or exponent (3.0), not-finite as null; a
// 32-bit float is widened first. Texts are written as UTF-8, not escaped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/profile/table_profile.h"
#include "platform/json/value.h"
#include "plotdsl/draw/primitives.h"
#include "sheetcore/string_table.h"
#include "sheetcore/value.h"
#include "src/core/tabs.h"

namespace json {
class Writer;
}

namespace datatable {
struct ValidationRule;
struct EmbeddedPlot;
}

namespace vantorix {

using TextRows = std::vector<std::vector<std::string>>;

// The text without the Unicode white space at its front and back (the ASCII
// blanks, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000).
std::string_view trim_unicode(std::string_view s);

// ASCII letters compared without regard to case, every other byte exactly.
bool ascii_iequals(std::string_view a, std::string_view b);

// "B3" for the zero-based row 2, column 1.
std::string a1_cell_text(uint64_t row, uint64_t col);
// One cell alone, else "first:last".
std::string range_a1_text(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1);

// A float record value: finite as a float, NaN and the infinities as null.
json::Value float_or_null(double value);

// The display text of a computed value; a sparkline payload (U+E000 then
// "SPK1|") reads as the empty text.
std::string cell_value_text(const sheetcore::Value& value, const sheetcore::StringTable& strings);

// ---- the sheet list functions

// Each row's text at `index`, the empty text for a shorter row.
std::vector<std::string> column_texts_at(const TextRows& rows, size_t index);
// The 64-bit float a text reads as after trimming Unicode white space, by
// the rule below; none for any other text.
std::optional<double> parse_float_text(std::string_view text);
// The texts that read as 64-bit floats after trimming Unicode white space:
// decimal with an optional exponent, or inf, infinity, nan in any case.
std::vector<double> parse_float_texts(const std::vector<std::string>& texts);
// The stored width of each index, 80.0 beyond the stored list.
std::vector<float> column_widths_or_default(const std::vector<uint64_t>& indices, const std::vector<float>& widths);
// "A" ... for columns 0 to n - 1.
std::vector<std::string> column_labels(uint64_t n);

// For each grid row of [first, end) the editor texts of columns 0 to n - 1.
TextRows grid_cell_texts(const DataTable& sheet, uint64_t first, uint64_t end, uint64_t n);

// The source of the first Paper tab titled exactly `name`, in pane and tab
// order; none without one.
std::optional<std::string> find_paper_source(const Workspace& workspace, std::string_view name);
// The folder argument trimmed of white space, then of leading and trailing "/".
std::string folder_text(std::string_view folder);
// `text` when it is not empty, else `fallback`.
std::string nonempty_or(std::string_view text, std::string_view fallback);

// The warning for a plot render that drew no data: no data points, and
// none of the primitives its layers drew shows data (plotdsl's
// primitive_has_data); none otherwise.
std::optional<std::string> plot_no_data_warning(const plotdsl::BuiltPlot& built);

// ---- sheet lookup failures

// "Sheet '{}' not found" for a name, else "No active sheet" (the reading
// tools) or "No active Table sheet" (the others).
std::string plain_sheet_not_found_message(const std::optional<std::string>& name);
std::string sheet_not_found_message(const std::optional<std::string>& name);

// The texts of an edit the sheet refuses, beginning with the tool's name:
// "{tool}: view-only access — …" and "{tool}: Data View mode — …".
std::string view_only_refusal(std::string_view tool);
std::string data_view_refusal(std::string_view tool);

// ---- profile and validation records

// The entries of the results that the records below and the statistics
// tools share, each appended at the end of the object:
// - "ci95": [lower, upper], each null when not finite;
// - "intercept": the number, or null without an intercept or when it is not
//   finite;
// - "columns": one column profile record per profiled column, in order;
// - "temporal": {"min", "max", "span_days" (signed), "granularity"}, or null
//   for a column without dates;
// - "dtype_counts" in text: {kind: count} in ascending kind-name order, {}
//   when empty.
void put_ci95_entry(json::Object& out, double lower, double upper);
void put_intercept_entry(json::Object& out, std::optional<double> intercept);
void put_columns_entry(json::Object& out, const std::vector<datatable::profile::ColumnProfile>& columns);
void put_temporal_entry(json::Object& out, const std::optional<datatable::profile::TemporalSummary>& temporal);
void write_dtype_counts_entry(json::Writer& w, const std::map<std::string, uint64_t, std::less<>>& counts);

// {"name", "dtype", "n_total", "n_null", "n_distinct", "samples", "top":
// [{"value", "count"}], "numeric": null or {"min", "max", "mean", "stddev",
// "q01" ... "q99"}, "temporal": null or {"min", "max", "span_days",
// "granularity"}}: every key present, non-finite numbers null.
json::Value column_profile_json(const datatable::profile::ColumnProfile& profile);
// {"n_rows", "n_cols", "n_cols_reported", "truncated", "columns": [column
// profiles], "dtype_counts": {kind: count}}.
json::Value table_profile_json(const datatable::profile::TableProfile& profile);
// The same record as compact text, as a resource answers it.
std::string profile_header_json(const datatable::profile::TableProfile& profile);
// The schema entry of each profile, in order: {"name", "type", "n_total",
// "n_null", "n_distinct", "samples"}; the profiles are taken over.
json::Array column_schema_entries(std::vector<datatable::profile::ColumnProfile> profiles);

// A sheet's rule as listed: {"id", "range", "kind", "operator", "formula1",
// "formula2", "allow_blank", "hide_dropdown", "error_style" ("stop" when it
// has none), "list_items" (a list rule's resolved items, else null)}.
json::Value validation_rule_entry(const DataTable& sheet, const datatable::ValidationRule& rule);

// ---- sheet-update steps of the tools

// After edit_write_cells: every formula registered again and the background
// recalculation started.
void rebuild_formulas_update(const SheetHandle& sheet, ui::App& app);

// ---- text forms of a window of cells

// A Markdown table: header, separator and one line per row (short rows
// padded), "\" and "|" escaped; the empty text for no columns and no rows.
std::string range_to_markdown(const std::vector<std::string>& names, const TextRows& rows);
// The header, then each row, with texts holding ",", "\"", a line feed or a
// carriage return quoted (inner quotes doubled); every line ends with a line
// feed.
std::string range_to_csv(const std::vector<std::string>& names, const TextRows& rows);
// The rows as a compact array of arrays of texts.
std::string range_to_json(const TextRows& rows);

// ---- workspace records

// The kind texts of tabs, by TabKind: "Table", "CodeEditor", "MacroEditor",
// "ErrorLog", "Licenses", "Typst".
std::string_view tab_kind_text(const TabKind& kind);

// What a sheet tab's entry reports of its grid.
struct SheetSize {
    uint64_t rows = 0;
    uint64_t cols = 0;
};
using SheetSizeOf = SheetSize (*)(const SheetHandle&, ui::App&);

// {"name", "type": "Table", "rows", "cols", "active"} for sheets and
// {"name", "type": "Paper", "pages", "active"} for Papers, pane by pane and
// tab by tab; `active` when the title equals `active_title` byte for byte.
json::Array workspace_entries(const Workspace& workspace, std::string_view active_title, ui::App& app,
                              SheetSizeOf size_of);
// {"name", "kind"} for every tab.
json::Array workspace_resource_entries(const Workspace& workspace);
// {"name", "pages", "referenced_sheets", "has_error"} for every Paper tab.
json::Array paper_entries(const Workspace& workspace);
// One {"id", "number" (from 1), "anchor" (A1), "width", "height", "yaml"
// (the source as stored)} per plot, in the sheet's order.
json::Array plot_entries(const std::vector<datatable::EmbeddedPlot>& plots);

}  // namespace vantorix
