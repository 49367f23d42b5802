// The sheet's grid frame (DataTable::render) drawn into an offscreen
// 1280 × 800 window with the "Default Light" theme; the grid-basic cell
// content tiled over the whole frame at 1280 × 800 and 1920 × 1080, idle
// and a page down, with the cells built, the texts measured and the time
// spent building rows per frame, and its ratio to the bare grid screen; a
// plain sheet idle and
// a page further down every frame, its ratio to the bare-element grid
// screen of bench/ui in the same run, and a 10,000,000-row Data View drawn
// at row 9,999,000 against row 100 with the bytes its row list holds; the
// overlay's frame (frozen panes, selection, copy marquee, 12 reference
// outlines and the completion list), one keystroke's formula assist, and
// the selection placed at row 9,900,000 against row 100; a formula typed
// into a cell one character per frame through the input handler while
// 100,000 formulas recalculate (key to painted frame, p50 and p95), and a
// composition round trip on the editor against bench/ui's bare handler;
// 1,000 texts written after a frame, with and without a reader holding the
// maps. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "bench/ui/byte_buffer_handler.h"
#include "bench/ui/grid_screen.h"
#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/preview/grid_basic.h"
#include "datatable/preview/range_source.h"
#include "datatable/recalc/recalc.h"
#include "platform/ui/input_method.h"
#include "platform/ui/window.h"
#include "bench/grid/sheet_window.h"

namespace {

using datatable::DataTable;
using clock_type = std::chrono::steady_clock;

// Nothing focused: the frames measured are a sheet's at rest.
struct Fixture : bench_grid::SheetWindow {
    explicit Fixture(ui::Size size = {1280, 800}) : SheetWindow(size, false) {}
};

// Steady state: nothing changes between frames.
void BM_SheetGridFrame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.frame();
    state.counters["elements"] = static_cast<double>(f.window.frame().layout.node_count());
}
BENCHMARK(BM_SheetGridFrame)->Unit(benchmark::kMillisecond);

// A page (the body's height) further down every frame: every row is new.
void BM_SheetGridFramePageScroll(benchmark::State& state) {
    Fixture f;
    const double page = f.window.bounds("data-table-rows")->height();
    for (auto _ : state) {
        f.change([&](DataTable& t) {
            ui::RowListState& rows = t.view.grid_rows;
            if (rows.scroll_offset() + page >= rows.max_scroll_offset()) rows.scroll_to_offset(0);
            else rows.scroll_by(page);
        });
        f.frame();
    }
}
BENCHMARK(BM_SheetGridFramePageScroll)->Unit(benchmark::kMillisecond);

// A sheet's frame and bench/ui's bare grid screen, timed in alternating
// chunks of frames.
void time_over_bare_grid(benchmark::State& state, Fixture& f) {
    using namespace bench_grid_screen;
    ui::TestWindow bare{f.app, {48 + 80 * kCols, 24 + 20 * kRows}};
    const Theme theme;
    const std::vector<std::string> texts = make_texts(0);
    bare.set_root([&](ui::Window&, ui::App&) { return grid_screen(theme, texts, 0); });
    bare.draw();
    constexpr int kChunk = 10;
    double sheet_ns = 0, bare_ns = 0;
    long frames = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) f.frame();
        const auto t1 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) {
            bare.refresh();
            benchmark::DoNotOptimize(bare.draw());
        }
        const auto t2 = clock_type::now();
        sheet_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bare_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        frames += kChunk;
    }
    state.counters["sheet_ms"] = sheet_ns / static_cast<double>(frames) / 1e6;
    state.counters["bare_ms"] = bare_ns / static_cast<double>(frames) / 1e6;
    state.counters["sheet_over_bare"] = sheet_ns / bare_ns;
}

// The empty plain sheet against the bare grid.
void BM_SheetGridFrameOverBareGrid(benchmark::State& state) {
    Fixture f;
    time_over_bare_grid(state, f);
}
BENCHMARK(BM_SheetGridFrameOverBareGrid)->Unit(benchmark::kMillisecond);

