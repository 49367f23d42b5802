// The assistant's project resource tools: list the resources, add one from a
// file or from Base64 text, rename and delete one, each found by its exact
// name (the first in list order).
#pragma once

#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/ui/app.h"

namespace vantorix {

class VantorApp;

mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::ResourceList& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::ResourceAdd& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::ResourceRename& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::ResourceDelete& k, ui::Context<VantorApp>& cx);

}  // namespace vantorix
