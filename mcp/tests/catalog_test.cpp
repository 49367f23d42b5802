#include "mcp/tools/catalog.h"
#include "mcp/tools/precheck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace {

using mcp::tools::cached_tool_catalog;
using mcp::tools::check_required_params;
using mcp::tools::param_check_message;

const json::Array& tools() { return cached_tool_catalog().find("tools")->as_array(); }

std::vector<std::string> keys(const json::Value& v) {
    std::vector<std::string> out;
    for (const auto& [k, _] : v.as_object()) out.push_back(k);
    return out;
}

using Keys = std::vector<std::string>;

TEST(ToolCatalog, OneKeyHoldingTheReportToolsInOrder) {
    const json::Value& catalog = cached_tool_catalog();
    EXPECT_EQ(keys(catalog), Keys{"tools"});
    ASSERT_EQ(tools().size(), 2u);
    EXPECT_EQ(tools()[0].find("name")->as_string(), "report_snapshot");
    EXPECT_EQ(tools()[1].find("name")->as_string(), "report_save_macro");
    EXPECT_EQ(&cached_tool_catalog(), &catalog);
}

// The descriptor rules every tool follows, checked on whatever the
// catalogue holds.
TEST(ToolCatalog, DescriptorRules) {
    std::set<std::string> names, titles;
    const std::set<std::string> schema_keywords = {"type", "enum", "items", "oneOf", "description"};
    for (const json::Value& tool : tools()) {
        const std::string name = tool.find("name")->as_string();
        SCOPED_TRACE(name);
        EXPECT_EQ(keys(tool), (Keys{"name", "title", "description", "inputSchema", "annotations"}));
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_TRUE(titles.insert(tool.find("title")->as_string()).second);
        EXPECT_TRUE(tool.find("description")->is_string());

        const json::Value& schema = *tool.find("inputSchema");
        const Keys schema_keys = keys(schema);
        EXPECT_TRUE(schema_keys == (Keys{"type", "properties"}) || schema_keys == (Keys{"type", "properties", "required"}));
        EXPECT_EQ(schema.find("type")->as_string(), "object");
        const json::Value& props = *schema.find("properties");
        ASSERT_TRUE(props.is_object());
        for (const auto& [arg, p] : props.as_object()) {
            for (const auto& [k, _] : p.as_object()) EXPECT_TRUE(schema_keywords.count(k)) << arg << " has " << k;
            ASSERT_TRUE(p.find("description")) << arg;
            EXPECT_EQ(keys(p).back(), "description") << arg;
            EXPECT_TRUE(keys(p).front() == "type" || keys(p).front() == "oneOf") << arg;
        }
        if (const json::Value* req = schema.find("required")) {
            ASSERT_FALSE(req->as_array().empty());
            size_t last = 0;
            for (const json::Value& r : req->as_array()) {
                size_t at = 0;
                for (; at < props.as_object().size() && props.as_object().entry(at).first != r.as_string(); ++at) {}
                ASSERT_LT(at, props.as_object().size()) << r.as_string() << " is no property";
                EXPECT_GE(at, last) << "required out of property order";
                last = at;
            }
        }

        const json::Value& hints = *tool.find("annotations");
        const bool read_only = hints.find("readOnlyHint")->as_bool();
        EXPECT_EQ(keys(hints), read_only ? (Keys{"readOnlyHint", "openWorldHint"})
                                         : (Keys{"readOnlyHint", "destructiveHint", "idempotentHint", "openWorldHint"}));
        EXPECT_EQ(hints.find("openWorldHint")->as_bool(), name.rfind("connections_", 0) == 0);
    }
}

TEST(ToolCatalog, ReportDescriptorsVerbatim) {
    EXPECT_EQ(json::to_string(tools()[0]),
              R"({"name":"report_snapshot","title":"Snapshot sheet","description":"Capture a markdown report of a sheet: )"
              R"(profile (dims / dtypes / missing / quantiles), schema, and every plot with its inline SVG. Optionally )"
              R"(write to a file. Use as the 'export everything you know about this sheet' call after exploration.",)"
              R"("inputSchema":{"type":"object","properties":{"sheet":{"type":"string","description":"Sheet name. Omit )"
              R"(for active sheet."},"include_plots":{"type":"boolean","description":"Embed each plot's SVG inline )"
              R"((default true)."},"path":{"type":"string","description":"Optional absolute path to also write the )"
              R"(markdown to. Overwrites if present."}}},"annotations":{"readOnlyHint":true,"openWorldHint":false}})");
    EXPECT_EQ(json::to_string(tools()[1]),
              R"({"name":"report_save_macro","title":"Save macro","description":"Persist a JavaScript function as a )"
              R"(named macro on the workbook. Appends a `function <name>() { … }` to the project's `macros.js` )"
              R"(source and registers a MacroRecord so the macro panel sees it. Saving with an existing name )"
              R"(overwrites that macro.","inputSchema":{"type":"object","properties":{"name":{"type":"string",)"
              R"("description":"Macro display name. Also used as the JS function identifier (sanitised to a valid )"
              R"(identifier)."},"description":{"type":"string","description":"Optional description shown in the macro )"
              R"(panel."},"js_body":{"type":"string","description":"JavaScript function body. Wrapped in `function )"
              R"(<name>() { … }` at save time."}},"required":["name","js_body"]},"annotations":{"readOnlyHint":false,)"
              R"("destructiveHint":false,"idempotentHint":true,"openWorldHint":false}})");
}

TEST(ToolCatalog, EveryBuildIsByteIdentical) {
    EXPECT_EQ(json::to_string(mcp::tools::mcp_tool_catalog()), json::to_string(mcp::tools::mcp_tool_catalog()));
    EXPECT_EQ(json::to_string(mcp::tools::mcp_tool_catalog()), json::to_string(cached_tool_catalog()));
}

TEST(ToolPrecheck, NamesAndRequiredArguments) {
    struct Case {
        std::string name;
        std::string arguments;
        std::string message;  // empty: passes
    } cases[] = {
        {"", "null", "Unknown tool: "},
        {"Report_snapshot", "{}", "Unknown tool: Report_snapshot"},
        {"workspace_list_sheets", "{}", "Unknown tool: workspace_list_sheets"},  // not in the catalogue yet
        {"report_snapshot", "null", ""},
        {"report_snapshot", "[1]", ""},
        {"report_save_macro", "{}", "Tool 'report_save_macro' missing required parameter(s): name, js_body"},
        {"report_save_macro", "null", "Tool 'report_save_macro' missing required parameter(s): name, js_body"},
        {"report_save_macro", R"("text")", "Tool 'report_save_macro' missing required parameter(s): name, js_body"},
        {"report_save_macro", R"({"js_body":"x","name":null})", "Tool 'report_save_macro' missing required parameter(s): name"},
        {"report_save_macro", R"({"name":"m","js_body":null})", "Tool 'report_save_macro' missing required parameter(s): js_body"},
        {"report_save_macro", R"({"name":false,"js_body":""})", ""},
        {"report_save_macro", R"({"name":0,"js_body":[]})", ""},
        {"report_save_macro", R"({"name":{},"js_body":"b"})", ""},
    };
    for (const Case& c : cases) {
        auto args = json::parse(c.arguments);
        ASSERT_TRUE(args.ok());
        auto check = check_required_params(c.name, *args);
        if (c.message.empty()) EXPECT_TRUE(std::holds_alternative<mcp::tools::ParamsPassed>(check)) << c.name << c.arguments;
        else EXPECT_EQ(param_check_message(check), c.message) << c.arguments;
    }
}

}  // namespace
