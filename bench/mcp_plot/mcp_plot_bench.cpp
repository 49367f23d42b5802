// The assistant's plot tools on the UI thread's path:
//   - BM_PlotCreate: plot_create of a points plot of 10,000 rows (x and y
//     named by their headers) through execute_bridge_request in one update
//     of the window: the names rewritten, the plot stored, drawn into the
//     sheet's render cache (with its picture) and drawn again at 800 × 500
//     for the reply, in ms against the 16.7 ms frame;
//   - BM_PlotBuildOnce: the same text built and written as SVG once over
//     the same sheet, the floor the tool is measured against (ratio =
//     BM_PlotCreate / BM_PlotBuildOnce; the tool draws twice and rasterises).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "configs/config_global.h"
#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/ui/app.h"
#include "src/app/app_state.h"
#include "src/plots/plot_render.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

constexpr uint64_t kPoints = 10'000;
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr const char* kScatter = "[[layer]]\nmark = \"points\"\n[layer.aes]\nx = \"x\"\ny = \"y\"\n";
constexpr const char* kScatterRanges = "[[layer]]\nmark = \"points\"\n[layer.aes]\nx = \"A:A\"\ny = \"B:B\"\n";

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

    // A loaded sheet of x and y (its header row made by the data set): y a
    // noisy line of x.
    void fill() {
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            std::vector<std::vector<std::string>> rows;
            rows.reserve(kPoints);
            for (uint64_t r = 0; r < kPoints; ++r)
                rows.push_back({std::to_string(r), std::to_string((r * 7919) % 1000 + r / 10)});
            a.create_rows_sheet("Points", {"x", "y"}, std::move(rows), cx);
        });
        dispatcher->run_until_parked();
    }

    SheetHandle sheet() const { return *window.read().active_sheet(); }

    mcp::BridgeRequest request(mcp::BridgeRequest::Kind kind) {
        auto [tx, rx] = mcp::reply_channel(ioc.get_executor(), gate);
        replies.push_back(std::move(rx));
        return mcp::BridgeRequest{std::move(kind), std::move(tx)};
    }
};

void BM_PlotCreate(benchmark::State& state) {
    Bench b;
    b.fill();
    double seconds = 0, longest = 0;
    for (auto _ : state) {
        mcp::BridgeRequest r = b.request(mcp::BridgeRequest::PlotCreate{kScatter, std::nullopt});
        const auto t0 = Clock::now();
        b.window.update(b.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.execute_bridge_request(std::move(r), cx); });
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        seconds += took;
        longest = std::max(longest, took);
        b.replies.clear();
        b.ioc.restart();
        b.ioc.poll();
        // Every round sees a sheet without plots.
        b.sheet().update(b.app, [](DataTable& t, ui::Context<DataTable>&) {
            t.plots.list.clear();
            t.plots.render_cache.clear();
        });
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ms_per_call"] = ms;
    state.counters["frames"] = ms / kFrameMs;
    state.counters["longest_ms"] = longest * 1e3;
}
BENCHMARK(BM_PlotCreate)->Unit(benchmark::kMillisecond);

void BM_PlotBuildOnce(benchmark::State& state) {
    Bench b;
    b.fill();
    const PlotThemeSetting theme;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto preview = tool_plot_render_preview(b.sheet().read(), kScatterRanges, 700, 450, theme);
        benchmark::DoNotOptimize(preview);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["ms_per_build"] = seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlotBuildOnce)->Unit(benchmark::kMillisecond);

}  // namespace
