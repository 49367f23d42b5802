// A sheet with a data set in an offscreen 1280 × 800 window with the
// "Default Light" theme: the 100,000-row DuckDB table of eight mixed
// columns (datatable/preview/mixed_source.h) in Data View, frozen at two
// rows. The jump to row 50,000 with the window fetched on a real
// background thread: the longest UI-thread frame while it is fetched and
// the time until its rows show, against DuckDB's own SELECT … LIMIT 10000
// OFFSET 45000 on the same table in the same run; a full frame there;
// frames that each bring a page of rows no frame drew before, against
// frames that keep theirs; the same view over 10,000,000 rows at row
// 9,990,000 against row 100; and the microseconds a sparkline cell adds
// to a frame over a number cell. A
// frame's UI-thread CPU time is given beside an empty plain sheet's, which
// a loaded machine does not stretch as it does wall time.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/preview/mixed_source.h"
#include "datatable/render/cell_builder.h"
#include "platform/ui/window.h"

namespace {

using datatable::DataTable;
using clock_type = std::chrono::steady_clock;

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Background work on a thread of its own, foreground work queued until the
// benchmark's loop runs it (the UI thread's event loop); timers never fire.
class ThreadedDispatcher final : public ui::Dispatcher {
public:
    ThreadedDispatcher() : ui_(std::this_thread::get_id()), worker_([this] { work(); }) {}
    ~ThreadedDispatcher() override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        worker_.join();
    }
    void post_foreground(std::function<void()> f) override {
        std::lock_guard<std::mutex> lock(mu_);
        foreground_.push_back(std::move(f));
    }
    void post_background(std::function<void()> f) override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            background_.push_back(std::move(f));
        }
        cv_.notify_all();
    }
    void post_after(ui::Duration, std::function<void()>) override {}
    ui::Duration now() const override { return clock_type::now() - start_; }
    bool on_foreground_thread() const override { return std::this_thread::get_id() == ui_; }
    void run_foreground() {
        while (true) {
            std::function<void()> f;
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (foreground_.empty()) return;
                f = std::move(foreground_.front());
                foreground_.pop_front();
            }
            f();
        }
    }

private:
    void work() {
        while (true) {
            std::function<void()> f;
            {
                std::unique_lock<std::mutex> lock(mu_);
                cv_.wait(lock, [&] { return stop_ || !background_.empty(); });
                if (stop_) return;
                f = std::move(background_.front());
                background_.pop_front();
            }
            f();
        }
    }
    clock_type::time_point start_ = clock_type::now();
    std::thread::id ui_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> foreground_, background_;
    bool stop_ = false;
    std::thread worker_;
};

configs::Config light() {
    configs::Config c = configs::Config::defaults();
    c.allow_builtin_override = false;
    c.apply_system_theme(false);
    return c;
}

// The window over a sheet, with either dispatcher.
template <class D>
struct Screen {
    explicit Screen(std::shared_ptr<D> d) : dispatcher(std::move(d)), app(dispatcher), window(app, {1280, 800}) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui::ensure_platform();
        configs::install_config(app, light());
        sheet = app.new_entity<DataTable>(DataTable::create);
        ui::Entity<DataTable> s = sheet;
        window.set_root([s](ui::Window&, ui::App&) { return ui::div().size_full().flex_row().child(ui::view(s)).into_any(); });
        window.draw();
    }
    void frame() {
        window.refresh();
        benchmark::DoNotOptimize(window.draw());
    }
    template <class F>
    void change(F f) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { f(t); });
    }
    const DataTable& t() const { return sheet.read(); }
    std::shared_ptr<D> dispatcher;
    ui::App app;
    ui::TestWindow window;
    ui::Entity<DataTable> sheet;
};

// The rows around `row` are in the installed window, no fetch is running.
bool rows_shown(const DataTable& t, uint64_t row) {
    const auto& d = t.data.dataset;
    return d && !t.data.window_fetch_in_flight && d->first_window_row <= row &&
           row < d->first_window_row + d->rows.size();
}

