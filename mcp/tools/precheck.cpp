/*
 * Looks up a tool by name in a catalogue document and collects the required arguments that a call
 * leaves out. The two-argument form fetches the cached catalogue and hands over to the
 * three-argument form, whose linear search stops at the first match. The outcome travels as a
 * variant, which param_check_message turns into text; an empty string stands for a passed check.
 */
#include "mcp/tools/precheck.h"

#include "mcp/tools/catalog.h"

namespace mcp::tools {

ParamCheck check_required_params(const json::Value& catalog, std::string_view name, const json::Value& arguments) {
    const json::Value* tools = catalog.find("tools");
    // A catalogue without a tools array lists nothing, so every name is unknown.
    if (!tools || !tools->is_array()) return UnknownTool{std::string(name)};
    for (const json::Value& tool : tools->as_array()) {
        const json::Value* tool_name = tool.find("name");
        if (!tool_name || !tool_name->is_string() || tool_name->as_string() != name) continue;
        const json::Value* schema = tool.find("inputSchema");
        const json::Value* required = schema ? schema->find("required") : nullptr;
        // Without a required array there is nothing to miss, so the arguments are not looked at.
        if (!required || !required->is_array()) return ParamsPassed{};
        MissingParams missing{std::string(name), {}};
        for (const json::Value& key : required->as_array()) {
            if (!key.is_string()) continue;
            const json::Value* given = arguments.find(key.as_string());
            // Null counts as absent, while false, 0 and an empty string count as given. With name
            // and source required, {"name": "A", "source": null} reports source alone.
            if (!given || given->is_null()) missing.missing.push_back(key.as_string());
        }
        if (missing.missing.empty()) return ParamsPassed{};
        return missing;
    }
    return UnknownTool{std::string(name)};
}

ParamCheck check_required_params(std::string_view name, const json::Value& arguments) {
    return check_required_params(cached_tool_catalog(), name, arguments);
}

std::string param_check_message(const ParamCheck& check) {
    if (const auto* u = std::get_if<UnknownTool>(&check)) return "Unknown tool: " + u->name;
    if (const auto* m = std::get_if<MissingParams>(&check)) {
        std::string out = "Tool '" + m->name + "' missing required parameter(s): ";
        for (size_t i = 0; i < m->missing.size(); ++i) {
            if (i) out += ", ";
            out += m->missing[i];
        }
        return out;
    }
    return {};
}

}  // namespace mcp::tools
