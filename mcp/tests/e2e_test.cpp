// One run of a real assistant SDK client (Node, pinned by the lockfile in
// e2e/) against the server: connect, list the tools, call report_snapshot,
// answered here in place of the application.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "support.h"

#ifndef VANTORIX_MCP_E2E_CLIENT
#error "the build names the client script and its node_modules folder"
#endif

namespace {

using mcp::BridgeRequest;

std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
    return out;
}

TEST(EndToEnd, SdkClientConnectsListsAndCalls) {
    std::vector<std::string> snapshot_sheets;
    std::vector<bool> include_plots;
    mcp::test::TestServer server([&](BridgeRequest& r) {
        if (auto* s = std::get_if<BridgeRequest::ReportSnapshot>(&r.kind)) {
            snapshot_sheets.push_back(s->sheet.value_or(""));
            include_plots.push_back(s->include_plots);
            r.reply.send(json::Value("# Sales\n\n3 rows \xc3\x97 2 columns"));
        } else {
            r.reply.send(platform::Err("unexpected request"));
        }
    });
    const std::string command = "node " VANTORIX_MCP_E2E_CLIENT " " + server.url() + " " VANTORIX_MCP_E2E_MODULES " 2>&1";
    const std::string out = run(command);
    auto v = json::parse(out);
    ASSERT_TRUE(v.ok()) << out;
    ASSERT_EQ(v->find("failed"), nullptr) << out;

    // The client's schema keeps the name and version of serverInfo and drops
    // the member it does not know (toolCatalogVersion).
    EXPECT_EQ(json::to_string(*v->find("server")), R"({"name":"vantorix","version":"0.5.6"})");
    // The client asks for its newest version, which this server does not
    // know, and goes on with the one the server answered.
    EXPECT_EQ(json::to_string(*v->find("protocolVersion")), R"("2025-06-18")");
    // Every descriptor passes the client's schema checks.
    EXPECT_EQ(json::to_string(*v->find("tools")),
              R"(["workspace_list_sheets","workspace_create_sheet","workspace_get_active_context",)"
              R"("workspace_duplicate_sheet","workspace_delete_sheet","workspace_rename_sheet","workspace_import_file",)"
              R"("workspace_export_sheet","data_schema","data_profile_sheet","data_profile_column","data_read_range",)"
              R"("data_get_cell","data_quick_info","data_preview","data_list_validations","edit_write_cells",)"
              R"("edit_evaluate_formula","edit_clear_range","edit_insert_rows","edit_delete_rows","edit_insert_col",)"
              R"("edit_delete_cols","edit_rename_column","edit_set_col_widths","edit_merge_cells","edit_unmerge_cells",)"
              R"("edit_format_range","edit_set_validation","edit_clear_validation","edit_lookup_formula","plot_list",)"
              R"("plot_help","plot_mark_info","plot_validate","plot_create","plot_update","plot_export",)"
              R"("plot_render_preview","plot_suggest","plot_delete","paper_help","paper_list","paper_get_source",)"
              R"("paper_set_source","paper_create","paper_render","paper_export","resource_list","resource_add",)"
              R"("resource_rename","resource_delete","stat_run_sql",)"
              R"("stat_summary","stat_correlate","stat_regress","stat_test","stat_outliers","stat_survival",)"
              R"("stat_power_analysis","transform_sort","transform_filter","transform_select","transform_dedupe",)"
              R"("transform_fillna","transform_derive","transform_union","transform_join","transform_bin",)"
              R"("connections_list","connections_list_schemas","connections_list_tables","connections_run_sql",)"
              R"("connections_materialize",)"
              R"("report_snapshot","report_save_macro"])");
    EXPECT_EQ(json::to_string(*v->find("snapshot")),
              "{\"content\":[{\"type\":\"text\",\"text\":\"# Sales\\n\\n3 rows \xc3\x97 2 columns\"}],\"isError\":false}");
    EXPECT_EQ(json::to_string(*v->find("unknown")),
              R"({"content":[{"type":"text","text":"Unknown tool: no_such_tool"}],"isError":true})");
    // The 200 answer to notifications/initialized is taken quietly: the
    // client reports no error and opens no event stream.
    EXPECT_EQ(json::to_string(*v->find("errors")), "[]");
    EXPECT_EQ(snapshot_sheets, std::vector<std::string>{"Sales"});
    EXPECT_EQ(include_plots, std::vector<bool>{false});
}

}  // namespace
