// The six tools the server answers itself, on its own thread and without a
// bridge request: plot_help, paper_help, plot_validate, plot_mark_info,
// edit_lookup_formula and stat_power_analysis.
#pragma once

#include <optional>
#include <string_view>

#include "mcp/tool_result.h"
#include "platform/core/result.h"
#include "platform/json/value.h"

namespace mcp {

// Nothing for a tool that is not one of the six. Otherwise its result, or
// the "Missing required arg: {key}" failure of a required text that is
// absent or no string. Pure apart from reading the fixed texts.
std::optional<platform::Result<ToolResult>> answer_local_tool(std::string_view name, const json::Value& arguments);

}  // namespace mcp
