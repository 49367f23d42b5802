// The workspace resources an assistant lists and reads: the workspace
// overview, the active selection, the warehouse connections, and per sheet
// tab a head-and-tail preview, a profile, a schema and one SVG per plot.
// Built on the UI thread from the open tabs each time they are asked for;
// reading changes nothing.
#pragma once

#include <string>
#include <string_view>

#include "mcp/bridge/reply.h"
#include "platform/json/value.h"
#include "src/core/tabs.h"

namespace vantorix {

class VantorApp;

// {"resources": [...]}: the three fixed entries, then per sheet tab (panes
// in order, tabs in order) its preview, profile and schema entries and one
// entry per plot. A sheet's name has its spaces written "%20", "%" as
// "%25" and "/" as "%2F", nothing else encoded, so that every URI listed
// reads back its own sheet.
json::Value list_workspace_resources(const Workspace& workspace);

// {"contents": [{"uri", "mimeType", "text"}]} ("image/svg+xml" for a plot,
// "text/plain" otherwise), or the failure text: "Unknown resource URI: {}",
// "Invalid resource URI: {}", "Invalid plot id in resource URI: {}",
// "Unknown sheet sub-resource: {} (expected preview / profile / schema)",
// "Sheet '{}' not found", "Plot {} not found" or the renderer's message.
// A sheet's preview reads its row count and its first and last five rows
// only; the schema and profile read at most the rows they look at.
mcp::ReplyResult read_workspace_resource(const VantorApp& app, ui::App& ui_app, std::string_view uri);

// The name part of a sheet URI decoded: "%" and two hexadecimal characters
// give that byte (a leading "+" is accepted as the first), every other byte
// is kept, "+" included.
std::string decode_resource_name(std::string_view encoded);

// {"sheet", "cursor", "selection"} of a sheet tab as compact JSON: the
// cursor cell and the selection's fixed corner in A1 form, or null.
std::string selection_resource_text(std::string_view title, const DataTable& sheet);

}  // namespace vantorix
