/*
 * Checks the way from a tool name and its JSON arguments to a result, without a network.
 * mcp::plan_tool_call refuses with a message, answers on the spot with a ToolResult, or gives a
 * BridgeRequest kind whose fields hold the arguments read; the ToolPlan and TransformSql tests
 * look at that plan, mostly through planned and refusal. The ToolCall tests run mcp::mcp_call_tool
 * on CallLoop, where the test thread takes the request from the bridge channel and replies in the
 * application's place.
 */
#include "mcp/dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using mcp::BridgeRequest;
using R = BridgeRequest;
namespace asio = boost::asio;

json::Value args(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : json::Value();
}

// Plans the call and unwraps the request of kind K. On a refusal, a local answer or another kind
// it records a failure and returns an empty K, so that callers can read a field in the same
// expression; a field check that fails after that is only a consequence.
template <class K>
K planned(std::string_view tool, std::string_view arguments) {
    auto plan = mcp::plan_tool_call(tool, args(arguments));
    if (!plan) {
        ADD_FAILURE() << tool << " " << arguments << ": " << plan.message();
        return K{};
    }
    const auto* kind = std::get_if<R::Kind>(&*plan);
    if (!kind || !std::holds_alternative<K>(*kind)) {
        ADD_FAILURE() << tool << " planned another kind";
        return K{};
    }
    return std::get<K>(*kind);
}

// A plan that succeeds gives "(planned)", a text none of the expected refusals uses, so one string
// comparison covers both outcomes.
std::string refusal(std::string_view tool, std::string_view arguments) {
    auto plan = mcp::plan_tool_call(tool, args(arguments));
    return plan.ok() ? std::string("(planned)") : plan.message();
}

// Where several arguments are wrong, the message shows which is read first: plot_id -5 with toml 1
// is refused for plot_id, and toml comes up only once plot_id is 5. A required value of the wrong
// type counts as missing, so 5.0 is no id. The column range "A: b1 " is refused as 'b1', so each
// end is trimmed before it is judged, and quoted with its case kept.
TEST(ToolPlan, RefusalsInReadingOrder) {
    struct Case {
        std::string tool;
        std::string arguments;
        std::string message;
    } cases[] = {
        {"", "{}", "Unknown tool: "},
        {"data_evaluate_formula", R"({"formula":"1"})", "Unknown tool: data_evaluate_formula"},
        {"Workspace_list_sheets", "{}", "Unknown tool: Workspace_list_sheets"},
        {"plot_update", R"({"plot_id":"5","toml":"x"})", "Missing required arg: plot_id"},
        {"plot_update", R"({"plot_id":5.0})", "Missing required arg: plot_id"},
        {"plot_update", R"({"plot_id":-5,"toml":1})", "Missing required arg: plot_id"},
        {"plot_update", R"({"plot_id":5})", "Missing required arg: toml"},
        {"data_read_range", R"({"range":["A1"]})", "Missing required arg: range"},
        {"edit_write_cells", R"({"cells":{"cell":"A1","value":"1"}})", "Missing required arg: cells"},
        {"stat_regress", R"({"y":"a","xs":"b"})", "Missing required arg: xs"},
        {"workspace_rename_sheet", R"({"new_name":"b"})", "Missing required arg: sheet"},
        {"edit_set_col_widths", R"({"cols":"C:A","width":10})", "Backwards column range: 'C:A'"},
        {"edit_set_col_widths", R"({"cols":"A1:B","width":10})", "Invalid column letter: 'A1'"},
        {"edit_set_col_widths", R"({"cols":"A: b1 ","width":10})", "Invalid column letter: 'b1'"},
        {"edit_set_col_widths", R"({"cols":":","autofit":true})", "Invalid column letter: ''"},
        {"edit_set_col_widths", R"({"cols":"A","width":120,"autofit":true})",
         "Pass exactly one of `width` (pixels) or `autofit: true`"},
        {"edit_set_col_widths", R"({"cols":"A"})", "Pass exactly one of `width` (pixels) or `autofit: true`"},
        {"edit_set_col_widths", R"({"cols":"A","width":"120"})", "Pass exactly one of `width` (pixels) or `autofit: true`"},
        {"edit_merge_cells", R"({"range":"A1:B2","mode":"Diagonal"})", "Invalid mode: 'Diagonal' (all|horizontal|vertical)"},
        {"edit_merge_cells", R"({"mode":"Diagonal"})", "Missing required arg: range"},
        {"plot_export", R"({"plot_id":1,"format":"PNG"})",
         "plot_export: only 'svg' is currently supported; 'png' is on the PR 5 follow-up."},
        {"plot_export", R"({"format":"PNG"})", "Missing required arg: plot_id"},
        {"resource_add", R"({"path":"/a","content":"b"})", "Provide exactly one of `path` or `content`"},
        {"resource_add", R"({"path":1})", "Provide exactly one of `path` or `content`"},
        {"transform_bin", R"({"column":"x","strategy":"edges","edges":"1,2"})", "edges required when strategy='edges'"},
        {"transform_bin", R"({"column":"x","strategy":"Equal_Width"})", "Unknown bin strategy: Equal_Width"},
        {"paper_export", R"({"name":"p","format":"pdf"})", "Missing required arg: path"},
        {"connections_run_sql", R"({"connection":"c"})", "Missing required arg: sql"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.tool, c.arguments), c.message) << c.tool << " " << c.arguments;
}

