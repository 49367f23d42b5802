// The answer to one tool call: ordered text items and the error flag,
// written as {"content": [{"type": "text", "text": ...}, ...], "isError": b}
// with "isError" always present. Every tool failure reaches the assistant
// in this form, never as a JSON-RPC error.
#pragma once

#include <string>
#include <vector>

#include "platform/json/value.h"

namespace mcp {

struct ToolContent {
    std::string text;
    std::string type = "text";
    friend bool operator==(const ToolContent&, const ToolContent&) = default;
};

struct ToolResult {
    std::vector<ToolContent> content;
    bool is_error = false;
    friend bool operator==(const ToolResult&, const ToolResult&) = default;
};

ToolResult tool_text_result(std::string text);
ToolResult tool_error_result(std::string text);
json::Value tool_result_to_json(const ToolResult& result);

}  // namespace mcp
