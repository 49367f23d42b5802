// The edit tools that change cell contents and rows, entries 17 to 21 of the
// catalogue; the column, merge, formatting and validation tools follow them
// once they can run.
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

namespace {
constexpr std::string_view kSheet = "Sheet name. Omit for active sheet.";
}

std::vector<json::Value> edit_tool_definitions() {
    std::vector<json::Value> out;
    json::Object cell_item;
    cell_item["type"] = "object";
    cell_item["properties"] = json::Object{
        {"cell", scalar_property("string", "A1 address (e.g. 'B3').")},
        {"value", scalar_property("string", "Value to write. Leading '=' marks it as a formula.")},
    };
    cell_item["required"] = json::Array{"cell", "value"};
    out.push_back(tool_descriptor(
        "edit_write_cells", "Write cells",
        "Bulk-write values or formulas to cells. Values starting with '=' are treated as formulas; everything else "
        "is written as a literal (string / number / date \u2014 autodetected). Existing cell contents are overwritten. "
        "The response echoes each cell's raw stored value; formulas evaluate asynchronously after the batch commits, "
        "so to confirm formula outputs call `data_read_range` with `values: true` (or `data_get_cell`) afterwards.",
        {
            {"cells", array_property(std::move(cell_item), "List of {cell, value} pairs to write in one transaction."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    out.push_back(tool_descriptor(
        "edit_evaluate_formula", "Evaluate formula",
        "Evaluate a formula string against a sheet without writing it anywhere. Useful for sanity-checking a "
        "complex formula before committing it via `edit_write_cells`.",
        {
            {"formula", scalar_property("string", "Formula string. Must start with '='."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        read_only_hints()));
    out.push_back(tool_descriptor(
        "edit_clear_range", "Clear range",
        "Clear cell values (and formulas) in a range. Does not delete rows or columns \u2014 the structure is "
        "preserved, only the contents are wiped. Use 'all' to clear the whole sheet.",
        {
            {"range", scalar_property("string", "A1 range or 'all'."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    out.push_back(tool_descriptor(
        "edit_insert_rows", "Insert rows",
        "Insert blank rows after the given 1-based row number, pushing existing rows down. Pass `after_row: 0` to "
        "insert before row 1.",
        {
            {"after_row", scalar_property("integer", "1-based row to insert after; 0 = before row 1.")},
            {"count", scalar_property("integer", "Number of rows to insert (default 1).")},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/false)));
    out.push_back(tool_descriptor(
        "edit_delete_rows", "Delete rows",
        "Delete an inclusive 1-based row range. Rows below are pulled up. Data in deleted rows is lost.",
        {
            {"row_start", scalar_property("integer", "First row (1-based, inclusive)."), true},
            {"row_end", scalar_property("integer", "Last row (1-based, inclusive). Defaults to `row_start`.")},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/false)));
    return out;
}

}  // namespace mcp::tools
