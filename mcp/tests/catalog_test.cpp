/*
 * Pins the published form of the MCP tool catalogue, the check of a call's required arguments and
 * two sections of the formula reference. The tests read one shared catalogue through small lookup
 * helpers, then compare names, order, schemas, hints and wording, in part against whole serialized
 * entries. Since that text comparison covers key order and punctuation too, a harmless-looking
 * edit to a description has to be repeated here. General rules are checked over whatever tools
 * exist, and group tables add the exact expectations for each area. The precheck test feeds parsed
 * JSON arguments through the checker and compares the resulting message.
 */
#include "mcp/docs/formula_docs.h"
#include "mcp/tools/catalog.h"
#include "mcp/tools/precheck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace {

using mcp::tools::cached_tool_catalog;
using mcp::tools::check_required_params;
using mcp::tools::param_check_message;

// Returns a reference into the cached catalogue, so nothing is copied and positions such as
// tools()[20] mean the published order. It relies on the tools key being present, which the first
// test checks.
const json::Array& tools() { return cached_tool_catalog().find("tools")->as_array(); }

// Copies the keys in the order the object iterates them. The tests compare this list by position,
// so they depend on json::Object keeping insertion order; an object that sorted its keys would
// fail the comparisons.
std::vector<std::string> keys(const json::Value& v) {
    std::vector<std::string> out;
    for (const auto& [k, _] : v.as_object()) out.push_back(k);
    return out;
}

using Keys = std::vector<std::string>;

// The name list is the single place where the complete order is spelled out. A new tool has to be
// added here at its exact position, and the index-based checks in the other tests shift with it.
TEST(ToolCatalog, OneKeyHoldingTheBuiltGroupsInOrder) {
    const json::Value& catalog = cached_tool_catalog();
    EXPECT_EQ(keys(catalog), Keys{"tools"});
    Keys names;
    for (const json::Value& t : tools()) names.push_back(t.find("name")->as_string());
    // The parentheses around the expected list are needed because the preprocessor does not treat
    // braces as grouping: without them each comma would start a new macro argument.
    EXPECT_EQ(names, (Keys{"workspace_list_sheets", "workspace_create_sheet", "workspace_get_active_context",
                           "workspace_duplicate_sheet", "workspace_delete_sheet", "workspace_rename_sheet",
                           "workspace_import_file", "workspace_export_sheet", "data_schema", "data_profile_sheet",
                           "data_profile_column", "data_read_range", "data_get_cell", "data_quick_info",
                           "data_preview", "data_list_validations", "edit_write_cells", "edit_evaluate_formula",
                           "edit_clear_range", "edit_insert_rows", "edit_delete_rows", "edit_insert_col",
                           "edit_delete_cols", "edit_rename_column", "edit_set_col_widths", "edit_merge_cells",
                           "edit_unmerge_cells", "edit_format_range", "edit_set_validation", "edit_clear_validation",
                           "edit_lookup_formula", "plot_list", "plot_help", "plot_mark_info", "plot_validate",
                           "plot_create", "plot_update", "plot_export", "plot_render_preview", "plot_suggest",
                           "plot_delete", "paper_help", "paper_list", "paper_get_source", "paper_set_source",
                           "paper_create", "paper_render", "paper_export", "resource_list", "resource_add",
                           "resource_rename", "resource_delete", "stat_run_sql",
                           "stat_summary", "stat_correlate", "stat_regress", "stat_test", "stat_outliers",
                           "stat_survival", "stat_power_analysis", "transform_sort", "transform_filter",
                           "transform_select", "transform_dedupe", "transform_fillna", "transform_derive",
                           "transform_union", "transform_join", "transform_bin", "connections_list",
                           "connections_list_schemas", "connections_list_tables", "connections_run_sql",
                           "connections_materialize", "report_snapshot",
                           "report_save_macro"}));
    // Compares addresses, not contents: a second call has to hand back the same object. The
    // helpers depend on this, since they return references into the catalogue and call the
    // accessor afresh each time.
    EXPECT_EQ(&cached_tool_catalog(), &catalog);
}

// Linear search by exact name, returning the first match; DescriptorRules separately checks that
// names are unique. The result refers into the cached catalogue and stays usable across further
// lookups.
const json::Value& tool(std::string_view name) {
    for (const json::Value& t : tools())
        if (t.find("name")->as_string() == name) return t;
    // Records a failure carrying the missing name but does not stop the test, because a function
    // that returns a value cannot use the fatal assertions.
    ADD_FAILURE() << name;
    // Static so that the returned reference does not dangle once the function ends; a local value
    // would be destroyed on return.
    static const json::Value none;
    return none;
}

// Yields an empty list both when the required key is absent and when it holds an empty array.
// Tests that care about the difference therefore look at the key itself as well.
Keys required_of(std::string_view name) {
    Keys out;
    if (const json::Value* r = tool(name).find("inputSchema")->find("required"))
        for (const json::Value& v : r->as_array()) out.push_back(v.as_string());
    return out;
}

// Flattens the annotations into strings such as readOnlyHint=1, so that one list comparison covers
// which hints exist, their order and their values. Every annotation has to be a boolean for
// as_bool to apply.
Keys hint_values(std::string_view name) {
    Keys out;
    for (const auto& [k, v] : tool(name).find("annotations")->as_object()) out.push_back(k + "=" + (v.as_bool() ? "1" : "0"));
    return out;
}

