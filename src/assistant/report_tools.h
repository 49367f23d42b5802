// The assistant's report tools: a sheet captured as one Markdown document
// (size, schema, first rows, its plots as inline SVG), optionally written to
// a file, and a JavaScript function saved into the project's macros.
#pragma once

#include <string>
#include <string_view>

#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/ui/app.h"

namespace vantorix {

class VantorApp;

// A macro's name as a JavaScript identifier: ASCII letters, digits, "_"
// and "$" kept, every other character (a character of several bytes
// counting as one) made "_", and "_" in front of an empty name, one that
// starts with a digit, or a JavaScript reserved word ("delete", "new").
std::string macro_identifier(std::string_view name);

mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::ReportSnapshot& k, ui::Context<VantorApp>& cx);
// Appends the function and a manual, enabled macro record; an open Macros
// editor is given the new script, so that its next edit keeps the function.
// The discovered macros and the formula worker are left as they are.
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::ReportSaveMacro& k, ui::Context<VantorApp>& cx);

}  // namespace vantorix
