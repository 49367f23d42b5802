// The assistant's whole-sheet tools: duplicate, delete, rename, import a
// data file and export a sheet's rows to CSV or Parquet. Exports replace
// their file whole: the bytes go to a temporary file beside the target,
// which is renamed over it, so a failed export keeps the old file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/core/result.h"
#include "platform/ui/app.h"

namespace vantorix {

class VantorApp;

// A CSV field: text holding a comma, a double quote, a line feed or a
// carriage return quoted with its double quotes doubled; other text as is.
std::string csv_quote_field(std::string_view text);

// Writes the rows under a header of `columns` (every row padded or cut to
// their number) as CSV lines ending in "\n", or as Parquet with one VARCHAR
// column per name. Fails with a message naming the step.
platform::Result<void> export_rows_to_file(const std::filesystem::path& path, const std::vector<std::string>& columns,
                                           const std::vector<std::vector<std::string>>& rows,
                                           mcp::ExportFormat format);

mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::WorkspaceDuplicateSheet& k,
                                ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::WorkspaceDeleteSheet& k,
                                ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::WorkspaceRenameSheet& k,
                                ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::WorkspaceImportFile& k,
                                ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::WorkspaceExportSheet& k,
                                ui::Context<VantorApp>& cx);

}  // namespace vantorix
