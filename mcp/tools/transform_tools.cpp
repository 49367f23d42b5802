// The transform tools: transform_sort changes its sheet in place; the
// other eight leave their sources as they are and put the result into a new
// Table sheet (transform_bin answers with its bins alone).
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

namespace {

// Builds the descriptors from which an MCP client learns the transform tools: a name, a title,
// prose for the model, an argument schema and behaviour hints. No transform runs here; the result
// is plain data. Small helpers make the argument entries that several tools share, so their
// wording stays the same from tool to tool, and one function assembles the list in a fixed order.
// A trailing `true` in an entry marks an argument the caller must give. Rules that tie two
// arguments together are stated in the description text, not in the schema built here.
Argument source_sheet() { return {"sheet", scalar_property("string", "Source sheet. Omit for active sheet.")}; }
// Shared by the seven tools that also take `dry_run`. It is optional, so a caller cannot assume
// the output's name when leaving it out.
Argument new_sheet_name() {
    return {"new_sheet_name", scalar_property("string", "Desired output sheet name. Auto-generated if omitted.")};
}
// Lets a caller learn the size of a result first, for instance how many rows a predicate keeps,
// without adding a sheet to the workbook.
Argument dry_run() {
    return {"dry_run", scalar_property("boolean", "Return only the dim summary; do not create a sheet (default false).")};
}

// The item schema for arrays of plain names; each call returns a fresh value, so a caller may move
// or nest it freely.
json::Value string_items() { return json::Object{{"type", "string"}}; }

// A `columns` item of transform_select: a name, or {column, as}.
json::Value select_item() {
    json::Object renamed;
    renamed["type"] = "object";
    renamed["properties"] = json::Object{{"column", scalar_property("string", "Source column name.")},
                                         {"as", scalar_property("string", "Renamed output column.")}};
    // Only `column` is required, so {"column": "Revenue"} without `as` is still a valid item under
    // this schema.
    renamed["required"] = json::Array{"column"};
    // `oneOf` demands exactly one match. The two branches differ in JSON type, so "Revenue" fits
    // only the first and {"column": "Revenue", "as": "Sales"} only the second; a new branch must
    // stay just as distinct.
    return json::Object{{"oneOf", json::Array{string_items(), std::move(renamed)}}};
}

}  // namespace