TEST(ToolCatalog, WorkspaceDataAndEditGroups) {
    // Which tools require what, in property order; the rest have no key.
    struct Req {
        // Kept as an owned string so it can serve both as the lookup key and as the label printed
        // with a failed check.
        std::string tool;
        // An empty list here means that the schema must have no required key at all, not that it
        // holds an empty array.
        Keys required;
    } reqs[] = {
        {"workspace_list_sheets", {}}, {"workspace_create_sheet", {}}, {"workspace_get_active_context", {}},
        {"workspace_duplicate_sheet", {}}, {"workspace_delete_sheet", {"sheet"}},
        {"workspace_rename_sheet", {"sheet", "new_name"}}, {"workspace_import_file", {"path"}},
        {"workspace_export_sheet", {"path"}}, {"data_schema", {}}, {"data_profile_sheet", {}},
        {"data_profile_column", {"column"}}, {"data_read_range", {"range"}}, {"data_get_cell", {"cell"}},
        {"data_quick_info", {}}, {"data_preview", {}}, {"data_list_validations", {}}, {"edit_write_cells", {"cells"}},
        {"edit_evaluate_formula", {"formula"}}, {"edit_clear_range", {"range"}}, {"edit_insert_rows", {}},
        {"edit_delete_rows", {"row_start"}}, {"edit_insert_col", {"after_col"}}, {"edit_delete_cols", {"col_start"}},
        {"edit_rename_column", {"column", "new_name"}}, {"edit_set_col_widths", {"cols"}},
        {"edit_merge_cells", {"range"}}, {"edit_unmerge_cells", {"range"}}, {"edit_format_range", {"range"}},
        {"edit_set_validation", {"range", "kind"}}, {"edit_clear_validation", {"range"}},
        {"edit_lookup_formula", {"name"}},
    };
    for (const Req& r : reqs) {
        // Order counts: for workspace_rename_sheet the list has to read sheet, new_name, and the
        // reverse would fail.
        EXPECT_EQ(required_of(r.tool), r.required) << r.tool;
        // Separates an absent key from an empty array, which required_of reports alike. For
        // data_schema the expected list is empty, so the right side is false and find has to
        // return null; for data_get_cell it is true and the key has to exist.
        EXPECT_EQ(tool(r.tool).find("inputSchema")->find("required") != nullptr, !r.required.empty()) << r.tool;
    }
    // A tool without arguments still carries a properties object, merely an empty one. Dropping
    // the key would break readers that, like these tests, go through it without a null check.
    EXPECT_TRUE(tool("workspace_list_sheets").find("inputSchema")->find("properties")->as_object().empty());

    // The two hint forms.
    const Keys ro = {"readOnlyHint=1", "openWorldHint=0"};
    // A read-only tool has just two hints. The destructive and idempotent hints are left out
    // rather than set to false, so the list comparison fails if either one appears.
    for (const char* name : {"workspace_list_sheets", "workspace_get_active_context", "data_schema", "data_preview",
                             "data_list_validations", "edit_evaluate_formula", "edit_lookup_formula"})
        EXPECT_EQ(hint_values(name), ro) << name;
    // Builds the four-hint form of a tool that writes. For example rw(true, false) gives
    // readOnlyHint=0, destructiveHint=1, idempotentHint=0, openWorldHint=0, in that order.
    auto rw = [](bool destructive, bool idempotent) {
        // The explicit std::string is required: adding the literal to the result of the
        // conditional would otherwise add two pointers, which does not compile.
        return Keys{"readOnlyHint=0", std::string("destructiveHint=") + (destructive ? "1" : "0"),
                    std::string("idempotentHint=") + (idempotent ? "1" : "0"), "openWorldHint=0"};
    };
    // The two flags vary independently, and all four combinations occur below: creating a sheet
    // has neither, deleting one is destructive only, renaming one is idempotent only, and
    // exporting one is both.
    EXPECT_EQ(hint_values("workspace_create_sheet"), rw(false, false));
    EXPECT_EQ(hint_values("workspace_delete_sheet"), rw(true, false));
    EXPECT_EQ(hint_values("workspace_rename_sheet"), rw(false, true));
    EXPECT_EQ(hint_values("workspace_export_sheet"), rw(true, true));
    EXPECT_EQ(hint_values("edit_write_cells"), rw(true, true));
    EXPECT_EQ(hint_values("edit_clear_range"), rw(true, true));
    EXPECT_EQ(hint_values("edit_insert_rows"), rw(false, false));
    EXPECT_EQ(hint_values("edit_delete_rows"), rw(true, false));
    EXPECT_EQ(hint_values("edit_insert_col"), rw(false, false));
    EXPECT_EQ(hint_values("edit_delete_cols"), rw(true, false));
    EXPECT_EQ(hint_values("edit_rename_column"), rw(false, true));
    EXPECT_EQ(hint_values("edit_set_col_widths"), rw(false, true));
    EXPECT_EQ(hint_values("edit_merge_cells"), rw(true, true));
    EXPECT_EQ(hint_values("edit_unmerge_cells"), rw(false, true));
    EXPECT_EQ(hint_values("edit_format_range"), rw(false, true));
    EXPECT_EQ(hint_values("edit_set_validation"), rw(false, true));
    EXPECT_EQ(hint_values("edit_clear_validation"), rw(true, true));

    // The only arrays: the quick-info columns and the write items.
    EXPECT_EQ(json::to_string(*tool("data_quick_info").find("inputSchema")->find("properties")->find("columns")),
              R"({"type":"array","items":{"type":"string"},"description":"Column names or letters (e.g. 'Revenue', 'C'). )"
              R"(Omit or pass empty to summarize all columns (capped at 12 for cross-views)."})");
    // The enum order is part of the comparison, and so is the wording of the default. The fallback
    // from the path extension to CSV is told in the description only, as the schema has no default
    // keyword.
    EXPECT_EQ(json::to_string(*tool("workspace_export_sheet").find("inputSchema")->find("properties")->find("format")),
              R"({"type":"string","enum":["csv","parquet"],"description":"Output format. Default inferred from path )"
              R"(extension; falls back to CSV."})");

    // Non-ASCII characters are single characters of the texts.
    size_t dashes = 0;
    // Indexes 8 to 15 are the data tools, data_schema through data_list_validations. Inserting a
    // tool before or among them moves this window and can change the total.
    for (size_t i = 8; i < 16; ++i) {
        const std::string& d = tools()[i].find("description")->as_string();
        // Advancing by one byte is enough even though the dash takes several bytes in UTF-8: a
        // match cannot begin on a continuation byte, so no dash is counted twice.
        for (size_t at = d.find("\u2014"); at != std::string::npos; at = d.find("\u2014", at + 1)) ++dashes;
    }
    // A total over the eight descriptions rather than a count for each; data_read_range, for
    // instance, contributes one, before its advice to use offset. A dash moved from one data tool
    // to another would leave the sum unchanged.
    EXPECT_EQ(dashes, 7u);
    // The multiplication sign is written as an escape in an ordinary literal, where the compiler
    // turns it into the character itself. A letter x, or a doubly encoded sign in the description,
    // would not match.
    EXPECT_NE(tool("workspace_list_sheets").find("description")->as_string().find("row \u00d7 column"), std::string::npos);
}