void jump(DataTable& t, uint64_t row) {
    t.select_cell(row, 0, false);
    t.view.scroll_to_cursor_pending = true;
}

// The jump to row 50,000 and back to row 100, each fetched on the worker
// thread while the UI thread keeps drawing frames; and DuckDB's own
// statement for the same rows on the same table.
void BM_DataViewJumpOverDuckDB(benchmark::State& state) {
    Screen<ThreadedDispatcher> s(std::make_shared<ThreadedDispatcher>());
    s.change([](DataTable& t) {
        t.load_dataset(datatable::mixed_data_view(100'000, true));
        t.view.frozen_rows = 2;
    });
    // One UI-thread step is the foreground work that came back (a landed
    // window is installed there) and the frame after it: its wall time and
    // the thread's own CPU time, which a loaded machine does not stretch.
    struct Steps {
        double longest = 0, longest_cpu = 0, until_shown = 0;
        double longest_install_cpu = 0, longest_frame_cpu = 0;
        double first_frame_cpu = -1;
    };
    auto settle = [&](uint64_t row, Steps& out) {
        const auto t0 = clock_type::now();
        while (true) {
            const auto f0 = clock_type::now();
            const double c0 = thread_cpu_ms();
            s.dispatcher->run_foreground();
            const double c1 = thread_cpu_ms();
            s.frame();
            out.longest_install_cpu = std::max(out.longest_install_cpu, c1 - c0);
            out.longest_frame_cpu = std::max(out.longest_frame_cpu, thread_cpu_ms() - c1);
            if (out.first_frame_cpu < 0) out.first_frame_cpu = thread_cpu_ms() - c1;
            out.longest = std::max(out.longest, ms_since(f0));
            out.longest_cpu = std::max(out.longest_cpu, thread_cpu_ms() - c0);
            if (rows_shown(s.t(), row)) {
                out.until_shown = ms_since(t0);
                return;
            }
            if (ms_since(t0) > 30'000) {
                state.SkipWithError("the window did not land");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    Steps first;
    settle(1, first);
    double jump_longest = 0, jump_longest_cpu = 0, jump_ms = 0, duck_ms = 0, install_cpu = 0, frame_cpu = 0, first_cpu = 0;
    uint64_t jumps = 0;
    const std::shared_ptr<datatable::LazySource> source = s.t().data.dataset->lazy_source;
    for (auto _ : state) {
        Steps there;
        s.change([](DataTable& t) { jump(t, 50'000); });
        settle(50'000, there);
        jump_longest = std::max(jump_longest, there.longest);
        jump_longest_cpu = std::max(jump_longest_cpu, there.longest_cpu);
        install_cpu = std::max(install_cpu, there.longest_install_cpu);
        frame_cpu = std::max(frame_cpu, there.longest_frame_cpu);
        first_cpu = std::max(first_cpu, there.first_frame_cpu);
        jump_ms += there.until_shown;
        ++jumps;
        const auto d0 = clock_type::now();
        source->with_connection([](duckdb_connection con) {
            duckdb_result result;
            if (duckdb_query(con, "SELECT * FROM data LIMIT 10000 OFFSET 45000", &result) == DuckDBSuccess)
                benchmark::DoNotOptimize(duckdb_row_count(&result));
            duckdb_destroy_result(&result);
        });
        duck_ms += ms_since(d0);
        Steps back;
        s.change([](DataTable& t) { jump(t, 100); });
        settle(100, back);
    }
    const double n = static_cast<double>(jumps);
    state.counters["longest_step_ms"] = jump_longest;
    state.counters["longest_step_cpu_ms"] = jump_longest_cpu;
    state.counters["longest_install_cpu_ms"] = install_cpu;
    state.counters["longest_frame_cpu_ms"] = frame_cpu;
    state.counters["jump_frame_cpu_ms"] = first_cpu;
    state.counters["rows_shown_ms"] = jump_ms / n;
    state.counters["duckdb_select_ms"] = duck_ms / n;
    state.counters["shown_over_duckdb"] = jump_ms / duck_ms;
    state.counters["step_within_16_7ms"] = jump_longest <= 16.7 ? 1 : 0;
}
BENCHMARK(BM_DataViewJumpOverDuckDB)->Unit(benchmark::kMillisecond)->Iterations(5);

// Data View of the mixed columns, frozen at two rows, its window landed at
// `row`.
struct MixedView : Screen<ui::TestDispatcher> {
    MixedView(uint64_t rows, bool as_table) : Screen(std::make_shared<ui::TestDispatcher>()) {
        change([&](DataTable& t) {
            t.load_dataset(datatable::mixed_data_view(rows, as_table));
            t.view.frozen_rows = 2;
        });
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            dispatcher->run_until_parked();
            frame();
        }
    }
    void go(uint64_t row) {
        change([&](DataTable& t) { t.view.data_view_rows.scroll_to({row, 0}); });
        frame();
        change([&](DataTable& t) { t.ensure_rows_loaded(row); });
        settle();
    }
};

// A full frame at row 50,000 of the 100,000-row table.
void BM_DataViewMixedFrame(benchmark::State& state) {
    MixedView v(100'000, true);
    v.change([](DataTable& t) { jump(t, 50'000); });
    v.settle();
    if (!rows_shown(v.t(), 50'000)) {
        state.SkipWithError("the window did not land");
        return;
    }
    const double c0 = thread_cpu_ms();
    for (auto _ : state) v.frame();
    const double frame_cpu = (thread_cpu_ms() - c0) / static_cast<double>(state.iterations());
    // The floor the UI layer sets: an empty plain sheet's frame in the same
    // window size, on the same thread, in the same run.
    Screen<ui::TestDispatcher> empty(std::make_shared<ui::TestDispatcher>());
    empty.frame();
    constexpr int kFloorFrames = 20;
    const double e0 = thread_cpu_ms();
    for (int i = 0; i < kFloorFrames; ++i) empty.frame();
    const double empty_cpu = (thread_cpu_ms() - e0) / kFloorFrames;
    state.counters["ui_thread_cpu_ms"] = frame_cpu;
    state.counters["empty_sheet_cpu_ms"] = empty_cpu;
    state.counters["over_empty_sheet"] = frame_cpu / empty_cpu;
    const datatable::FrameStats& stats = *v.t().frame.stats;
    state.counters["cells"] = static_cast<double>(stats.cells);
    state.counters["row_build_ms"] = static_cast<double>(stats.row_build_ns) / 1e6;
    state.counters["text_measurements"] = static_cast<double>(stats.text_measurements);
    state.counters["elements"] = static_cast<double>(v.window.frame().layout.node_count());
}
BENCHMARK(BM_DataViewMixedFrame)->Unit(benchmark::kMillisecond);

// Frames that each show a page of rows no frame before them drew, inside
// the window landed around row 50,000 (no fetch): what the frame after a
// jump pays for building every row with new texts, in UI-thread CPU time,
// against a frame that keeps its rows, in the same run. Argument 0 shapes
// each clipped text as far as the old bound kept it, 1 only as far as its
// box shows it (the default).
void BM_DataViewNewRowsFrame(benchmark::State& state) {
    datatable::grid_frame::set_text_cut_to_box(state.range(0) != 0);
    MixedView v(100'000, true);
    v.change([](DataTable& t) { jump(t, 50'000); });
    v.settle();
    if (!rows_shown(v.t(), 50'000)) {
        state.SkipWithError("the window did not land");
        return;
    }
    // Pages of 60 rows from row 47,000 on, 80 of them, then around again:
    // the kept rows of the last two frames never match.
    constexpr uint64_t kFirst = 47'000, kPage = 60, kPages = 80;
    uint64_t page = 0;
    auto scroll = [&] {
        const uint64_t row = kFirst + (page++ % kPages) * kPage;
        v.change([&](DataTable& t) { t.view.data_view_rows.scroll_to({row, 0}); });
    };
    scroll();
    v.frame();
    double new_cpu = 0, kept_cpu = 0;
    for (auto _ : state) {
        scroll();
        const double c0 = thread_cpu_ms();
        v.frame();
        const double c1 = thread_cpu_ms();
        v.frame();
        new_cpu += c1 - c0;
        kept_cpu += thread_cpu_ms() - c1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["new_rows_cpu_ms"] = new_cpu / n;
    state.counters["kept_rows_cpu_ms"] = kept_cpu / n;
    state.counters["new_over_kept"] = new_cpu / kept_cpu;
    state.counters["cells"] = static_cast<double>(v.t().frame.stats->cells);
    datatable::grid_frame::set_text_cut_to_box(true);
}
BENCHMARK(BM_DataViewNewRowsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same view over 10,000,000 rows: frames at row 9,990,000 against row
// 100, each with its window landed, in alternating chunks.
void BM_DataViewMixedFarOverNear(benchmark::State& state) {
    MixedView v(10'000'000, false);
    constexpr int kChunk = 20;
    double far_ns = 0, near_ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v.go(9'990'000);
        state.ResumeTiming();
        const auto t0 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) v.frame();
        far_ns += std::chrono::duration<double, std::nano>(clock_type::now() - t0).count();
        state.PauseTiming();
        v.go(100);
        state.ResumeTiming();
        const auto t1 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) v.frame();
        near_ns += std::chrono::duration<double, std::nano>(clock_type::now() - t1).count();
    }
    const double frames = static_cast<double>(state.iterations() * kChunk);
    state.counters["far_ms"] = far_ns / frames / 1e6;
    state.counters["near_ms"] = near_ns / frames / 1e6;
    state.counters["far_over_near"] = far_ns / near_ns;
}
BENCHMARK(BM_DataViewMixedFarOverNear)->Unit(benchmark::kMillisecond)->Iterations(3);

// 30 rows of 12 cells as sparkline payloads of the four kinds against the
// same cells holding numbers, alternating chunks of frames: what one
// sparkline cell adds to a frame, in µs.
void BM_SparklineCell(benchmark::State& state) {
    constexpr uint64_t kRows = 30, kCols = 12;
    static const char* kKinds[] = {"line", "area", "column", "winloss"};
    auto fill = [&](DataTable& t, bool spark) {
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) {
                const std::string values = std::to_string((r + c) % 7) + ",3,-1,4,1,-5,9,2,6";
                t.set_cell_text(r, c, spark ? "\xEE\x80\x80SPK1|" + std::string(kKinds[(r + c) % 4]) + "||" + values
                                            : std::to_string(r * 100 + c));
            }
    };
    Screen<ui::TestDispatcher> sparks(std::make_shared<ui::TestDispatcher>());
    Screen<ui::TestDispatcher> numbers(std::make_shared<ui::TestDispatcher>());
    sparks.change([&](DataTable& t) { fill(t, true); });
    numbers.change([&](DataTable& t) { fill(t, false); });
    sparks.frame();
    numbers.frame();
    constexpr int kChunk = 10;
    double spark_ns = 0, number_ns = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) sparks.frame();
        const auto t1 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) numbers.frame();
        spark_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        number_ns += std::chrono::duration<double, std::nano>(clock_type::now() - t1).count();
    }
    const double frames = static_cast<double>(state.iterations() * kChunk);
    state.counters["sparkline_frame_ms"] = spark_ns / frames / 1e6;
    state.counters["number_frame_ms"] = number_ns / frames / 1e6;
    state.counters["us_per_sparkline_cell"] = (spark_ns - number_ns) / frames / 1e3 / static_cast<double>(kRows * kCols);
}
BENCHMARK(BM_SparklineCell)->Unit(benchmark::kMillisecond);

}  // namespace
