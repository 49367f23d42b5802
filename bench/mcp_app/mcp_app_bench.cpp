// Assistant requests in a live window, on the UI thread's path:
//   - BM_ReadRangeTool: data_read_range "A1:J2000" (Markdown) on a sheet of
//     1,000,000 rows held in memory, run through execute_bridge_request in
//     one update of the window, in ms and as a share of the 16.7 ms frame;
//   - BM_PreviewCapped: data_preview with n = 499,999 on the same sheet
//     (held to 2,000 rows), in ms per update and the longest one;
//   - BM_CutWindowFromStore: the same 2,000 × 10 window cut straight from
//     the sheet's cells into rows of texts, the floor the tool is measured
//     against (ratio = BM_ReadRangeTool / BM_CutWindowFromStore);
//   - BM_ReadAllRowsThenCut: the same window cut after reading every row of
//     the sheet as texts first (DataTable::read_columns), the road the tool
//     does not take;
//   - BM_GetCellBatch64: 64 data_get_cell requests queued on the bridge
//     channel, taken by the bridge request loop as one batch;
//   - BM_LoopbackToken/tools_list and /read_range: tools/list, and
//     data_read_range "A1:J2000" on the 1,000,000-row sheet, over loopback
//     HTTP from a keep-alive libcurl handle against a server that checks the
//     bearer token and one that does not, alternately in the same run
//     (ratio = with / without), and the longest update of the window the
//     bridge request loop ran meanwhile, against the 16.7 ms frame;
//   - BM_InsertRowsTool: edit_insert_rows with count 10 on a sheet of
//     100,000 rows × 10 columns of texts, through execute_bridge_request, in
//     ms, against ten insert_row_below commands run straight on the same
//     sheet in the same run (ratio = tool / direct: the tool's overhead);
//     one iteration, as every row command keeps a snapshot of the sheet's
//     structure for its undo step;
//   - BM_ProfileSheetTool: data_profile_sheet on the 1,000,000-row sheet
//     through execute_bridge_request (reading the rows it samples), in ms
//     and as a share of the frame, against profile_columns alone over rows
//     read beforehand (ratio = tool / profile_columns);
//   - BM_StatSummaryTool: stat_summary over the 5 columns of a sheet of
//     100,000 rows of numbers through execute_bridge_request, in ms and as a
//     share of the frame, against the same statistics computed from the
//     columns ready as std::vector<double> (ratio = tool / ready columns);
//   - BM_ResourceReadPreview: resources/read of
//     "vantorix://sheet/Big/preview" on the 1,000,000-row sheet over loopback
//     HTTP, in ms against the 16.7 ms frame, alternately in the same run with
//     the tools/call data_preview of the same sheet (ratio = resource /
//     data_preview), and the longest update of the window meanwhile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <curl/curl.h>

#include "bench/mcp/poster.h"

#include <future>
#include <thread>

#include "configs/config_global.h"
#include "datatable/dataset/dataset.h"
#include "datatable/model/cell_texts.h"
#include "datatable/profile/table_profile.h"
#include "mcp/bridge/channel.h"
#include "mcp/bridge/exchange.h"
#include "mcp/bridge/reply.h"
#include "mcp/server.h"
#include "platform/ui/app.h"
#include "src/app/app_state.h"
#include "src/assistant/stat_tools.h"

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