// Entries 22 to 31: the column, merge, formatting and validation tools.
TEST(ToolCatalog, ColumnMergeFormatAndValidationEntries) {
    // Index 20 is the entry just before this group and index 30 its last, so these four checks
    // anchor the group in the full list. Indexes count from 0 while the entry numbers in the
    // comment above count from 1.
    EXPECT_EQ(tools()[20].find("name")->as_string(), "edit_delete_rows");
    EXPECT_EQ(tools()[21].find("name")->as_string(), "edit_insert_col");
    EXPECT_EQ(tools()[27].find("name")->as_string(), "edit_format_range");
    EXPECT_EQ(tools()[30].find("name")->as_string(), "edit_lookup_formula");
    // Gives the argument names of a tool in schema order, which lets the checks below speak of
    // positions and not just of presence.
    auto props = [](std::string_view t) { return keys(*tool(t).find("inputSchema")->find("properties")); };
    // The sixteen are range, sheet and fourteen style fields. A new style field changes this
    // number and also the serialized text in the next test.
    EXPECT_EQ(props("edit_format_range").size(), 16u);
    EXPECT_EQ(props("edit_format_range")[1], "sheet");
    EXPECT_EQ(props("edit_clear_validation")[1], "sheet");
    // The sheet argument has no fixed place across the group: it is second for formatting and for
    // clearing a validation, but last for setting one. Code that reads arguments by position could
    // not treat these tools alike.
    EXPECT_EQ(props("edit_set_validation").back(), "sheet");
    EXPECT_EQ(props("edit_set_validation").size(), 10u);
    EXPECT_EQ(props("edit_lookup_formula"), Keys{"name"});
    // Em dashes and the en dash are single characters.
    auto count = [](std::string_view t, std::string_view ch) {
        const std::string text = json::to_string(tool(t));
        size_t n = 0;
        for (size_t at = text.find(ch); at != std::string::npos; at = text.find(ch, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("edit_rename_column", "\u2014"), 1u);
    EXPECT_EQ(count("edit_set_col_widths", "\u2014"), 1u);
    // The escape takes exactly four hex digits, so the 800 after it remains plain text and the
    // needle is 20, an en dash, 800.
    EXPECT_EQ(count("edit_set_col_widths", "20\u2013800"), 1u);
    EXPECT_EQ(count("edit_merge_cells", "\u2014"), 1u);
    // The counts are unsigned, so a sum of zero proves that each of the three entries has none.
    EXPECT_EQ(count("edit_insert_col", "\u2014") + count("edit_delete_cols", "\u2014") +
                  count("edit_unmerge_cells", "\u2014"),
              0u);
    EXPECT_EQ(json::to_string(*tool("edit_merge_cells").find("inputSchema")->find("properties")->find("mode")),
              R"({"type":"string","enum":["all","horizontal","vertical"],"description":"Merge shape. Default 'all'."})");
    // The limits 20 and 800 appear in the description only. The loop below confirms that no
    // argument of these tools carries them as minimum or maximum, so a schema validator alone will
    // not reject a width of 5.
    EXPECT_EQ(json::to_string(*tool("edit_set_col_widths").find("inputSchema")->find("properties")->find("width")),
              R"({"type":"number","description":"Explicit width in pixels (clamped to 20–800). Mutually exclusive with `autofit`."})");
    // Looks at the argument's own keys and does not descend into nested schemas. The tool and
    // argument names are both printed, since the same argument name occurs in several tools.
    for (const char* t : {"edit_insert_col", "edit_delete_cols", "edit_rename_column", "edit_set_col_widths",
                          "edit_merge_cells", "edit_unmerge_cells", "edit_format_range", "edit_set_validation",
                          "edit_clear_validation", "edit_lookup_formula"})
        for (const auto& [arg, p] : tool(t).find("inputSchema")->find("properties")->as_object())
            for (const char* keyword : {"default", "minimum", "maximum"}) EXPECT_EQ(p.find(keyword), nullptr) << t << arg;
}

// Whole entries are compared as text, so the order of keys, the enum order and the punctuation are
// all fixed. The pieces are adjacent raw literals that the compiler joins; where one breaks has no
// effect on the expected text.
TEST(ToolCatalog, FormatRangeAndSetValidationVerbatim) {
    // The two fill and font colours accept a string or null through oneOf, because null is the
    // value that clears them. The border colour is a plain string and has no such clearing form.
    // Only range is required, which matches the rule that omitted style fields stay as they are.
    EXPECT_EQ(json::to_string(tool("edit_format_range")),
              R"({"name":"edit_format_range","title":"Format range","description":"Apply cell formatting (font, color, )"
              R"(alignment, borders, number format) to a range. All style fields are optional and only the supplied )"
              R"(ones are changed — unset fields preserve their existing style. Cell values are not affected.",)"
              R"("inputSchema":{"type":"object","properties":{"range":{"type":"string","description":"A1 range or )"
              R"(single cell."},"sheet":{"type":"string","description":"Sheet name. Omit for active sheet."},"bold":)"
              R"({"type":"boolean","description":"Bold weight."},"italic":{"type":"boolean","description":"Italic )"
              R"(style."},"underline":{"type":"boolean","description":"Underline decoration."},"strikethrough":)"
              R"({"type":"boolean","description":"Strike-through decoration."},"font_size":{"type":"number",)"
              R"("description":"Font size in points."},"font_color":{"oneOf":[{"type":"string"},{"type":"null"}],)"
              R"("description":"Hex color (e.g. '#222222'). null clears the color."},"fill_color":{"oneOf":[{"type":)"
              R"("string"},{"type":"null"}],"description":"Cell background hex color. null clears the fill."},)"
              R"("align":{"type":"string","enum":["left","center","right","general"],"description":"Horizontal )"
              R"(alignment."},"vertical_align":{"type":"string","enum":["top","middle","bottom"],"description":)"
              R"("Vertical alignment."},"wrap_text":{"type":"boolean","description":"Wrap text within the cell."},)"
              R"("number_format":{"type":"string","description":"Number format code (e.g. '0.00', '#,##0', '0.00%', )"
              R"('yyyy-mm-dd', '$#,##0.00')."},"border":{"type":"string","enum":["all","outer","inner","bottom",)"
              R"("thick_bottom","top","top_bottom","left","right","left_right","none"],"description":"Which border )"
              R"(edges to draw."},"border_style":{"type":"string","enum":["thin","medium","thick","dashed"],)"
              R"("description":"Border line style."},"border_color":{"type":"string","description":"Border hex )"
              R"(color."}},"required":["range"]},"annotations":{"readOnlyHint":false,"destructiveHint":false,)"
              R"("idempotentHint":true,"openWorldHint":false}})");
    // Inside a raw literal a backslash stands for itself, so the escaped quotes around Yes,No are
    // what the writer has to emit for quotes within a JSON string. The rule that items and
    // formula1 exclude each other is stated in the texts, not in the schema's structure.
    EXPECT_EQ(json::to_string(tool("edit_set_validation")),
              R"({"name":"edit_set_validation","title":"Set data validation","description":"Apply a data-validation )"
              R"(rule to a range (dropdown lists, number/date/time/text-length constraints). Existing rules )"
              R"(overlapping the range are replaced, matching the in-app modal. List cells render an in-cell )"
              R"(dropdown unless `hide_dropdown` is set. Enforcement applies to typed input only — formulas, paste, )"
              R"(and fill bypass checks (Excel semantics). For list rules pass `items` (preferred) or a `formula1` )"
              R"(range reference like '$D$1:$D$5'; items containing commas are not representable as literals — use )"
              R"(a range reference instead.","inputSchema":{"type":"object","properties":{"range":{"type":"string",)"
              R"("description":"A1 range the rule governs (e.g. 'A2:A100')."},"kind":{"type":"string","enum":)"
              R"(["list","whole","decimal","date","time","textLength"],"description":"Validation type (xlsx )"
              R"(vocabulary)."},"items":{"type":"array","items":{"type":"string"},"description":"List rule items )"
              R"((kind 'list' only). Converted to a literal list; mutually exclusive with formula1."},"formula1":)"
              R"({"type":"string","description":"First bound / list source. A literal ('10', '2026-01-31'), cell )"
              R"(ref ('$C$1'), or for lists a range ('$D$1:$D$5') or quoted literal ('\"Yes,No\"')."},"formula2":)"
              R"({"type":"string","description":"Second bound — only used by 'between' / 'notBetween' operators."},)"
              R"("operator":{"type":"string","enum":["between","notBetween","equal","notEqual","greaterThan",)"
              R"("lessThan","greaterThanOrEqual","lessThanOrEqual"],"description":"Comparison operator for )"
              R"(non-list kinds. Default 'between'."},"allow_blank":{"type":"boolean","description":"Accept empty )"
              R"(input (default true)."},"hide_dropdown":{"type":"boolean","description":"Suppress the in-cell )"
              R"(dropdown for list rules (default false)."},"error_style":{"type":"string","enum":["stop","warning",)"
              R"("information"],"description":"'stop' rejects invalid input (default); 'warning'/'information' )"
              R"(accept it and flag the cell."},"sheet":{"type":"string","description":"Sheet name. Omit for active )"
              R"(sheet."}},"required":["range","kind"]},"annotations":{"readOnlyHint":false,"destructiveHint":false,)"
              R"("idempotentHint":true,"openWorldHint":false}})");
}

TEST(ToolCatalog, WriteCellsAndReadRangeVerbatim) {
    // The cells argument nests a second object schema with a required list of its own: each item
    // needs both cell and value, while the outer list names only cells. The argument's description
    // follows items, in line with the rule that description comes last.
    EXPECT_EQ(json::to_string(tool("edit_write_cells")),
              R"({"name":"edit_write_cells","title":"Write cells","description":"Bulk-write values or formulas to )"
              R"(cells. Values starting with '=' are treated as formulas; everything else is written as a literal )"
              R"((string / number / date — autodetected). Existing cell contents are overwritten. The response echoes )"
              R"(each cell's raw stored value; formulas evaluate asynchronously after the batch commits, so to confirm )"
              R"(formula outputs call `data_read_range` with `values: true` (or `data_get_cell`) afterwards.",)"
              R"("inputSchema":{"type":"object","properties":{"cells":{"type":"array","items":{"type":"object",)"
              R"("properties":{"cell":{"type":"string","description":"A1 address (e.g. 'B3')."},"value":{"type":)"
              R"("string","description":"Value to write. Leading '=' marks it as a formula."}},"required":["cell",)"
              R"("value"]},"description":"List of {cell, value} pairs to write in one transaction."},"sheet":{"type":)"
              R"("string","description":"Sheet name. Omit for active sheet."}},"required":["cells"]},"annotations":)"
              R"({"readOnlyHint":false,"destructiveHint":true,"idempotentHint":true,"openWorldHint":false}})");
    // The 2000-row cap belongs to the description, and offset is how a caller gets past it: offset
    // 2000 would start at the 2001st row of the range. Formula cells come back as source unless
    // values is true, which is also what the text of edit_write_cells refers to.
    EXPECT_EQ(json::to_string(tool("data_read_range")),
              R"({"name":"data_read_range","title":"Read range","description":"Read cells in an A1 range, rendered )"
              R"(as markdown (default), JSON, or CSV. Markdown is much cheaper in tokens than JSON for an LLM to read )"
              R"(and is the recommended default. Formula cells return their raw '=' source by default; pass `values: )"
              R"(true` for evaluated results (e.g. to verify a batch of formulas after `edit_write_cells`). Capped at )"
              R"(2000 rows per call — use `offset` to page, or `data_preview` if you only need a head/tail.",)"
              R"("inputSchema":{"type":"object","properties":{"range":{"type":"string","description":"A1 notation )"
              R"((e.g. 'B2:D10') or 'all' for the whole sheet."},"sheet":{"type":"string","description":"Sheet name. )"
              R"(Omit for active sheet."},"offset":{"type":"integer","description":"Skip this many rows before )"
              R"(returning (default 0). Combine with the 2000-row cap to page through large ranges."},"format":)"
              R"({"type":"string","enum":["json","markdown","csv"],"description":"Output format. Default )"
              R"('markdown'."},"values":{"type":"boolean","description":"Render formula cells as their evaluated )"
              R"(result instead of the raw '=' source (default false)."}},"required":["range"]},"annotations":)"
              R"({"readOnlyHint":true,"openWorldHint":false}})");
}

