// The fifteen edit tools, entries 17 to 31 of the catalogue: cell contents
// and rows, columns and merges, then formatting, validation and the formula
// reference.
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

namespace {

// A colour that may be null: {"oneOf": [{"type": "string"}, {"type": "null"}], "description"}.
json::Value nullable_color_property(std::string_view description) {
    // Has "oneOf" where scalar_property has "type". Null must be a value of its own, because in
    // `edit_format_range` a missing field keeps the colour and null clears it.
    return json::Object{
        {"oneOf", json::Array{json::Object{{"type", "string"}}, json::Object{{"type", "null"}}}},
        {"description", description},
    };
}
}  // namespace

// Appends the descriptors in catalogue order. The destructive hint warns of loss; the idempotent
// hint says that the same call made twice leaves the same state as made once. The parameter names
// are written beside the two values because they are neighbouring bools, and swapping them would
// still compile.
std::vector<json::Value> edit_tool_definitions() {
    std::vector<json::Value> out;
    // Schema of one entry in the `cells` list. Its own `required` list applies to each pair, while
    // the one on the outer schema comes from the Argument flags and holds only `cells`.
    json::Object cell_item;
    cell_item["type"] = "object";
    cell_item["properties"] = json::Object{
        {"cell", scalar_property("string", "A1 address (e.g. 'B3').")},
        {"value", scalar_property("string", "Value to write. Leading '=' marks it as a formula.")},
    };
    cell_item["required"] = json::Array{"cell", "value"};
    // `cell_item` is moved into the array schema here, so it must not be used afterwards.
    // Overwriting makes the tool destructive; writing the same values to the same cells again
    // changes nothing, so it is idempotent. Formulas are evaluated after the commit, so '=A1+A2'
    // is echoed as that text and not as a number.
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
    // Sits among the edit tools but writes nothing, so it takes the read-only hints. The leading
    // '=' is asked for in the text alone; the schema accepts any string.
    out.push_back(tool_descriptor(
        "edit_evaluate_formula", "Evaluate formula",
        "Evaluate a formula string against a sheet without writing it anywhere. Useful for sanity-checking a "
        "complex formula before committing it via `edit_write_cells`.",
        {
            {"formula", scalar_property("string", "Formula string. Must start with '='."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        read_only_hints()));
    // Destructive because values and formulas are lost, idempotent because a second clear finds
    // the range already empty. `range` is required, so the whole sheet is cleared only when a call
    // says 'all'.
    out.push_back(tool_descriptor(
        "edit_clear_range", "Clear range",
        "Clear cell values (and formulas) in a range. Does not delete rows or columns \u2014 the structure is "
        "preserved, only the contents are wiped. Use 'all' to clear the whole sheet.",
        {
            {"range", scalar_property("string", "A1 range or 'all'."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    // Rows move down and nothing is lost, so it is not destructive; each call adds more rows, so
    // it is not idempotent. With `after_row` 0 and `count` 2 the new rows are 1 and 2, and the old
    // row 1 becomes row 3.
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
    // Not idempotent because the numbers shift: deleting rows 3 to 4 pulls the old rows 5 and 6 up
    // to 3 and 4, and the same call again would delete those. Without `row_end` a single row goes.
    out.push_back(tool_descriptor(
        "edit_delete_rows", "Delete rows",
        "Delete an inclusive 1-based row range. Rows below are pulled up. Data in deleted rows is lost.",
        {
            {"row_start", scalar_property("integer", "First row (1-based, inclusive)."), true},
            {"row_end", scalar_property("integer", "Last row (1-based, inclusive). Defaults to `row_start`.")},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/false)));
    // Adds one column per call; there is no `count` as there is for rows. After 'B' the new column
    // is C and the old C becomes D. A repeated call adds another, so it is not idempotent.
    out.push_back(tool_descriptor(
        "edit_insert_col", "Insert column",
        "Insert a blank column after the given column letter, pushing existing columns right.",
        {
            {"after_col", scalar_property("string", "Column letter (e.g. 'B')."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/false)));
    // Shifts as rows do: deleting B to C brings the old D and E to those letters, and a repeated
    // call would take them too. Only `col_start` is required, since `col_end` falls back to it.
    out.push_back(tool_descriptor(
        "edit_delete_cols", "Delete columns",
        "Delete an inclusive column-letter range. Columns to the right are pulled left. Data in deleted columns is "
        "lost.",
        {
            {"col_start", scalar_property("string", "First column letter."), true},
            {"col_end", scalar_property("string", "Last column letter. Defaults to `col_start`.")},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/false)));
    // Only the header changes, so no cell data is lost, and giving the same column the same name
    // again has no further effect. Formulas that hold the old name as text are left to the caller,
    // which is why the description says so.
    out.push_back(tool_descriptor(
        "edit_rename_column", "Rename column",
        "Rename a column header. Cell formulas that referenced the old name by literal string are NOT rewritten "
        "\u2014 fix those separately if you have any.",
        {
            {"column", scalar_property("string", "Current column name or letter."), true},
            {"new_name", scalar_property("string", "New header text."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/true)));
    // `width` and `autofit` exclude each other, but tool_descriptor writes only a type, the
    // properties and the required names, so the rule has to stand in the text. So does the clamp:
    // a width of 5 becomes 20, and 1000 becomes 800.
    out.push_back(tool_descriptor(
        "edit_set_col_widths", "Set column widths",
        "Set the pixel width of a run of columns, or auto-fit each column to its content (headers, evaluated formula "
        "results, and number formats included). Call with `autofit: true` after writing a table \u2014 long labels "
        "and currency values are unreadable at the default 80 px width.",
        {
            {"cols", scalar_property("string", "Column letters: a single column ('B') or an inclusive range ('A:G')."), true},
            {"width", scalar_property("number", "Explicit width in pixels (clamped to 20\u2013800). Mutually exclusive with `autofit`.")},
            {"autofit", scalar_property("boolean", "Auto-fit each column to its widest visible content. Mutually exclusive with `width`.")},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/true)));
    // For A1:C2, 'all' gives one region, 'horizontal' two (A1:C1 and A2:C2) and 'vertical' three
    // (A1:A2, B1:B2 and C1:C2). The tool is marked destructive because `force` discards cell
    // contents; the hint covers the tool as a whole, so the milder default does not change it.
    out.push_back(tool_descriptor(
        "edit_merge_cells", "Merge cells",
        "Merge the cells of a range into one (mode 'all', the default), or into one region per row ('horizontal') / "
        "per column ('vertical'). The top-left cell's content survives; other cells must be empty unless `force: "
        "true`, which discards their contents. Centers the surviving content by default (Merge & Center) \u2014 pass "
        "`center: false` to keep existing alignment. Fails on ranges that partially overlap an existing merge or a "
        "formula spill range. Typical use: a title across the top of a table, or a section banner above an "
        "assumptions block.",
        {
            {"range", scalar_property("string", "A1 range to merge (e.g. 'A1:G1')."), true},
            {"mode", enum_property("string", {"all", "horizontal", "vertical"}, "Merge shape. Default 'all'.")},
            {"center", scalar_property("boolean", "Center the surviving content (default true).")},
            {"force", scalar_property("boolean", "Discard non-origin cell contents instead of failing when the range isn't empty (default false).")},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    // An overlap is enough: with a merge on A1:G1, the range 'C1' removes it whole. Contents that
    // a forced merge discarded do not come back, as the hidden cells reappear empty.
    out.push_back(tool_descriptor(
        "edit_unmerge_cells", "Unmerge cells",
        "Remove every merge region that overlaps the given range. Cell contents are untouched; previously hidden "
        "cells reappear empty.",
        {
            {"range", scalar_property("string", "A1 range. Any merge overlapping it is removed."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/true)));
    // A field left out keeps the present style and a value sets it; for `font_color` and
    // `fill_color` null clears it. The other fields have a plain type or an enum and take no null,
    // `border` offering 'none' instead. Setting the same style again changes nothing, so the tool
    // is idempotent.
    out.push_back(tool_descriptor(
        "edit_format_range", "Format range",
        "Apply cell formatting (font, color, alignment, borders, number format) to a range. All style fields are "
        "optional and only the supplied ones are changed \u2014 unset fields preserve their existing style. Cell "
        "values are not affected.",
        {
            {"range", scalar_property("string", "A1 range or single cell."), true},
            {"sheet", scalar_property("string", kSheet)},
            {"bold", scalar_property("boolean", "Bold weight.")},
            {"italic", scalar_property("boolean", "Italic style.")},
            {"underline", scalar_property("boolean", "Underline decoration.")},
            {"strikethrough", scalar_property("boolean", "Strike-through decoration.")},
            {"font_size", scalar_property("number", "Font size in points.")},
            {"font_color", nullable_color_property("Hex color (e.g. '#222222'). null clears the color.")},
            {"fill_color", nullable_color_property("Cell background hex color. null clears the fill.")},
            {"align", enum_property("string", {"left", "center", "right", "general"}, "Horizontal alignment.")},
            {"vertical_align", enum_property("string", {"top", "middle", "bottom"}, "Vertical alignment.")},
            {"wrap_text", scalar_property("boolean", "Wrap text within the cell.")},
            {"number_format", scalar_property("string", "Number format code (e.g. '0.00', '#,##0', '0.00%', 'yyyy-mm-dd', '$#,##0.00').")},
            {"border", enum_property("string",
                                     {"all", "outer", "inner", "bottom", "thick_bottom", "top", "top_bottom", "left",
                                      "right", "left_right", "none"},
                                     "Which border edges to draw.")},
            {"border_style", enum_property("string", {"thin", "medium", "thick", "dashed"}, "Border line style.")},
            {"border_color", scalar_property("string", "Border hex color.")},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/true)));
    // Only `range` and `kind` are required, since the other fields depend on the kind. A 'whole'
    // rule from 1 to 10 needs no operator, as 'between' is the default, and takes `formula1` 1 and
    // `formula2` 10; 'greaterThan' uses `formula1` alone. List items are joined into one literal
    // with commas between them, so an item 'red, dark' would fall into two, hence the advice to
    // point to a range. The enum strings are case-sensitive: 'textLength', not 'textlength'.
    out.push_back(tool_descriptor(
        "edit_set_validation", "Set data validation",
        "Apply a data-validation rule to a range (dropdown lists, number/date/time/text-length constraints). "
        "Existing rules overlapping the range are replaced, matching the in-app modal. List cells render an in-cell "
        "dropdown unless `hide_dropdown` is set. Enforcement applies to typed input only \u2014 formulas, paste, and "
        "fill bypass checks (Excel semantics). For list rules pass `items` (preferred) or a `formula1` range "
        "reference like '$D$1:$D$5'; items containing commas are not representable as literals \u2014 use a range "
        "reference instead.",
        {
            {"range", scalar_property("string", "A1 range the rule governs (e.g. 'A2:A100')."), true},
            {"kind", enum_property("string", {"list", "whole", "decimal", "date", "time", "textLength"},
                                   "Validation type (xlsx vocabulary)."), true},
            {"items", array_property(json::Object{{"type", "string"}},
                                     "List rule items (kind 'list' only). Converted to a literal list; mutually "
                                     "exclusive with formula1.")},
            {"formula1", scalar_property("string", "First bound / list source. A literal ('10', '2026-01-31'), cell "
                                                   "ref ('$C$1'), or for lists a range ('$D$1:$D$5') or quoted "
                                                   "literal ('\"Yes,No\"').")},
            {"formula2", scalar_property("string", "Second bound \u2014 only used by 'between' / 'notBetween' operators.")},
            {"operator", enum_property("string",
                                       {"between", "notBetween", "equal", "notEqual", "greaterThan", "lessThan",
                                        "greaterThanOrEqual", "lessThanOrEqual"},
                                       "Comparison operator for non-list kinds. Default 'between'.")},
            {"allow_blank", scalar_property("boolean", "Accept empty input (default true).")},
            {"hide_dropdown", scalar_property("boolean", "Suppress the in-cell dropdown for list rules (default false).")},
            {"error_style", enum_property("string", {"stop", "warning", "information"},
                                          "'stop' rejects invalid input (default); 'warning'/'information' accept it "
                                          "and flag the cell.")},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/true)));
    // A rule goes as a whole: with one on A2:A100, the range 'A50' removes it from all 99 cells. A
    // second call finds no overlapping rule left, so the tool is idempotent.
    out.push_back(tool_descriptor(
        "edit_clear_validation", "Clear data validation",
        "Remove all data-validation rules that overlap a range. Cell values are untouched \u2014 only the rules (and "
        "their dropdowns) are removed. Overlapping rules are removed wholesale, even where they extend beyond the "
        "given range.",
        {
            {"range", scalar_property("string", "A1 range to clear validation from."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    // The one tool of this group without a `sheet` argument, as the documentation is found by the
    // formula's name alone. It reads only, so it takes the read-only hints.
    out.push_back(tool_descriptor(
        "edit_lookup_formula", "Lookup formula",
        "Return documentation for a Zorbel formula by name. Call this before writing unfamiliar SOLVE / SAMPLE.* / "
        "SEQ.* / PROB.* / regex / text-slicing formulas to confirm signature and semantics.",
        {
            {"name", scalar_property("string", "Formula name (e.g. 'SOLVE', 'SAMPLE.NORMAL', 'PROB.NORMAL.CDF')."), true},
        },
        read_only_hints()));
    return out;
}

}  // namespace mcp::tools
