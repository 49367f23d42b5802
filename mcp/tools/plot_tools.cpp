// The plot tools: listing, the plot language reference and one mark's
// documentation, validation, preview, create, update, export, suggestions
// and delete of the plots placed on sheets. Plots are named by their
// integer id and written as plot TOML; every render comes back as SVG.
#include "mcp/tools/catalog.h"
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

namespace {

// Shared description text for the id argument. It views a string literal, which lives for the
// whole program, so the view cannot dangle.
constexpr std::string_view kPlotId = "Plot ID from `plot_list`.";

// Keeps the argument's name, integer type and required flag identical in plot_update, plot_export
// and plot_delete. A change here changes the input schema of all three.
Argument plot_id_argument() { return {"plot_id", scalar_property("integer", kPlotId), true}; }

}  // namespace

// The texts steer a client through a sequence: plot_help, plot_mark_info for one mark,
// plot_validate or plot_render_preview while editing, then plot_create. They refer to one another
// by literal tool name, so a rename must be carried through the other strings as well. The result
// keeps the order of the push_back calls.
std::vector<json::Value> plot_tool_definitions() {
    std::vector<json::Value> out;
    // Besides the ids, the listing carries each plot's TOML, so a client can fetch the current
    // text here, edit it and send it whole to plot_update.
    out.push_back(tool_descriptor(
        "plot_list", "List plots",
        "Return every plot on a sheet with its plot ID and current TOML text. Use this to find a `plot_id` for "
        "`plot_update`, `plot_export`, or `plot_delete`.",
        {sheet_argument()}, read_only_hints()));
    out.push_back(tool_descriptor(
        "plot_help", "Plot DSL reference",
        "Compact reference for the plot DSL: TOML structure, canvas options, available mark types (grouped by "
        "category), faceting, and multi-Y-axis support. Call this once at the start of any plotting task \u2014 "
        "it's far cheaper than guessing TOML field names.",
        {}, read_only_hints()));
    // The outer braces are the argument list and the inner ones a single argument. The mark is a
    // free string, and the keys in its text are examples, not an enumeration; a check for required
    // names alone accepts an unknown mark.
    out.push_back(tool_descriptor(
        "plot_mark_info", "Mark info",
        "Full documentation for one mark type: description, required and optional aes / param fields, and a "
        "worked example. Call after `plot_help` to drill into a specific mark before authoring TOML.",
        {{"mark", scalar_property("string", "Mark key (e.g. 'points', 'bars', 'boxplot', 'candlestick', 'pie')."),
          true}},
        read_only_hints()));
    // There is no sheet argument, so the caller has no way to say which sheet the TOML is meant
    // for. Trying a text against real data is the job of plot_render_preview.
    out.push_back(tool_descriptor(
        "plot_validate", "Validate plot TOML",
        "Parse and validate a plot TOML text without rendering or persisting. Returns parse errors with location "
        "hints when the text is invalid. Cheap; use this on any TOML you've authored or edited before "
        "`plot_create` / `plot_update`.",
        {{"toml", scalar_property("string", "Plot TOML to validate."), true}}, read_only_hints()));
    // The two hints are destructive, then idempotent. Creating a plot leaves existing ones alone,
    // and sending the same TOML twice gives two plots with different ids, so both are false.
    out.push_back(tool_descriptor(
        "plot_create", "Create plot",
        "Create a new plot on a sheet from a TOML text. Returns the new plot ID plus the rendered SVG inline so "
        "the host can display it without a follow-up `plot_export` call. Use `plot_render_preview` first if "
        "you're iterating on the text.",
        {{"toml", scalar_property("string", "Complete plot TOML."), true}, sheet_argument()},
        mutating_hints(false, false)));
    // The new TOML replaces the old one as a whole, so the previous text is lost and the call
    // counts as destructive. Sending the same text again ends in the same state, hence idempotent.
    out.push_back(tool_descriptor(
        "plot_update", "Update plot",
        "Replace the TOML text of an existing plot. Returns the freshly-rendered SVG inline. The previous text is "
        "overwritten in place.",
        {plot_id_argument(), {"toml", scalar_property("string", "New TOML text."), true}, sheet_argument()},
        mutating_hints(true, true)));
    // Width and height state no numeric default because leaving them out has its own meaning: the
    // stored size and cached SVG are used. Giving just a width of 1200 asks for a fresh render at
    // that width with the stored height. The format enumeration has one value, so a client can
    // leave it out.
    out.push_back(tool_descriptor(
        "plot_export", "Export plot",
        "Export an existing plot as SVG. By default reuses the cached SVG from the UI's 'Save to file' path, so "
        "the bytes are byte-identical to what a user would get by clicking through the plot's export modal. "
        "Override `width` / `height` to force a fresh render at custom dimensions (useful for print). Supplying "
        "`path` also writes the bytes to that absolute path on the host filesystem (overwrites if present).",
        {
            plot_id_argument(),
            sheet_argument(),
            {"format", enum_property("string", {"svg"}, "Output format. Currently only 'svg'.")},
            {"width", scalar_property("integer", "Render width override in px. Omit to reuse the plot's stored "
                                                 "width / cached SVG.")},
            {"height", scalar_property("integer", "Render height override in px. Omit to reuse the plot's stored "
                                                  "height / cached SVG.")},
            {"path", scalar_property("string", "If supplied, also write the bytes to this absolute path.")},
            {"inline", scalar_property("boolean", "If true (default), embed the SVG in the response. Set false "
                                                  "when writing to `path` to avoid token waste.")},
        },
        read_only_hints()));
    // Takes the TOML itself instead of a plot id, so it works before any plot exists. With no
    // stored plot to take a size from, it needs fixed defaults: a call without dimensions renders
    // at 800 by 500 px.
    out.push_back(tool_descriptor(
        "plot_render_preview", "Preview plot",
        "Render a plot TOML against a sheet without persisting anything. Returns the inline SVG plus `width`, "
        "`height`, and `byte_size`. Use this to iterate on a TOML text \u2014 call repeatedly with small text "
        "edits, then commit the final version with `plot_create`.",
        {
            {"toml", scalar_property("string", "Plot TOML to render."), true},
            sheet_argument(),
            {"width", scalar_property("integer", "Render width in px (default 800).")},
            {"height", scalar_property("integer", "Render height in px (default 500).")},
        },
        read_only_hints()));
    out.push_back(tool_descriptor(
        "plot_suggest", "Suggest plots",
        "Suggest 1\u20135 plot TOML texts appropriate for the active sheet's schema. Heuristic only \u2014 inspects "
        "column dtypes (numeric / date / categorical) and proposes histogram, scatter, line, or bar plots "
        "accordingly. Each suggestion includes a `rationale` and the `toml` ready to pass to "
        "`plot_render_preview` or `plot_create`.",
        {sheet_argument(), {"limit", scalar_property("integer", "Max suggestions to return (default 5).")}},
        read_only_hints()));
    // The TOML is discarded together with the plot, so a client that may want it back has to take
    // a copy from plot_list first.
    out.push_back(tool_descriptor("plot_delete", "Delete plot",
                                  "Remove a plot from a sheet by ID. The TOML text and cached SVG are discarded.",
                                  {plot_id_argument(), sheet_argument()}, mutating_hints(true, false)));
    return out;
}

}  // namespace mcp::tools