// The descriptor rules every tool follows, checked on whatever the
// catalogue holds.
TEST(ToolCatalog, DescriptorRules) {
    // Both sets span the whole loop, so a repeated name or title is caught wherever in the
    // catalogue its twin stands.
    std::set<std::string> names, titles;
    // The complete vocabulary for an argument's schema. It leaves out default, minimum and maximum
    // on purpose of the rule that such facts belong in the description; nested item schemas are
    // not visited, so the properties and required keys inside edit_write_cells items do not
    // conflict with it.
    const std::set<std::string> schema_keywords = {"type", "enum", "items", "oneOf", "description"};
    // The loop variable hides the helper function of the same name, so lookups by name are not
    // available inside this body.
    for (const json::Value& tool : tools()) {
        const std::string name = tool.find("name")->as_string();
        // Adds the tool's name to every failure reported in this iteration; most checks below
        // print only the argument or nothing at all.
        SCOPED_TRACE(name);
        EXPECT_EQ(keys(tool), (Keys{"name", "title", "description", "inputSchema", "annotations"}));
        // insert reports through second whether the value was new, so a duplicate makes it false
        // and fails the check.
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_TRUE(titles.insert(tool.find("title")->as_string()).second);
        EXPECT_TRUE(tool.find("description")->is_string());

        const json::Value& schema = *tool.find("inputSchema");
        const Keys schema_keys = keys(schema);
        // Just these two shapes are allowed, which also fixes the order: the required list comes
        // last, or the key is absent.
        EXPECT_TRUE(schema_keys == (Keys{"type", "properties"}) || schema_keys == (Keys{"type", "properties", "required"}));
        EXPECT_EQ(schema.find("type")->as_string(), "object");
        const json::Value& props = *schema.find("properties");
        // A fatal check, because the loop below treats the value as an object. On failure it
        // leaves the whole test, so the tools further down the list are not checked in that run.
        ASSERT_TRUE(props.is_object());
        for (const auto& [arg, p] : props.as_object()) {
            for (const auto& [k, _] : p.as_object()) EXPECT_TRUE(schema_keywords.count(k)) << arg << " has " << k;
            // Stops before the position check that follows, which would only report a missing
            // description in a less direct way.
            ASSERT_TRUE(p.find("description")) << arg;
            // transform_select's columns alone keep their items last.
            if (!(name == "transform_select" && arg == "columns")) EXPECT_EQ(keys(p).back(), "description") << arg;
            // An argument opens with either a single type or a choice of types. The font_color
            // argument of edit_format_range is an example of the second, starting with oneOf.
            EXPECT_TRUE(keys(p).front() == "type" || keys(p).front() == "oneOf") << arg;
        }
        if (const json::Value* req = schema.find("required")) {
            // A tool that requires nothing leaves the key out, so an empty array here is an error
            // rather than another way of saying none.
            ASSERT_FALSE(req->as_array().empty());
            // Holds the position of the previous required argument. For report_save_macro the
            // properties are name, description, js_body and the required ones sit at 0 and 2; gaps
            // are fine as long as the positions do not go backwards.
            size_t last = 0;
            for (const json::Value& r : req->as_array()) {
                size_t at = 0;
                // All the work is in the loop header. The scan stops at the matching property or
                // at size(), and the size test comes first so that entry is not called past the
                // end.
                for (; at < props.as_object().size() && props.as_object().entry(at).first != r.as_string(); ++at) {}
                // Reaching size() means the required name was not found among the properties. The
                // check is fatal, so a position past the end is not carried into the order
                // comparison.
                ASSERT_LT(at, props.as_object().size()) << r.as_string() << " is no property";
                // Not strictly greater, because the first required argument may be property 0
                // while last still has its starting value of 0.
                EXPECT_GE(at, last) << "required out of property order";
                last = at;
            }
        }

        const json::Value& hints = *tool.find("annotations");
        // Read before the key list is checked, because its value decides which of the two hint
        // forms applies.
        const bool read_only = hints.find("readOnlyHint")->as_bool();
        EXPECT_EQ(keys(hints), read_only ? (Keys{"readOnlyHint", "openWorldHint"})
                                         : (Keys{"readOnlyHint", "destructiveHint", "idempotentHint", "openWorldHint"}));
        // rfind with start 0 can match at index 0 only, so this is a prefix test. It works in both
        // directions: a connections tool must claim the open world, and a tool with another prefix
        // must not.
        EXPECT_EQ(hints.find("openWorldHint")->as_bool(), name.rfind("connections_", 0) == 0);
    }
}

// These are the last two entries of the catalogue. One has no required list and two hints, the
// other has a required list and all four hints, so together they show both forms of each part.
TEST(ToolCatalog, ReportDescriptorsVerbatim) {
    EXPECT_EQ(json::to_string(tool("report_snapshot")),
              R"({"name":"report_snapshot","title":"Snapshot sheet","description":"Capture a markdown report of a sheet: )"
              R"(profile (dims / dtypes / missing / quantiles), schema, and every plot with its inline SVG. Optionally )"
              R"(write to a file. Use as the 'export everything you know about this sheet' call after exploration.",)"
              R"("inputSchema":{"type":"object","properties":{"sheet":{"type":"string","description":"Sheet name. Omit )"
              R"(for active sheet."},"include_plots":{"type":"boolean","description":"Embed each plot's SVG inline )"
              R"((default true)."},"path":{"type":"string","description":"Optional absolute path to also write the )"
              R"(markdown to. Overwrites if present."}}},"annotations":{"readOnlyHint":true,"openWorldHint":false}})");
    // The required list skips the optional description between name and js_body, yet keeps
    // property order. The ellipsis is one non-ASCII character written directly into the raw
    // literal; three full stops would not match.
    EXPECT_EQ(json::to_string(tool("report_save_macro")),
              R"({"name":"report_save_macro","title":"Save macro","description":"Persist a JavaScript function as a )"
              R"(named macro on the workbook. Appends a `function <name>() { … }` to the project's `macros.js` )"
              R"(source and registers a MacroRecord so the macro panel sees it. Saving with an existing name )"
              R"(overwrites that macro.","inputSchema":{"type":"object","properties":{"name":{"type":"string",)"
              R"("description":"Macro display name. Also used as the JS function identifier (sanitised to a valid )"
              R"(identifier)."},"description":{"type":"string","description":"Optional description shown in the macro )"
              R"(panel."},"js_body":{"type":"string","description":"JavaScript function body. Wrapped in `function )"
              R"(<name>() { … }` at save time."}},"required":["name","js_body"]},"annotations":{"readOnlyHint":false,)"
              R"("destructiveHint":false,"idempotentHint":true,"openWorldHint":false}})");
}

