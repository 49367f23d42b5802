// BM_OpenCsvTab: a 1,000,000-row, 10-column CSV opened on the user's path
// (the dialog's guesses, Load, the background load, the data installed in
// its tab) until the tab no longer shows "Loading…", against DuckDB's own
// read_csv of the file with SELECT count(*) in the same run (ratio). The
// longest single step on the UI thread is reported against the 16.7 ms
// frame budget: the UI thread must never wait for DuckDB.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "datatable/dataset/duck_exec.h"
#include "platform/duckdb/duck.h"
#include "src/app/app_state.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kFrameBudgetMs = 16.7;
constexpr int kRows = 1'000'000;
constexpr int kCols = 10;

// The test dispatcher with every foreground step timed.
class TimedDispatcher final : public ui::Dispatcher {
public:
    std::shared_ptr<ui::TestDispatcher> inner = std::make_shared<ui::TestDispatcher>();
    double longest_ms = 0;

    void post_foreground(std::function<void()> f) override {
        inner->post_foreground([this, f = std::move(f)] {
            const auto t0 = Clock::now();
            f();
            note(t0);
        });
    }
    void post_background(std::function<void()> f) override { inner->post_background(std::move(f)); }
    void post_after(ui::Duration d, std::function<void()> f) override { inner->post_after(d, std::move(f)); }
    ui::Duration now() const override { return inner->now(); }
    bool on_foreground_thread() const override { return inner->on_foreground_thread(); }
    void note(Clock::time_point t0) {
        longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
};

fs::path make_file() {
    const fs::path file = fs::temp_directory_path() / ("vx-bench-open-" + std::to_string(::getpid()) + ".csv");
    std::ofstream out(file);
    for (int c = 0; c < kCols; ++c) out << (c ? "," : "") << "col_" << c;
    out << '\n';
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) out << (c ? "," : "") << (r * 7 + c * 13) % 100000;
        out << '\n';
    }
    return file;
}

double duckdb_count_ms(const fs::path& file) {
    const auto t0 = Clock::now();
    auto session = datatable::duck_exec::Session::open_in_memory();
    if (!session) return -1;
    auto count = datatable::duck_exec::Prepared::prepare(
        session->connection(), "SELECT count(*) FROM read_csv(" + platform::duck::quote_literal(file.string()) + ")");
    if (!count || !count->first_int64()) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_OpenCsvTab(benchmark::State& state) {
    const fs::path file = make_file();
    double app_ms = 0, peer_ms = 0, longest_ms = 0;
    for (auto _ : state) {
        auto dispatcher = std::make_shared<TimedDispatcher>();
        ui::App app(dispatcher);
        AppHandle window = new_app_state(app);
        dispatcher->inner->run_until_parked();

        const auto t0 = Clock::now();
        auto step = Clock::now();
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(file, cx); });
        dispatcher->note(step);
        step = Clock::now();
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.load_csv_import(cx); });
        dispatcher->note(step);
        dispatcher->inner->run_until_parked();
        const Tab& tab = window.read().workspace.panes[0].tabs.back();
        if (tab.loading || !tab.sheet() || !tab.sheet()->read().data.dataset) {
            state.SkipWithError("the tab was not filled");
            break;
        }
        app_ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        longest_ms = std::max(longest_ms, dispatcher->longest_ms);
        // A Data View's copy into its own table runs behind the first
        // window, and a sheet read whole closes its database behind it;
        // both end before DuckDB's own read, untimed.
        if (auto src = tab.sheet()->read().data.dataset->lazy_source) src->wait_for_copy();
        datatable::duck_exec::wait_for_closes();

        const double peer = duckdb_count_ms(file);
        if (peer < 0) {
            state.SkipWithError("DuckDB's own read failed");
            break;
        }
        peer_ms += peer;
    }
    fs::remove(file);
    const double n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = app_ms / n;
    state.counters["duckdb_read_csv_count_ms"] = peer_ms / n;
    state.counters["ratio_vs_duckdb"] = app_ms / peer_ms;
    state.counters["longest_ui_step_ms"] = longest_ms;
    state.counters["frame_budget_share"] = longest_ms / kFrameBudgetMs;
}
BENCHMARK(BM_OpenCsvTab)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
