/*
 * Wraps a text as a one-item result with the error flag clear or set, and turns a result into JSON
 * in item order; no items give an empty `content` array.
 */
#include "mcp/tool_result.h"

namespace mcp {

ToolResult tool_text_result(std::string text) { return ToolResult{{ToolContent{std::move(text)}}, false}; }

ToolResult tool_error_result(std::string text) { return ToolResult{{ToolContent{std::move(text)}}, true}; }

json::Value tool_result_to_json(const ToolResult& result) {
    json::Array items;
    items.reserve(result.content.size());
    for (const ToolContent& c : result.content) items.push_back(json::Object{{"type", c.type}, {"text", c.text}});
    return json::Object{{"content", std::move(items)}, {"isError", result.is_error}};
}

}  // namespace mcp