// data_preview with n = 499,999 on the 1,000,000-row sheet: held to 2,000
// rows, so one update of the window stays within the frame.
void BM_PreviewCapped(benchmark::State& state) {
    Bench b;
    b.fill();
    double seconds = 0, longest = 0;
    for (auto _ : state) {
        mcp::BridgeRequest r = b.request(mcp::BridgeRequest::DataPreview{499'999, std::nullopt});
        const auto t0 = Clock::now();
        b.window.update(b.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.execute_bridge_request(std::move(r), cx); });
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        seconds += s;
        longest = std::max(longest, s);
        b.replies.clear();
        b.ioc.restart();
        b.ioc.poll();
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ms_per_call"] = ms;
    state.counters["longest_ms"] = longest * 1e3;
    state.counters["longest_frame_share"] = longest * 1e3 / kFrameBudgetMs;
}
BENCHMARK(BM_PreviewCapped)->Unit(benchmark::kMillisecond);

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

using bench_mcp::Poster;

// A server of the benchmark's own whose requests the window's bridge
// request loop runs.
struct BridgedServer {
    std::optional<mcp::McpServerHandle> handle;
    ui::Task<void> loop;
};

BridgedServer bridged_server(Bench& b, std::optional<std::string> token) {
    mcp::ServerOptions options;
    options.token = std::move(token);
    auto started = mcp::start_server(std::move(options));
    BridgedServer out;
    if (!started) return out;
    out.handle.emplace(std::move(started->handle));
    auto rx = std::make_shared<mcp::BridgeReceiver>(std::move(started->bridge));
    out.loop = b.app.foreground().spawn(bridge_request_loop(std::move(*rx), b.window.downgrade(), b.app));
    return out;
}

// One post on a thread of its own while this thread runs the UI work.
double timed_post(Bench& b, Poster& p, bool& ok) {
    const auto t0 = Clock::now();
    auto f = std::async(std::launch::async, [&p] { return p.post(); });
    while (f.wait_for(std::chrono::microseconds(50)) != std::future_status::ready) b.dispatcher->run_until_parked();
    ok = f.get();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_LoopbackToken(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const bool read_range = state.range(0) == 1;
    Bench b;
    if (read_range) b.fill();
    // The window's own server keeps the loops going.
    b.window.update(b.app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.start_mcp_server(cx); });
    const std::string token = "bench-token-0123456789abcdefghijklmnopqrstuv";
    BridgedServer with = bridged_server(b, token);
    BridgedServer without = bridged_server(b, std::nullopt);
    if (!with.handle || !without.handle) {
        state.SkipWithError("the servers did not start");
        return;
    }
    const std::string body =
        read_range ? R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"data_read_range","arguments":{"range":"A1:J2000"}}})"
                   : R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    Poster a(with.handle->url(), body, token);
    Poster c(without.handle->url(), body, std::nullopt);
    bool ok_a = false, ok_c = false;
    timed_post(b, a, ok_a);
    timed_post(b, c, ok_c);
    if (!ok_a || !ok_c || a.reply() != c.reply() || a.reply().find("\"isError\":true") != std::string::npos) {
        state.SkipWithError(("unexpected answer: " + a.reply().substr(0, 200) + " / " + c.reply().substr(0, 200)).c_str());
        return;
    }
    b.window.update(b.app, [](VantorApp& v, ui::Context<VantorApp>&) { v.assistant.longest_update = {}; });
    double with_s = 0, without_s = 0;
    for (auto _ : state) {
        const double s1 = timed_post(b, a, ok_a);
        const double s2 = timed_post(b, c, ok_c);
        if (!ok_a || !ok_c) {
            state.SkipWithError("a request failed");
            break;
        }
        with_s += s1;
        without_s += s2;
        state.SetIterationTime(s1);
    }
    const double n = static_cast<double>(state.iterations());
    const double longest_ms = std::chrono::duration<double, std::milli>(b.window.read().assistant.longest_update).count();
    state.counters["us_with_token"] = with_s / n * 1e6;
    state.counters["us_without_token"] = without_s / n * 1e6;
    state.counters["ratio"] = with_s / without_s;
    state.counters["longest_update_ms"] = longest_ms;
    state.counters["longest_update_frame_share"] = longest_ms / kFrameBudgetMs;
    state.counters["reply_bytes"] = static_cast<double>(a.reply().size());
}
BENCHMARK(BM_LoopbackToken)->ArgName("read_range")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A sheet of 100,000 rows × 10 columns of texts held as its own cells, so
// that every row command shifts them all.
void fill_cells(Bench& b, uint64_t rows) {
    b.sheet().update(b.app, [&](DataTable& t, ui::Context<DataTable>&) {
        std::vector<datatable::CellWrite> batch;
        batch.reserve(rows * kCols);
        for (uint64_t r = 0; r < rows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) batch.push_back(datatable::CellWrite{datatable::Cell{r, c}, std::to_string(r * 10 + c)});
        t.write_texts(batch, false);
        t.rebuild_cell_store();
    });
    b.dispatcher->run_until_parked();
}

