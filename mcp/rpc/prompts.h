// The six analysis recipes an assistant can show its user and then run
// with the server's tools: prompts/list describes them, prompts/get fills
// one in. Fixed data, answered without the application.
#pragma once

#include <optional>
#include <string_view>

#include "platform/json/value.h"

namespace mcp {

// {"prompts": [...]}: the six prompts in their fixed order, each
// {"name", "description", "arguments": [{"name", "description", "required"}]}.
json::Value list_prompts();

// {"description", "messages": [{"role": "user", "content": {"type": "text",
// "text"}}]} with the arguments filled in; nothing for a name that is not
// one of the six (compared byte for byte). An argument counts only as a
// non-empty JSON text member of an object; anything else takes its default.
std::optional<json::Value> get_prompt(std::string_view name, const json::Value& arguments);

}  // namespace mcp