// The six tools the server answers itself become no request.
TEST(ToolPlan, LocalToolsAreAnsweredInPlace) {
    // text is only the start of the expected answer, so the long help pages can change further
    // down without touching the test. error marks an answer that reports a failure, such as an
    // unknown mark; the plan itself still succeeds.
    struct Case {
        std::string tool, arguments, text;
        bool error;
    } cases[] = {
        {"plot_help", "null", "\n# Zorbel Plot DSL", false},
        {"paper_help", R"({"x":1})", "\n# Papers", false},
        {"plot_validate", R"({"toml":"[[layer]]\nmark = \"line\""})", "valid", false},
        {"plot_mark_info", R"({"mark":"hex"})", "{\n  \"mark\": \"hex\",", false},
        {"plot_mark_info", R"({"mark":"Hex"})", "Unknown mark \"Hex\". Known marks: points, beeswarm,", true},
        {"edit_lookup_formula", R"({"name":"regextest"})", "### `REGEXTEST(", false},
        {"stat_power_analysis", "null", "unknown test: ", true},
    };
    for (const Case& c : cases) {
        auto plan = mcp::plan_tool_call(c.tool, *json::parse(c.arguments));
        ASSERT_TRUE(plan.ok()) << c.tool;
        const auto* answer = std::get_if<mcp::ToolResult>(&*plan);
        ASSERT_TRUE(answer) << c.tool;
        EXPECT_EQ(answer->is_error, c.error) << c.tool;
        EXPECT_EQ(answer->content.at(0).text.substr(0, c.text.size()), c.text) << c.tool;
    }
    for (std::string tool : {"plot_validate", "plot_mark_info", "edit_lookup_formula"}) {
        auto plan = mcp::plan_tool_call(tool, *json::parse(R"({"toml":7,"mark":null,"name":[]})"));
        ASSERT_FALSE(plan.ok()) << tool;
        EXPECT_EQ(plan.message().rfind("Missing required arg: ", 0), 0u) << plan.message();
    }
}

// A count that isn't a non-negative integer falls back to its default instead of refusing the
// call. For n that default is 5, which hides whether 5.0 was taken; the limit of 5.0 that comes
// out as 5000 shows that it was not.
TEST(ToolPlan, CountsOnlyFromNonNegativeIntegers) {
    EXPECT_EQ(planned<R::DataPreview>("data_preview", R"({"n":5.0})").n, 5u);
    EXPECT_EQ(planned<R::DataPreview>("data_preview", R"({"n":-5})").n, 5u);
    EXPECT_EQ(planned<R::DataPreview>("data_preview", R"({"n":"5"})").n, 5u);
    EXPECT_EQ(planned<R::DataPreview>("data_preview", R"({"n":7})").n, 7u);
    EXPECT_EQ(planned<R::StatRunSql>("stat_run_sql", R"({"sql":"s","limit":5.0})").limit, 5000u);
    // The largest 64-bit value has to come through whole, which a detour through double would not
    // allow.
    EXPECT_EQ(planned<R::StatRunSql>("stat_run_sql", R"({"sql":"s","limit":18446744073709551615})").limit,
              18446744073709551615ULL);
    // Width and height must fit 32 bits: 4294967296 is 2^32, one too many, so the width goes back
    // to 800, while 4294967295 is kept as the height.
    EXPECT_EQ(planned<R::PlotRenderPreview>("plot_render_preview", R"({"toml":"t","width":4294967296})").width, 800u);
    EXPECT_EQ(planned<R::PlotRenderPreview>("plot_render_preview", R"({"toml":"t","height":4294967295})").height,
              4294967295u);
    EXPECT_FALSE(planned<R::PaperRender>("paper_render", R"({"name":"p","page":"2"})").page.has_value());
    EXPECT_EQ(planned<R::PaperRender>("paper_render", R"({"name":"p","page":0})").page, 0u);
}

// An array, a text, null or a number in place of the object reads like {}: optional arguments take
// their defaults, and a tool that needs one names it as missing.
TEST(ToolPlan, ArgumentsThatAreNoObjectReadAsAbsent) {
    for (std::string_view a : {"[1,2]", R"("sheet")", "null", "7"}) {
        auto k = planned<R::DataProfileSheet>("data_profile_sheet", a);
        EXPECT_EQ(k.sample, 5000u);
        EXPECT_EQ(k.top_k, 3u);
        EXPECT_FALSE(k.sheet.has_value());
        EXPECT_EQ(refusal("data_get_cell", a), "Missing required arg: cell");
    }
}

