// The assistant tool catalogue: one constant JSON value {"tools": [...]}
// holding the descriptors of every group built so far, each group at its
// fixed position (workspace, data, edit, plot, paper, resource, statistics,
// transform and connection tools, then the two report tools). Nothing in it
// depends on settings, the workspace or the clock.
#pragma once

#include <vector>

#include "platform/json/value.h"

namespace mcp::tools {

// Builds the catalogue afresh (pure and deterministic).
json::Value mcp_tool_catalog();

// The catalogue of this process, built on first use under a one-time
// guard and never changed afterwards; read by tools/list and the tools/call
// pre-check from any thread without a lock.
const json::Value& cached_tool_catalog();

// The group builders, each giving its descriptors in catalogue order.
std::vector<json::Value> workspace_tool_definitions();
std::vector<json::Value> data_tool_definitions();
// The first five edit tools (cell contents and rows).
std::vector<json::Value> edit_tool_definitions();

// The ten plot tools, plot_list first, plot_delete last.
std::vector<json::Value> plot_tool_definitions();

// The seven Paper tools, paper_help first, paper_export last.
std::vector<json::Value> paper_tool_definitions();
// The four project resource tools, resource_list first.
std::vector<json::Value> resource_tool_definitions();

// The eight statistics tools, stat_run_sql first, stat_power_analysis last.
std::vector<json::Value> stat_tool_definitions();

// The nine transform tools, transform_sort first, transform_bin last.
std::vector<json::Value> transform_tool_definitions();

// The five warehouse connection tools, connections_list first,
// connections_materialize last.
std::vector<json::Value> connection_tool_definitions();

// The two report tools, report_snapshot then report_save_macro.
std::vector<json::Value> report_tool_definitions();

}  // namespace mcp::tools