// The grid-basic block (10 rows, 6 columns) tiled over the first 120 rows
// and 24 columns, with a selection over part of the first block: every
// cell in view holds the standard mix (numbers, dates, an error, a link, a
// long text over empty neighbours, a bordered cell, a merged range, a
// coloured format and a spill).
struct TiledFixture : Fixture {
    explicit TiledFixture(ui::Size size) : Fixture(size) {
        change([](DataTable& t) {
            t.view.col_widths.resize(26, datatable::kDefaultColWidth);
            for (uint64_t b = 0; b < 4; ++b) t.view.col_widths[b * 6 + 1] = 100;
            for (uint64_t r = 0; r < 120; r += 10)
                for (uint64_t c = 0; c < 24; c += 6) datatable::preview::fill_grid_basic(t, r, c);
            t.view.cursor = datatable::Cell{1, 1};
            t.view.selection_anchor = datatable::Cell{3, 3};
        });
        dispatcher->run_until_parked();  // recalculation lands
        frame();
    }
    const datatable::FrameStats& stats() const { return *sheet.read().frame.stats; }
    void report(benchmark::State& state, double frames, double build_ns, double cells, double measured) {
        state.counters["cells"] = cells / frames;
        state.counters["text_measurements"] = measured / frames;
        state.counters["build_ns_per_cell"] = cells > 0 ? build_ns / cells : 0;
    }
};