TEST(ToolPlan, SheetsAndTexts) {
    // An empty sheet name is a name.
    EXPECT_EQ(planned<R::PlotList>("plot_list", R"({"sheet":""})").sheet, "");
    EXPECT_FALSE(planned<R::PlotList>("plot_list", R"({"sheet":3})").sheet.has_value());
    // The name is trimmed, and one that is blank throughout counts as not given. The trimming
    // knows Unicode spaces: the escape in the next case is an em space, and what is left is Q1.
    EXPECT_FALSE(planned<R::WorkspaceCreateSheet>("workspace_create_sheet", R"({"name":"   "})").name.has_value());
    EXPECT_EQ(planned<R::WorkspaceCreateSheet>("workspace_create_sheet", "{\"name\":\"\\u2003Q1 \"}").name, "Q1");
    EXPECT_FALSE(planned<R::WorkspaceCreateSheet>("workspace_create_sheet", "{}").activate == false);
    EXPECT_FALSE(planned<R::WorkspaceCreateSheet>("workspace_create_sheet", R"({"activate":false})").activate);
    // What counts as absent differs by argument: an empty path is absent but a single space is a
    // path, while a glob of one space is absent.
    EXPECT_FALSE(planned<R::ReportSnapshot>("report_snapshot", R"({"path":""})").path.has_value());
    EXPECT_EQ(planned<R::ReportSnapshot>("report_snapshot", R"({"path":" "})").path, " ");
    EXPECT_TRUE(planned<R::ReportSnapshot>("report_snapshot", R"({"include_plots":1})").include_plots);
    EXPECT_FALSE(planned<R::ReportSaveMacro>("report_save_macro", R"({"name":"m","js_body":"b","description":""})")
                     .description.has_value());
    EXPECT_FALSE(planned<R::StatSurvival>("stat_survival", R"({"time_column":"t","event_column":"e","group_column":""})")
                     .group_column.has_value());
    EXPECT_FALSE(planned<R::ConnectionsListTables>("connections_list_tables", R"({"connection":"c","glob":" "})")
                     .glob.has_value());
}

// Holds the place of DataEvaluateFormula in the Kind variant, which shifts when an alternative is
// added or removed before it. The tool goes by edit_evaluate_formula; data_evaluate_formula is
// refused as unknown.
TEST(ToolPlan, EvaluateFormulaIsKindEleven) {
    // The raw string needs its own delimiter j because the formula ends in a bracket followed by a
    // quote, which would close a plain one.
    R::Kind kind = planned<R::DataEvaluateFormula>("edit_evaluate_formula", R"j({"formula":"=SUM(1,2)","sheet":"S"})j");
    EXPECT_EQ(kind.index(), 11u);
    auto k = std::get<R::DataEvaluateFormula>(kind);
    EXPECT_EQ(k.formula, "=SUM(1,2)");
    EXPECT_EQ(k.sheet, "S");
}

TEST(ToolPlan, RowsColumnsAndWidths) {
    // A count of 0 is raised to 1, the same as the default. Below, a delete without an end covers
    // just the row or column it starts at.
    EXPECT_EQ(planned<R::EditInsertRows>("edit_insert_rows", R"({"count":0})").count, 1u);
    EXPECT_EQ(planned<R::EditInsertRows>("edit_insert_rows", "{}").count, 1u);
    auto del = planned<R::EditDeleteRows>("edit_delete_rows", R"({"row_start":4})");
    EXPECT_EQ(std::pair(del.row_start, del.row_end), (std::pair<uint64_t, uint64_t>(4, 4)));
    auto cols = planned<R::EditDeleteCols>("edit_delete_cols", R"({"col_start":"C"})");
    EXPECT_EQ(std::pair(cols.col_start, cols.col_end), (std::pair<std::string, std::string>("C", "C")));

    // Columns count from 0, so b is 1 and AA, after the 26 single letters, is 26. XFD is 24*676 +
    // 6*26 + 4 = 16384, less one. The last case rests on upper-casing: the sharp s becomes SS,
    // which is 19*26 + 19 = 513, less one. An empty width stands for autofit, and autofit false
    // beside a width doesn't count as a second choice.
    struct Case {
        std::string arguments;
        uint64_t first, last;
        std::optional<float> width;
    } widths[] = {
        {R"({"cols":"b","width":80})", 1, 1, 80.0f},
        {R"({"cols":" a : c ","autofit":true})", 0, 2, std::nullopt},
        {R"({"cols":"A:A","width":120,"autofit":false})", 0, 0, 120.0f},
        {R"({"cols":"aa:xfd","width":14.1})", 26, 16383, 14.1f},
        {R"({"cols":"\u00df","autofit":true})", 512, 512, std::nullopt},
    };
    for (const Case& c : widths) {
        auto k = planned<R::EditSetColWidths>("edit_set_col_widths", c.arguments);
        EXPECT_EQ(k.first_column, c.first) << c.arguments;
        EXPECT_EQ(k.last_column, c.last) << c.arguments;
        EXPECT_EQ(k.width, c.width) << c.arguments;
    }
}