void BM_InsertRowsTool(benchmark::State& state) {
    Bench b;
    fill_cells(b, 100'000);
    double tool = 0, direct = 0;
    for (auto _ : state) {
        mcp::BridgeRequest r = b.request(mcp::BridgeRequest::EditInsertRows{5, 10, std::nullopt});
        auto t0 = Clock::now();
        b.window.update(b.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.execute_bridge_request(std::move(r), cx); });
        tool += std::chrono::duration<double>(Clock::now() - t0).count();
        b.replies.clear();
        b.ioc.restart();
        b.ioc.poll();
        t0 = Clock::now();
        b.sheet().update(b.app, [](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t i = 0; i < 10; ++i) {
                t.view.cursor = datatable::Cell{4 + i, 0};
                t.view.selection_anchor = t.view.cursor;
                t.insert_row_below();
            }
        });
        direct += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (b.sheet().read().cell_input_text(5, 0) != "" || b.sheet().read().cell_input_text(25, 0) != "50")
        state.SkipWithError("the rows were not inserted");
    const double n = static_cast<double>(state.iterations());
    state.counters["tool_ms"] = tool * 1e3 / n;
    state.counters["direct_ms"] = direct * 1e3 / n;
    state.counters["ratio"] = tool / direct;
}
BENCHMARK(BM_InsertRowsTool)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProfileSheetTool(benchmark::State& state) {
    Bench b;
    b.fill();
    std::vector<std::vector<std::string>> rows;
    b.sheet().update(b.app, [&](DataTable& t, ui::Context<DataTable>&) { rows = t.read_columns(); });
    const std::vector<std::string> names = b.sheet().read().view.column_names;
    double tool = 0, direct = 0;
    for (auto _ : state) {
        mcp::BridgeRequest r = b.request(mcp::BridgeRequest::DataProfileSheet{5000, 3, std::nullopt});
        auto t0 = Clock::now();
        b.window.update(b.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.execute_bridge_request(std::move(r), cx); });
        tool += std::chrono::duration<double>(Clock::now() - t0).count();
        b.replies.clear();
        b.ioc.restart();
        b.ioc.poll();
        t0 = Clock::now();
        auto p = datatable::profile::profile_columns(names, rows, 5000, 3);
        benchmark::DoNotOptimize(p.columns.data());
        direct += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["tool_ms"] = tool * 1e3 / n;
    state.counters["frame_budget_share"] = tool * 1e3 / n / kFrameBudgetMs;
    state.counters["profile_columns_ms"] = direct * 1e3 / n;
    state.counters["ratio"] = tool / direct;
}
BENCHMARK(BM_ProfileSheetTool)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StatSummaryTool(benchmark::State& state) {
    constexpr uint64_t kSummaryRows = 100'000;
    constexpr uint64_t kSummaryCols = 5;
    Bench b;
    std::vector<std::string> header;
    for (uint64_t c = 0; c < kSummaryCols; ++c) header.push_back("v" + std::to_string(c));
    std::vector<datatable::TextRow> rows;
    std::vector<std::vector<double>> ready(kSummaryCols, std::vector<double>(1, std::nan("")));
    rows.reserve(kSummaryRows);
    for (uint64_t r = 1; r <= kSummaryRows; ++r) {
        datatable::TextRow row;
        for (uint64_t c = 0; c < kSummaryCols; ++c) {
            const double v = static_cast<double>((r * 7919 + c * 104729) % 100'003) / 7.0;
            row.push_back(std::to_string(v));
            ready[c].push_back(std::stod(row.back()));
        }
        rows.push_back(std::move(row));
    }
    auto ds = std::make_shared<const datatable::Dataset>(
        datatable::Dataset::from_rows("bench", header, std::move(rows)));
    b.sheet().update(b.app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
    b.dispatcher->run_until_parked();
    double tool = 0, direct = 0;
    for (auto _ : state) {
        mcp::BridgeRequest r = b.request(mcp::BridgeRequest::StatSummary{header, std::nullopt});
        auto t0 = Clock::now();
        b.window.update(b.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.execute_bridge_request(std::move(r), cx); });
        tool += std::chrono::duration<double>(Clock::now() - t0).count();
        b.replies.clear();
        b.ioc.restart();
        b.ioc.poll();
        t0 = Clock::now();
        for (const std::vector<double>& column : ready) {
            json::Value summary = column_summary_json(column);
            benchmark::DoNotOptimize(summary);
        }
        direct += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["tool_ms"] = tool * 1e3 / n;
    state.counters["frame_budget_share"] = tool * 1e3 / n / kFrameBudgetMs;
    state.counters["ready_columns_ms"] = direct * 1e3 / n;
    state.counters["ratio"] = tool / direct;
}
BENCHMARK(BM_StatSummaryTool)->Unit(benchmark::kMillisecond)->Iterations(10);

// The preview resource reads the row count and ten rows, as data_preview
// does: both over loopback against the window's bridge request loop.
void BM_ResourceReadPreview(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Bench b;
    b.fill();
    b.window.update(b.app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].tabs[0].name = "Big";
        a.start_mcp_server(cx);
    });
    BridgedServer server = bridged_server(b, std::nullopt);
    if (!server.handle) {
        state.SkipWithError("the server did not start");
        return;
    }
    Poster resource(server.handle->url(),
                    R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"vantorix://sheet/Big/preview"}})");
    Poster tool(server.handle->url(),
                R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"data_preview","arguments":{"sheet":"Big"}}})");
    bool ok_r = false, ok_t = false;
    timed_post(b, resource, ok_r);
    timed_post(b, tool, ok_t);
    if (!ok_r || !ok_t || resource.reply().find("**1000000 rows") == std::string::npos ||
        tool.reply().find("\"isError\":true") != std::string::npos) {
        state.SkipWithError(("unexpected answer: " + resource.reply().substr(0, 200) + " / " + tool.reply().substr(0, 200)).c_str());
        return;
    }
    b.window.update(b.app, [](VantorApp& v, ui::Context<VantorApp>&) { v.assistant.longest_update = {}; });
    double resource_s = 0, tool_s = 0;
    for (auto _ : state) {
        const double s1 = timed_post(b, resource, ok_r);
        const double s2 = timed_post(b, tool, ok_t);
        if (!ok_r || !ok_t) {
            state.SkipWithError("a request failed");
            break;
        }
        resource_s += s1;
        tool_s += s2;
        state.SetIterationTime(s1);
    }
    const double n = static_cast<double>(state.iterations());
    const double ms = resource_s / n * 1e3;
    const double longest_ms = std::chrono::duration<double, std::milli>(b.window.read().assistant.longest_update).count();
    state.counters["resource_ms"] = ms;
    state.counters["frame_budget_share"] = ms / kFrameBudgetMs;
    state.counters["data_preview_ms"] = tool_s / n * 1e3;
    state.counters["ratio"] = resource_s / tool_s;
    state.counters["longest_update_ms"] = longest_ms;
    state.counters["reply_bytes"] = static_cast<double>(resource.reply().size());
}
BENCHMARK(BM_ResourceReadPreview)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

}  // namespace