// At 1280 × 800 or 1920 × 1080 (full_hd), idle or alternating the top and
// one page down (page_scroll).
void BM_GridBasicFrame(benchmark::State& state) {
    const bool big = state.range(0) == 1;
    const bool scroll = state.range(1) == 1;
    TiledFixture f(big ? ui::Size{1920, 1080} : ui::Size{1280, 800});
    const double page = f.window.bounds("data-table-rows")->height();
    double frames = 0, build_ns = 0, cells = 0, measured = 0;
    bool down = false;
    for (auto _ : state) {
        if (scroll) {
            down = !down;
            f.change([&](DataTable& t) { t.view.grid_rows.scroll_to_offset(down ? page : 0); });
        }
        f.frame();
        const datatable::FrameStats& s = f.stats();
        frames += 1;
        build_ns += static_cast<double>(s.row_build_ns);
        cells += static_cast<double>(s.cells);
        measured += static_cast<double>(s.text_measurements);
    }
    f.report(state, frames, build_ns, cells, measured);
}
BENCHMARK(BM_GridBasicFrame)
    ->ArgNames({"full_hd", "page_scroll"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The grid-basic frame at 1280 × 800 against the bare grid.
void BM_GridBasicFrameOverBareGrid(benchmark::State& state) {
    TiledFixture f({1280, 800});
    time_over_bare_grid(state, f);
}
BENCHMARK(BM_GridBasicFrameOverBareGrid)->Unit(benchmark::kMillisecond);

// A 10,000,000-row Data View with row `top` at the top of the body.
struct DataViewFixture : Fixture {
    DataViewFixture() {
        change([](DataTable& t) { t.load_dataset(datatable::range_data_view(10'000'000)); });
        dispatcher->run_until_parked();  // the first window lands
        frame();
    }
    void scroll_to(uint64_t top) {
        change([&](DataTable& t) { t.view.data_view_rows.scroll_to({top, 0}); });
    }
};

void BM_DataViewFrame(benchmark::State& state) {
    DataViewFixture f;
    f.scroll_to(static_cast<uint64_t>(state.range(0)));
    f.frame();
    for (auto _ : state) f.frame();
    state.counters["list_state_bytes"] = static_cast<double>(f.sheet.read().view.data_view_rows.memory_bytes());
}
BENCHMARK(BM_DataViewFrame)->Arg(100)->Arg(9'999'000)->Unit(benchmark::kMillisecond);

// Row 9,999,000 against row 100, in alternating chunks.
void BM_DataViewFrameFarOverNear(benchmark::State& state) {
    DataViewFixture f;
    constexpr int kChunk = 10;
    double far_ns = 0, near_ns = 0;
    for (auto _ : state) {
        f.scroll_to(9'999'000);
        f.frame();
        const auto t0 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) f.frame();
        const auto t1 = clock_type::now();
        f.scroll_to(100);
        f.frame();
        const auto t2 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) f.frame();
        const auto t3 = clock_type::now();
        far_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        near_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    state.counters["far_over_near"] = far_ns / near_ns;
    state.counters["list_state_bytes"] = static_cast<double>(f.sheet.read().view.data_view_rows.memory_bytes());
}
BENCHMARK(BM_DataViewFrameFarOverNear)->Unit(benchmark::kMillisecond);

// A formula of 150 bytes with 12 references, typed to its end.
std::string twelve_reference_formula() {
    std::string f = "=SUM(A1:B2,C3,D4)+AVERAGE(E5,F6:G7)+MAX(H8,I9,J10)+MIN(K11,L12:M13)+SUMIF(N14,\">0\",O15)+1";
    while (f.size() < 148) f += '0';
    return f + "+s";
}

// One frame of grid-basic frozen at 2 rows and 2 columns with a selection,
// a copy marquee, a formula being typed into E20 whose 12 references are
// outlined, and the completion list under it; the overlay's part of the
// 16.7 ms budget is what this adds to the plain grid-basic frame.
// Arg 0 is the same frozen grid-basic frame with only the cursor's
// one-cell selection over it, for the overlay's share.
void BM_GridOverlayFrame(benchmark::State& state) {
    Fixture f;
    if (state.range(0) == 0) {
        f.change([](DataTable& t) {
            datatable::preview::setup_grid_basic(t);
            t.apply_freeze(2, 2);
        });
        f.frame();
        for (auto _ : state) f.frame();
        state.counters["elements"] = static_cast<double>(f.window.frame().layout.node_count());
        return;
    }
    f.change([](DataTable& t) {
        datatable::preview::setup_grid_basic(t);
        t.apply_freeze(2, 2);
        t.view.cursor = datatable::Cell{3, 1};
        t.view.selection_anchor = datatable::Cell{8, 3};
        t.mark_copied();
        t.view.cursor = datatable::Cell{10, 2};
        t.view.selection_anchor = datatable::Cell{12, 4};
        datatable::open_cell_editor(t, 19, 4, twelve_reference_formula());
    });
    f.frame();
    const DataTable& t = f.sheet.read();
    if (t.edit.assist.reference_spans.size() != 12 || t.edit.assist.completion_mode != datatable::CompletionMode::List ||
        !f.window.bounds("ac") || !f.window.bounds("copy-marquee") || !f.window.bounds("formula-ref11")) {
        state.SkipWithError("the overlay scene is not complete");
        return;
    }
    for (auto _ : state) f.frame();
    state.counters["elements"] = static_cast<double>(f.window.frame().layout.node_count());
}
BENCHMARK(BM_GridOverlayFrame)->ArgName("overlays")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One keystroke's formula assist: the reference spans, the ghost text and
// the completion mode of a 150-byte formula with 12 references.
void BM_FormulaAssistKeystroke(benchmark::State& state) {
    Fixture f;
    const std::string text = twelve_reference_formula();
    f.change([&](DataTable& t) { datatable::open_cell_editor(t, 4, 2, ""); });
    DataTable* sheet = nullptr;
    f.change([&](DataTable& t) { sheet = &t; });
    for (auto _ : state) {
        sheet->set_edit_text(text, text.size());
        benchmark::DoNotOptimize(sheet->edit.assist.reference_spans.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["references"] = static_cast<double>(sheet->edit.assist.reference_spans.size());
}
BENCHMARK(BM_FormulaAssistKeystroke)->Unit(benchmark::kMicrosecond);

// The selection placed at row 9,900,000 of a 10,000,000-row Data View,
// scrolled into view, against row 100, in alternating chunks of frames.
void BM_DataViewSelectionFarOverNear(benchmark::State& state) {
    DataViewFixture f;
    auto place = [&](uint64_t row) {
        f.change([&](DataTable& t) {
            t.view.cursor = datatable::Cell{row, 1};
            t.view.selection_anchor = datatable::Cell{row + 2, 3};
            t.view.data_view_rows.scroll_to({row - 5, 0});
        });
        f.frame();
    };
    constexpr int kChunk = 10;
    double far_ns = 0, near_ns = 0;
    for (auto _ : state) {
        place(9'900'000);
        const auto t0 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) f.frame();
        const auto t1 = clock_type::now();
        place(100);
        const auto t2 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) f.frame();
        const auto t3 = clock_type::now();
        far_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        near_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    state.counters["far_ms"] = far_ns / static_cast<double>(state.iterations() * kChunk) / 1e6;
    state.counters["near_ms"] = near_ns / static_cast<double>(state.iterations() * kChunk) / 1e6;
    state.counters["far_over_near"] = far_ns / near_ns;
    state.counters["selection_shown"] = f.window.bounds("selection") ? 1 : 0;
}
BENCHMARK(BM_DataViewSelectionFarOverNear)->Unit(benchmark::kMillisecond);

// 1,000 texts written one by one with set_cell_text (the write path of the
// find bar's Replace All) into a drawn sheet of 100,000 texts, 10 columns
// by 10,000 rows, every 10th row of column A; the frame's rows hold the
// maps they were painted from. `held:1` keeps a reader of the text, value
// and result-string maps through the writes, as the painted frame did
// until a write let go of it: each chunk written into is copied first.
// `ms` per 1,000 writes, `of_16_7ms` against a 16.7 ms frame.
void BM_WritesAfterAFrame(benchmark::State& state) {
    const bool held = state.range(0) != 0;
    Fixture f;
    f.change([](DataTable& t) {
        for (uint64_t i = 0; i < 100'000; ++i) t.set_cell_text(i / 10, i % 10, "Item " + std::to_string(i));
    });
    struct Maps {
        std::shared_ptr<const datatable::CellTextMap> texts;
        std::shared_ptr<const datatable::CellValueMap> values;
        std::shared_ptr<const sheetcore::StringTable> strings;
    };
    double ns = 0;
    uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.frame();
        std::optional<Maps> reader;
        if (held) {
            const datatable::CellContent& c = f.sheet.read().content;
            reader = Maps{c.cell_texts, c.cell_values, c.formula_result_strings};
        }
        ++round;
        state.ResumeTiming();
        const auto t0 = clock_type::now();
        f.change([&](DataTable& t) {
            for (uint64_t k = 0; k < 1000; ++k) t.set_cell_text(k * 10, 0, "pin " + std::to_string(k + round));
        });
        ns += std::chrono::duration<double, std::nano>(clock_type::now() - t0).count();
        state.PauseTiming();
        reader.reset();
        state.ResumeTiming();
    }
    const double ms = ns / static_cast<double>(state.iterations()) / 1e6;
    state.counters["ms"] = ms;
    state.counters["of_16_7ms"] = ms / 16.7;
}
BENCHMARK(BM_WritesAfterAFrame)->ArgName("held")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// ---------------------------------------------------------------------------
// Typing in the cell editor through the window's input handler.

namespace typing {

using namespace std::chrono;

// A sheet of `n` formulas (each reads one constant) recalculated over and
// over on another thread, for the CPU the background recalculation takes
// while the user types.
class BackgroundRecalc {
public:
    BackgroundRecalc(ui::App& app, uint64_t n) {
        sheet_ = app.new_entity<DataTable>(DataTable::create);
        sheet_.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            std::vector<datatable::Cell> cells;
            for (uint64_t r = 0; r < n; ++r) {
                t.set_cell_text(r, 0, std::to_string(r));
                const std::string f = "=A" + std::to_string(r + 1) + "*2+1";
                t.set_cell_text(r, 1, f);
                t.set_formula(r, 1, f);
                cells.push_back(datatable::Cell{r, 1});
            }
            job_ = std::make_shared<datatable::Snapshot>(t.build_recalc_job(cells, {cells}, {}, false));
        });
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                benchmark::DoNotOptimize(datatable::recalc::run(*job_));
                runs_.fetch_add(1);
            }
        });
    }
    ~BackgroundRecalc() {
        stop_ = true;
        thread_.join();
    }
    uint64_t runs() const { return runs_.load(); }