TEST(ToolPlan, EnumeratedChoices) {
    // Words are matched without regard to case, and across and horizontal give the same mode. A
    // mode that isn't a text counts as not given and becomes All, whereas an unknown word such as
    // Diagonal is refused.
    struct Mode {
        std::string arguments;
        mcp::MergeMode mode;
    } modes[] = {
        {R"({"range":"A1:B2"})", mcp::MergeMode::All},
        {R"({"range":"A1:B2","mode":"ALL"})", mcp::MergeMode::All},
        {R"({"range":"A1:B2","mode":"across"})", mcp::MergeMode::Across},
        {R"({"range":"A1:B2","mode":"Horizontal"})", mcp::MergeMode::Across},
        {R"({"range":"A1:B2","mode":"vertical"})", mcp::MergeMode::Vertical},
        {R"({"range":"A1:B2","mode":7})", mcp::MergeMode::All},
    };
    for (const Mode& m : modes) EXPECT_EQ(planned<R::EditMergeCells>("edit_merge_cells", m.arguments).mode, m.mode) << m.arguments;
    auto merge = planned<R::EditMergeCells>("edit_merge_cells", R"({"range":"A1:B2","center":false,"force":1})");
    EXPECT_FALSE(merge.center);
    // force is false because 1 isn't a boolean and the default stays.
    EXPECT_FALSE(merge.force);

    // The format is kept as JSON text, quotes included, so that null can be spliced into the
    // arguments beside the words. An unknown or empty word falls back to Markdown without a
    // refusal, unlike the merge mode.
    struct Format {
        std::string format;
        mcp::OutputFormat out;
    } formats[] = {{R"("CSV")", mcp::OutputFormat::Csv}, {R"("json")", mcp::OutputFormat::Json},
                   {R"("md")", mcp::OutputFormat::Markdown}, {R"("MarkDown")", mcp::OutputFormat::Markdown},
                   {R"("xml")", mcp::OutputFormat::Markdown}, {R"("")", mcp::OutputFormat::Markdown},
                   {"null", mcp::OutputFormat::Markdown}};
    for (const Format& f : formats) {
        EXPECT_EQ(planned<R::DataReadRange>("data_read_range", R"({"range":"A1","format":)" + f.format + "}").format, f.out)
            << f.format;
        EXPECT_EQ(planned<R::ConnectionsRunSql>("connections_run_sql", R"({"connection":"c","sql":"s","format":)" + f.format + "}")
                      .format,
                  f.out);
    }

    // A known format wins over the path, whatever its ending. Otherwise the last ending decides,
    // in any case: a.PARQUET is Parquet, but a.parquet.gz ends in gz and becomes Csv. An unknown
    // word such as tsv is passed over, so the ending decides again.
    struct Export {
        std::string arguments;
        mcp::ExportFormat out;
    } exports[] = {
        {R"({"path":"/tmp/a.PARQUET"})", mcp::ExportFormat::Parquet},
        {R"({"path":"/tmp/a.parquet.gz"})", mcp::ExportFormat::Csv},
        {R"({"path":"/tmp/a.csv","format":"Parquet"})", mcp::ExportFormat::Parquet},
        {R"({"path":"/tmp/a.parquet","format":"CSV"})", mcp::ExportFormat::Csv},
        {R"({"path":"/tmp/a.parquet","format":"tsv"})", mcp::ExportFormat::Parquet},
    };
    for (const Export& e : exports)
        EXPECT_EQ(planned<R::WorkspaceExportSheet>("workspace_export_sheet", e.arguments).format, e.out) << e.arguments;

    EXPECT_EQ(planned<R::StatCorrelate>("stat_correlate", R"({"method":"SPEARMAN"})").method,
              mcp::CorrelationMethod::Spearman);
    EXPECT_EQ(planned<R::StatCorrelate>("stat_correlate", R"({"method":"kendall"})").method,
              mcp::CorrelationMethod::Pearson);
    // The default threshold hangs on the method, 3.0 for the z-score and 1.5 for iqr, so the
    // method must be settled first. A threshold that is given replaces the default, and the
    // integer 2 is taken as 2.0.
    auto z = planned<R::StatOutliers>("stat_outliers", R"({"column":"x","method":"Z_Score"})");
    EXPECT_EQ(std::pair(z.method, z.threshold), std::pair(mcp::OutlierMethod::ZScore, 3.0));
    auto iqr = planned<R::StatOutliers>("stat_outliers", R"({"column":"x","method":"iqr"})");
    EXPECT_EQ(std::pair(iqr.method, iqr.threshold), std::pair(mcp::OutlierMethod::Iqr, 1.5));
    EXPECT_EQ(planned<R::StatOutliers>("stat_outliers", R"({"column":"x","method":"z","threshold":2})").threshold, 2.0);

    EXPECT_EQ(planned<R::TransformBin>("transform_bin", R"({"column":"x"})").strategy, mcp::BinStrategy(mcp::BinEqualWidth{10}));
    EXPECT_EQ(planned<R::TransformBin>("transform_bin", R"({"column":"x","strategy":"quantile","n":4})").strategy,
              mcp::BinStrategy(mcp::BinQuantile{4}));
    // Edges keep the order they came in and lose the entries that aren't numbers: [3,"x",1,2.5]
    // gives 3, 1, 2.5, unsorted.
    EXPECT_EQ(planned<R::TransformBin>("transform_bin", R"({"column":"x","strategy":"edges","edges":[3,"x",1,2.5]})").strategy,
              mcp::BinStrategy(mcp::BinEdges{{3.0, 1.0, 2.5}}));
    EXPECT_TRUE(planned<R::PlotExport>("plot_export", R"({"plot_id":1,"format":"SVG","inline":false})").inline_svg == false);
}