// Covers a group whose tools are all marked read-only, and whose first argument is the sheet
// except for the power analysis, which works from numbers and has no sheet to name.
TEST(ToolCatalog, StatisticsGroup) {
    struct Req {
        std::string tool;
        Keys required;
    } reqs[] = {
        {"stat_run_sql", {"sql"}}, {"stat_summary", {}}, {"stat_correlate", {}}, {"stat_regress", {"y", "xs"}},
        {"stat_test", {"column_a", "column_b"}}, {"stat_outliers", {"column"}},
        {"stat_survival", {"time_column", "event_column"}}, {"stat_power_analysis", {"test"}},
    };
    // The exact schema that the group's tools share for their sheet argument, kept once so that a
    // change of wording shows up as the same failure for each tool that drifts from it.
    const std::string shared_sheet = R"({"type":"string","description":"Sheet name. Omit for active sheet."})";
    for (const Req& r : reqs) {
        SCOPED_TRACE(r.tool);
        EXPECT_EQ(required_of(r.tool), r.required);
        // No empty list: the key is absent instead.
        EXPECT_EQ(tool(r.tool).find("inputSchema")->find("required") != nullptr, !r.required.empty());
        EXPECT_EQ(hint_values(r.tool), (Keys{"readOnlyHint=1", "openWorldHint=0"}));
        const json::Object& props = tool(r.tool).find("inputSchema")->find("properties")->as_object();
        // The one tool without a sheet argument takes its own branch, because looking at its first
        // property as a sheet would fail.
        if (r.tool == "stat_power_analysis") {
            EXPECT_EQ(props.find("sheet"), nullptr);
        } else {
            // Guards the entry(0) calls below: with no properties there would be no first entry to
            // read.
            ASSERT_GT(props.size(), 0u);
            EXPECT_EQ(props.entry(0).first, "sheet");
            // stat_run_sql is excluded because its sheet text differs: there, omitting the sheet
            // goes with naming sheets directly in the SQL, for joins. Its position as first
            // property is still checked above.
            if (r.tool != "stat_run_sql") EXPECT_EQ(json::to_string(props.entry(0).second), shared_sheet);
        }
        // Defaults and ranges live in the texts alone.
        for (const auto& [arg, p] : props)
            for (const char* keyword : {"default", "minimum", "maximum"}) EXPECT_EQ(p.find(keyword), nullptr) << arg;
    }
    // Serializes a single argument, so a check can pin one schema without repeating the whole
    // entry. The argument has to exist, since the lookup result is dereferenced directly.
    auto prop = [](std::string_view t, std::string_view arg) {
        return json::to_string(*tool(t).find("inputSchema")->find("properties")->find(arg));
    };
    // The enum values are JSON numbers, 1 and 2 without quotes, in keeping with the integer type;
    // a builder that wrote them as strings would fail here.
    EXPECT_EQ(prop("stat_power_analysis", "tails"),
              R"({"type":"integer","enum":[1,2],"description":"1- or 2-sided (default 2). Ignored for )"
              R"(anova/linear_f2/chisq (always upper-tail F/χ²)."})");
    EXPECT_EQ(prop("stat_test", "kind"),
              R"({"type":"string","enum":["t_two_sample"],"description":"Test kind. Default 't_two_sample' (Welch's t)."})");
    // One argument serves two methods with different defaults, 1.5 as a fence multiplier and 3.0
    // as a cutoff on the absolute z value. A single default keyword could not express that, so
    // both stand in the text.
    EXPECT_EQ(prop("stat_outliers", "threshold"),
              R"({"type":"number","description":"IQR fence multiplier (default 1.5) or |z| cutoff (default 3.0)."})");
    // Only the first element names std::tuple; the element type is deduced from it and the braced
    // rows after it convert to that type. The split to keep is that k, df, u and limit are whole
    // numbers, while n, n2 and v are typed as number and so admit fractions.
    for (auto [t, arg, type] : {std::tuple{"stat_power_analysis", "k", "integer"}, {"stat_power_analysis", "df", "integer"},
                                {"stat_power_analysis", "u", "integer"}, {"stat_run_sql", "limit", "integer"},
                                {"stat_power_analysis", "n", "number"}, {"stat_power_analysis", "n2", "number"},
                                {"stat_power_analysis", "v", "number"}, {"stat_power_analysis", "effect_size", "number"},
                                {"stat_power_analysis", "alpha", "number"}, {"stat_power_analysis", "power", "number"},
                                {"stat_regress", "intercept", "boolean"}})
        EXPECT_EQ(tool(t).find("inputSchema")->find("properties")->find(arg)->find("type")->as_string(), type) << arg;
    // The conditional rules stay in the texts.
    const std::string power = json::to_string(tool("stat_power_analysis"));
    // The needles include the quotation marks, so the check looks for JSON tokens and is not set
    // off by an ordinary word such as if in a description.
    for (const char* key : {"\"oneOf\"", "\"if\"", "\"dependencies\"", "\"alternative\""})
        EXPECT_EQ(power.find(key), std::string::npos) << key;
    EXPECT_NE(tool("stat_survival").find("description")->as_string().find("`biostat`"), std::string::npos);
    EXPECT_NE(tool("stat_power_analysis").find("description")->as_string().find("`power`"), std::string::npos);
}

TEST(ToolCatalog, RunSqlVerbatim) {
    // The read-only rule and the 5000-row default are carried by the texts. The sql argument is
    // the only required one although it stands third, after sheet and sheets, so the order of
    // properties does not tell a caller which are mandatory.
    EXPECT_EQ(json::to_string(tool("stat_run_sql")),
              R"({"name":"stat_run_sql","title":"Run SQL","description":"Run SQL against any sheet via the )"
              R"(workbook's DuckDB shim. Works for both in-memory Table sheets and file-backed BigTable (DataView) )"
              R"(sheets. Each registered sheet is queryable by its sheet name as a DuckDB table. Read-only — DDL/DML )"
              R"(is rejected (use `connections_run_sql` with `allow_writes` for external warehouse writes). Returns )"
              R"(rows + schema, capped at 5000 rows by default. The full result also opens as a temporary tab in the )"
              R"(app (the `Temp N` tab with accept/discard buttons), exactly as if the user had run the query in the )"
              R"(SQL bar; the returned `sheet` field names it.","inputSchema":{"type":"object","properties":{"sheet":)"
              R"({"type":"string","description":"Sheet to query. Omit and reference sheet names directly inside the )"
              R"(SQL when joining across sheets."},"sheets":{"type":"array","items":{"type":"string"},"description":)"
              R"("Additional sheets to register as DuckDB views. Use this when joining across multiple sheets."},)"
              R"("sql":{"type":"string","description":"Query to execute. Each registered sheet is queryable by its )"
              R"(sheet name."},"limit":{"type":"integer","description":"Max rows to return inline (default 5000)."},)"
              R"("format":{"type":"string","enum":["json","markdown","csv"],"description":"Output format (default )"
              R"('markdown')."}},"required":["sql"]},"annotations":{"readOnlyHint":true,"openWorldHint":false}})");
}

