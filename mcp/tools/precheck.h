// The tools/call pre-check against the catalogue: the tool must be listed,
// and every argument its input schema marks as required must be present
// and not null. Types, enumerations and nested schemas are not looked at.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/value.h"

namespace mcp::tools {

struct ParamsPassed {};
struct UnknownTool {
    std::string name;
};
struct MissingParams {
    std::string name;
    std::vector<std::string> missing;  // in the schema's "required" order
};
using ParamCheck = std::variant<ParamsPassed, UnknownTool, MissingParams>;

// Against `catalog` ({"tools": [...]}); the first tool whose "name" equals
// `name` byte for byte counts.
ParamCheck check_required_params(const json::Value& catalog, std::string_view name, const json::Value& arguments);
// Against the cached catalogue.
ParamCheck check_required_params(std::string_view name, const json::Value& arguments);

// "Unknown tool: {name}" or "Tool '{name}' missing required parameter(s): a, b".
std::string param_check_message(const ParamCheck& check);

}  // namespace mcp::tools
