// Building tool descriptors: {"name", "title", "description", "inputSchema",
// "annotations"} in this order, the input schema as {"type": "object",
// "properties", "required"} with "required" only when an argument is
// required, listed in the order of the properties.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"

namespace mcp::tools {

// The two hint forms: a read-only tool carries readOnlyHint true and
// openWorldHint; every other tool all four hints.
struct Hints {
    bool read_only = true;
    bool destructive = false;
    bool idempotent = false;
    bool open_world = false;
};
constexpr Hints read_only_hints(bool open_world = false) { return Hints{true, false, false, open_world}; }
constexpr Hints mutating_hints(bool destructive, bool idempotent, bool open_world = false) {
    return Hints{false, destructive, idempotent, open_world};
}

struct Argument {
    std::string name;
    json::Value schema;  // the property schema
    bool required = false;
};

// {"type": <type>, "description": <description>}
json::Value scalar_property(std::string_view type, std::string_view description);

// The description of the optional `sheet` argument, and that argument.
inline constexpr std::string_view kSheet = "Sheet name. Omit for active sheet.";
Argument sheet_argument();
// {"type": <type>, "enum": [<values>], "description": <description>}
json::Value enum_property(std::string_view type, const std::vector<std::string_view>& values,
                          std::string_view description);
// {"type": "array", "items": <items>, "description": <description>}
json::Value array_property(json::Value items, std::string_view description);

json::Value annotations_json(const Hints& hints);

json::Value tool_descriptor(std::string_view name, std::string_view title, std::string_view description,
                            std::vector<Argument> arguments, const Hints& hints);

}  // namespace mcp::tools