// Positions 32 to 41: the plot group, between the edit and the Paper
// tools.
TEST(ToolCatalog, PlotGroup) {
    // The order matters: the loop below matches these names against consecutive catalogue
    // positions.
    const Keys group = {"plot_list",   "plot_help",   "plot_mark_info",      "plot_validate", "plot_create",
                        "plot_update", "plot_export", "plot_render_preview", "plot_suggest",  "plot_delete"};
    // The first plot tool has index 31, so i = 0 reads plot_list at 31 and i = 9 reads plot_delete
    // at 40. The two checks after the loop pin the neighbours at 30 and 41, which shows that the
    // group has no further member at either end.
    for (size_t i = 0; i < group.size(); ++i) EXPECT_EQ(tools()[31 + i].find("name")->as_string(), group[i]) << i;
    EXPECT_EQ(tools()[30].find("name")->as_string(), "edit_lookup_formula");
    EXPECT_EQ(tools()[41].find("name")->as_string(), "paper_help");

    struct Case {
        std::string tool;
        // The complete argument list in schema order, not a selection, so adding an optional
        // argument also needs a change here.
        Keys properties;
        // Has to follow the order of the properties; plot_update, for instance, lists plot_id
        // before toml in both.
        Keys required;
        // Given in the name=0 or name=1 form that hint_values produces, so the two lists can be
        // compared directly.
        Keys hints;
    };
    // Declared before the table because its rows copy this value and call the lambda below while
    // the table is being initialized.
    const Keys ro = {"readOnlyHint=1", "openWorldHint=0"};
    auto rw = [](bool destructive, bool idempotent) {
        return Keys{"readOnlyHint=0", std::string("destructiveHint=") + (destructive ? "1" : "0"),
                    std::string("idempotentHint=") + (idempotent ? "1" : "0"), "openWorldHint=0"};
    };
    const Case cases[] = {
        {"plot_list", {"sheet"}, {}, ro},
        {"plot_help", {}, {}, ro},
        {"plot_mark_info", {"mark"}, {"mark"}, ro},
        {"plot_validate", {"toml"}, {"toml"}, ro},
        {"plot_create", {"toml", "sheet"}, {"toml"}, rw(false, false)},
        {"plot_update", {"plot_id", "toml", "sheet"}, {"plot_id", "toml"}, rw(true, true)},
        {"plot_export", {"plot_id", "sheet", "format", "width", "height", "path", "inline"}, {"plot_id"}, ro},
        {"plot_render_preview", {"toml", "sheet", "width", "height"}, {"toml"}, ro},
        {"plot_suggest", {"sheet", "limit"}, {}, ro},
        {"plot_delete", {"plot_id", "sheet"}, {"plot_id"}, rw(true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // Binding a reference is sound here because the value lives in the cached catalogue, not
        // in a temporary returned by the lookup.
        const json::Value& props = *tool(c.tool).find("inputSchema")->find("properties");
        EXPECT_EQ(keys(props), c.properties);
        EXPECT_EQ(required_of(c.tool), c.required);
        // No empty list: the key is absent instead.
        EXPECT_EQ(tool(c.tool).find("inputSchema")->find("required") != nullptr, !c.required.empty());
        EXPECT_EQ(hint_values(c.tool), c.hints);
        // The types follow from the argument names, so one loop covers the whole group: an
        // argument such as width has to be an integer in every plot tool that offers it.
        for (const auto& [arg, p] : props.as_object()) {
            // One text for the shared arguments.
            if (arg == "sheet")
                EXPECT_EQ(json::to_string(p), R"({"type":"string","description":"Sheet name. Omit for active sheet."})");
            if (arg == "plot_id")
                EXPECT_EQ(json::to_string(p), R"({"type":"integer","description":"Plot ID from `plot_list`."})");
            // Reads the type without a null check, which rests on plot arguments not using oneOf.
            // A nullable argument added to this group would need its own handling first.
            const std::string type = p.find("type")->as_string();
            // Everything not named as an integer or boolean has to be a string, including toml,
            // mark, format and path. A new numeric argument fails at the last branch until its
            // name is added to the first. The gtest macros are written to be used in an unbraced
            // if and else like this.
            if (arg == "plot_id" || arg == "width" || arg == "height" || arg == "limit") EXPECT_EQ(type, "integer") << arg;
            else if (arg == "inline") EXPECT_EQ(type, "boolean");
            else EXPECT_EQ(type, "string") << arg;
            // Defaults and bounds live in the texts alone.
            for (const char* keyword : {"default", "minimum", "maximum"}) EXPECT_EQ(p.find(keyword), nullptr) << arg;
        }
    }
    EXPECT_EQ(json::to_string(*tool("plot_export").find("inputSchema")->find("properties")->find("format")),
              R"({"type":"string","enum":["svg"],"description":"Output format. Currently only 'svg'."})");
    // The escape ends after 2013, so the 5 that follows is a digit of the text and the needle
    // reads 1, en dash, 5.
    EXPECT_NE(tool("plot_suggest").find("description")->as_string().find("Suggest 1\u20135 plot"), std::string::npos);
    EXPECT_NE(tool("plot_render_preview").find("description")->as_string().find("text \u2014 call"), std::string::npos);
}

TEST(ToolCatalog, PlotCreateVerbatim) {
    // Creating is neither destructive nor idempotent, so repeating the call is not to be taken as
    // harmless: each success yields a new plot ID. Compare plot_update in the table above, which
    // names an existing plot and is marked both destructive and idempotent.
    EXPECT_EQ(json::to_string(tool("plot_create")),
              R"({"name":"plot_create","title":"Create plot","description":"Create a new plot on a sheet from a )"
              R"(TOML text. Returns the new plot ID plus the rendered SVG inline so the host can display it without )"
              R"(a follow-up `plot_export` call. Use `plot_render_preview` first if you're iterating on the text.",)"
              R"("inputSchema":{"type":"object","properties":{"toml":{"type":"string","description":"Complete plot )"
              R"(TOML."},"sheet":{"type":"string","description":"Sheet name. Omit for active sheet."}},"required":)"
              R"(["toml"]},"annotations":{"readOnlyHint":false,"destructiveHint":false,"idempotentHint":false,)"
              R"("openWorldHint":false}})");
    // The form of a tool without arguments: properties is present but empty and the required key
    // is missing, which gives an input schema of two keys.
    EXPECT_EQ(json::to_string(tool("plot_help")),
              R"({"name":"plot_help","title":"Plot DSL reference","description":"Compact reference for the plot )"
              R"(DSL: TOML structure, canvas options, available mark types (grouped by category), faceting, and )"
              R"(multi-Y-axis support. Call this once at the start of any plotting task — it's far cheaper than )"
              R"(guessing TOML field names.","inputSchema":{"type":"object","properties":{}},"annotations":)"
              R"({"readOnlyHint":true,"openWorldHint":false}})");
}

TEST(ToolCatalog, ConnectionToolsReadOrRunOnTheWarehouse) {
    // The reading tools carry two hints, the SQL tools all four.
    struct Case {
        // Used for the lookup and printed on failure, where it is the only sign of which row went
        // wrong.
        std::string name;
        // The exact serialized input schema. Comparing text in place of parsed values makes the
        // order of the keys count as well.
        std::string schema;
        // The exact serialized hints. The reading tools still say openWorldHint true, because the
        // connections group as a whole is marked that way, whether or not a tool writes.
        std::string annotations;
    } cases[] = {
        {"connections_list", R"({"type":"object","properties":{}})", R"({"readOnlyHint":true,"openWorldHint":true})"},
        {"connections_list_schemas",
         R"({"type":"object","properties":{"connection":{"type":"string","description":"Connection id or name."}},)"
         R"("required":["connection"]})",
         R"({"readOnlyHint":true,"openWorldHint":true})"},
        {"connections_list_tables",
         R"({"type":"object","properties":{"connection":{"type":"string","description":"Connection id or name."},)"
         R"("glob":{"type":"string","description":"Optional shell-style glob (e.g. 'analytics.public.*' or )"
         R"('*.events_*')."}},"required":["connection"]})",
         R"({"readOnlyHint":true,"openWorldHint":true})"},
        {"connections_materialize",
         R"({"type":"object","properties":{"connection":{"type":"string","description":"Connection id or name."},)"
         R"("sql":{"type":"string","description":"Query to execute."},"sheet_name":{"type":"string","description":)"
         "\"Optional desired sheet name. Defaults to '<connection name> \u00b7 QN'.\"},"
         R"("allow_writes":{"type":"boolean","description":"Permit DDL/DML against the warehouse (default false)."}},)"
         R"("required":["connection","sql"]})",
         R"({"readOnlyHint":false,"destructiveHint":true,"idempotentHint":false,"openWorldHint":true})"},
    };
    for (const Case& c : cases) {
        // The materialize row mixes literal kinds for a reason: raw literals do not process
        // escapes, so the piece holding the middle dot is an ordinary literal with its quotes
        // escaped by hand. Adjacent literals are joined before the comparison, so the mix leaves
        // no trace.
        EXPECT_EQ(json::to_string(*tool(c.name).find("inputSchema")), c.schema) << c.name;
        EXPECT_EQ(json::to_string(*tool(c.name).find("annotations")), c.annotations) << c.name;
    }
    const std::string list = tool("connections_list").find("description")->as_string();
    // A result of 0 means that the description starts with this text. Searching from position 0
    // backwards allows a match at the very beginning only.
    EXPECT_EQ(list.rfind("List every warehouse connection on the active project. Returns the id, name, kind, "
                         "created_at, updated_at, schema_cached_at, and a one-line `endpoint_summary` (e.g. `host=",
                         0),
              0u);
    // Checks the rest of the sentence separately. What stands between host= and the database name
    // in the example is not pinned, so it can change without touching this test, while the
    // statement that credentials are never included cannot.
    EXPECT_NE(list.find(" db=analytics user=ro_user`). Credentials are never included. Use this to find a "
                        "connection id/name for the other `connections_*` tools."),
              std::string::npos);
    // Compared in full because it tells the caller two limits that the schema cannot show: the
    // result may be stale, and an empty cache is filled from the UI, not by calling this tool
    // again.
    EXPECT_EQ(tool("connections_list_schemas").find("description")->as_string(),
              "Return the cached database / schema / table / column tree for a connection. Reads "
              "`WarehouseConnection.cached_schema` only \u2014 does NOT trigger a fresh introspect, so the result may "
              "be stale. If the cache is empty, the user needs to refresh from the UI first.");
    EXPECT_EQ(tool("connections_list").find("title")->as_string(), "List connections");
}

