// The report tools, the last two entries of the catalogue.
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

// The snapshot comes first and the macro tool second, following the push_back order.
std::vector<json::Value> report_tool_definitions() {
    std::vector<json::Value> out;
    // No argument is required: an empty call reports on the active sheet with the plots embedded.
    // Inline SVGs can make the markdown large, and include_plots set to false leaves them out.
    out.push_back(tool_descriptor(
        "report_snapshot", "Snapshot sheet",
        "Capture a markdown report of a sheet: profile (dims / dtypes / missing / quantiles), schema, and every "
        "plot with its inline SVG. Optionally write to a file. Use as the 'export everything you know about this "
        "sheet' call after exploration.",
        {
            {"sheet", scalar_property("string", "Sheet name. Omit for active sheet.")},
            {"include_plots", scalar_property("boolean", "Embed each plot's SVG inline (default true).")},
            {"path", scalar_property("string", "Optional absolute path to also write the markdown to. Overwrites if present.")},
        },
        read_only_hints()));
    // The name serves twice, as the display name and, once sanitised, as the function identifier,
    // so the two can differ. js_body holds just the statements, because the wrapper is added on
    // saving: name 'clean' with body 'return 1;' becomes function clean() { return 1; }. Passing a
    // complete function declaration would nest it inside the wrapper, where it is declared but not
    // called.
    out.push_back(tool_descriptor(
        "report_save_macro", "Save macro",
        "Persist a JavaScript function as a named macro on the workbook. Appends a `function <name>() { \u2026 }` to "
        "the project's `macros.js` source and registers a MacroRecord so the macro panel sees it. Saving with an "
        "existing name overwrites that macro.",
        {
            {"name",
             scalar_property("string",
                             "Macro display name. Also used as the JS function identifier (sanitised to a valid identifier)."),
             true},
            {"description", scalar_property("string", "Optional description shown in the macro panel.")},
            {"js_body", scalar_property("string", "JavaScript function body. Wrapped in `function <name>() { \u2026 }` at save time."),
             true},
        },
        mutating_hints(/*destructive=*/false, /*idempotent=*/true)));
    return out;
}

}  // namespace mcp::tools
