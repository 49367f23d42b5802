// Assistant transforms and Paper renders on the user's path:
//   - BM_TransformFilterTool: transform_filter "CAST(amount AS DOUBLE) >
//     100" on a sheet of 100,000 rows into a new sheet, through
//     execute_bridge_request, in ms; against the same SELECT on a DuckDB
//     table made ready beforehand, run in the same iteration (ratio = tool /
//     ready table);
//   - BM_PaperRenderPng: a Paper of 10 pages rendered page 1 to PNG: the
//     window's half of paper_render (the prelude and the job) and the
//     background half (compile, rasterise, encode), in ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "configs/config_global.h"
#include "datatable/dataset/dataset.h"
#include "datatable/dataset/duck_exec.h"
#include "mcp/bridge/reply.h"
#include "mcp/dispatch/dispatcher.h"
#include "platform/json/reader.h"
#include "platform/ui/app.h"
#include "src/app/app_state.h"
#include "src/assistant/paper_tools.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

// Sizes both the sheet and the ready table, so the two sides always filter the same number of
// rows.
constexpr uint64_t kRows = 100'000;

// Member order matters here: members are built top to bottom, so the config is installed in the
// app before new_app_state sees it, and the gate gets an ioc that already exists. Destruction runs
// the other way, dropping the receivers before the gate and the ioc.
struct Window {
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    // Kept only for the side effect of its initialiser, which has to run between the building of
    // app and of window.
    bool configured = [this] {
        configs::Config c;
        c.ai.mcp_port = 0;
        configs::install_config(app, c);
        return true;
    }();
    AppHandle window = new_app_state(app);
    asio::io_context ioc{1};
    std::shared_ptr<mcp::LoopGate> gate = std::make_shared<mcp::LoopGate>(ioc);
    std::vector<mcp::BridgeReplyReceiver> replies;

    // Runs before any member is destroyed, so the gate closes while its io_context is still alive.
    ~Window() { gate->close(); }

    // Pairs the request with a fresh reply channel. The receiving end is parked in replies, so it
    // outlives the call and stays until the caller clears the vector.
    mcp::BridgeRequest request(mcp::BridgeRequest::Kind kind) {
        auto [tx, rx] = mcp::reply_channel(ioc.get_executor(), gate);
        replies.push_back(std::move(rx));
        return mcp::BridgeRequest{std::move(kind), std::move(tx)};
    }
};

// 37 shares no factor with 200, so each amount from 0 to 199 occurs 500 times in 100,000 rows. The
// filter "> 100" keeps 101 to 199, which is 99 × 500 = 49,500 rows. Row 3 is {"3", "north", "111"}
// and passes; row 6 has amount 22 and does not.
std::vector<std::vector<std::string>> sales_rows() {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(kRows);
    for (uint64_t r = 0; r < kRows; ++r)
        rows.push_back({std::to_string(r), r % 3 == 0 ? "north" : "south", std::to_string((r * 37) % 200)});
    return rows;
}

