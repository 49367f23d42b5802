// The data reading tools, entries 9 to 16 of the catalogue.
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

// The order of the push_back calls is the order in the catalogue. All eight tools take
// read_only_hints() without an argument, so each carries readOnlyHint true, openWorldHint false
// and no other hint. Each also has an optional `sheet`; leaving it out means the active sheet.
std::vector<json::Value> data_tool_definitions() {
    std::vector<json::Value> out;
    // Both arguments are optional, so a call with no arguments fits the schema. The default of
    // 1000 stands only in the description, as no schema keyword is written for it. Dtypes are
    // inferred from the sampled rows, so a value of another type further down can go unseen.
    out.push_back(tool_descriptor(
        "data_schema", "Schema",
        "Per-column schema with inferred dtype (int / float / string / date / bool / mixed), null count, distinct "
        "count, and a handful of sample values. Returns at most 50 columns; when over 50, the middle columns are "
        "hidden and the total is reported. Cheap \u2014 call this before `data_read_range` to know what's in the "
        "sheet.",
        {
            {"sheet", scalar_property("string", kSheet)},
            {"sample", scalar_property("integer", "Rows to sample for inference (default 1000).")},
        },
        read_only_hints()));
    // The same argument names carry different defaults from tool to tool: `sample` is 5000 here
    // but 1000 in `data_schema`, `top_k` is 3 here but 10 in `data_profile_column`. Their texts
    // therefore cannot be shared the way kSheet is.
    out.push_back(tool_descriptor(
        "data_profile_sheet", "Profile sheet",
        "One-call dataset summary: dimensions, dtype histogram, missing-value counts, top categorical values, "
        "numeric quantiles, and detected date ranges. The fastest way to get oriented in an unfamiliar sheet \u2014 "
        "prefer this over a sequence of `data_read_range` calls. Capped at ~50 columns and ~4 kB for typical sheets.",
        {
            {"sheet", scalar_property("string", kSheet)},
            {"sample", scalar_property("integer", "Max rows to scan when computing the profile (default 5000).")},
            {"top_k", scalar_property("integer", "Top-k categorical values per column (default 3).")},
        },
        read_only_hints()));
    // The true at the end of the `column` entry sets Argument::required, which puts the name in
    // the schema's `required` list; entries without it stay optional.
    out.push_back(tool_descriptor(
        "data_profile_column", "Profile column",
        "Deep profile of a single column: null / distinct counts, full distribution (p1/p5/p25/p50/p75/p95/p99 for "
        "numeric, full top-k for categorical), outlier count (IQR rule), and an ASCII sparkline. Use after "
        "`data_profile_sheet` flags a column worth investigating.",
        {
            {"column", scalar_property("string", "Column name or letter (e.g. 'Revenue' or 'C')."), true},
            {"sheet", scalar_property("string", kSheet)},
            {"top_k", scalar_property("integer", "Top-k for categorical columns (default 10).")},
        },
        read_only_hints()));
    // `range` must be given, with 'all' for the whole sheet, so nothing is read in full by mere
    // omission. Paging goes by `offset`: under the 2000-row cap a range of 4500 rows takes three
    // calls, at 0, 2000 and 4000. Formula cells come back as source unless `values` is true, so a
    // client that checks results has to ask for them.
    out.push_back(tool_descriptor(
        "data_read_range", "Read range",
        "Read cells in an A1 range, rendered as markdown (default), JSON, or CSV. Markdown is much cheaper in tokens "
        "than JSON for an LLM to read and is the recommended default. Formula cells return their raw '=' source by "
        "default; pass `values: true` for evaluated results (e.g. to verify a batch of formulas after "
        "`edit_write_cells`). Capped at 2000 rows per call \u2014 use `offset` to page, or `data_preview` if you only "
        "need a head/tail.",
        {
            {"range", scalar_property("string", "A1 notation (e.g. 'B2:D10') or 'all' for the whole sheet."), true},
            {"sheet", scalar_property("string", kSheet)},
            {"offset", scalar_property("integer", "Skip this many rows before returning (default 0). Combine with the "
                                                  "2000-row cap to page through large ranges.")},
            {"format", enum_property("string", {"json", "markdown", "csv"}, "Output format. Default 'markdown'.")},
            {"values", scalar_property("boolean", "Render formula cells as their evaluated result instead of the raw "
                                                  "'=' source (default false).")},
        },
        read_only_hints()));
    // Has no `values` switch like `data_read_range`, because one answer holds both forms: for a
    // cell with '=1+2', the source '=1+2' and the value 3.
    out.push_back(tool_descriptor(
        "data_get_cell", "Get cell",
        "Read one cell. Returns both the raw source (the literal string the user typed \u2014 including a leading "
        "'=' for formulas) and the evaluated value (numeric/string result after formula evaluation). For "
        "non-formula cells the two are equivalent.",
        {
            {"cell", scalar_property("string", "A1 address (e.g. 'B3')."), true},
            {"sheet", scalar_property("string", kSheet)},
        },
        read_only_hints()));
    // `columns` is an array whose items are strings, each a header or a column letter. Leaving it
    // out and passing an empty array mean the same by the text: all columns, with the cross-views
    // capped at 12.
    out.push_back(tool_descriptor(
        "data_quick_info", "Quick info",
        "Rich multi-column summary that powers the Quick Info side-panel \u2014 per-column stats, smart plot-shape "
        "classification (histogram / bars / sequence / log-scale heavy-tail), warnings, and cross-column views "
        "(correlation matrix, Pearson/Spearman scatter, grouped boxplot, contingency table) when multiple columns "
        "are passed. Prefer this over chaining `data_profile_column` calls when you want both single-column detail "
        "AND the relationships between columns. Returns markdown. When you pass 2+ columns, you get correlations / "
        "contingency tables for free \u2014 that's the cheapest way to discover relationships in a sheet.",
        {
            {"sheet", scalar_property("string", kSheet)},
            {"columns", array_property(json::Object{{"type", "string"}},
                                       "Column names or letters (e.g. 'Revenue', 'C'). Omit or pass empty to "
                                       "summarize all columns (capped at 12 for cross-views).")},
        },
        read_only_hints()));
    // `n` counts each end, so the default of 5 gives up to ten rows, five from the head and five
    // from the tail.
    out.push_back(tool_descriptor(
        "data_preview", "Preview sheet",
        "First N rows + last N rows of a sheet, rendered as a markdown table. The 'head + tail' of the data \u2014 "
        "call this first to see what a sheet looks like without paying the tokens for the whole thing. Default N = 5.",
        {
            {"sheet", scalar_property("string", kSheet)},
            {"n", scalar_property("integer", "Number of head and tail rows to return (default 5).")},
        },
        read_only_hints()));
    // The text names `edit_set_validation`, a tool of another group; renaming that tool means
    // changing this string too.
    out.push_back(tool_descriptor(
        "data_list_validations", "List data validations",
        "List every data-validation rule on a sheet: governed range, kind, operator, bounds/list source, resolved "
        "list items (for dropdowns), and error style. Use before edit_set_validation to see what would be replaced, "
        "or to discover which cells expect constrained input.",
        {
            {"sheet", scalar_property("string", kSheet)},
        },
        read_only_hints()));
    return out;
}

}  // namespace mcp::tools
