/*
 * Builds the JSON of a tool descriptor from small parts: the property helpers make the schema of
 * one argument, tool_descriptor gathers those into the input schema, and annotations_json supplies
 * the hints. The functions share no mutable state, and each returns a new value.
 */
#include "mcp/tools/descriptor.h"

namespace mcp::tools {

json::Value scalar_property(std::string_view type, std::string_view description) {
    return json::Object{{"type", type}, {"description", description}};
}

Argument sheet_argument() { return {"sheet", scalar_property("string", kSheet)}; }

json::Value enum_property(std::string_view type, const std::vector<std::string_view>& values,
                          std::string_view description) {
    json::Array options;
    for (std::string_view v : values) options.emplace_back(v);
    return json::Object{{"type", type}, {"enum", std::move(options)}, {"description", description}};
}

json::Value array_property(json::Value items, std::string_view description) {
    return json::Object{{"type", "array"}, {"items", std::move(items)}, {"description", description}};
}

json::Value annotations_json(const Hints& hints) {
    json::Object o;
    o["readOnlyHint"] = hints.read_only;
    // A tool that changes nothing can neither destroy nor repeat an effect, so both keys are left
    // out rather than written as false.
    if (!hints.read_only) {
        o["destructiveHint"] = hints.destructive;
        o["idempotentHint"] = hints.idempotent;
    }
    o["openWorldHint"] = hints.open_world;
    return o;
}

json::Value tool_descriptor(std::string_view name, std::string_view title, std::string_view description,
                            std::vector<Argument> arguments, const Hints& hints) {
    json::Object properties;
    json::Array required;
    for (Argument& a : arguments) {
        // Must come before the next statement, which moves the name away.
        if (a.required) required.emplace_back(a.name);
        // If a name comes twice, the later schema replaces the earlier one.
        properties.insert_or_assign(std::move(a.name), std::move(a.schema));
    }
    json::Object schema;
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    if (!required.empty()) schema["required"] = std::move(required);

    json::Object tool;
    tool["name"] = name;
    tool["title"] = title;
    tool["description"] = description;
    tool["inputSchema"] = std::move(schema);
    tool["annotations"] = annotations_json(hints);
    return tool;
}

}  // namespace mcp::tools