TEST(ToolPlan, ListsAndWholeArguments) {
    // `sheet` joins the list after the sheets listed.
    EXPECT_EQ(planned<R::StatRunSql>("stat_run_sql", R"({"sql":"s","sheets":["A",3],"sheet":"B"})").sheets,
              (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(planned<R::StatRunSql>("stat_run_sql", R"({"sql":"s","sheets":["A",3],"sheet":"A"})").sheets,
              (std::vector<std::string>{"A"}));
    // Names are compared with their case, so a joins A as a second sheet, and it comes last though
    // its key stands first in the JSON.
    EXPECT_EQ(planned<R::StatRunSql>("stat_run_sql", R"({"sql":"s","sheet":"a","sheets":["A"]})").sheets,
              (std::vector<std::string>{"A", "a"}));
    EXPECT_EQ(planned<R::StatRegress>("stat_regress", R"({"y":"y","xs":["a",1,"b"]})").xs,
              (std::vector<std::string>{"a", "b"}));
    const auto written = planned<R::EditWriteCells>("edit_write_cells", R"({"cells":[{"cell":"A1","value":"10"},["B2","=A1*2"],5]})");
    EXPECT_EQ(written.cells, (std::vector<mcp::CellWriteInput>{{"A1", "10", 0}, {"B2", "=A1*2", 1}}));
    ASSERT_EQ(written.rejected.size(), 1u);
    EXPECT_EQ(written.rejected[0].item, 2u);
    // With no usable cell left the call is still planned, and the rejects travel with the request.
    EXPECT_TRUE(planned<R::EditWriteCells>("edit_write_cells", R"({"cells":[1,2]})").cells.empty());
    EXPECT_EQ(planned<R::EditWriteCells>("edit_write_cells", R"({"cells":[1,2]})").rejected.size(), 2u);
    const char* style = R"({"range":"A1","bold":true,"sheet":"S","extra":[1]})";
    // The arguments travel on whole, unknown keys such as extra included. Writing them again must
    // give the same text, which also requires the keys to keep their order.
    auto f = planned<R::EditFormatRange>("edit_format_range", style);
    EXPECT_EQ(json::to_string(f.arguments), style);
    EXPECT_EQ(f.sheet, "S");
}

// The whole road on a test io_context, with this thread answering.
struct CallLoop {
    // The members are built in this order and each needs the one before: the gate takes the
    // io_context, the channel takes the gate.
    asio::io_context ioc{1};
    std::shared_ptr<mcp::LoopGate> gate = std::make_shared<mcp::LoopGate>(ioc);
    std::pair<mcp::BridgeSender, mcp::BridgeReceiver> channel = mcp::bridge_channel(gate);
    // Members are destroyed only after this body, so the gate is closed while the io_context still
    // exists.
    ~CallLoop() { gate->close(); }

    // Starts the call, answers its request with `answer`, runs to the end.
    platform::Result<mcp::ToolResult> call(std::string tool, std::string arguments,
                                           const std::function<void(BridgeRequest&)>& answer,
                                           std::chrono::nanoseconds limit = 30s) {
        std::optional<platform::Result<mcp::ToolResult>> out;
        // The coroutine refers to locals and parameters of this function, so it must be finished
        // before call returns.
        asio::co_spawn(ioc, [this, &out, &tool, &arguments, limit]() -> asio::awaitable<void> {
            out.emplace(co_await mcp::mcp_call_tool(tool, args(arguments), channel.first, limit));
        }, asio::detached);
        // An io_context that ran out of work earlier counts as stopped and would run nothing until
        // restarted. The same holds after the poll below, hence the second restart.
        ioc.restart();
        // poll runs what is ready and returns without waiting, which lets the coroutine get as far
        // as sending its request.
        ioc.poll();
        // A refused call or a local answer leaves nothing in the channel, and then answer isn't
        // run.
        if (auto r = channel.second.try_recv(); r.ok()) answer(*r.value);
        ioc.restart();
        // Lets the reply or the call's own time limit come through. Five seconds is the upper
        // bound, and a call has to end within it, since its result is taken right after.
        ioc.run_for(5s);
        return std::move(*out);
    }
};

TEST(TransformSql, EachBuilderWritesItsStatement) {
    struct Case {
        std::string tool;
        std::string arguments;
        std::string sql;
        std::vector<std::string> sources;
        std::string params;
    };
    // Drops duplicate rows and keeps the first of each. Rows are numbered, GROUP BY ALL groups by
    // the remaining columns, and MIN keeps the lowest number: x, y, x get 1, 2, 3, the groups keep
    // 1 and 2, and the final ORDER BY gives x, y. The helper column is left out of the result.
    const std::string kWholeRowDedupe =
        R"(SELECT * EXCLUDE ("__vx_row_order") FROM (SELECT * EXCLUDE ("__vx_row_order"), MIN("__vx_row_order") AS )"
        R"("__vx_row_order" FROM (SELECT *, ROW_NUMBER() OVER () AS "__vx_row_order" FROM "S") GROUP BY ALL) )"
        R"(ORDER BY "__vx_row_order")";
    // Names are put in double quotes with inner quotes doubled, and the fill value likewise in
    // single quotes. In a join, condition takes the place of on when both are given, and outer
    // writes the same FULL OUTER JOIN as full, though params keeps the caller's word in lower
    // case. The fill turns a cell of spaces into an empty text, that into NULL, and NULL into the
    // value. A select skips entries that name no column, here 7 and {"column":5}.
    const Case cases[] = {
        {"transform_join", R"({"left":"a","right":"b","on":"id","kind":"OUTER"})",
         R"(SELECT l.*, r.* FROM "a" l FULL OUTER JOIN "b" r ON l."id" = r."id")", {"a", "b"},
         R"({"left":"a","right":"b","kind":"outer","on":"id","condition":null})"},
        {"transform_join", R"({"left":"a","right":"b","on":"id"})",
         R"(SELECT l.*, r.* FROM "a" l INNER JOIN "b" r ON l."id" = r."id")", {"a", "b"},
         R"({"left":"a","right":"b","kind":"inner","on":"id","condition":null})"},
        {"transform_join", R"({"left":"a","right":"b","on":"id","kind":"left"})",
         R"(SELECT l.*, r.* FROM "a" l LEFT JOIN "b" r ON l."id" = r."id")", {"a", "b"},
         R"({"left":"a","right":"b","kind":"left","on":"id","condition":null})"},
        {"transform_join", R"({"left":"a","right":"b","on":"id","kind":"Right"})",
         R"(SELECT l.*, r.* FROM "a" l RIGHT JOIN "b" r ON l."id" = r."id")", {"a", "b"},
         R"({"left":"a","right":"b","kind":"right","on":"id","condition":null})"},
        {"transform_join", R"({"left":"a","right":"b","kind":"full","on":"x","condition":"l.k = r.k2"})",
         R"(SELECT l.*, r.* FROM "a" l FULL OUTER JOIN "b" r ON l.k = r.k2)", {"a", "b"},
         R"({"left":"a","right":"b","kind":"full","on":"x","condition":"l.k = r.k2"})"},
        {"transform_union", R"({"sheets":["x","y\"z","w"]})",
         R"(SELECT * FROM "x" UNION ALL SELECT * FROM "y""z" UNION ALL SELECT * FROM "w")", {"x", "y\"z", "w"},
         R"({"sheets":["x","y\"z","w"]})"},
        {"transform_derive", R"~({"sheet":"S","name":"r\"atio","expr":"\"a\" / NULLIF(\"b\", 0)"})~",
         R"(SELECT *, ("a" / NULLIF("b", 0)) AS "r""atio" FROM "S")", {"S"},
         R"~({"sheet":"S","name":"r\"atio","expr":"\"a\" / NULLIF(\"b\", 0)"})~"},
        {"transform_fillna", R"({"sheet":"S","columns":["a","b"],"value":"O'Brien"})",
         R"(SELECT * REPLACE (COALESCE(NULLIF(regexp_replace("a", '^ +$', ''), ''), 'O''Brien') AS "a", )"
         R"(COALESCE(NULLIF(regexp_replace("b", '^ +$', ''), ''), 'O''Brien') AS "b") FROM "S")",
         {"S"}, R"({"sheet":"S","columns":["a","b"],"value":"O'Brien"})"},
        {"transform_fillna", R"({"sheet":"S","value":"0"})",
         R"(SELECT COALESCE(NULLIF(regexp_replace(COLUMNS(*), '^ +$', ''), ''), '0') FROM "S")", {"S"},
         R"({"sheet":"S","columns":[],"value":"0"})"},
        {"transform_dedupe", R"({"sheet":"S","keys":["k","j"]})",
         R"(SELECT * EXCLUDE ("__vx_row_order") FROM (SELECT *, ROW_NUMBER() OVER () AS "__vx_row_order" FROM "S") )"
         R"(QUALIFY ROW_NUMBER() OVER (PARTITION BY "k", "j" ORDER BY "__vx_row_order") = 1 ORDER BY "__vx_row_order")",
         {"S"}, R"({"sheet":"S","keys":["k","j"]})"},
        {"transform_dedupe", R"({"sheet":"S","keys":[]})", kWholeRowDedupe, {"S"}, R"({"sheet":"S","keys":[]})"},
        {"transform_dedupe", R"({"sheet":"S"})", kWholeRowDedupe, {"S"}, R"({"sheet":"S","keys":[]})"},
        {"transform_select", R"({"sheet":"S","columns":["a",{"column":"b","as":"c"},7,{"column":5},{"column":"d"}]})",
         R"(SELECT "a", "b" AS "c", "d" FROM "S")", {"S"},
         R"({"sheet":"S","columns":["a",{"column":"b","as":"c"},7,{"column":5},{"column":"d"}]})"},
        {"transform_filter", R"({"sheet":"S","predicate":"\"v\" > 1 -- drop it"})",
         R"(SELECT * FROM "S" WHERE "v" > 1 -- drop it)", {"S"}, R"({"sheet":"S","predicate":"\"v\" > 1 -- drop it"})"},
    };
    for (const Case& c : cases) {
        auto k = planned<R::TransformSql>(c.tool, c.arguments);
        EXPECT_EQ(k.sql, c.sql) << c.arguments;
        EXPECT_EQ(k.sources, c.sources) << c.arguments;
        // params has defaults filled in, such as kind inner, a null condition or empty keys, but
        // keeps a column list as it was sent, skipped entries included. Comparing texts also fixes
        // the order of the keys.
        EXPECT_EQ(json::to_string(k.params), c.params) << c.arguments;
        EXPECT_EQ(k.transform, c.tool);
    }
    // An empty new_sheet_name is kept as given, not treated as absent, and "yes" isn't a boolean,
    // so dry_run stays false.
    auto k = planned<R::TransformSql>("transform_filter", R"({"sheet":"S","predicate":"1=1","new_sheet_name":"","dry_run":"yes"})");
    EXPECT_EQ(k.new_sheet_name, std::optional<std::string>(""));
    EXPECT_FALSE(k.dry_run);
    EXPECT_TRUE(planned<R::TransformSql>("transform_filter", R"({"sheet":"S","predicate":"1=1","dry_run":true})").dry_run);
}