// Tools are listed in the order they are pushed, so moving a block changes its tool's place in the
// returned list.
std::vector<json::Value> transform_tool_definitions() {
    // Shared by every tool below except the sort. Not idempotent, because repeating a call that
    // creates a sheet adds another one.
    const Hints creates = mutating_hints(/*destructive=*/false, /*idempotent=*/false);
    std::vector<json::Value> out;
    // The sort carries its own hints: it overwrites the row order, hence destructive, while a
    // second identical sort asks for the same order, hence idempotent. It also words its `sheet`
    // argument itself, since that sheet is the target and not merely a source.
    out.push_back(tool_descriptor(
        "transform_sort", "Sort",
        "Sort all rows of a sheet by one column. Modifies the source sheet in place \u2014 unlike the other "
        "`transform_*` tools, this does not create a new sheet.",
        {
            {"column", scalar_property("string", "Column name or letter to sort by."), true},
            {"ascending", scalar_property("boolean", "Sort direction (default true).")},
            {"sheet", scalar_property("string", "Sheet name. Omit for active sheet.")},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    // The predicate is the clause body without the word WHERE. Its quoting rule matters because
    // SQL reads "EU" as a column name and 'EU' as a text.
    out.push_back(tool_descriptor(
        "transform_filter", "Filter rows",
        "Filter rows with a SQL `WHERE` clause body (anything DuckDB accepts). Materialises the result as a new "
        "Table sheet; the source is preserved. Set `dry_run: true` to see the resulting row count without creating "
        "a sheet.",
        {
            source_sheet(),
            {"predicate",
             scalar_property("string", "WHERE-clause body (e.g. `\"Revenue\" >= 1000 AND \"Region\" = 'EU'`). Quote "
                                       "column names with double quotes; quote string literals with single quotes."),
             true},
            new_sheet_name(),
            dry_run(),
        },
        creates));
    // Built by hand ahead of the call because its items are the two-way schema from `select_item`;
    // it is moved into the argument list below and must not be read after that.
    json::Value select_columns =
        json::Object{{"type", "array"},
                     {"description", "Output columns in order. Each item is either a string (existing column name) "
                                     "or {column, as} for renaming."},
                     {"items", select_item()}};
    out.push_back(tool_descriptor(
        "transform_select", "Select / rename columns",
        "Project, rename, or reorder columns. Items may be plain column names (string) or `{column, as}` objects for "
        "renaming. Materialises the result as a new Table sheet; the source is preserved.",
        {
            source_sheet(),
            {"columns", std::move(select_columns), true},
            new_sheet_name(),
            dry_run(),
        },
        creates));
    // With rows (EU, 1) and (EU, 2), keys naming only the first column keep (EU, 1); without keys
    // both rows stay, since they differ as a whole.
    out.push_back(tool_descriptor(
        "transform_dedupe", "Drop duplicates",
        "Drop duplicate rows. If `keys` is supplied, dedupes on those columns (first occurrence kept); otherwise "
        "dedupes on the full row. Materialises the result as a new Table sheet; the source is preserved.",
        {
            source_sheet(),
            {"keys", array_property(string_items(), "Columns to dedupe on. Omit for full-row dedupe.")},
            new_sheet_name(),
            dry_run(),
        },
        creates));
    // `value` is declared a string even for numeric columns, so a caller sends "0" and not 0. One
    // value serves all the chosen columns, so it has to suit each of their types.
    out.push_back(tool_descriptor(
        "transform_fillna", "Fill nulls",
        "Fill empty / NULL cells in the specified columns with a scalar value. The replacement is always passed as a "
        "string; DuckDB casts it to each column's dtype as needed. Materialises the result as a new Table sheet; the "
        "source is preserved.",
        {
            source_sheet(),
            {"columns", array_property(string_items(), "Columns to fill. Omit to fill every column.")},
            {"value", scalar_property("string", "Replacement value (written as text; DuckDB casts as needed)."), true},
            new_sheet_name(),
            dry_run(),
        },
        creates));
    // Both `name` and `expr` are required, as neither has a default. In the sample expression
    // NULLIF turns a Cost of 0 into NULL, which makes the quotient NULL instead of a division by
    // zero.
    out.push_back(tool_descriptor(
        "transform_derive", "Derive column",
        "Add a computed column from a SQL expression evaluated against the source sheet. Materialises the result as a "
        "new Table sheet; the source is preserved. Use DuckDB SQL \u2014 double-quote column names, single-quote "
        "string literals.",
        {
            source_sheet(),
            {"name", scalar_property("string", "Output column name."), true},
            {"expr",
             scalar_property("string", "SQL expression (e.g. `\"Revenue\" / NULLIF(\"Cost\", 0)`, `CASE WHEN "
                                       "\"Score\" > 80 THEN 'A' ELSE 'B' END`)."),
             true},
            new_sheet_name(),
            dry_run(),
        },
        creates));
    // Takes a list in place of the single source sheet, with no fallback to the active one. Sheets
    // of 3 and 2 rows give 5 rows, even where rows repeat.
    out.push_back(tool_descriptor(
        "transform_union", "Union sheets",
        "Stack two or more sheets with compatible schemas (UNION ALL \u2014 duplicates are kept). Run "
        "`transform_dedupe` afterwards if you want unique rows. Materialises the result as a new Table sheet; "
        "sources are preserved.",
        {
            {"sheets", array_property(string_items(), "Sheet names to union, in row order."), true},
            new_sheet_name(),
            dry_run(),
        },
        creates));
    // Neither `on` nor `condition` is marked required, because each is valid without the other;
    // the text carries the rule that exactly one is given. The aliases `l` and `r` belong to the
    // contract of `condition`, so they cannot be renamed here alone.
    out.push_back(tool_descriptor(
        "transform_join", "Join sheets",
        "Inner / left / right / outer join two sheets. Provide EXACTLY ONE of `on` (single shared column name used "
        "on both sides) or `condition` (full ON predicate with `l.` / `r.` aliases). Materialises the result as a new "
        "Table sheet; sources are preserved.",
        {
            {"left", scalar_property("string", "Left sheet name."), true},
            {"right", scalar_property("string", "Right sheet name."), true},
            {"on", scalar_property("string", "Single-column join key, used on both sides. Mutually exclusive with "
                                             "`condition` \u2014 pick one.")},
            {"condition",
             scalar_property("string", "Full ON predicate (e.g. `l.\"id\" = r.\"id\" AND l.\"date\" = r.\"date\"`). "
                                       "Lower-case `l` aliases the left sheet, `r` the right. Mutually exclusive with "
                                       "`on`.")},
            {"kind", enum_property("string", {"inner", "left", "right", "outer"}, "Join kind (default 'inner').")},
            new_sheet_name(),
            dry_run(),
        },
        creates));
    // `n` and `edges` serve different strategies, so neither is marked required. Over values from
    // 0 to 100, equal_width with n = 10 means ranges 10 wide, whereas edges 0, 10, 50 bound two
    // ranges of unequal width.
    out.push_back(tool_descriptor(
        "transform_bin", "Bin numeric column",
        "Bin a numeric column into ranges. Strategy is one of equal-width (uniform bin widths between min/max), "
        "quantile (equal-count buckets), or edges (explicit cut points). Materialises the result as a new Table "
        "sheet with a bin label column added; the source is preserved.",
        {
            source_sheet(),
            {"column", scalar_property("string", "Numeric column to bin."), true},
            {"strategy", enum_property("string", {"equal_width", "quantile", "edges"},
                                       "Binning strategy (default 'equal_width').")},
            {"n", scalar_property("integer", "Number of buckets for equal_width / quantile (default 10). Ignored when "
                                             "strategy='edges'.")},
            {"edges", array_property(json::Object{{"type", "number"}},
                                     "Explicit non-decreasing bin edges. Required when strategy='edges'.")},
        },
        creates));
    return out;
}

}  // namespace mcp::tools
