// The whole tool catalogue, entry by entry: every descriptor as assistants
// must read it in tools/list (name, title, description, input schema and
// hints, key order included), and the tools/call pre-check that reads it,
// through the server's own request path.
#include "mcp/tools/catalog.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>

#include "mcp/bridge/request.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "support.h"

namespace {

// One expected tool. The position in the table matters: entry i is compared with tool i of the
// served list, so a new tool needs its entry at the same place in both. Both members view string
// literals, which live as long as the program, so nothing is copied.
struct Entry {
    // Used to label failures. The name that is actually compared is the one inside the descriptor,
    // so the two should be kept equal or a failure will point at the wrong tool.
    std::string_view name;
    std::string_view descriptor;  // the whole descriptor as JSON text
};

// In catalogue order; texts exactly as assistants receive them (\u escapes
// stand for the dashes, signs and letters outside ASCII).
const Entry kEntries[] = {
    {"workspace_list_sheets", R"json({"name": "workspace_list_sheets", "title": "List sheets",
 "description": "List every open sheet across all panes with its type (Table / DataView / Plot), row \u00d7 column dimensions, and which one is currently active. Use as the entry point to discover what's in the workbook before reading or editing.",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"workspace_create_sheet", R"json({"name": "workspace_create_sheet", "title": "Create sheet",
 "description": "Create a new empty Table sheet. Returns the actual sheet name, which may differ from `name` if the requested name collided (auto-uniqued with a numeric suffix).",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "Desired sheet name. Auto-uniqued if it collides with an existing sheet."},
   "activate": {"type": "boolean", "description": "Make the new sheet the active tab. Default true."}
  }},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"workspace_get_active_context", R"json({"name": "workspace_get_active_context", "title": "Get active context",
 "description": "Return the active sheet name, the cursor cell (A1 address), and the current selected range \u2014 everything an LLM needs as ambient context in one call. Cheap; safe to call before any other tool to anchor `sheet=` references.",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"workspace_duplicate_sheet", R"json({"name": "workspace_duplicate_sheet", "title": "Duplicate sheet",
 "description": "Clone a Table sheet (data only \u2014 plot definitions and pivot configurations on the source are not copied). Returns the new sheet name.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet to clone. Omit for active sheet."},
   "new_name": {"type": "string", "description": "Desired new name. Auto-uniqued on collision, or auto-generated if omitted."}
  }},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"workspace_delete_sheet", R"json({"name": "workspace_delete_sheet", "title": "Delete sheet",
 "description": "Close and remove a sheet from the workbook. Cannot be undone via this API \u2014 the host MCP client may gate this behind a user confirmation.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name to delete."}
  }, "required": ["sheet"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": false, "openWorldHint": false}})json"},
    {"workspace_rename_sheet", R"json({"name": "workspace_rename_sheet", "title": "Rename sheet",
 "description": "Rename an existing sheet tab. Cell data and formulas are unchanged; cross-sheet references that name this sheet will continue to resolve.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Current sheet name."},
   "new_name": {"type": "string", "description": "New name. Auto-uniqued on collision."}
  }, "required": ["sheet", "new_name"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}})json"},
    {"workspace_import_file", R"json({"name": "workspace_import_file", "title": "Import file",
 "description": "Open a CSV / Parquet / xlsx / .vantor file as a new Table (or DataView, for large files) sheet on the active project. Returns the new sheet name plus a basic dimension summary.",
 "inputSchema": {"type": "object", "properties": {
   "path": {"type": "string", "description": "Absolute file path on the host filesystem."},
   "sheet_name": {"type": "string", "description": "Optional desired sheet name. Defaults to the file stem."}
  }, "required": ["path"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"workspace_export_sheet", R"json({"name": "workspace_export_sheet", "title": "Export sheet",
 "description": "Write a sheet's rows to a CSV or Parquet file on the host filesystem. Overwrites an existing file at `path`. Returns the absolute path written.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet to export. Omit for active sheet."},
   "path": {"type": "string", "description": "Absolute output path. An existing file at this path is overwritten."},
   "format": {"type": "string", "enum": ["csv", "parquet"], "description": "Output format. Default inferred from path extension; falls back to CSV."}
  }, "required": ["path"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"data_schema", R"json({"name": "data_schema", "title": "Schema",
 "description": "Per-column schema with inferred dtype (int / float / string / date / bool / mixed), null count, distinct count, and a handful of sample values. Returns at most 50 columns; when over 50, the middle columns are hidden and the total is reported. Cheap \u2014 call this before `data_read_range` to know what's in the sheet.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "sample": {"type": "integer", "description": "Rows to sample for inference (default 1000)."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"data_profile_sheet", R"json({"name": "data_profile_sheet", "title": "Profile sheet",
 "description": "One-call dataset summary: dimensions, dtype histogram, missing-value counts, top categorical values, numeric quantiles, and detected date ranges. The fastest way to get oriented in an unfamiliar sheet \u2014 prefer this over a sequence of `data_read_range` calls. Capped at ~50 columns and ~4 kB for typical sheets.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "sample": {"type": "integer", "description": "Max rows to scan when computing the profile (default 5000)."},
   "top_k": {"type": "integer", "description": "Top-k categorical values per column (default 3)."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"data_profile_column", R"json({"name": "data_profile_column", "title": "Profile column",
 "description": "Deep profile of a single column: null / distinct counts, full distribution (p1/p5/p25/p50/p75/p95/p99 for numeric, full top-k for categorical), outlier count (IQR rule), and an ASCII sparkline. Use after `data_profile_sheet` flags a column worth investigating.",
 "inputSchema": {"type": "object", "properties": {
   "column": {"type": "string", "description": "Column name or letter (e.g. 'Revenue' or 'C')."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "top_k": {"type": "integer", "description": "Top-k for categorical columns (default 10)."}
  }, "required": ["column"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"data_read_range", R"json({"name": "data_read_range", "title": "Read range",
 "description": "Read cells in an A1 range, rendered as markdown (default), JSON, or CSV. Markdown is much cheaper in tokens than JSON for an LLM to read and is the recommended default. Formula cells return their raw '=' source by default; pass `values: true` for evaluated results (e.g. to verify a batch of formulas after `edit_write_cells`). Capped at 2000 rows per call \u2014 use `offset` to page, or `data_preview` if you only need a head/tail.",
 "inputSchema": {"type": "object", "properties": {
   "range": {"type": "string", "description": "A1 notation (e.g. 'B2:D10') or 'all' for the whole sheet."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "offset": {"type": "integer", "description": "Skip this many rows before returning (default 0). Combine with the 2000-row cap to page through large ranges."},
   "format": {"type": "string", "enum": ["json", "markdown", "csv"], "description": "Output format. Default 'markdown'."},
   "values": {"type": "boolean", "description": "Render formula cells as their evaluated result instead of the raw '=' source (default false)."}
  }, "required": ["range"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"data_get_cell", R"json({"name": "data_get_cell", "title": "Get cell",
 "description": "Read one cell. Returns both the raw source (the literal string the user typed \u2014 including a leading '=' for formulas) and the evaluated value (numeric/string result after formula evaluation). For non-formula cells the two are equivalent.",
 "inputSchema": {"type": "object", "properties": {
   "cell": {"type": "string", "description": "A1 address (e.g. 'B3')."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["cell"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"data_quick_info", R"json({"name": "data_quick_info", "title": "Quick info",
 "description": "Rich multi-column summary that powers the Quick Info side-panel \u2014 per-column stats, smart plot-shape classification (histogram / bars / sequence / log-scale heavy-tail), warnings, and cross-column views (correlation matrix, Pearson/Spearman scatter, grouped boxplot, contingency table) when multiple columns are passed. Prefer this over chaining `data_profile_column` calls when you want both single-column detail AND the relationships between columns. Returns markdown. When you pass 2+ columns, you get correlations / contingency tables for free \u2014 that's the cheapest way to discover relationships in a sheet.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "columns": {"type": "array", "items": {"type": "string"}, "description": "Column names or letters (e.g. 'Revenue', 'C'). Omit or pass empty to summarize all columns (capped at 12 for cross-views)."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"data_preview", R"json({"name": "data_preview", "title": "Preview sheet",
 "description": "First N rows + last N rows of a sheet, rendered as a markdown table. The 'head + tail' of the data \u2014 call this first to see what a sheet looks like without paying the tokens for the whole thing. Default N = 5.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "n": {"type": "integer", "description": "Number of head and tail rows to return (default 5)."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"data_list_validations", R"json({"name": "data_list_validations", "title": "List data validations",
 "description": "List every data-validation rule on a sheet: governed range, kind, operator, bounds/list source, resolved list items (for dropdowns), and error style. Use before edit_set_validation to see what would be replaced, or to discover which cells expect constrained input.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"edit_write_cells", R"json({"name": "edit_write_cells", "title": "Write cells",
 "description": "Bulk-write values or formulas to cells. Values starting with '=' are treated as formulas; everything else is written as a literal (string / number / date \u2014 autodetected). Existing cell contents are overwritten. The response echoes each cell's raw stored value; formulas evaluate asynchronously after the batch commits, so to confirm formula outputs call `data_read_range` with `values: true` (or `data_get_cell`) afterwards.",
 "inputSchema": {"type": "object", "properties": {
   "cells": {"type": "array", "items": {"type": "object", "properties": {"cell": {"type": "string", "description": "A1 address (e.g. 'B3')."}, "value": {"type": "string", "description": "Value to write. Leading '=' marks it as a formula."}}, "required": ["cell", "value"]}, "description": "List of {cell, value} pairs to write in one transaction."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["cells"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"edit_evaluate_formula", R"json({"name": "edit_evaluate_formula", "title": "Evaluate formula",
 "description": "Evaluate a formula string against a sheet without writing it anywhere. Useful for sanity-checking a complex formula before committing it via `edit_write_cells`.",
 "inputSchema": {"type": "object", "properties": {
   "formula": {"type": "string", "description": "Formula string. Must start with '='."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["formula"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"edit_clear_range", R"json({"name": "edit_clear_range", "title": "Clear range",
 "description": "Clear cell values (and formulas) in a range. Does not delete rows or columns \u2014 the structure is preserved, only the contents are wiped. Use 'all' to clear the whole sheet.",
 "inputSchema": {"type": "object", "properties": {
   "range": {"type": "string", "description": "A1 range or 'all'."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["range"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"edit_insert_rows", R"json({"name": "edit_insert_rows", "title": "Insert rows",
 "description": "Insert blank rows after the given 1-based row number, pushing existing rows down. Pass `after_row: 0` to insert before row 1.",
 "inputSchema": {"type": "object", "properties": {
   "after_row": {"type": "integer", "description": "1-based row to insert after; 0 = before row 1."},
   "count": {"type": "integer", "description": "Number of rows to insert (default 1)."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"edit_delete_rows", R"json({"name": "edit_delete_rows", "title": "Delete rows",
 "description": "Delete an inclusive 1-based row range. Rows below are pulled up. Data in deleted rows is lost.",
 "inputSchema": {"type": "object", "properties": {
   "row_start": {"type": "integer", "description": "First row (1-based, inclusive)."},
   "row_end": {"type": "integer", "description": "Last row (1-based, inclusive). Defaults to `row_start`."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["row_start"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": false, "openWorldHint": false}})json"},
    {"edit_insert_col", R"json({"name": "edit_insert_col", "title": "Insert column",
 "description": "Insert a blank column after the given column letter, pushing existing columns right.",
 "inputSchema": {"type": "object", "properties": {
   "after_col": {"type": "string", "description": "Column letter (e.g. 'B')."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["after_col"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"edit_delete_cols", R"json({"name": "edit_delete_cols", "title": "Delete columns",
 "description": "Delete an inclusive column-letter range. Columns to the right are pulled left. Data in deleted columns is lost.",
 "inputSchema": {"type": "object", "properties": {
   "col_start": {"type": "string", "description": "First column letter."},
   "col_end": {"type": "string", "description": "Last column letter. Defaults to `col_start`."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["col_start"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": false, "openWorldHint": false}})json"},
    {"edit_rename_column", R"json({"name": "edit_rename_column", "title": "Rename column",
 "description": "Rename a column header. Cell formulas that referenced the old name by literal string are NOT rewritten \u2014 fix those separately if you have any.",
 "inputSchema": {"type": "object", "properties": {
   "column": {"type": "string", "description": "Current column name or letter."},
   "new_name": {"type": "string", "description": "New header text."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["column", "new_name"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}})json"},
    {"edit_set_col_widths", R"json({"name": "edit_set_col_widths", "title": "Set column widths",
 "description": "Set the pixel width of a run of columns, or auto-fit each column to its content (headers, evaluated formula results, and number formats included). Call with `autofit: true` after writing a table \u2014 long labels and currency values are unreadable at the default 80 px width.",
 "inputSchema": {"type": "object", "properties": {
   "cols": {"type": "string", "description": "Column letters: a single column ('B') or an inclusive range ('A:G')."},
   "width": {"type": "number", "description": "Explicit width in pixels (clamped to 20\u2013800). Mutually exclusive with `autofit`."},
   "autofit": {"type": "boolean", "description": "Auto-fit each column to its widest visible content. Mutually exclusive with `width`."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["cols"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}})json"},
    {"edit_merge_cells", R"json({"name": "edit_merge_cells", "title": "Merge cells",
 "description": "Merge the cells of a range into one (mode 'all', the default), or into one region per row ('horizontal') / per column ('vertical'). The top-left cell's content survives; other cells must be empty unless `force: true`, which discards their contents. Centers the surviving content by default (Merge & Center) \u2014 pass `center: false` to keep existing alignment. Fails on ranges that partially overlap an existing merge or a formula spill range. Typical use: a title across the top of a table, or a section banner above an assumptions block.",
 "inputSchema": {"type": "object", "properties": {
   "range": {"type": "string", "description": "A1 range to merge (e.g. 'A1:G1')."},
   "mode": {"type": "string", "enum": ["all", "horizontal", "vertical"], "description": "Merge shape. Default 'all'."},
   "center": {"type": "boolean", "description": "Center the surviving content (default true)."},
   "force": {"type": "boolean", "description": "Discard non-origin cell contents instead of failing when the range isn't empty (default false)."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["range"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"edit_unmerge_cells", R"json({"name": "edit_unmerge_cells", "title": "Unmerge cells",
 "description": "Remove every merge region that overlaps the given range. Cell contents are untouched; previously hidden cells reappear empty.",
 "inputSchema": {"type": "object", "properties": {
   "range": {"type": "string", "description": "A1 range. Any merge overlapping it is removed."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["range"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}})json"},
    {"edit_format_range", R"json({"name": "edit_format_range", "title": "Format range",
 "description": "Apply cell formatting (font, color, alignment, borders, number format) to a range. All style fields are optional and only the supplied ones are changed \u2014 unset fields preserve their existing style. Cell values are not affected.",
 "inputSchema": {"type": "object", "properties": {
   "range": {"type": "string", "description": "A1 range or single cell."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "bold": {"type": "boolean", "description": "Bold weight."},
   "italic": {"type": "boolean", "description": "Italic style."},
   "underline": {"type": "boolean", "description": "Underline decoration."},
   "strikethrough": {"type": "boolean", "description": "Strike-through decoration."},
   "font_size": {"type": "number", "description": "Font size in points."},
   "font_color": {"oneOf": [{"type": "string"}, {"type": "null"}], "description": "Hex color (e.g. '#222222'). null clears the color."},
   "fill_color": {"oneOf": [{"type": "string"}, {"type": "null"}], "description": "Cell background hex color. null clears the fill."},
   "align": {"type": "string", "enum": ["left", "center", "right", "general"], "description": "Horizontal alignment."},
   "vertical_align": {"type": "string", "enum": ["top", "middle", "bottom"], "description": "Vertical alignment."},
   "wrap_text": {"type": "boolean", "description": "Wrap text within the cell."},
   "number_format": {"type": "string", "description": "Number format code (e.g. '0.00', '#,##0', '0.00%', 'yyyy-mm-dd', '$#,##0.00')."},
   "border": {"type": "string", "enum": ["all", "outer", "inner", "bottom", "thick_bottom", "top", "top_bottom", "left", "right", "left_right", "none"], "description": "Which border edges to draw."},
   "border_style": {"type": "string", "enum": ["thin", "medium", "thick", "dashed"], "description": "Border line style."},
   "border_color": {"type": "string", "description": "Border hex color."}
  }, "required": ["range"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}})json"},
    {"edit_set_validation", R"json({"name": "edit_set_validation", "title": "Set data validation",
 "description": "Apply a data-validation rule to a range (dropdown lists, number/date/time/text-length constraints). Existing rules overlapping the range are replaced, matching the in-app modal. List cells render an in-cell dropdown unless `hide_dropdown` is set. Enforcement applies to typed input only \u2014 formulas, paste, and fill bypass checks (Excel semantics). For list rules pass `items` (preferred) or a `formula1` range reference like '$D$1:$D$5'; items containing commas are not representable as literals \u2014 use a range reference instead.",
 "inputSchema": {"type": "object", "properties": {
   "range": {"type": "string", "description": "A1 range the rule governs (e.g. 'A2:A100')."},
   "kind": {"type": "string", "enum": ["list", "whole", "decimal", "date", "time", "textLength"], "description": "Validation type (xlsx vocabulary)."},
   "items": {"type": "array", "items": {"type": "string"}, "description": "List rule items (kind 'list' only). Converted to a literal list; mutually exclusive with formula1."},
   "formula1": {"type": "string", "description": "First bound / list source. A literal ('10', '2026-01-31'), cell ref ('$C$1'), or for lists a range ('$D$1:$D$5') or quoted literal ('\"Yes,No\"')."},
   "formula2": {"type": "string", "description": "Second bound \u2014 only used by 'between' / 'notBetween' operators."},
   "operator": {"type": "string", "enum": ["between", "notBetween", "equal", "notEqual", "greaterThan", "lessThan", "greaterThanOrEqual", "lessThanOrEqual"], "description": "Comparison operator for non-list kinds. Default 'between'."},
   "allow_blank": {"type": "boolean", "description": "Accept empty input (default true)."},
   "hide_dropdown": {"type": "boolean", "description": "Suppress the in-cell dropdown for list rules (default false)."},
   "error_style": {"type": "string", "enum": ["stop", "warning", "information"], "description": "'stop' rejects invalid input (default); 'warning'/'information' accept it and flag the cell."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["range", "kind"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}})json"},
    {"edit_clear_validation", R"json({"name": "edit_clear_validation", "title": "Clear data validation",
 "description": "Remove all data-validation rules that overlap a range. Cell values are untouched \u2014 only the rules (and their dropdowns) are removed. Overlapping rules are removed wholesale, even where they extend beyond the given range.",
 "inputSchema": {"type": "object", "properties": {
   "range": {"type": "string", "description": "A1 range to clear validation from."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["range"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"edit_lookup_formula", R"json({"name": "edit_lookup_formula", "title": "Lookup formula",
 "description": "Return documentation for a Zorbel formula by name. Call this before writing unfamiliar SOLVE / SAMPLE.* / SEQ.* / PROB.* / regex / text-slicing formulas to confirm signature and semantics.",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "Formula name (e.g. 'SOLVE', 'SAMPLE.NORMAL', 'PROB.NORMAL.CDF')."}
  }, "required": ["name"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"plot_list", R"json({"name": "plot_list", "title": "List plots",
 "description": "Return every plot on a sheet with its plot ID and current TOML text. Use this to find a `plot_id` for `plot_update`, `plot_export`, or `plot_delete`.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"plot_help", R"json({"name": "plot_help", "title": "Plot DSL reference",
 "description": "Compact reference for the plot DSL: TOML structure, canvas options, available mark types (grouped by category), faceting, and multi-Y-axis support. Call this once at the start of any plotting task \u2014 it's far cheaper than guessing TOML field names.",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"plot_mark_info", R"json({"name": "plot_mark_info", "title": "Mark info",
 "description": "Full documentation for one mark type: description, required and optional aes / param fields, and a worked example. Call after `plot_help` to drill into a specific mark before authoring TOML.",
 "inputSchema": {"type": "object", "properties": {
   "mark": {"type": "string", "description": "Mark key (e.g. 'points', 'bars', 'boxplot', 'candlestick', 'pie')."}
  }, "required": ["mark"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"plot_validate", R"json({"name": "plot_validate", "title": "Validate plot TOML",
 "description": "Parse and validate a plot TOML text without rendering or persisting. Returns parse errors with location hints when the text is invalid. Cheap; use this on any TOML you've authored or edited before `plot_create` / `plot_update`.",
 "inputSchema": {"type": "object", "properties": {
   "toml": {"type": "string", "description": "Plot TOML to validate."}
  }, "required": ["toml"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"plot_create", R"json({"name": "plot_create", "title": "Create plot",
 "description": "Create a new plot on a sheet from a TOML text. Returns the new plot ID plus the rendered SVG inline so the host can display it without a follow-up `plot_export` call. Use `plot_render_preview` first if you're iterating on the text.",
 "inputSchema": {"type": "object", "properties": {
   "toml": {"type": "string", "description": "Complete plot TOML."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["toml"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"plot_update", R"json({"name": "plot_update", "title": "Update plot",
 "description": "Replace the TOML text of an existing plot. Returns the freshly-rendered SVG inline. The previous text is overwritten in place.",
 "inputSchema": {"type": "object", "properties": {
   "plot_id": {"type": "integer", "description": "Plot ID from `plot_list`."},
   "toml": {"type": "string", "description": "New TOML text."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["plot_id", "toml"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"plot_export", R"json({"name": "plot_export", "title": "Export plot",
 "description": "Export an existing plot as SVG. By default reuses the cached SVG from the UI's 'Save to file' path, so the bytes are byte-identical to what a user would get by clicking through the plot's export modal. Override `width` / `height` to force a fresh render at custom dimensions (useful for print). Supplying `path` also writes the bytes to that absolute path on the host filesystem (overwrites if present).",
 "inputSchema": {"type": "object", "properties": {
   "plot_id": {"type": "integer", "description": "Plot ID from `plot_list`."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "format": {"type": "string", "enum": ["svg"], "description": "Output format. Currently only 'svg'."},
   "width": {"type": "integer", "description": "Render width override in px. Omit to reuse the plot's stored width / cached SVG."},
   "height": {"type": "integer", "description": "Render height override in px. Omit to reuse the plot's stored height / cached SVG."},
   "path": {"type": "string", "description": "If supplied, also write the bytes to this absolute path."},
   "inline": {"type": "boolean", "description": "If true (default), embed the SVG in the response. Set false when writing to `path` to avoid token waste."}
  }, "required": ["plot_id"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"plot_render_preview", R"json({"name": "plot_render_preview", "title": "Preview plot",
 "description": "Render a plot TOML against a sheet without persisting anything. Returns the inline SVG plus `width`, `height`, and `byte_size`. Use this to iterate on a TOML text \u2014 call repeatedly with small text edits, then commit the final version with `plot_create`.",
 "inputSchema": {"type": "object", "properties": {
   "toml": {"type": "string", "description": "Plot TOML to render."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "width": {"type": "integer", "description": "Render width in px (default 800)."},
   "height": {"type": "integer", "description": "Render height in px (default 500)."}
  }, "required": ["toml"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"plot_suggest", R"json({"name": "plot_suggest", "title": "Suggest plots",
 "description": "Suggest 1\u20135 plot TOML texts appropriate for the active sheet's schema. Heuristic only \u2014 inspects column dtypes (numeric / date / categorical) and proposes histogram, scatter, line, or bar plots accordingly. Each suggestion includes a `rationale` and the `toml` ready to pass to `plot_render_preview` or `plot_create`.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "limit": {"type": "integer", "description": "Max suggestions to return (default 5)."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"plot_delete", R"json({"name": "plot_delete", "title": "Delete plot",
 "description": "Remove a plot from a sheet by ID. The TOML text and cached SVG are discarded.",
 "inputSchema": {"type": "object", "properties": {
   "plot_id": {"type": "integer", "description": "Plot ID from `plot_list`."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["plot_id"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": false, "openWorldHint": false}})json"},
    {"paper_help", R"json({"name": "paper_help", "title": "Paper authoring help",
 "description": "Reference for authoring Typst 'Paper' documents, including the live `#sheet(\"Sheet!A1:D20\")` and `#plot(\"Sheet!N\")` embeds. Read this before writing or editing paper source.",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"paper_list", R"json({"name": "paper_list", "title": "List papers",
 "description": "List all Typst 'Paper' documents in the workbook with their name, page count (from the last compile), referenced sheets, and whether the last compile errored.",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"paper_get_source", R"json({"name": "paper_get_source", "title": "Get paper source",
 "description": "Return the Typst source text of a Paper.",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "Paper tab name (from paper_list)."}
  }, "required": ["name"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"paper_set_source", R"json({"name": "paper_set_source", "title": "Set paper source",
 "description": "Replace the Typst source of a Paper. The preview recompiles automatically. Use `#sheet(\"Sheet 0!A1:D20\")` and `#plot(\"Sheet 0!1\")` to embed live sheet/plot data.",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "Paper tab name."},
   "source": {"type": "string", "description": "New Typst source text."}
  }, "required": ["name", "source"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"paper_create", R"json({"name": "paper_create", "title": "Create paper",
 "description": "Create a new Typst Paper document. Returns the assigned name. Optionally seed it with `source` and place it in a file-tree `folder`. A paper in folder 'Reports' named 'helpers' is importable from another paper as `#import \"Reports/helpers.typ\"`.",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "Desired tab name. Defaults to 'Paper N'."},
   "source": {"type": "string", "description": "Initial Typst source. Optional."},
   "folder": {"type": "string", "description": "`/`-separated file-tree folder to place the paper in (e.g. 'Reports' or 'Reports/2024'). Omit for top level. Also forms the paper's Typst import path: 'folder/name.typ'."}
  }},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"paper_render", R"json({"name": "paper_render", "title": "Render paper",
 "description": "Compile a Paper and return the rendered output plus compile diagnostics. `#sheet`/`#plot` embeds resolve against current sheet data. Returns base64 bytes inline (default) and/or writes to `path`.",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "Paper tab name."},
   "format": {"type": "string", "enum": ["png", "svg", "pdf"], "description": "Output format. Default 'png'."},
   "page": {"type": "integer", "description": "0-based page index for png/svg. Default 0. Ignored for pdf."},
   "path": {"type": "string", "description": "If supplied, also write the bytes to this absolute path."},
   "inline": {"type": "boolean", "description": "If true (default), include base64 bytes in the response. Set false when writing to `path`."}
  }, "required": ["name"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"paper_export", R"json({"name": "paper_export", "title": "Export paper",
 "description": "Export a Paper to an absolute path as a self-contained Typst file ('.typ', with sheet/plot embeds inlined as data/SVG) or a rendered PDF ('pdf').",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "Paper tab name."},
   "format": {"type": "string", "enum": ["typ", "pdf"], "description": "Export format."},
   "path": {"type": "string", "description": "Absolute destination path."}
  }, "required": ["name", "format", "path"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"resource_list", R"json({"name": "resource_list", "title": "List embedded resources",
 "description": "List the project's embedded resource files (images, fonts, blobs) with their name, size, MIME type, and the Typst path Papers reference them by (e.g. `#image(\"/Resources/logo.png\")`).",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"resource_add", R"json({"name": "resource_add", "title": "Add embedded resource",
 "description": "Embed a file in the project as a resource, referenceable from Papers via `#image(\"/Resources/<name>\")` (or `#read` for data files). Provide the bytes as an absolute file `path` OR inline base64 `content` (exactly one). Returns the assigned name (collisions get a ' 2' suffix) and the Typst path.",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "File name including extension (e.g. 'logo.png'). Required with `content`; defaults to the file's own name with `path`."},
   "path": {"type": "string", "description": "Absolute path of a file to read and embed."},
   "content": {"type": "string", "description": "Base64-encoded file bytes (alternative to `path`)."}
  }},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"resource_rename", R"json({"name": "resource_rename", "title": "Rename embedded resource",
 "description": "Rename an embedded resource. Papers referencing the old `/Resources/\u2026` path will show a compile error until their source is updated.",
 "inputSchema": {"type": "object", "properties": {
   "from": {"type": "string", "description": "Current resource name (from resource_list)."},
   "to": {"type": "string", "description": "New name including extension."}
  }, "required": ["from", "to"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"resource_delete", R"json({"name": "resource_delete", "title": "Delete embedded resource",
 "description": "Delete an embedded resource by name. Papers referencing it will show a compile error on their next render.",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "Resource name (from resource_list)."}
  }, "required": ["name"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"stat_run_sql", R"json({"name": "stat_run_sql", "title": "Run SQL",
 "description": "Run SQL against any sheet via the workbook's DuckDB shim. Works for both in-memory Table sheets and file-backed BigTable (DataView) sheets. Each registered sheet is queryable by its sheet name as a DuckDB table. Read-only \u2014 DDL/DML is rejected (use `connections_run_sql` with `allow_writes` for external warehouse writes). Returns rows + schema, capped at 5000 rows by default. The full result also opens as a temporary tab in the app (the `Temp N` tab with accept/discard buttons), exactly as if the user had run the query in the SQL bar; the returned `sheet` field names it.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet to query. Omit and reference sheet names directly inside the SQL when joining across sheets."},
   "sheets": {"type": "array", "items": {"type": "string"}, "description": "Additional sheets to register as DuckDB views. Use this when joining across multiple sheets."},
   "sql": {"type": "string", "description": "Query to execute. Each registered sheet is queryable by its sheet name."},
   "limit": {"type": "integer", "description": "Max rows to return inline (default 5000)."},
   "format": {"type": "string", "enum": ["json", "markdown", "csv"], "description": "Output format (default 'markdown')."}
  }, "required": ["sql"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"stat_summary", R"json({"name": "stat_summary", "title": "Summary statistics",
 "description": "Per-column descriptive statistics: count, mean, sd, min/max, quartiles (p25/p50/p75), skew, kurtosis. Returns one block per requested column. Use as the standard 'describe()' for a sheet's numeric columns.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "columns": {"type": "array", "items": {"type": "string"}, "description": "Columns to summarize. Omit to summarize all numeric columns."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"stat_correlate", R"json({"name": "stat_correlate", "title": "Correlation matrix",
 "description": "Pairwise correlation matrix across numeric columns. Returns the lower-triangular plus the diagonal so the payload stays compact. Use to surface candidate relationships before regression or plotting.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "columns": {"type": "array", "items": {"type": "string"}, "description": "Numeric columns to correlate. Omit to use all numeric columns."},
   "method": {"type": "string", "enum": ["pearson", "spearman"], "description": "Correlation method (default 'pearson'). Use 'spearman' for monotonic but non-linear relationships."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"stat_regress", R"json({"name": "stat_regress", "title": "OLS regression",
 "description": "Ordinary least squares regression of `y` on the given predictor columns. Returns coefficients, standard errors, t-statistics, R\u00b2, and adjusted R\u00b2. Rows with NULL in any referenced column are dropped pairwise.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "y": {"type": "string", "description": "Response (dependent) column."},
   "xs": {"type": "array", "items": {"type": "string"}, "description": "Predictor (independent) columns."},
   "intercept": {"type": "boolean", "description": "Include an intercept term (default true)."}
  }, "required": ["y", "xs"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"stat_test", R"json({"name": "stat_test", "title": "Hypothesis test",
 "description": "Run a hypothesis test on two columns. Currently supports Welch's two-sample t-test (the default and only `kind`). Returns the test statistic, degrees of freedom, p-value, and group sizes.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "kind": {"type": "string", "enum": ["t_two_sample"], "description": "Test kind. Default 't_two_sample' (Welch's t)."},
   "column_a": {"type": "string", "description": "First column / group."},
   "column_b": {"type": "string", "description": "Second column / group."}
  }, "required": ["column_a", "column_b"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"stat_outliers", R"json({"name": "stat_outliers", "title": "Detect outliers",
 "description": "Identify univariate outliers in a single column. Returns the row indices flagged, their scores, and the fence values used. Pair with `data_read_range` to inspect the flagged rows, or with `transform_filter` to remove them.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "column": {"type": "string", "description": "Column to scan."},
   "method": {"type": "string", "enum": ["iqr", "zscore"], "description": "Detection method (default 'iqr'). Use 'zscore' for roughly-normal data, 'iqr' otherwise."},
   "threshold": {"type": "number", "description": "IQR fence multiplier (default 1.5) or |z| cutoff (default 3.0)."}
  }, "required": ["column"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"stat_survival", R"json({"name": "stat_survival", "title": "Survival analysis",
 "description": "Kaplan-Meier survival estimator. When `group_column` is supplied, also runs a log-rank test comparing the groups and returns one curve per group plus the test's p-value. Computed by `biostat`, the application's survival-statistics component.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "time_column": {"type": "string", "description": "Time-to-event column (numeric, non-negative)."},
   "event_column": {"type": "string", "description": "Event indicator column (1 = event observed, 0 = censored)."},
   "group_column": {"type": "string", "description": "Optional grouping column. When supplied, returns one curve per group plus a log-rank p-value."}
  }, "required": ["time_column", "event_column"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"stat_power_analysis", R"json({"name": "stat_power_analysis", "title": "Power & sample size",
 "description": "Exact statistical power analysis computed by `power`, the application's power-analysis component (noncentral t, F and \u03c7\u00b2 distributions; arcsine and Fisher-z transforms for proportions and correlation). Given any three of {effect size, sample size, \u03b1, power}, solves for the fourth. Pure computation, needs no sheet data; to derive an effect size from data first, use the COHEN.* spreadsheet formulas or `stat_summary`/`stat_correlate`.",
 "inputSchema": {"type": "object", "properties": {
   "test": {"type": "string", "enum": ["t_one_sample", "t_two_sample", "anova", "linear_f2", "chisq", "two_proportion", "one_proportion", "correlation"], "description": "Test family. Effect-size metric: t-tests use Cohen's d; anova Cohen's f; linear_f2 Cohen's f\u00b2; chisq Cohen's w; proportions Cohen's h; correlation Pearson r."},
   "solve_for": {"type": "string", "enum": ["power", "sample_size", "effect_size"], "description": "Which quantity to compute (default 'power')."},
   "effect_size": {"type": "number", "description": "Effect size (interpretation depends on `test`). Required unless solving for it."},
   "n": {"type": "number", "description": "Sample size \u2014 per group for two-sample/anova/two_proportion; total for chisq; ignored for linear_f2 (use v). Required unless solving for sample_size."},
   "n2": {"type": "number", "description": "Second group size for an unbalanced two-sample t-test (defaults to n). Only used when solving for power; sample-size solving always returns a balanced per-group n (equal n1 = n2)."},
   "alpha": {"type": "number", "description": "Significance level \u03b1 (default 0.05)."},
   "power": {"type": "number", "description": "Target power (default 0.8) when solving for sample_size or effect_size."},
   "tails": {"type": "integer", "enum": [1, 2], "description": "1- or 2-sided (default 2). Ignored for anova/linear_f2/chisq (always upper-tail F/\u03c7\u00b2)."},
   "k": {"type": "integer", "description": "Number of groups (anova)."},
   "df": {"type": "integer", "description": "Degrees of freedom (chisq)."},
   "u": {"type": "integer", "description": "Numerator df / predictors tested (linear_f2)."},
   "v": {"type": "number", "description": "Denominator (residual) df (linear_f2). For linear_f2, sample size is solved as v; total N = u + v + 1."}
  }, "required": ["test"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"transform_sort", R"json({"name": "transform_sort", "title": "Sort",
 "description": "Sort all rows of a sheet by one column. Modifies the source sheet in place \u2014 unlike the other `transform_*` tools, this does not create a new sheet.",
 "inputSchema": {"type": "object", "properties": {
   "column": {"type": "string", "description": "Column name or letter to sort by."},
   "ascending": {"type": "boolean", "description": "Sort direction (default true)."},
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."}
  }, "required": ["column"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": true, "openWorldHint": false}})json"},
    {"transform_filter", R"json({"name": "transform_filter", "title": "Filter rows",
 "description": "Filter rows with a SQL `WHERE` clause body (anything DuckDB accepts). Materialises the result as a new Table sheet; the source is preserved. Set `dry_run: true` to see the resulting row count without creating a sheet.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Source sheet. Omit for active sheet."},
   "predicate": {"type": "string", "description": "WHERE-clause body (e.g. `\"Revenue\" >= 1000 AND \"Region\" = 'EU'`). Quote column names with double quotes; quote string literals with single quotes."},
   "new_sheet_name": {"type": "string", "description": "Desired output sheet name. Auto-generated if omitted."},
   "dry_run": {"type": "boolean", "description": "Return only the dim summary; do not create a sheet (default false)."}
  }, "required": ["predicate"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"transform_select", R"json({"name": "transform_select", "title": "Select / rename columns",
 "description": "Project, rename, or reorder columns. Items may be plain column names (string) or `{column, as}` objects for renaming. Materialises the result as a new Table sheet; the source is preserved.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Source sheet. Omit for active sheet."},
   "columns": {"type": "array", "description": "Output columns in order. Each item is either a string (existing column name) or {column, as} for renaming.", "items": {"oneOf": [{"type": "string"}, {"type": "object", "properties": {"column": {"type": "string", "description": "Source column name."}, "as": {"type": "string", "description": "Renamed output column."}}, "required": ["column"]}]}},
   "new_sheet_name": {"type": "string", "description": "Desired output sheet name. Auto-generated if omitted."},
   "dry_run": {"type": "boolean", "description": "Return only the dim summary; do not create a sheet (default false)."}
  }, "required": ["columns"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"transform_dedupe", R"json({"name": "transform_dedupe", "title": "Drop duplicates",
 "description": "Drop duplicate rows. If `keys` is supplied, dedupes on those columns (first occurrence kept); otherwise dedupes on the full row. Materialises the result as a new Table sheet; the source is preserved.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Source sheet. Omit for active sheet."},
   "keys": {"type": "array", "items": {"type": "string"}, "description": "Columns to dedupe on. Omit for full-row dedupe."},
   "new_sheet_name": {"type": "string", "description": "Desired output sheet name. Auto-generated if omitted."},
   "dry_run": {"type": "boolean", "description": "Return only the dim summary; do not create a sheet (default false)."}
  }},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"transform_fillna", R"json({"name": "transform_fillna", "title": "Fill nulls",
 "description": "Fill empty / NULL cells in the specified columns with a scalar value. The replacement is always passed as a string; DuckDB casts it to each column's dtype as needed. Materialises the result as a new Table sheet; the source is preserved.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Source sheet. Omit for active sheet."},
   "columns": {"type": "array", "items": {"type": "string"}, "description": "Columns to fill. Omit to fill every column."},
   "value": {"type": "string", "description": "Replacement value (written as text; DuckDB casts as needed)."},
   "new_sheet_name": {"type": "string", "description": "Desired output sheet name. Auto-generated if omitted."},
   "dry_run": {"type": "boolean", "description": "Return only the dim summary; do not create a sheet (default false)."}
  }, "required": ["value"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"transform_derive", R"json({"name": "transform_derive", "title": "Derive column",
 "description": "Add a computed column from a SQL expression evaluated against the source sheet. Materialises the result as a new Table sheet; the source is preserved. Use DuckDB SQL \u2014 double-quote column names, single-quote string literals.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Source sheet. Omit for active sheet."},
   "name": {"type": "string", "description": "Output column name."},
   "expr": {"type": "string", "description": "SQL expression (e.g. `\"Revenue\" / NULLIF(\"Cost\", 0)`, `CASE WHEN \"Score\" > 80 THEN 'A' ELSE 'B' END`)."},
   "new_sheet_name": {"type": "string", "description": "Desired output sheet name. Auto-generated if omitted."},
   "dry_run": {"type": "boolean", "description": "Return only the dim summary; do not create a sheet (default false)."}
  }, "required": ["name", "expr"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"transform_union", R"json({"name": "transform_union", "title": "Union sheets",
 "description": "Stack two or more sheets with compatible schemas (UNION ALL \u2014 duplicates are kept). Run `transform_dedupe` afterwards if you want unique rows. Materialises the result as a new Table sheet; sources are preserved.",
 "inputSchema": {"type": "object", "properties": {
   "sheets": {"type": "array", "items": {"type": "string"}, "description": "Sheet names to union, in row order."},
   "new_sheet_name": {"type": "string", "description": "Desired output sheet name. Auto-generated if omitted."},
   "dry_run": {"type": "boolean", "description": "Return only the dim summary; do not create a sheet (default false)."}
  }, "required": ["sheets"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"transform_join", R"json({"name": "transform_join", "title": "Join sheets",
 "description": "Inner / left / right / outer join two sheets. Provide EXACTLY ONE of `on` (single shared column name used on both sides) or `condition` (full ON predicate with `l.` / `r.` aliases). Materialises the result as a new Table sheet; sources are preserved.",
 "inputSchema": {"type": "object", "properties": {
   "left": {"type": "string", "description": "Left sheet name."},
   "right": {"type": "string", "description": "Right sheet name."},
   "on": {"type": "string", "description": "Single-column join key, used on both sides. Mutually exclusive with `condition` \u2014 pick one."},
   "condition": {"type": "string", "description": "Full ON predicate (e.g. `l.\"id\" = r.\"id\" AND l.\"date\" = r.\"date\"`). Lower-case `l` aliases the left sheet, `r` the right. Mutually exclusive with `on`."},
   "kind": {"type": "string", "enum": ["inner", "left", "right", "outer"], "description": "Join kind (default 'inner')."},
   "new_sheet_name": {"type": "string", "description": "Desired output sheet name. Auto-generated if omitted."},
   "dry_run": {"type": "boolean", "description": "Return only the dim summary; do not create a sheet (default false)."}
  }, "required": ["left", "right"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"transform_bin", R"json({"name": "transform_bin", "title": "Bin numeric column",
 "description": "Bin a numeric column into ranges. Strategy is one of equal-width (uniform bin widths between min/max), quantile (equal-count buckets), or edges (explicit cut points). Materialises the result as a new Table sheet with a bin label column added; the source is preserved.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Source sheet. Omit for active sheet."},
   "column": {"type": "string", "description": "Numeric column to bin."},
   "strategy": {"type": "string", "enum": ["equal_width", "quantile", "edges"], "description": "Binning strategy (default 'equal_width')."},
   "n": {"type": "integer", "description": "Number of buckets for equal_width / quantile (default 10). Ignored when strategy='edges'."},
   "edges": {"type": "array", "items": {"type": "number"}, "description": "Explicit non-decreasing bin edges. Required when strategy='edges'."}
  }, "required": ["column"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": false, "openWorldHint": false}})json"},
    {"connections_list", R"json({"name": "connections_list", "title": "List connections",
 "description": "List every warehouse connection on the active project. Returns the id, name, kind, created_at, updated_at, schema_cached_at, and a one-line `endpoint_summary` (e.g. `host=warehouse.corp.internal db=analytics user=ro_user`). Credentials are never included. Use this to find a connection id/name for the other `connections_*` tools.",
 "inputSchema": {"type": "object", "properties": {}},
 "annotations": {"readOnlyHint": true, "openWorldHint": true}})json"},
    {"connections_list_schemas", R"json({"name": "connections_list_schemas", "title": "List connection schemas",
 "description": "Return the cached database / schema / table / column tree for a connection. Reads `WarehouseConnection.cached_schema` only \u2014 does NOT trigger a fresh introspect, so the result may be stale. If the cache is empty, the user needs to refresh from the UI first.",
 "inputSchema": {"type": "object", "properties": {
   "connection": {"type": "string", "description": "Connection id or name."}
  }, "required": ["connection"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": true}})json"},
    {"connections_list_tables", R"json({"name": "connections_list_tables", "title": "List connection tables",
 "description": "Flat list of `{database, schema, table, column_count}` across one connection, optionally filtered by a shell-style glob over the fully-qualified `database.schema.table` name. Reads from the cached schema only.",
 "inputSchema": {"type": "object", "properties": {
   "connection": {"type": "string", "description": "Connection id or name."},
   "glob": {"type": "string", "description": "Optional shell-style glob (e.g. 'analytics.public.*' or '*.events_*')."}
  }, "required": ["connection"]},
 "annotations": {"readOnlyHint": true, "openWorldHint": true}})json"},
    {"connections_run_sql", R"json({"name": "connections_run_sql", "title": "Run warehouse SQL",
 "description": "Run SQL against an external warehouse connection and return rows inline. Read-only by default \u2014 DDL/DML is rejected unless `allow_writes: true`. Capped at `limit` rows (default 5000) regardless of how many rows the warehouse returned; the full result remains on disk as Parquet in the project cache (path returned in the response). The full result also opens as a temporary DataView tab in the app (accept/discard, named `<connection> \u00b7 QN` and returned in the `sheet` field), exactly as if the user had run the query in the SQL bar. To keep the sheet across save/load without the temp accept step, use `connections_materialize`.",
 "inputSchema": {"type": "object", "properties": {
   "connection": {"type": "string", "description": "Connection id or name."},
   "sql": {"type": "string", "description": "Query to execute."},
   "limit": {"type": "integer", "description": "Max rows to return inline (default 5000)."},
   "format": {"type": "string", "enum": ["json", "markdown", "csv"], "description": "Output format (default 'markdown')."},
   "allow_writes": {"type": "boolean", "description": "Permit DDL/DML against the warehouse (default false)."}
  }, "required": ["connection", "sql"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": false, "openWorldHint": true}})json"},
    {"connections_materialize", R"json({"name": "connections_materialize", "title": "Materialize warehouse query",
 "description": "Run SQL against a connection and import the result set as a new DataView sheet on the active project. The sheet carries `QueryOrigin` lineage so the chevron menu's Refresh / Re-run actions work just as if the query had been issued from the SQL bar. Read-only by default; set `allow_writes: true` to permit DDL/DML.",
 "inputSchema": {"type": "object", "properties": {
   "connection": {"type": "string", "description": "Connection id or name."},
   "sql": {"type": "string", "description": "Query to execute."},
   "sheet_name": {"type": "string", "description": "Optional desired sheet name. Defaults to '<connection name> \u00b7 QN'."},
   "allow_writes": {"type": "boolean", "description": "Permit DDL/DML against the warehouse (default false)."}
  }, "required": ["connection", "sql"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": true, "idempotentHint": false, "openWorldHint": true}})json"},
    {"report_snapshot", R"json({"name": "report_snapshot", "title": "Snapshot sheet",
 "description": "Capture a markdown report of a sheet: profile (dims / dtypes / missing / quantiles), schema, and every plot with its inline SVG. Optionally write to a file. Use as the 'export everything you know about this sheet' call after exploration.",
 "inputSchema": {"type": "object", "properties": {
   "sheet": {"type": "string", "description": "Sheet name. Omit for active sheet."},
   "include_plots": {"type": "boolean", "description": "Embed each plot's SVG inline (default true)."},
   "path": {"type": "string", "description": "Optional absolute path to also write the markdown to. Overwrites if present."}
  }},
 "annotations": {"readOnlyHint": true, "openWorldHint": false}})json"},
    {"report_save_macro", R"json({"name": "report_save_macro", "title": "Save macro",
 "description": "Persist a JavaScript function as a named macro on the workbook. Appends a `function <name>() { \u2026 }` to the project's `macros.js` source and registers a MacroRecord so the macro panel sees it. Saving with an existing name overwrites that macro.",
 "inputSchema": {"type": "object", "properties": {
   "name": {"type": "string", "description": "Macro display name. Also used as the JS function identifier (sanitised to a valid identifier)."},
   "description": {"type": "string", "description": "Optional description shown in the macro panel."},
   "js_body": {"type": "string", "description": "JavaScript function body. Wrapped in `function <name>() { \u2026 }` at save time."}
  }, "required": ["name", "js_body"]},
 "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": true, "openWorldHint": false}})json"},
};

// Compares the catalogue with the table position by position, so it covers the order of the tools
// as well as their content. Two swapped tools fail at both of their positions even though each
// descriptor is right in itself.
TEST(ToolCatalogEntries, EveryDescriptorReadsExactlyAtItsPosition) {
    // A reference into the cached catalogue, not a copy; it relies on that cache staying alive for
    // the whole test.
    const json::Array& listed = mcp::tools::cached_tool_catalog().find("tools")->as_array();
    // Must stop the test: the loop indexes the table with positions taken from the served list,
    // and a longer list would read past the table's end. It also catches a tool missing at the
    // end, which the loop would never reach.
    ASSERT_EQ(listed.size(), std::size(kEntries));
    for (size_t i = 0; i < listed.size(); ++i) {
        // Parsing the expected text puts both sides into the same form, so the layout of the table
        // above has no influence on the result.
        auto expected = json::parse(kEntries[i].descriptor);
        // A typing mistake in the table is reported with the tool's name and the parser's message,
        // and not as a difference in the catalogue. It ends the test because the parsed value is
        // dereferenced right below.
        ASSERT_TRUE(expected) << kEntries[i].name << ": " << expected.error().message;
        // Written out, so that key order counts as much as content.
        EXPECT_EQ(json::to_pretty_string(listed[i]), json::to_pretty_string(*expected))
            << "position " << i + 1 << ": " << kEntries[i].name;
    }
}

using mcp::test::Client;
using mcp::test::rpc;
using mcp::test::TestServer;

// The application's side of the bridge: names the request kind it got, so a
// call that passed the pre-check is told apart from one it refused.
void reached_application(mcp::BridgeRequest& r) {
    // Answers with a plain string value, which the server wraps as a successful tool result. The
    // name comes from the request's tag, so a call to edit_insert_rows yields "reached
    // EditInsertRows". That shows both that the call got past the pre-check and that it was mapped
    // to the right request kind.
    r.reply.send(json::Value("reached " + std::string(mcp::bridge_kind_name(r.tag()))));
}

// Builds the complete response body expected for a tools/call, byte for byte, so the comparison
// also covers key order and the absence of extra members. A refused call is still a JSON-RPC
// result, with isError set to true, and not a JSON-RPC error. For "reached StatRegress" and false
// the text ends in "text":"reached StatRegress"}],"isError":false}}.
std::string tool_text(const std::string& text, bool is_error) {
    std::string out = R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":)";
    // Going through the JSON writer adds the surrounding quotes and escapes quotes or control
    // characters in the message; pasting the text in directly would break on the first such
    // character.
    out += json::to_string(json::Value(text));
    // The first brace and bracket close the content item and its array, the last two braces the
    // result and the envelope. They must match what the opening literal above leaves open.
    out += is_error ? R"(}],"isError":true}})" : R"(}],"isError":false}})";
    return out;
}

// Fixes the rules of the pre-check. Tool names match exactly, with no case folding and no
// trimming. A required argument counts as missing when it is absent or null, and when the
// arguments are not an object none of them is present. The message lists just the missing ones:
// with "connection" given and "sql" null, only sql is named. An empty array counts as present, so
// stat_regress with "xs":[] and a "y" goes through.
TEST(ToolCatalogEntries, CallsAreRefusedOnlyForUnknownNamesAndMissingRequiredArguments) {
    // The callback plays the application, so a call that reaches the bridge is answered at once
    // and no workbook is needed.
    TestServer server(reached_application);
    Client client;
    struct Case {
        // The params member of the request as raw JSON text, which lets a case send arguments of
        // the wrong type, such as an array or a string.
        std::string params;
        // The whole text of the single content item, not a part of it. Missing parameters are
        // listed in the order of the tool's required list, whatever order the call used: for
        // edit_set_validation that order is range, kind.
        std::string text;
        // The expected isError flag. It is also true for calls that pass the pre-check and are
        // turned down by the tool itself, as with resource_add called without arguments; the text
        // tells the two apart.
        bool refused;
    } cases[] = {
        {R"({"name":"Report_Snapshot"})", "Unknown tool: Report_Snapshot", true},
        {R"({"name":"DATA_SCHEMA","arguments":{}})", "Unknown tool: DATA_SCHEMA", true},
        {R"({"name":"report_snapshot "})", "Unknown tool: report_snapshot ", true},
        {R"({"name":"connections_run_sql","arguments":{}})",
         "Tool 'connections_run_sql' missing required parameter(s): connection, sql", true},
        {R"({"name":"connections_run_sql","arguments":{"connection":"wh","sql":null}})",
         "Tool 'connections_run_sql' missing required parameter(s): sql", true},
        {R"({"name":"resource_rename"})", "Tool 'resource_rename' missing required parameter(s): from, to", true},
        {R"({"name":"resource_delete","arguments":{"name":null}})",
         "Tool 'resource_delete' missing required parameter(s): name", true},
        {R"({"name":"paper_export","arguments":["Paper 1","pdf","/tmp/x.pdf"]})",
         "Tool 'paper_export' missing required parameter(s): name, format, path", true},
        {R"({"name":"edit_set_validation","arguments":{"kind":"list","range":null}})",
         "Tool 'edit_set_validation' missing required parameter(s): range", true},
        {R"({"name":"transform_sort","arguments":{"column":null,"sheet":"S"}})",
         "Tool 'transform_sort' missing required parameter(s): column", true},
        {R"({"name":"stat_regress","arguments":{"xs":[]}})", "Tool 'stat_regress' missing required parameter(s): y",
         true},
        // Tools the server answers itself are checked the same way.
        {R"({"name":"stat_power_analysis","arguments":{"solve_for":"power","n":20}})",
         "Tool 'stat_power_analysis' missing required parameter(s): test", true},
        {R"({"name":"plot_mark_info","arguments":{"mark":null}})",
         "Tool 'plot_mark_info' missing required parameter(s): mark", true},
        // No required list, or none of it missing: the pre-check lets the call
        // through, and what the arguments lack is told where the tool runs.
        {R"({"name":"resource_add"})", "Provide exactly one of `path` or `content`", true},
        {R"({"name":"transform_join","arguments":{"left":"A","right":"B"}})",
         "transform_join needs `on` (column name) or `condition` (full predicate)", true},
        {R"({"name":"edit_insert_rows","arguments":"x"})", "reached EditInsertRows", false},
        {R"({"name":"stat_regress","arguments":{"y":"Sales","xs":[]}})", "reached StatRegress", false},
    };
    // The cases share one server and one client, so a refused call must not disturb the calls
    // after it. A mismatch is reported with its params and the remaining cases still run.
    for (const Case& c : cases)
        EXPECT_EQ(client.post(server.url(), rpc("tools/call", c.params)).body, tool_text(c.text, c.refused)) << c.params;
}

// The tool list has no pages: whatever the params hold, a cursor, a limit, or a value that is not
// even an object, the answer is the full catalogue and never an error.
TEST(ToolCatalogEntries, ToolsListIsWholeAndUnpagedWhateverTheParameters) {
    TestServer server(reached_application);
    Client client;
    // The expected body is the cached catalogue written out and wrapped in the envelope. The
    // catalogue object already has the shape of the result, with "tools" as its member, so nothing
    // is added around the array.
    const std::string whole =
        R"({"jsonrpc":"2.0","id":1,"result":)" + json::to_string(mcp::tools::cached_tool_catalog()) + "}";
    // Each string is sent as the raw params value. "x" in its own quotes is therefore a JSON
    // string, and "[]" an empty array. The cursor variants are those a paging client would send.
    for (std::string params : {"null", "{}", R"({"cursor":"2"})", R"({"cursor":null,"limit":3})", "[]", R"("x")"}) {
        auto r = client.post(server.url(), rpc("tools/list", params));
        // Byte equality shows that the served list is the cached catalogue, whose content the
        // first test compares with the table.
        EXPECT_EQ(r.body, whole) << params;
        // The parsed answer is checked as well, because the equality above would also hold if the
        // catalogue itself carried a cursor or had lost tools: both sides come from the same
        // source.
        auto body = json::parse(r.body);
        ASSERT_TRUE(body) << params;
        // Points into the parsed body, which has to stay alive while the result is read.
        const json::Value* result = body->find("result");
        // find() gives a null pointer for an absent member, so this has to stop the test before
        // the dereferences below.
        ASSERT_TRUE(result);
        // Exactly one member means "tools" alone. A next-page cursor would be a second one and
        // would make clients ask for more.
        EXPECT_EQ(result->as_object().size(), 1u) << "no cursor beside the tools: " << params;
        // Ties the number of tools sent to the table above and not to the catalogue, so the two
        // sides of this check are independent of each other.
        EXPECT_EQ(result->find("tools")->as_array().size(), std::size(kEntries)) << params;
    }
}

}  // namespace