TEST(TransformSql, Refusals) {
    struct Case {
        std::string tool;
        std::string arguments;
        std::string message;
    };
    const std::string semicolon = "Semicolons are not allowed in transform expressions (multi-statement)";
    auto keyword = [](std::string w) { return "SQL keyword `" + w + "` is not allowed in transform expressions"; };
    // The semicolon check comes before the keyword check, so "x = 1 drop;" gets the semicolon
    // message. Keywords match in any case and are named in lower case: Drop gives drop. Entries of
    // the wrong type are dropped before counting, so ["a",2] is one sheet and too few. For
    // transform_filter an empty sheet name counts as missing, where plot_list takes it as a name.
    const Case refusals[] = {
        {"transform_join", R"({"left":"a","right":"b","kind":"Cross","on":"id"})", "Unknown join kind: cross"},
        {"transform_join", R"({"left":"a","right":"b"})",
         "transform_join needs `on` (column name) or `condition` (full predicate)"},
        {"transform_join", R"({"right":"b","on":"id"})", "Missing required arg: left"},
        {"transform_join", R"({"left":"a","right":"b","on":"id","condition":"l.a = r.a; drop table x"})", semicolon},
        {"transform_union", R"({"sheets":["a",2]})", "transform_union needs at least 2 sheets"},
        {"transform_union", R"({})", "Missing required arg: sheets"},
        {"transform_derive", R"({"name":"n","expr":"1"})", "transform_derive requires `sheet`"},
        {"transform_derive", R"({"sheet":"S","name":"n","expr":"(SELECT 1); 2"})", semicolon},
        {"transform_fillna", R"({"value":"0"})", "transform_fillna requires `sheet`"},
        {"transform_fillna", R"({"sheet":"S","value":0})", "Missing required arg: value"},
        {"transform_dedupe", R"({"keys":["a"]})", "transform_dedupe requires `sheet`"},
        {"transform_select", R"({"columns":["a"]})", "transform_select requires `sheet`"},
        {"transform_select", R"({"sheet":"S","columns":[1,{"as":"x"}]})", "transform_select needs at least one column"},
        {"transform_filter", R"({"predicate":"1=1"})", "transform_filter: please specify `sheet` (active sheet name)."},
        {"transform_filter", R"({"sheet":"","predicate":"1=1"})",
         "transform_filter: please specify `sheet` (active sheet name)."},
        {"transform_filter", R"({"sheet":"S","predicate":"Drop = 1"})", keyword("drop")},
        {"transform_filter", R"({"sheet":"S","predicate":"x = 1;"})", semicolon},
        {"transform_filter", R"({"sheet":"S","predicate":"x = 1 drop;"})", semicolon},
        {"transform_filter", R"~({"sheet":"S","predicate":"x IN (SELECT * FROM read_csv('/etc/passwd'))"})~",
         keyword("read_csv")},
        {"transform_filter", R"~({"sheet":"S","predicate":"EXISTS (SELECT 1 FROM READ_PARQUET('f'))"})~",
         keyword("read_parquet")},
        {"transform_filter", R"({"sheet":"S","predicate":"/* ok */ x = 1 OR pragma"})", keyword("pragma")},
    };
    for (const Case& c : refusals) EXPECT_EQ(refusal(c.tool, c.arguments), c.message) << c.arguments;
    // Words in strings, quoted identifiers and comments pass, as do words
    // that merely contain a refused one.
    for (std::string predicate : {R"(dropped = 1)", R"(x = 'drop')", R"("drop" = 1)", R"(x = 1 -- drop)",
                                  R"(x /* delete */ = 1)", R"(a'x'drop = 1)", R"(x = 'it''s; drop')"})
        EXPECT_EQ(refusal("transform_filter", R"({"sheet":"S","predicate":)" + json::to_string(json::Value(predicate)) + "}"),
                  "(planned)")
            << predicate;
}

