// Assistant requests in a live window, on the UI thread's path:
//   - BM_ReadRangeTool: data_read_range "A1:J2000" (Markdown) on a sheet of
//     1,000,000 rows held in memory, run through execute_bridge_request in
//     one update of the window, in ms and as a share of the 16.7 ms frame;
//   - BM_CutWindowFromStore: the same 2,000 × 10 window cut straight from
//     the sheet's cells into rows of texts, the floor the tool is measured
//     against (ratio = BM_ReadRangeTool / BM_CutWindowFromStore);
//   - BM_ReadAllRowsThenCut: the same window cut after reading every row of
//     the sheet as texts first (DataTable::read_columns), the road the tool
//     does not take;
//   - BM_GetCellBatch64: 64 data_get_cell requests queued on the bridge
//     channel, taken by the bridge request loop as one batch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "configs/config_global.h"
#include "datatable/dataset/dataset.h"
#include "datatable/model/cell_texts.h"
#include "mcp/bridge/channel.h"
#include "mcp/bridge/exchange.h"
#include "mcp/bridge/reply.h"
#include "platform/ui/app.h"
#include "src/app_state.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

constexpr double kFrameBudgetMs = 16.7;
constexpr uint64_t kRows = 1'000'000;
constexpr uint64_t kCols = 10;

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

    ~Bench() { gate->close(); }

    SheetHandle sheet() const { return *window.read().active_sheet(); }

    // The active sheet holds kRows rows of kCols short texts (the first is
    // the header row).
    void fill() {
        std::vector<std::string> header;
        for (uint64_t c = 0; c < kCols; ++c) header.push_back("col" + std::to_string(c));
        std::vector<datatable::TextRow> rows;
        rows.reserve(kRows - 1);
        for (uint64_t r = 1; r < kRows; ++r) {
            datatable::TextRow row;
            row.reserve(kCols);
            for (uint64_t c = 0; c < kCols; ++c) row.push_back(std::to_string(r * 10 + c));
            rows.push_back(std::move(row));
        }
        auto ds = std::make_shared<const datatable::Dataset>(
            datatable::Dataset::from_rows("bench", std::move(header), std::move(rows)));
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
        dispatcher->run_until_parked();
    }

    mcp::BridgeRequest request(mcp::BridgeRequest::Kind kind) {
        auto [tx, rx] = mcp::reply_channel(ioc.get_executor(), gate);
        replies.push_back(std::move(rx));
        return mcp::BridgeRequest{std::move(kind), std::move(tx)};
    }
    std::vector<mcp::BridgeReplyReceiver> replies;
};

void BM_ReadRangeTool(benchmark::State& state) {
    Bench b;
    b.fill();
    double seconds = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        mcp::BridgeRequest r = b.request(mcp::BridgeRequest::DataReadRange{"A1:J2000", 0, mcp::OutputFormat::Markdown,
                                                                           std::nullopt, false});
        const auto t0 = Clock::now();
        b.window.update(b.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.execute_bridge_request(std::move(r), cx); });
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        b.replies.clear();
        b.ioc.restart();
        b.ioc.poll();
        bytes = 1;
    }
    benchmark::DoNotOptimize(bytes);
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ms_per_call"] = ms;
    state.counters["frame_budget_share"] = ms / kFrameBudgetMs;
}
BENCHMARK(BM_ReadRangeTool)->Unit(benchmark::kMillisecond);

void BM_CutWindowFromStore(benchmark::State& state) {
    Bench b;
    b.fill();
    const DataTable& t = b.sheet().read();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::vector<std::vector<std::string>> rows(2000, std::vector<std::string>(kCols));
        for (uint64_t r = 0; r < 2000; ++r)
            for (uint64_t c = 0; c < kCols; ++c) rows[r][c] = datatable::dataset_cell_text(t.data.dataset.get(), r, c);
        benchmark::DoNotOptimize(rows.data());
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ms_per_cut"] = ms;
}
BENCHMARK(BM_CutWindowFromStore)->Unit(benchmark::kMillisecond);

void BM_ReadAllRowsThenCut(benchmark::State& state) {
    Bench b;
    b.fill();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::vector<std::vector<std::string>> all;
        b.sheet().update(b.app, [&](DataTable& t, ui::Context<DataTable>&) { all = t.read_columns(); });
        all.resize(2000);
        benchmark::DoNotOptimize(all.data());
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["ms_per_read"] = seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadAllRowsThenCut)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetCellBatch64(benchmark::State& state) {
    Bench b;
    b.fill();
    // The window's own server keeps the loop going; the requests come over
    // a channel of the benchmark's own.
    b.window.update(b.app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.start_mcp_server(cx); });
    auto [tx, receiver] = mcp::bridge_channel(b.gate);
    auto rx = std::make_shared<mcp::BridgeReceiver>(std::move(receiver));
    WeakApp self = b.window.downgrade();
    ui::Task<void> loop = b.app.foreground().spawn(bridge_request_loop(std::move(*rx), self, b.app));
    b.dispatcher->run_until_parked();
    std::vector<std::optional<mcp::Exchange>> out(64);
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            out[i].reset();
            mcp::BridgeRequest::Kind kind = mcp::BridgeRequest::DataGetCell{"B" + std::to_string(1000 + i * 997), std::nullopt};
            asio::co_spawn(b.ioc, [&tx, &out, i, kind = std::move(kind)]() mutable -> asio::awaitable<void> {
                out[i] = co_await mcp::bridge_exchange(tx, std::move(kind), std::chrono::seconds(30));
            }, asio::detached);
        }
        b.ioc.restart();
        b.ioc.poll();  // all 64 queued
        const auto t0 = Clock::now();
        b.dispatcher->run_until_parked();  // one batch
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        b.ioc.restart();
        b.ioc.poll();
        if (!out[63] || out[63]->status != mcp::ExchangeStatus::Answered) state.SkipWithError("no answer");
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ms_per_batch"] = ms;
    state.counters["frame_budget_share"] = ms / kFrameBudgetMs;
}
BENCHMARK(BM_GetCellBatch64)->Unit(benchmark::kMillisecond);

}  // namespace
