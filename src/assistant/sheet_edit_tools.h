// The assistant's tools that change a sheet's shape, order, layout, format
// and validation rules: each runs the grid's own commands on the sheet it
// names, so every change is one undoable step of the grid's own kind. A
// command the sheet refuses (view-only access, a Data View) changes nothing
// and is answered as a failure, never as done.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formula/expr.h"
#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/core/result.h"
#include "platform/json/value.h"
#include "platform/ui/app.h"
#include "src/assistant/tool_records.h"

#include "mcp/a1.h"
#include "sheetcore/style_change.h"

namespace datatable {
struct ValidationRule;
namespace render {
class TextMetrics;
}
}

namespace vantorix {

class VantorApp;

using mcp::ReplyResult;

ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditInsertRows& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditDeleteRows& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditInsertCol& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditDeleteCols& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::TransformSort& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditClearRange& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditRenameColumn& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditSetColWidths& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditMergeCells& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditUnmergeCells& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditFormatRange& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditSetValidation& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::EditClearValidation& k, ui::Context<VantorApp>& cx);
ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::DataListValidations& k, ui::Context<VantorApp>& cx);

// ---- the sheet-update steps the tools run in one update of the sheet,
// each through the grid's own commands (one undo step per command); the
// tools have checked their arguments and the sheet's refusals before.

// n blank rows below the 1-based row r, one after another (r = 0: above
// row 1), each command with the cursor on the row in the cursor's column.
// Gives how many were inserted: the first command the sheet does not carry
// out (it records no step) ends the run.
uint64_t insert_rows_update(DataTable& t, uint64_t n, uint64_t r);
// One blank column right of column c, with the cursor in the cursor's row;
// whether the sheet inserted it.
bool insert_col_update(DataTable& t, uint64_t c);
void sort_update(DataTable& t, uint64_t col, bool ascending);
// Header i replaced (none past the headers); on a sheet of a data set the
// new name is also entered in its first row, where the sheet shows it (one
// undo step, as typing it there). A view-only sheet keeps it and raises its
// view-only notice.
void rename_column_update(DataTable& t, uint64_t i, std::string text);
// The range (clipped to the sheet's rows and columns) selected, then each
// change applied in order; stops at a change the style sheet refuses (its
// style_notice).
void format_range_update(DataTable& t, const mcp::a1::CellRange& range, std::vector<sheetcore::StyleChange> changes);
// With a width: clamped to 20 to 800 px for the columns first to last.
// Without: row 0 of the columns selected (other ranges dropped) and each
// fitted to its texts as `metrics` measures them.
void set_col_widths_update(DataTable& t, uint64_t first, uint64_t last, std::optional<float> width,
                           datatable::render::TextMetrics* metrics, const std::string& font_family);

// The most rows one edit_insert_rows call inserts: a workbook sheet's rows.
// Each row is one grid command with its own undo step, on the UI thread.
inline constexpr uint64_t kInsertRowLimit = 1'048'576;

// edit_set_validation's rule from the tool's arguments over `range`:
// "kind" (list, whole, decimal, date, time, textLength; exact case), a list's
// "items" (their texts, as a quoted literal list replacing "formula1"),
// "formula1", "formula2" and "operator" as given, "allow_blank" (true
// unless false), "hide_dropdown" (false unless true) and "error_style"
// (warning or information; anything else is stop). Fails on an unknown
// kind, a list item holding a comma or a double quote, and a list rule with
// neither items nor formula1.
platform::Result<datatable::ValidationRule> validation_rule_from_args(const json::Value& arguments,
                                                                      const formula::CellRange& range);

}  // namespace vantorix
