// The assistant's tools that describe a sheet without reading it cell by
// cell: its schema, the profile of every column, one column's profile with
// the sparkline of its numbers, and the quick-info report. A Data View is
// profiled over its whole relation, never over the window it keeps loaded.
#pragma once

#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/ui/app.h"

namespace vantorix {

class VantorApp;

mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::DataSchema& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::DataProfileSheet& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::DataProfileColumn& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::DataQuickInfo& k, ui::Context<VantorApp>& cx);

}  // namespace vantorix