TEST(ToolCatalog, RunWarehouseSqlEntryVerbatim) {
    // Written with ordinary literals throughout, since the text holds a dash and middle dots given
    // as escapes; in return every quotation mark needs a backslash. Read-only is only the default,
    // so the hints describe the tool with allow_writes set: not read-only, and destructive.
    EXPECT_EQ(json::to_string(tool("connections_run_sql")),
              "{\"name\":\"connections_run_sql\",\"title\":\"Run warehouse SQL\",\"description\":\"Run SQL against an "
              "external warehouse connection and return rows inline. Read-only by default \u2014 DDL/DML is rejected "
              "unless `allow_writes: true`. Capped at `limit` rows (default 5000) regardless of how many rows the "
              "warehouse returned; the full result remains on disk as Parquet in the project cache (path returned in "
              "the response). The full result also opens as a temporary DataView tab in the app (accept/discard, named "
              "`<connection> \u00b7 QN` and returned in the `sheet` field), exactly as if the user had run the query in "
              "the SQL bar. To keep the sheet across save/load without the temp accept step, use "
              "`connections_materialize`.\",\"inputSchema\":{\"type\":\"object\",\"properties\":{\"connection\":"
              "{\"type\":\"string\",\"description\":\"Connection id or name.\"},\"sql\":{\"type\":\"string\","
              "\"description\":\"Query to execute.\"},\"limit\":{\"type\":\"integer\",\"description\":\"Max rows to "
              "return inline (default 5000).\"},\"format\":{\"type\":\"string\",\"enum\":[\"json\",\"markdown\","
              "\"csv\"],\"description\":\"Output format (default 'markdown').\"},\"allow_writes\":{\"type\":"
              "\"boolean\",\"description\":\"Permit DDL/DML against the warehouse (default false).\"}},\"required\":"
              "[\"connection\",\"sql\"]},\"annotations\":{\"readOnlyHint\":false,\"destructiveHint\":true,"
              "\"idempotentHint\":false,\"openWorldHint\":true}}");
}

// Serializing both sides extends the comparison to key order, so a builder that went through an
// unordered container could fail here even with equal contents.
TEST(ToolCatalog, EveryBuildIsByteIdentical) {
    EXPECT_EQ(json::to_string(mcp::tools::mcp_tool_catalog()), json::to_string(mcp::tools::mcp_tool_catalog()));
    // Ties the cached copy to the builder's output. Without it the other tests, which read the
    // cache, would say nothing about what mcp_tool_catalog returns.
    EXPECT_EQ(json::to_string(mcp::tools::mcp_tool_catalog()), json::to_string(cached_tool_catalog()));
}

// The table sets out how the precheck treats its input. An unknown name is reported whatever the
// arguments are, and names are case-sensitive. A required argument counts as missing when it is
// absent or null, while false, 0, an empty string, an empty array and an empty object all count as
// present. Missing names are listed in the schema's order.
TEST(ToolPrecheck, NamesAndRequiredArguments) {
    struct Case {
        std::string name;
        // JSON text, parsed for each case. Input that is not an object acts like an object without
        // arguments: null and an array pass for report_snapshot, which requires nothing, while
        // null and a string make report_save_macro list both of its names.
        std::string arguments;
        // For example, connections_run_sql given only a limit has to name connection and then sql.
        // Rules told only in a description are not applied: transform_join passes with left and
        // right although neither on nor condition is given.
        std::string message;  // empty: passes
    } cases[] = {
        {"", "null", "Unknown tool: "},
        {"Report_snapshot", "{}", "Unknown tool: Report_snapshot"},
        {"workspace_list_sheets", "{}", ""},
        {"plot_list", "{}", ""},
        {"Plot_list", "{}", "Unknown tool: Plot_list"},
        {"plot_update", R"({"toml":"x"})", "Tool 'plot_update' missing required parameter(s): plot_id"},
        {"plot_update", R"({"plot_id":null,"toml":null})", "Tool 'plot_update' missing required parameter(s): plot_id, toml"},
        {"paper_list", "{}", ""},
        {"connections_list", "{}", ""},
        {"connections_list_tables", R"({"connection":"pg"})", ""},
        {"connections_list_schemas", "{}", "Tool 'connections_list_schemas' missing required parameter(s): connection"},
        {"connections_run_sql", R"({"connection":"pg"})", "Tool 'connections_run_sql' missing required parameter(s): sql"},
        {"connections_run_sql", R"({"connection":"pg","sql":null})", "Tool 'connections_run_sql' missing required parameter(s): sql"},
        {"connections_run_sql", R"({"limit":5})", "Tool 'connections_run_sql' missing required parameter(s): connection, sql"},
        {"connections_materialize", R"({"connection":"pg","sql":"SELECT 1"})", ""},
        {"resource_add", "{}", ""},
        {"resource_rename", "{}", "Tool 'resource_rename' missing required parameter(s): from, to"},
        {"resource_delete", R"({"name":null})", "Tool 'resource_delete' missing required parameter(s): name"},
        {"transform_sort", R"({"column":null})", "Tool 'transform_sort' missing required parameter(s): column"},
        {"transform_join", R"({"left":"a","right":"b"})", ""},
        {"edit_write_cells", R"({"sheet":"S"})", "Tool 'edit_write_cells' missing required parameter(s): cells"},
        {"report_snapshot", "null", ""},
        {"report_snapshot", "[1]", ""},
        {"report_save_macro", "{}", "Tool 'report_save_macro' missing required parameter(s): name, js_body"},
        {"report_save_macro", "null", "Tool 'report_save_macro' missing required parameter(s): name, js_body"},
        {"report_save_macro", R"("text")", "Tool 'report_save_macro' missing required parameter(s): name, js_body"},
        {"report_save_macro", R"({"js_body":"x","name":null})", "Tool 'report_save_macro' missing required parameter(s): name"},
        {"report_save_macro", R"({"name":"m","js_body":null})", "Tool 'report_save_macro' missing required parameter(s): js_body"},
        {"report_save_macro", R"({"name":false,"js_body":""})", ""},
        {"report_save_macro", R"({"name":0,"js_body":[]})", ""},
        {"report_save_macro", R"({"name":{},"js_body":"b"})", ""},
    };
    for (const Case& c : cases) {
        auto args = json::parse(c.arguments);
        // Fatal, because the parse result is dereferenced on the next line and a failed parse has
        // no value to give.
        ASSERT_TRUE(args.ok());
        auto check = check_required_params(c.name, *args);
        // The outcome is a variant, so success is tested by its alternative rather than by an
        // empty message. The empty string in the table is only a marker and cannot clash with a
        // real expectation, as each of the failure messages has text.
        if (c.message.empty()) EXPECT_TRUE(std::holds_alternative<mcp::tools::ParamsPassed>(check)) << c.name << c.arguments;
        else EXPECT_EQ(param_check_message(check), c.message) << c.arguments;
    }
}

}  // namespace

