#include "mcp/tools/catalog.h"

#include <utility>

namespace mcp::tools {

json::Value mcp_tool_catalog() {
    json::Array tools;
    // Each group builder appends its descriptors here, in catalogue order,
    // once its tools can run; until then its tools stay out of the list and
    // the pre-check refuses them as unknown.
    for (auto group : {workspace_tool_definitions, data_tool_definitions, edit_tool_definitions,
                       plot_tool_definitions, paper_tool_definitions, resource_tool_definitions,
                       stat_tool_definitions, transform_tool_definitions, connection_tool_definitions,
                       report_tool_definitions})
        for (json::Value& d : group()) tools.push_back(std::move(d));
    json::Object catalog;
    catalog["tools"] = std::move(tools);
    return catalog;
}

const json::Value& cached_tool_catalog() {
    static const json::Value catalog = mcp_tool_catalog();
    return catalog;
}

}  // namespace mcp::tools
