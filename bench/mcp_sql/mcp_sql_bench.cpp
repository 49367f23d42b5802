// SQL of the assistant over copies of sheets, on the UI thread's path:
//   - BM_StatRunSql: stat_run_sql "SELECT region, SUM(CAST(amount AS
//     DOUBLE)) FROM Sales GROUP BY 1" over a sheet of 100,000 rows and 5
//     columns held in memory, run through execute_bridge_request in one
//     update of the window (the copy into the scratch database, the query,
//     the "Temp n" sheet and the reply), in ms;
//   - BM_SheetCopyOnly: the copy of the same sheet into a scratch database
//     alone (run_sheet_sql with a query that reads none of it);
//   - BM_ReadyTableQuery: the same query on a DuckDB table that already
//     holds the same rows as texts, the floor the tool is measured against
//     (ratio = BM_StatRunSql / BM_ReadyTableQuery).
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
#include "mcp/bridge/request.h"
#include "platform/duckdb/duck.h"
#include "platform/ui/app.h"
#include "src/app/app_state.h"
#include "src/assistant/sheet_sql.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

constexpr uint64_t kRows = 100'000;
constexpr const char* kQuery = "SELECT region, SUM(CAST(amount AS DOUBLE)) FROM Sales GROUP BY 1";

const char* const kRegions[] = {"north", "south", "east", "west", "centre"};

std::vector<std::string> header() { return {"id", "region", "amount", "day", "note"}; }

std::vector<datatable::TextRow> data_rows() {
    std::vector<datatable::TextRow> rows;
    rows.reserve(kRows);
    for (uint64_t r = 0; r < kRows; ++r)
        rows.push_back({std::to_string(r), kRegions[r % 5], std::to_string(r % 997) + ".25",
                        "2024-01-" + std::to_string(1 + r % 28), "n" + std::to_string(r % 13)});
    return rows;
}

struct Bench {
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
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

    ~Bench() { gate->close(); }

    void fill() {
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            std::vector<std::vector<std::string>> rows;
            for (auto& r : data_rows()) rows.push_back(std::move(r));
            a.create_rows_sheet("Sales", header(), std::move(rows), cx);
        });
        dispatcher->run_until_parked();
    }

    mcp::BridgeRequest request(mcp::BridgeRequest::Kind kind) {
        auto [tx, rx] = mcp::reply_channel(ioc.get_executor(), gate);
        replies.push_back(std::move(rx));
        return mcp::BridgeRequest{std::move(kind), std::move(tx)};
    }
};

void BM_StatRunSql(benchmark::State& state) {
    Bench b;
    b.fill();
    double seconds = 0;
    for (auto _ : state) {
        mcp::BridgeRequest r = b.request(mcp::BridgeRequest::StatRunSql{kQuery, {"Sales"}, 5000, mcp::OutputFormat::Markdown});
        const auto t0 = Clock::now();
        b.window.update(b.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.execute_bridge_request(std::move(r), cx); });
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        b.replies.clear();
        b.ioc.restart();
        b.ioc.poll();
        // The Temp sheets of earlier rounds go, so every round sees the same
        // workspace.
        b.window.update(b.app, [](VantorApp& a, ui::Context<VantorApp>&) {
            Pane& pane = a.workspace.panes[a.workspace.active_pane];
            while (pane.tabs.size() > 2) pane.tabs.pop_back();
            pane.active = 1;
        });
    }
    state.counters["ms_per_call"] = seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StatRunSql)->Unit(benchmark::kMillisecond);

// The copy alone: the same sheet into a scratch database, then a query
// that reads nothing of it (the share of BM_StatRunSql the copy takes).
void BM_SheetCopyOnly(benchmark::State& state) {
    Bench b;
    b.fill();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto result = run_sheet_sql(b.window.read(), b.app, {"Sales"}, "SELECT 1");
        benchmark::DoNotOptimize(result);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["ms_per_copy"] = seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SheetCopyOnly)->Unit(benchmark::kMillisecond);

void BM_ReadyTableQuery(benchmark::State& state) {
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    (void)con->execute("CREATE TABLE Sales (id VARCHAR, region VARCHAR, amount VARCHAR, day VARCHAR, note VARCHAR)");
    duckdb_appender appender = nullptr;
    duckdb_appender_create(con->raw(), nullptr, "Sales", &appender);
    for (const auto& row : data_rows()) {
        for (const std::string& v : row) duckdb_append_varchar_length(appender, v.data(), v.size());
        duckdb_appender_end_row(appender);
    }
    duckdb_appender_destroy(&appender);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto result = con->query(kQuery);
        benchmark::DoNotOptimize(result);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["ms_per_query"] = seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadyTableQuery)->Unit(benchmark::kMillisecond);

}  // namespace