namespace {

// The unnamed namespace is reopened here, but within one translation unit it is the same
// namespace, so the helpers defined above remain visible.
TEST(ToolCatalog, TransformJoinVerbatim) {
    // The delimiter with a tilde lets the text contain a closing parenthesis followed by a quote
    // without ending the literal. The dash sits in an ordinary literal between two raw ones,
    // because an escape inside a raw literal would stay as a backslash and letters. Only left and
    // right are required; the choice between on and condition is explained in the text.
    EXPECT_EQ(json::to_string(tool("transform_join")),
              R"~({"name":"transform_join","title":"Join sheets","description":"Inner / left / right / outer join two sheets. )~"
              R"~(Provide EXACTLY ONE of `on` (single shared column name used on both sides) or `condition` (full ON )~"
              R"~(predicate with `l.` / `r.` aliases). Materialises the result as a new Table sheet; sources are preserved.",)~"
              R"~("inputSchema":{"type":"object","properties":{"left":{"type":"string","description":"Left sheet name."},)~"
              R"~("right":{"type":"string","description":"Right sheet name."},"on":{"type":"string","description":)~"
              R"~("Single-column join key, used on both sides. Mutually exclusive with `condition` )~" "\u2014" R"~( pick one."},)~"
              R"~("condition":{"type":"string","description":"Full ON predicate (e.g. `l.\"id\" = r.\"id\" AND l.\"date\" )~"
              R"~(= r.\"date\"`). Lower-case `l` aliases the left sheet, `r` the right. Mutually exclusive with `on`."},)~"
              R"~("kind":{"type":"string","enum":["inner","left","right","outer"],"description":"Join kind (default )~"
              R"~('inner')."},"new_sheet_name":{"type":"string","description":"Desired output sheet name. Auto-generated )~"
              R"~(if omitted."},"dry_run":{"type":"boolean","description":"Return only the dim summary; do not create a )~"
              R"~(sheet (default false)."}},"required":["left","right"]},"annotations":{"readOnlyHint":false,)~"
              R"~("destructiveHint":false,"idempotentHint":false,"openWorldHint":false}})~");
}

TEST(ToolCatalog, PaperRenderVerbatim) {
    // The page index is 0-based and applies to png and svg, so page 1 asks for the second page;
    // for pdf it is ignored. Inline output and path can be combined, which is why neither is
    // required and the name alone is enough.
    EXPECT_EQ(json::to_string(tool("paper_render")),
              R"~({"name":"paper_render","title":"Render paper","description":"Compile a Paper and return the rendered )~"
              R"~(output plus compile diagnostics. `#sheet`/`#plot` embeds resolve against current sheet data. Returns )~"
              R"~(base64 bytes inline (default) and/or writes to `path`.","inputSchema":{"type":"object","properties":)~"
              R"~({"name":{"type":"string","description":"Paper tab name."},"format":{"type":"string","enum":["png",)~"
              R"~("svg","pdf"],"description":"Output format. Default 'png'."},"page":{"type":"integer","description":)~"
              R"~("0-based page index for png/svg. Default 0. Ignored for pdf."},"path":{"type":"string","description":)~"
              R"~("If supplied, also write the bytes to this absolute path."},"inline":{"type":"boolean","description":)~"
              R"~("If true (default), include base64 bytes in the response. Set false when writing to `path`."}},)~"
              R"~("required":["name"]},"annotations":{"readOnlyHint":true,"openWorldHint":false}})~");
    // The group sits fifth, the resources sixth: entries 42 to 52 of the
    // full list, counted from 1.
    EXPECT_EQ(tools()[41].find("name")->as_string(), "paper_help");
    // Index 51 is the last resource tool. With paper_help at 41 this gives 11 entries for the two
    // groups, seven for papers and four for resources, so adding one to either fails here.
    EXPECT_EQ(tools()[51].find("name")->as_string(), "resource_delete");
    // No required key at all, in contrast to paper_render, which cannot do without a name. The
    // precheck therefore accepts a call with an empty object, as its table shows for resource_add.
    EXPECT_EQ(tool("paper_create").find("inputSchema")->find("required"), nullptr);
    EXPECT_EQ(tool("resource_add").find("inputSchema")->find("required"), nullptr);
    // The order from, to is also the order in which the precheck names them when both are missing.
    EXPECT_EQ(json::to_string(*tool("resource_rename").find("inputSchema")->find("required")), R"(["from","to"])");
    // Exporting offers typ and pdf, while rendering offers png, svg and pdf. The two arguments
    // share a name but not a set of values, so their schemas cannot be merged into one.
    EXPECT_EQ(json::to_string(*tool("paper_export").find("inputSchema")->find("properties")->find("format")),
              R"({"type":"string","enum":["typ","pdf"],"description":"Export format."})");
}

TEST(ToolCatalog, TransformGroupShapes) {
    // Dedupe alone has no required list; select's columns keep description
    // before items; only sort is destructive and idempotent.
    EXPECT_EQ(tool("transform_dedupe").find("inputSchema")->find("required"), nullptr);
    // This is the argument that DescriptorRules exempts by name from having its description last.
    // Moving items ahead of the description needs both tests changed. Within an object item only
    // column is required; without as, no new name is given.
    EXPECT_EQ(json::to_string(*tool("transform_select").find("inputSchema")->find("properties")->find("columns")),
              R"({"type":"array","description":"Output columns in order. Each item is either a string (existing column )"
              R"(name) or {column, as} for renaming.","items":{"oneOf":[{"type":"string"},{"type":"object","properties":)"
              R"({"column":{"type":"string","description":"Source column name."},"as":{"type":"string","description":)"
              R"("Renamed output column."}},"required":["column"]}]}})");
    EXPECT_EQ(json::to_string(*tool("transform_sort").find("annotations")),
              R"({"readOnlyHint":false,"destructiveHint":true,"idempotentHint":true,"openWorldHint":false})");
    // Only column is required, although edges becomes necessary once strategy is edges: with the
    // default, equal_width, a call needs neither edges nor n. That dependency is told in the
    // descriptions, so a caller relying on the required list alone will miss it.
    EXPECT_EQ(json::to_string(*tool("transform_bin").find("inputSchema")),
              R"({"type":"object","properties":{"sheet":{"type":"string","description":"Source sheet. Omit for active )"
              R"(sheet."},"column":{"type":"string","description":"Numeric column to bin."},"strategy":{"type":"string",)"
              R"("enum":["equal_width","quantile","edges"],"description":"Binning strategy (default 'equal_width')."},)"
              R"("n":{"type":"integer","description":"Number of buckets for equal_width / quantile (default 10). Ignored )"
              R"(when strategy='edges'."},"edges":{"type":"array","items":{"type":"number"},"description":"Explicit )"
              R"(non-decreasing bin edges. Required when strategy='edges'."}},"required":["column"]})");
    // Sort uses the common wording for its sheet, whereas the bin schema above says Source sheet.
    // The two texts are separate, and a change to the common one does not carry over to bin.
    EXPECT_EQ(json::to_string(*tool("transform_sort").find("inputSchema")->find("properties")->find("sheet")),
              R"({"type":"string","description":"Sheet name. Omit for active sheet."})");
}

// The formula reference that edit_lookup_formula serves is what an
// assistant writes formulas from: SURV.QUANTILE(..., p) is the time survival
// falls to p (0.25: three quarters have had the event), and the spilled
// curves take exactly their listed arguments (a group pair makes them
// #NAME?). It read p as 1 - p and offered the curves a group filter.
TEST(FormulaReference, SurvivalEntriesMatchTheFunctions) {
    const auto quantile = mcp::formula_docs::lookup_section("SURV.QUANTILE");
    // Stops the test when the section is not found, since the lines below dereference the result.
    ASSERT_TRUE(quantile.has_value());
    // The section's text is streamed into the failure message, so a mismatch shows what the
    // reference actually says.
    EXPECT_NE(quantile->find("drops to `p` or below"), std::string::npos) << *quantile;
    EXPECT_EQ(quantile->find("1 - p"), std::string::npos) << *quantile;
    // This lookup uses a section title rather than a function name, so renaming that heading
    // breaks the test even if the contents stay the same.
    const auto spills = mcp::formula_docs::lookup_section("Spill tables");
    ASSERT_TRUE(spills.has_value());
    // Each needle runs from the opening backtick to the closing one, so the argument list has to
    // end exactly where shown; SURV.CURVE with a third argument after events would no longer
    // match.
    for (const char* call : {"`SURV.CURVE(times, events)`", "`SURV.CUMHAZ(times, events)`",
                             "`SURV.CIF(times, event_code, cause)`"}) {
        EXPECT_NE(spills->find(call), std::string::npos) << call;
    }
    // Searches for the opening bracket together with the word, the notation for an optional group
    // argument. It covers the whole section, so any spill function listed with such an argument
    // fails here, not just the three above.
    EXPECT_EQ(spills->find("[group"), std::string::npos) << *spills;
}

}  // namespace
