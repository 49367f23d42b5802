// The workspace tools, the first eight entries of the catalogue.
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

// Builds the descriptors for the tools that find, create, copy, remove, rename, load and save
// whole sheets; it touches no workbook itself. Each block pairs the text a model reads with an
// argument schema and hints a client can use to decide whether to ask the user first. Blocks are
// pushed in catalogue order, so a new tool's position matters as well as its content. Where the
// hint arguments are bare, they stand in the same order as the labelled ones: destructive, then
// idempotent.
std::vector<json::Value> workspace_tool_definitions() {
    std::vector<json::Value> out;
    // Takes no arguments, hence the empty list, and carries the read-only hints because it only
    // reports.
    out.push_back(tool_descriptor(
        "workspace_list_sheets", "List sheets",
        "List every open sheet across all panes with its type (Table / DataView / Plot), row \u00d7 column "
        "dimensions, and which one is currently active. Use as the entry point to discover what's in the workbook "
        "before reading or editing.",
        {}, read_only_hints()));
    // Not idempotent: a repeated call with the same name collides with the first sheet and yields
    // another under a suffixed name, so callers must use the name returned.
    out.push_back(tool_descriptor(
        "workspace_create_sheet", "Create sheet",
        "Create a new empty Table sheet. Returns the actual sheet name, which may differ from `name` if the "
        "requested name collided (auto-uniqued with a numeric suffix).",
        {
            {"name", scalar_property("string", "Desired sheet name. Auto-uniqued if it collides with an existing sheet.")},
            {"activate", scalar_property("boolean", "Make the new sheet the active tab. Default true.")},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/false)));
    out.push_back(tool_descriptor(
        "workspace_get_active_context", "Get active context",
        "Return the active sheet name, the cursor cell (A1 address), and the current selected range \u2014 "
        "everything an LLM needs as ambient context in one call. Cheap; safe to call before any other tool to "
        "anchor `sheet=` references.",
        {}, read_only_hints()));
    out.push_back(tool_descriptor(
        "workspace_duplicate_sheet", "Duplicate sheet",
        "Clone a Table sheet (data only \u2014 plot definitions and pivot configurations on the source are not "
        "copied). Returns the new sheet name.",
        {
            {"sheet", scalar_property("string", "Sheet to clone. Omit for active sheet.")},
            {"new_name", scalar_property("string", "Desired new name. Auto-uniqued on collision, or auto-generated if omitted.")},
        },
        mutating_hints(false, false)));
    // The sheet name is required here, unlike in the duplicate and export tools, so an omitted
    // argument cannot delete whichever sheet happens to be active.
    out.push_back(tool_descriptor(
        "workspace_delete_sheet", "Delete sheet",
        "Close and remove a sheet from the workbook. Cannot be undone via this API \u2014 the host MCP client may "
        "gate this behind a user confirmation.",
        {
            {"sheet", scalar_property("string", "Sheet name to delete."), true},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/false)));
    // Both names are required, with no fallback to the active sheet. The new name may be altered
    // on collision.
    out.push_back(tool_descriptor(
        "workspace_rename_sheet", "Rename sheet",
        "Rename an existing sheet tab. Cell data and formulas are unchanged; cross-sheet references that name this "
        "sheet will continue to resolve.",
        {
            {"sheet", scalar_property("string", "Current sheet name."), true},
            {"new_name", scalar_property("string", "New name. Auto-uniqued on collision."), true},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/true)));
    // Marked as not destructive since it adds a sheet, and as not idempotent since importing the
    // same path twice adds two.
    out.push_back(tool_descriptor(
        "workspace_import_file", "Import file",
        "Open a CSV / Parquet / xlsx / .vantor file as a new Table (or DataView, for large files) sheet on the "
        "active project. Returns the new sheet name plus a basic dimension summary.",
        {
            {"path", scalar_property("string", "Absolute file path on the host filesystem."), true},
            {"sheet_name", scalar_property("string", "Optional desired sheet name. Defaults to the file stem.")},
        },
        mutating_hints(false, false)));
    // Destructive although the workbook stays as it is: the loss would be the file already at
    // `path`. Repeating the call writes the same rows again, hence idempotent. With no format
    // given, a path ending in .parquet selects Parquet, and an extension that tells nothing gives
    // CSV.
    out.push_back(tool_descriptor(
        "workspace_export_sheet", "Export sheet",
        "Write a sheet's rows to a CSV or Parquet file on the host filesystem. Overwrites an existing file at "
        "`path`. Returns the absolute path written.",
        {
            {"sheet", scalar_property("string", "Sheet to export. Omit for active sheet.")},
            {"path", scalar_property("string", "Absolute output path. An existing file at this path is overwritten."), true},
            {"format", enum_property("string", {"csv", "parquet"},
                                     "Output format. Default inferred from path extension; falls back to CSV.")},
        },
        mutating_hints(/*destructive=*/true, /*idempotent=*/true)));
    return out;
}

}  // namespace mcp::tools