void BM_TransformFilterTool(benchmark::State& state) {
    Window w;
    const std::vector<std::string> header = {"id", "region", "amount"};
    w.window.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet("Sales", header, sales_rows(), cx); });
    // Drains the work queued by the sheet's creation, so none of it falls into the first timed
    // call.
    w.dispatcher->run_until_parked();
    // The peer: the same rows as a table of text columns, ready.
    auto session = datatable::duck_exec::Session::open_in_memory();
    // These expressions must stay in step with sales_rows, and the table must carry the sheet's
    // name, because the planned SQL runs unchanged on both. Amounts are text here too, so both
    // sides pay for the CAST.
    std::string load = "CREATE TABLE \"Sales\" AS SELECT CAST(range AS VARCHAR) AS id, CASE WHEN range % 3 = 0 THEN "
                       "'north' ELSE 'south' END AS region, CAST((range * 37) % 200 AS VARCHAR) AS amount FROM range(" +
                       std::to_string(kRows) + ")";
    if (!session || !datatable::duck_exec::run_batch(session->connection(), load)) {
        state.SkipWithError("the ready table could not be made");
        return;
    }
    // Planned once outside the loop, so parsing the arguments and building the SQL count for
    // neither side.
    auto plan = mcp::plan_tool_call("transform_filter", *json::parse(R"({"sheet":"Sales","predicate":"CAST(amount AS DOUBLE) > 100"})"));
    const auto planned = std::get<mcp::BridgeRequest::Kind>(*plan);
    const std::string sql = std::get<mcp::BridgeRequest::TransformSql>(planned).sql;
    double tool_s = 0, ready_s = 0;
    size_t rows = 0;
    for (auto _ : state) {
        // Copying the plan and opening the channel happen before the clock starts.
        mcp::BridgeRequest r = w.request(planned);
        auto t0 = Clock::now();
        w.window.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.execute_bridge_request(std::move(r), cx); });
        tool_s += std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        auto ready = datatable::duck_exec::query_text_rows(session->connection(), sql);
        ready_s += std::chrono::duration<double>(Clock::now() - t0).count();
        // Counts the ready table's result, not the tool's sheet; a failed query gives 0.
        rows = ready ? ready->size() : 0;
        // The result sheet goes again, so every call makes one sheet.
        w.window.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // Closes whichever tab is active, so this relies on the call having made its new sheet
            // the active one.
            Pane& pane = a.workspace.panes[a.workspace.active_pane];
            a.close_tab(a.workspace.active_pane, pane.active, cx);
        });
        w.dispatcher->run_until_parked();
        w.replies.clear();
        // An io_context that has run out of work stays stopped, and poll would return at once
        // without this restart.
        w.ioc.restart();
        w.ioc.poll();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["tool_ms"] = tool_s * 1e3 / n;
    state.counters["ready_table_ms"] = ready_s * 1e3 / n;
    // Both totals cover the same iterations, so the count cancels out.
    state.counters["ratio"] = tool_s / ready_s;
    state.counters["rows_out"] = static_cast<double>(rows);
}
// The library's own time also includes the peer query and the clean-up; the counters hold the
// separated figures.
BENCHMARK(BM_TransformFilterTool)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PaperRenderPng(benchmark::State& state) {
    Window w;
    std::string source = "#set page(width: 595pt, height: 842pt)\n";
    for (int p = 0; p < 10; ++p) {
        // The break goes before every page but the first, giving nine breaks for ten pages.
        if (p) source += "#pagebreak()\n";
        source += "= Page " + std::to_string(p + 1) + "\n" + std::string(40, 'x') + " #lorem(200)\n";
    }
    w.window.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        mcp::BridgeRequest r = w.request(mcp::BridgeRequest::PaperCreate{std::string("Bench"), source, std::nullopt});
        a.execute_bridge_request(std::move(r), cx);
    });
    w.dispatcher->run_until_parked();
    // Fetched once and untimed; every iteration renders through this same compiler.
    auto compiler = w.window.update(w.app, [](VantorApp& a, ui::Context<VantorApp>&) { return a.paper_compiler_handle(); });
    double ui_s = 0, render_s = 0;
    uint64_t pages = 0, bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        PaperRenderJob job;
        w.window.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>&) {
            for (const Pane& pane : a.workspace.panes)
                for (const Tab& tab : pane.tabs)
                    if (tab.paper() && tab.name == "Bench") {
                        size_t prelude = 0;
                        // Fills the prelude length and the diagnostics through pointers, while the
                        // returned job is local and can be moved from piece by piece.
                        PaperCompileJob c = a.paper_compile_job(tab.paper()->read(), PlotThemeSetting{}, &prelude, nullptr, &job.prelude_diagnostics);
                        job.source = std::move(c.document);
                        job.paper_files = std::move(c.sources);
                        job.resource_files = std::move(c.files);
                        job.prelude_length = prelude;
                    }
        });
        job.page = 1;
        job.format = "png";
        job.inline_bytes = true;
        ui_s += std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        // Called directly on the bench's thread after the window's half, so the two times never
        // overlap and total_ms is their plain sum.
        json::Value out = render_paper(*compiler, job);
        render_s += std::chrono::duration<double>(Clock::now() - t0).count();
        // Counts the whole document's pages although only page 1 is rendered. If the reply lacks
        // the key, the previous value stays.
        if (const json::Value* p = out.find("page_count")) pages = *p->as_u64();
        if (const json::Value* b = out.find("byte_size")) bytes = *b->as_u64();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ui_ms"] = ui_s * 1e3 / n;
    state.counters["render_ms"] = render_s * 1e3 / n;
    state.counters["total_ms"] = (ui_s + render_s) * 1e3 / n;
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PaperRenderPng)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