private:
    ui::Entity<DataTable> sheet_;
    std::shared_ptr<datatable::Snapshot> job_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> runs_{0};
    std::thread thread_;
};

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

}  // namespace typing

// The 150-byte formula with 12 references typed into E20 of the frozen
// grid-basic sheet, one character per frame through the window's input
// handler (the completion list, signature help and reference outlines
// live), while 100,000 formulas recalculate on another thread: the time
// from the key to its painted frame, p50 and p95, against the 8 ms budget.
// Arg 2 is that figure; arg 1 types the formula without the background
// recalculation, arg 0 a 150-byte literal without it (no popup, no
// outlines), for the shares of the recalculation and of the formula's
// overlay.
void BM_TypingFormulaInCell(benchmark::State& state) {
    const int64_t variant = state.range(0);
    Fixture f;
    f.change([](DataTable& t) {
        datatable::preview::setup_grid_basic(t);
        t.apply_freeze(2, 2);
        t.select_cell(19, 4, false);
    });
    f.window.focus(f.sheet.read().frame.focus_handle);
    f.frame();
    std::optional<typing::BackgroundRecalc> recalc;
    if (variant == 2) recalc.emplace(f.app, 100'000);
    const std::string text = variant == 0 ? std::string(150, 'x') : twelve_reference_formula();
    const size_t references = variant == 0 ? 0 : 12;
    std::vector<double> ms, cpu_ms;
    bool complete = true;
    for (auto _ : state) {
        for (char ch : text) {
            const auto t0 = clock_type::now();
            const double c0 = typing::thread_cpu_ms();
            f.window.dispatch_text_input(std::string(1, ch));
            f.frame();
            ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
            cpu_ms.push_back(typing::thread_cpu_ms() - c0);
        }
        state.PauseTiming();
        const DataTable& t = f.sheet.read();
        complete = complete && t.edit.edit_buffer == text && t.edit.assist.reference_spans.size() == references &&
                   f.window.bounds("edit-line").has_value();
        f.change([](DataTable& t) { datatable::reset_edit_state(t); });
        f.frame();
        state.ResumeTiming();
    }
    if (!complete) {
        state.SkipWithError("the typed formula did not reach the editor");
        return;
    }
    state.counters["keys"] = static_cast<double>(ms.size());
    state.counters["p50_ms"] = typing::percentile(ms, 0.50);
    state.counters["p95_ms"] = typing::percentile(ms, 0.95);
    // The UI thread's own CPU time per key, which a loaded machine does
    // not stretch.
    state.counters["cpu_p50_ms"] = typing::percentile(cpu_ms, 0.50);
    state.counters["cpu_p95_ms"] = typing::percentile(cpu_ms, 0.95);
    state.counters["budget_ms"] = 8;
    state.counters["p95_within_budget"] = typing::percentile(ms, 0.95) <= 8 ? 1 : 0;
    state.counters["background_runs"] = recalc ? static_cast<double>(recalc->runs()) : 0;
}
BENCHMARK(BM_TypingFormulaInCell)->ArgName("variant")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// One composition round trip (a kana pre-edit, the queries, its commit,
// the queries) on the in-cell editor through the sheet's input handler,
// against the same round trip on bench/ui's bare buffer handler, in
// alternating chunks of the same run.
void BM_EditorCompositionRoundTrip(benchmark::State& state) {
    Fixture f;
    size_t middle = 0;
    const std::string text = bench_input::mixed_text(&middle);
    f.change([&](DataTable& t) {
        t.select_cell(3, 1, false);
        t.begin_edit(3, 1, text, false, false);
        t.edit.edit_cursor = middle;
    });
    f.window.focus(f.sheet.read().frame.focus_handle);
    f.frame();
    // The bare handler in a window of its own.
    ui::TestWindow bare(f.app, {200, 100});
    ui::FocusHandle focus = f.app.focus_handle();
    auto buffer = std::make_shared<bench_input::ByteBuffer>();
    buffer->text = text;
    buffer->cursor = middle;
    bare.set_root([&](ui::Window&, ui::App&) {
        return ui::div()
            .size_full()
            .track_focus(focus)
            .child(ui::canvas<int>(
                [&](const ui::Bounds&, ui::FrameCx& cx) {
                    cx.handle_input(focus, buffer);
                    return 0;
                },
                [](const ui::Bounds&, int&, ui::FrameCx&) {}))
            .into_any();
    });
    bare.draw();
    bare.focus(focus);
    ui::InputMethodEdit compose, commit;
    compose.preedit = "\xE3\x81\x8B";
    commit.commit = "\xE5\x8A\xA0";
    DataTable* sheet = nullptr;
    f.change([&](DataTable& t) { sheet = &t; });
    constexpr int kChunk = 20;
    double editor_ns = 0, bare_ns = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) {
            f.window.dispatch_input_method(compose);
            benchmark::DoNotOptimize(f.window.input_method_answer());
            f.window.dispatch_input_method(commit);
            benchmark::DoNotOptimize(f.window.input_method_answer());
            sheet->edit.edit_buffer.erase(sheet->edit.edit_cursor - 3, 3);
            sheet->edit.edit_cursor -= 3;
        }
        const auto t1 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) {
            bare.dispatch_input_method(compose);
            benchmark::DoNotOptimize(bare.input_method_answer());
            bare.dispatch_input_method(commit);
            benchmark::DoNotOptimize(bare.input_method_answer());
            buffer->text.erase(buffer->cursor - 3, 3);
            buffer->cursor -= 3;
        }
        const auto t2 = clock_type::now();
        editor_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bare_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double trips = static_cast<double>(state.iterations() * kChunk);
    if (sheet->edit.edit_buffer.size() != text.size()) state.SkipWithError("the composition did not reach the editor");
    state.counters["editor_us"] = editor_ns / trips / 1e3;
    state.counters["bare_us"] = bare_ns / trips / 1e3;
    state.counters["editor_over_bare"] = editor_ns / bare_ns;
}
BENCHMARK(BM_EditorCompositionRoundTrip)->Unit(benchmark::kMillisecond);
