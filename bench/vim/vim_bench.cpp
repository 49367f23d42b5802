// Vim mode on the user's path, keys through the grid's key-down listener:
// "/" finding nothing on 1,000 rows by 1,000 filled columns, against a
// plain lower-cased substring scan of the same texts in the same run: held
// in one vector (`ratio`) and read from the sheet's text map
// (`ratio_map`); ":%s/a/b/g" over 100,000 cells, against writing the same
// changes with write_texts in one batch (`ratio`).
#include "datatable/data_table.h"
#include "datatable/keys/vim.h"
#include "datatable/tests/queue_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using datatable::Cell;
using datatable::DataTable;
using datatable::testing::HostQueue;
using datatable::testing::QueueHost;
using Clock = std::chrono::steady_clock;

// Times two Vim commands typed as keystrokes into a sheet, next to plain code doing comparable
// work on the same cells. VimSheet fills the sheet, turns Vim mode on and feeds keys to the
// key-down handler; settle drains the host queue, which the benchmarks keep outside their own
// timed spans. One sheet serves all iterations of a benchmark, so each round has to leave it ready
// for the next. Times are summed in seconds and reported per iteration in milliseconds, while the
// ratios divide the sums.
struct VimSheet {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable sheet{std::make_unique<QueueHost>(queue)};
    std::shared_ptr<datatable::GridKeyConfig> config = std::make_shared<datatable::GridKeyConfig>();

    // Texts are the prefix plus a row-major number, so no two cells are alike: with 1,000 columns,
    // row 2, column 3 holds "Cell 2003".
    VimSheet(uint64_t rows, uint64_t cols, const std::string& prefix) {
        config->vim_mode = true;
        sheet.keys.config = [c = config] { return std::shared_ptr<const datatable::GridKeyConfig>(c); };
        std::vector<datatable::CellWrite> batch;
        batch.reserve(rows * cols);
        for (uint64_t r = 0; r < rows; ++r)
            for (uint64_t c = 0; c < cols; ++c) batch.push_back({Cell{r, c}, prefix + std::to_string(r * cols + c)});
        sheet.write_texts(batch, false);
        // Gives a known start whatever the fill left behind; the search benchmark later compares
        // the cursor with this cell.
        sheet.view.cursor = Cell{0, 0};
        sheet.view.selection_anchor.reset();
        settle();
    }
    void settle() { datatable::testing::drain(*queue, sheet); }
    // Sends one event per byte, so text must be ASCII; a multi-byte character would be split into
    // several keys.
    void keys(std::string_view text) {
        for (char c : text) {
            ui::Keystroke k;
            k.key = std::string(1, c);
            k.key_char = k.key;
            sheet.handle_key_down(ui::KeyDownEvent{k, false});
        }
    }
    // Sets only the key name and no key_char, unlike the typed characters above.
    void enter() {
        ui::Keystroke k;
        k.key = "enter";
        sheet.handle_key_down(ui::KeyDownEvent{k, false});
    }
};

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void BM_VimSearchNoMatch(benchmark::State& state) {
    constexpr uint64_t kRows = 1000, kCols = 1000;
    VimSheet s(kRows, kCols, "Cell ");
    // Copied before any timing, so the first scan pays for reading strings in a vector and not for
    // walking the sheet's map.
    std::vector<std::string> texts;
    texts.reserve(kRows * kCols);
    for (const auto& [cell, text] : *s.sheet.content.cell_texts) texts.push_back(text);
    // Must match the text typed after the slash below. It is already lower case, so only the cell
    // texts need lowering, and no "Cell N" text contains it, so both scans visit all 1,000,000
    // cells.
    const std::string needle = "no such text";
    double vim = 0, scan = 0, map_scan = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        s.keys("/no such text");
        s.enter();
        vim += seconds_since(t0);
        t0 = Clock::now();
        size_t hits = 0;
        std::string lowered;
        for (const std::string& text : texts) {
            // The buffer is reused across cells to spare allocations, and must have its full
            // length first because transform writes through begin().
            lowered.resize(text.size());
            std::transform(text.begin(), text.end(), lowered.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
            hits += lowered.find(needle) != std::string::npos;
        }
        benchmark::DoNotOptimize(hits);
        scan += seconds_since(t0);
        t0 = Clock::now();
        for (const auto& [cell, text] : *s.sheet.content.cell_texts) {
            lowered.resize(text.size());
            std::transform(text.begin(), text.end(), lowered.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
            hits += lowered.find(needle) != std::string::npos;
        }
        benchmark::DoNotOptimize(hits);
        map_scan += seconds_since(t0);
    }
    // A match elsewhere would have moved the cursor, so an unmoved one shows that the search found
    // nothing.
    if (s.sheet.view.cursor != Cell{0, 0}) state.SkipWithError("the search moved the cursor");
    state.counters["vim_ms"] = vim * 1e3 / static_cast<double>(state.iterations());
    state.counters["scan_ms"] = scan * 1e3 / static_cast<double>(state.iterations());
    state.counters["map_scan_ms"] = map_scan * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = vim / scan;
    state.counters["ratio_map"] = vim / map_scan;
}
BENCHMARK(BM_VimSearchNoMatch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VimSubstituteWholeSheet(benchmark::State& state) {
    constexpr uint64_t kRows = 1000, kCols = 100;
    VimSheet s(kRows, kCols, "a");
    double vim = 0, batch = 0;
    // Flips each round: the first turns "a17" into "b17", the second turns it back. Every
    // substitution thus finds one match per cell without refilling the sheet.
    bool to_b = true;
    for (auto _ : state) {
        const std::string from = to_b ? "a" : "b", to = to_b ? "b" : "a";
        auto t0 = Clock::now();
        s.keys(":%s/" + from + "/" + to + "/g");
        s.enter();
        vim += seconds_since(t0);
        // Pausing affects only the library's own time; vim and batch come from the separate clock.
        state.PauseTiming();
        // Runs the work queued by the substitution before the text is read and before the batch is
        // timed.
        s.settle();
        // Samples the last cell only: after a round to "b" it should read "b99999".
        if (s.sheet.cell_input_text(kRows - 1, kCols - 1).substr(0, 1) != to) state.SkipWithError("not substituted");
        // Drops the undo entries gathered so far, so they do not pile up over the rounds.
        s.sheet.history.undo_stack.clear();
        // The same changes back and forth in one batch.
        std::vector<datatable::CellWrite> writes;
        writes.reserve(kRows * kCols);
        // Built from the old letter, so the timed batch changes every cell back and does not
        // rewrite equal text.
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) writes.push_back({Cell{r, c}, from + std::to_string(r * kCols + c)});
        state.ResumeTiming();
        t0 = Clock::now();
        s.sheet.write_texts(writes, false);
        batch += seconds_since(t0);
        state.PauseTiming();
        // Put the substituted texts back for the next round.
        for (auto& w : writes) (*w.text)[0] = to[0];
        s.sheet.write_texts(writes, false);
        // Drained while paused, so this work does not run into the next round's substitution.
        s.settle();
        to_b = !to_b;
        state.ResumeTiming();
    }
    state.counters["vim_ms"] = vim * 1e3 / static_cast<double>(state.iterations());
    state.counters["batch_ms"] = batch * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = vim / batch;
}
// Two iterations cover one substitution in each direction.
BENCHMARK(BM_VimSubstituteWholeSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