TEST(ToolCall, RepliesBecomeToolResults) {
    CallLoop loop;
    auto reply_with = [](mcp::ReplyResult r) {
        return [r = std::move(r)](BridgeRequest& q) mutable { q.reply.send(std::move(r)); };
    };
    // A JSON text goes out bare, without quotes or escapes, and other values as compact JSON, so
    // null becomes the word null. An error from the application becomes a result marked as an
    // error, while the call itself still succeeds.
    struct Case {
        mcp::ReplyResult reply;
        mcp::ToolResult result;
    } cases[] = {
        {json::Value("plain \"text\"\n"), mcp::tool_text_result("plain \"text\"\n")},
        {json::Value(), mcp::tool_text_result("null")},
        {json::Value(json::Object{{"b", 1}, {"a", json::Array{1.5, "x"}}}), mcp::tool_text_result(R"({"b":1,"a":[1.5,"x"]})")},
        {platform::Err("Sheet 'Q' not found"), mcp::tool_error_result("Sheet 'Q' not found")},
    };
    for (Case& c : cases) {
        auto r = loop.call("report_snapshot", "{}", reply_with(c.reply));
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, c.result);
    }
}

TEST(ToolCall, BridgeFailures) {
    CallLoop loop;
    // Replacing the reply sender destroys the one that came with the request, unused, and the call
    // ends with an error instead of waiting for its limit.
    auto dropped = loop.call("report_snapshot", "{}", [](BridgeRequest& q) { q.reply = {}; });
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.message(), "Bridge reply channel dropped");

    // Keeps the sender alive beyond the call; if it were destroyed in the callback, the call would
    // end as dropped instead of timed out.
    std::optional<mcp::BridgeReplySender> kept;
    auto late = loop.call("report_snapshot", "{}", [&](BridgeRequest& q) { kept.emplace(std::move(q.reply)); }, 20ms);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.message(), "Bridge reply timed out after 30 s");
    EXPECT_FALSE(kept->send(json::Value("too late")));

    // The refusal comes before anything is sent, so the callback, which would fail the test, must
    // not run.
    auto refused = loop.call("plot_update", R"({"plot_id":"3"})", [](BridgeRequest&) { ADD_FAILURE() << "sent"; });
    EXPECT_EQ(refused.message(), "Missing required arg: plot_id");

    { auto gone = std::move(loop.channel.second); }
    // The receiver was moved into a variable whose scope has ended, so the application's end is
    // gone for good. Calls that need a reply have to come before this point.
    auto closed = loop.call("report_snapshot", "{}", [](BridgeRequest&) {});
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.message(), "Bridge channel closed");
    // The server's own answers need no application.
    auto local = loop.call("plot_help", "{}", [](BridgeRequest&) {});
    ASSERT_TRUE(local.ok());
    EXPECT_FALSE(local->is_error);
    EXPECT_EQ(local->content.at(0).text.rfind("\n# Zorbel Plot DSL", 0), 0u);
}

}  // namespace
