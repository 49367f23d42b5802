// The grid overlay's popups and blocks on the user's path, in an offscreen
// 1280 × 800 window: the column filter popup opened on a column of 100,000
// distinct texts (time to its first frame) and "abc" typed into its search
// (per-key frame time, with its share of the 16.7 ms frame budget); the
// cells waiting for 5 unsolved solver goals among 10,000 formulas, on a
// cache miss and a hit; a frame with 1,000 merged ranges, 200 of them in
// view, against the same frame without merges.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "configs/config_global.h"
#include "bench/grid/sheet_window.h"
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/render/solver_dimming.h"
#include "datatable/tests/sheet_fixture.h"
#include "platform/ui/window.h"

namespace {

using datatable::Cell;
using datatable::DataTable;
using clock_type = std::chrono::steady_clock;

using Fixture = bench_grid::SheetWindow;

constexpr double kFrameBudgetMs = 16.7;

// Column B: a header and 100,000 distinct texts, a filter over them.
void fill_filter_column(Fixture& f) {
    f.change([](DataTable& t) {
        std::vector<datatable::CellWrite> writes;
        writes.push_back({Cell{0, 1}, std::string("Name")});
        for (uint64_t r = 1; r <= 100'000; ++r) {
            const uint64_t k = r * 2654435761u % 1'000'003;
            std::string text = (r % 7 == 0 ? "abc-" : "item-") + std::to_string(k) + "-" + std::to_string(r);
            writes.push_back({Cell{r, 1}, std::move(text)});
        }
        t.write_texts(writes, false);
        t.view.cursor = Cell{0, 1};
        t.view.selection_anchor = Cell{100'000, 1};
        t.create_filter();
        t.view.selection_anchor.reset();
    });
    f.frame();
}

// Arg 0: a press on the button to the popup's first frame (the values are
// collected then). Arg 1: one key of "abc" to its frame.
void BM_FilterPopup(benchmark::State& state) {
    Fixture f;
    fill_filter_column(f);
    double total_ms = 0, worst_ms = 0;
    uint64_t frames = 0;
    double rows_built = 0, collect_ms = 0;
    auto count_rows = [&] {
        rows_built = 0;
        for (size_t i = 0; i < 400; ++i)
            if (f.window.bounds("filter-val" + std::to_string(i))) rows_built += 1;
    };
    for (auto _ : state) {
        if (state.range(0) == 0) {
            const auto start = clock_type::now();
            f.change([](DataTable& t) { t.toggle_filter_popup(1); });
            collect_ms += std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
            f.frame();
            const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
            total_ms += ms;
            worst_ms = std::max(worst_ms, ms);
            ++frames;
            state.PauseTiming();
            if (!f.window.bounds("filter-val0")) state.SkipWithError("the popup did not open");
            count_rows();
            f.change([](DataTable& t) { t.toggle_filter_popup(1); });
            f.frame();
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            f.change([](DataTable& t) {
                t.filter.filter_popup.reset();
                t.filter.filter_popup_query.clear();
                t.toggle_filter_popup(1);
            });
            f.frame();
            state.ResumeTiming();
            for (const char* key : {"a", "b", "c"}) {
                const auto start = clock_type::now();
                f.change([&](DataTable& t) {
                    ui::Keystroke k;
                    k.key = key;
                    k.key_char = key;
                    t.handle_key_down(ui::KeyDownEvent{k, false});
                });
                f.frame();
                const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
                total_ms += ms;
                worst_ms = std::max(worst_ms, ms);
                ++frames;
            }
            if (f.sheet.read().filter.filter_popup_query != "abc" || !f.window.bounds("filter-val0")) {
                state.SkipWithError("the search did not reach the popup");
                break;
            }
            state.PauseTiming();
            count_rows();
            state.ResumeTiming();
        }
    }
    const double mean = frames ? total_ms / static_cast<double>(frames) : 0;
    state.counters["frame_ms"] = mean;
    state.counters["worst_ms"] = worst_ms;
    state.counters["of_16.7ms"] = mean / kFrameBudgetMs;
    state.counters["rows_built"] = rows_built;
    if (state.range(0) == 0) state.counters["collect_ms"] = collect_ms / static_cast<double>(std::max<uint64_t>(frames, 1));
}
BENCHMARK(BM_FilterPopup)->ArgName("key")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10,000 formulas in chains of 2,000 reading the one above, five of them
// reading a goal; the cells of a 40 × 15 view. Arg 0: every call a miss
// (the goals change); arg 1: a hit.
// Built once for both arguments: the typing is the slow part.
const DataTable& goal_sheet() {
    static DataTable t = [] {
        DataTable s = datatable::testing::make_sheet();
        for (uint64_t c = 0; c < 5; ++c) {
            (void)datatable::enter_cell_text(s, 0, c * 2, "1");
            (void)datatable::enter_cell_text(s, 0, c * 2 + 1, "=SOLVE(" + datatable::column_label(c * 2) + "1, 10)");
        }
        for (uint64_t r = 1; r <= 2'000; ++r)
            for (uint64_t c = 0; c < 5; ++c) {
                const std::string above = datatable::column_label(c * 2 + 1) + std::to_string(r);
                (void)datatable::enter_cell_text(s, r, c * 2 + 1, "=" + above + "+1");
            }
        return s;
    }();
    return t;
}

void BM_DimmedCells(benchmark::State& state) {
    const DataTable& t = goal_sheet();
    if (t.recalc.pending_solver_goals.size() != 5) {
        state.SkipWithError("the goals are not pending");
        return;
    }
    std::vector<uint64_t> rows, cols;
    for (uint64_t r = 1'000; r < 1'040; ++r) rows.push_back(r);
    for (uint64_t c = 0; c < 15; ++c) cols.push_back(c);
    datatable::render::DimmedCache cache;
    size_t dimmed = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) cache = datatable::render::DimmedCache{};
        const auto set = datatable::render::dimmed_cells(t, rows, cols, cache);
        dimmed = set ? set->size() : 0;
        benchmark::DoNotOptimize(set);
    }
    state.counters["dimmed_in_view"] = static_cast<double>(dimmed);
    state.counters["formulas"] = static_cast<double>(t.graph.precedents.size());
}
BENCHMARK(BM_DimmedCells)->ArgName("hit")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1,000 merged ranges of 2 rows × 2 columns down columns B:C and F:G, 200
// of them in the first 40 rows, a text in each anchor. Arg 0: the same
// sheet and texts without merges.
void BM_MergedBlocksFrame(benchmark::State& state) {
    Fixture f;
    f.change([&](DataTable& t) {
        std::vector<datatable::CellWrite> writes;
        auto merges = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
        uint64_t n = 0;
        // Rows 0..39: 200 ranges (5 column pairs × 20 row pairs); the rest
        // further down.
        for (uint64_t r = 0; n < 1'000; r += 2)
            for (uint64_t pair = 0; pair < 5 && n < 1'000; ++pair, ++n) {
                const uint64_t c = 1 + pair * 3;
                writes.push_back({Cell{r, c}, "block " + std::to_string(n)});
                if (state.range(0) == 1) merges->add(sheetcore::MergeRange{r, c, 2, 2});
            }
        t.write_texts(writes, false);
        t.format.merges = std::move(merges);
    });
    f.frame();
    if (state.range(0) == 1 && !f.window.bounds("merged-block" + std::to_string((uint64_t{38} << 32) | 13))) {
        state.SkipWithError("the blocks in view are not drawn");
        return;
    }
    for (auto _ : state) {
        f.window.refresh();
        benchmark::DoNotOptimize(f.window.draw());
    }
}
BENCHMARK(BM_MergedBlocksFrame)->ArgName("merged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
