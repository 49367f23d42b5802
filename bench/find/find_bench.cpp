// The find bar in the real window object, drawn offscreen at 1280 x 800.
//
// BM_FindAllSheet: a search of an in-memory sheet of 1,000,000 texts
// (100,000 rows by 10 columns) for a case-insensitive query that 1,500 of
// them hold, as the bar runs it when typing pauses
// (`VantorApp::refresh_find_matches`). `ms` is one search; `naive_ms` is a
// loop over the same texts lowered beforehand with std::string_view::find,
// in the same run; `ratio` is ms / naive_ms; `of_100ms` is ms as a share of
// a 100 ms UI-thread budget.
//
// BM_ReplaceAll1000: one Replace All over 1,000 hits of a sheet of 100,000
// texts (`find_replace::replace_matches`: the write path, one undo step,
// one recalculation, the search again), the texts typed into the bar's
// inputs. `ms` and `of_16_7ms` against a 16.7 ms frame. `/held:1` runs
// it while a reader keeps the sheet's text, value and result-string maps,
// as the last frame's row builder did until a write let go of it: every
// chunk written into is then copied first (the earlier figure). Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bench/app/offscreen_window.h"
#include "formula-vm/text.h"
#include "platform/widgets/text_input.h"
#include "src/actions/find_replace.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
using Window = bench_window::OffscreenWindow;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

constexpr uint64_t kCols = 10;

// Texts "Item <i>", of which every `every`-th holds "NeedLE <i>".
std::string text_of(uint64_t i, uint64_t every) {
    return i % every == 0 ? "NeedLE " + std::to_string(i) : "Item " + std::to_string(i);
}

void fill(Window& w, uint64_t texts, uint64_t every) {
    w.tab_sheet(0).update(w.app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        for (uint64_t i = 0; i < texts; ++i) t.set_cell_text(i / kCols, i % kCols, text_of(i, every));
        scx.notify();
    });
    w.settle();
}

// The bar with its two inputs holding the texts, as typed: Replace reads
// the inputs, and opening the bar prefills the search input with the
// cursor cell's text.
void open_bar(Window& w, const std::string& query, const std::string& replacement) {
    w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_find_bar(true, &w.win(), cx);
        const auto put = [&](const std::optional<ui::Entity<widgets::TextInput>>& input, const std::string& text) {
            if (!input) return;
            input->update(cx.app(), [&](widgets::TextInput& i, ui::Context<widgets::TextInput>& icx) {
                i.set_text(text, icx);
            });
        };
        put(a.find_bar.search_input, query);
        put(a.find_bar.replace_input, replacement);
        a.find_bar.query = query;
        a.find_bar.replacement = replacement;
        // The typing's pending search is the one the benchmark runs itself.
        a.find_bar.search_task = ui::Task<void>();
    });
}

void BM_FindAllSheet(benchmark::State& state) {
    constexpr uint64_t kTexts = 1'000'000;
    constexpr uint64_t kEvery = kTexts / 1500;  // 1,500 matches (and a few more from the remainder)
    Window w("find");
    fill(w, kTexts, kEvery + 1);
    open_bar(w, "needle", "");
    std::vector<std::string> lowered;
    lowered.reserve(kTexts);
    for (uint64_t i = 0; i < kTexts; ++i) lowered.push_back(vm::unicode_lower(text_of(i, kEvery + 1)));

    double ms = 0, naive_ms = 0;
    uint64_t n = 0, hits = 0, naive_hits = 0;
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_find_matches(cx); });
        ms += ms_since(t);
        hits = w.tab_sheet(0).read().search.search_hits.size();
        t = Clock::now();
        naive_hits = 0;
        for (const std::string& s : lowered)
            if (std::string_view(s).find("needle") != std::string_view::npos) ++naive_hits;
        benchmark::DoNotOptimize(naive_hits);
        naive_ms += ms_since(t);
        ++n;
    }
    state.counters["ms"] = ms / n;
    state.counters["naive_ms"] = naive_ms / n;
    state.counters["ratio"] = ms / naive_ms;
    state.counters["of_100ms"] = ms / n / 100.0;
    state.counters["hits_kept"] = static_cast<double>(hits);
    state.counters["matches"] = static_cast<double>(naive_hits);
}
BENCHMARK(BM_FindAllSheet)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReplaceAll1000(benchmark::State& state) {
    const bool held = state.range(0) != 0;
    constexpr uint64_t kTexts = 100'000;
    Window w("replace");
    fill(w, kTexts, 100);
    double ms = 0, holders = 0;
    uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        open_bar(w, "needle", "pin");
        w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_find_matches(cx); });
        if (w.tab_sheet(0).read().search.search_hits.size() != 1000) state.SkipWithError("expected 1,000 hits");
        struct Held {
            std::shared_ptr<const datatable::CellTextMap> texts;
            std::shared_ptr<const datatable::CellValueMap> values;
            std::shared_ptr<const sheetcore::StringTable> strings;
        };
        holders = static_cast<double>(w.tab_sheet(0).read().content.cell_texts.use_count());
        std::optional<Held> reader;
        if (held) {
            const datatable::CellContent& c = w.tab_sheet(0).read().content;
            reader = Held{c.cell_texts, c.cell_values, c.formula_result_strings};
        }
        state.ResumeTiming();
        const Clock::time_point t = Clock::now();
        w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            find_replace::replace_matches(a, &w.win(), cx);
        });
        ms += ms_since(t);
        ++n;
        state.PauseTiming();
        reader.reset();
        // Every hit replaced: the search after it finds none.
        if (!w.tab_sheet(0).read().search.search_hits.empty()) state.SkipWithError("hits left after Replace All");
        // Back to the texts with the query for the next round.
        w.tab_sheet(0).update(w.app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.undo();
            scx.notify();
        });
        w.settle();
        state.ResumeTiming();
    }
    state.counters["ms"] = ms / n;
    state.counters["of_16_7ms"] = ms / n / 16.7;
    // Holders of the text map just before the last Replace All, the sheet
    // included (and the benchmark's reader with held:1).
    state.counters["map_holders"] = holders;
}
BENCHMARK(BM_ReplaceAll1000)->ArgName("held")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
