// Whole-column sheet commands on large data sets, each against the plain
// library form of the same work in the same run: Remove Duplicates on
// 1,000,000 rows × 5 columns (30 % repeats) against a hash set of the rows'
// joined texts, a filter value list over 1,000,000 rows with 10,000
// distinct texts against sorting and de-duplicating them, and auto-fit of a
// column of 100,000 texts with the text system's real glyph metrics.
#include "datatable/data_table.h"
#include "datatable/render/text_measure.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>

namespace {

using datatable::DataTable;
using datatable::Dataset;
using datatable::TextRow;

// Background work runs inside the call that spawns it, so when a timed command hands work off, its
// cost still counts towards that command.
class QuietHost : public datatable::SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override {
        // Run it here and drop its UI step: nothing a benchmark reads.
        (void)work();
    }
};

// Peak resident memory of the process so far, MiB.
double peak_mib() {
    // This is a Linux file with the figure in kB: a VmHWM of 2097152 kB returns 2048. The result
    // is 0 when the file or the line is absent. As a high-water mark it also covers benchmarks
    // that ran earlier in the same process.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// `rows` data rows of 5 columns; about 30 % repeat an earlier row.
std::vector<TextRow> duplicate_rows(size_t rows) {
    // The fixed seed gives the sheet command and its hash-set peer identical rows, so their
    // removed counters can be compared.
    std::mt19937_64 rng(42);
    std::vector<TextRow> out;
    out.reserve(rows);
    for (size_t i = 0; i < rows; ++i) {
        // Remainders 0, 1 and 2 out of ten give the 30 %. The first row has nothing to repeat, and
        // without the i > 0 test the index would be taken modulo zero. The row copied may itself
        // be a repeat.
        if (i > 0 && rng() % 10 < 3) {
            out.push_back(out[rng() % out.size()]);
            continue;
        }
        TextRow r;
        // With a million values in each of five columns, two fresh rows hardly ever match by
        // chance, so the repeats are practically just the copied rows.
        for (int c = 0; c < 5; ++c) r.push_back("v" + std::to_string(rng() % 1'000'000) + "-" + std::to_string(c));
        out.push_back(std::move(r));
    }
    return out;
}

std::shared_ptr<Dataset> data_set(std::vector<TextRow> rows) {
    std::vector<std::string> header;
    // The header width is taken from the first row, so the rows must not be empty.
    for (size_t c = 0; c < rows.front().size(); ++c) header.push_back("c" + std::to_string(c));
    return std::make_shared<Dataset>(Dataset::from_rows("bench", std::move(header), std::move(rows)));
}

constexpr size_t kRows = 1'000'000;

void BM_RemoveDuplicates(benchmark::State& state) {
    const std::vector<TextRow> rows = duplicate_rows(kRows);
    uint64_t removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DataTable sheet(std::make_unique<QuietHost>());
        // The command changes the sheet, so each iteration loads a fresh copy of the rows while
        // the timer is paused.
        sheet.load_dataset(data_set(rows));
        sheet.view.cursor = datatable::Cell{0, 0};
        sheet.view.selection_anchor.reset();
        state.ResumeTiming();
        // A command that returns no count shows up as 0 in the removed counter.
        removed = sheet.remove_duplicate_rows().value_or(0);
        state.PauseTiming();
        // Replacing the loaded sheet with an empty one frees the million rows while the timer is
        // paused. Otherwise the destructor would do it at the end of the iteration, after timing
        // has resumed.
        sheet = DataTable(std::make_unique<QuietHost>());
        state.ResumeTiming();
    }
    state.counters["removed"] = static_cast<double>(removed);
    state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: one joined key per row in a hash set.
void BM_RemoveDuplicatesPeer(benchmark::State& state) {
    const std::vector<TextRow> rows = duplicate_rows(kRows);
    uint64_t repeats = 0;
    for (auto _ : state) {
        std::unordered_set<std::string> seen;
        std::vector<uint64_t> dup;
        std::string key;
        for (size_t i = 0; i < rows.size(); ++i) {
            // The same key string is reused for every row, so its buffer need not be allocated
            // anew each time.
            key.clear();
            for (const std::string& t : rows[i]) {
                key += t;
                // The separator keeps cell boundaries in the key. Without it, the cells ab and c
                // would join to the same text as a and bc, and different rows would count as
                // repeats.
                key += '\x1f';
            }
            // The insert fails when the key is already present, so the first occurrence is kept
            // and only later rows are recorded.
            if (!seen.insert(key).second) dup.push_back(i);
        }
        repeats = dup.size();
        benchmark::DoNotOptimize(dup.data());
    }
    state.counters["removed"] = static_cast<double>(repeats);
}
BENCHMARK(BM_RemoveDuplicatesPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<TextRow> filter_rows(size_t rows) {
    std::mt19937_64 rng(7);
    std::vector<TextRow> out;
    out.reserve(rows);
    // A million draws from 10,000 numbers leave practically none out, so both filter benchmarks
    // should report about 10,000 values.
    for (size_t i = 0; i < rows; ++i) out.push_back(TextRow{"value " + std::to_string(rng() % 10'000)});
    return out;
}

void BM_RefillFilterValues(benchmark::State& state) {
    DataTable sheet(std::make_unique<QuietHost>());
    sheet.load_dataset(data_set(filter_rows(kRows)));
    sheet.view.cursor = datatable::Cell{0, 0};
    sheet.view.selection_anchor.reset();
    // The filter is created once before the loop, so only the refilling of column 0 is timed. The
    // counter at the end reads that same column.
    sheet.create_filter();
    for (auto _ : state) {
        sheet.refill_filter_values(0);
        benchmark::DoNotOptimize(sheet.filter.columns.get());
    }
    state.counters["values"] = static_cast<double>(sheet.filter.columns->at(0).values.size());
}
BENCHMARK(BM_RefillFilterValues)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefillFilterValuesPeer(benchmark::State& state) {
    std::vector<std::string> texts;
    // The loop keeps the temporary vector alive until it ends, so the texts can be moved out of
    // its rows instead of copied.
    for (TextRow& r : filter_rows(kRows)) texts.push_back(std::move(r[0]));
    size_t n = 0;
    for (auto _ : state) {
        // Sorting changes the vector, so each iteration needs its own unsorted copy, and making
        // that copy is part of the measured time.
        std::vector<std::string> copy = texts;
        std::sort(copy.begin(), copy.end());
        // unique() drops only neighbouring equals, which is why the sort comes first: a, b, a
        // sorts to a, a, b and is cut to a, b.
        copy.erase(std::unique(copy.begin(), copy.end()), copy.end());
        n = copy.size();
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["values"] = static_cast<double>(n);
}
BENCHMARK(BM_RefillFilterValuesPeer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AutofitColumn(benchmark::State& state) {
    ui::ensure_platform();
    ui::TextSystem text;
    datatable::render::UiTextMetrics metrics(text);
    std::vector<TextRow> rows;
    std::mt19937_64 rng(3);
    // The number has one to five digits, so the texts differ in width and the column has no single
    // length to fit.
    for (size_t i = 0; i < 100'000; ++i) rows.push_back(TextRow{"Customer " + std::to_string(rng() % 100'000) + " West"});
    DataTable sheet(std::make_unique<QuietHost>());
    sheet.load_dataset(data_set(std::move(rows)));
    float width = 0;
    for (auto _ : state) {
        // Every pass starts from the same cell with no selection, whatever the previous pass left
        // behind.
        sheet.view.cursor = datatable::Cell{0, 0};
        sheet.view.selection_anchor.reset();
        sheet.autofit_col_widths(metrics, "");
        width = sheet.view.col_widths[0];
        state.PauseTiming();
        // Undo entries are dropped while the timer is paused, so the history does not grow from
        // one pass to the next and clearing it costs no measured time.
        sheet.history.undo_stack.clear();
        state.ResumeTiming();
    }
    state.counters["width_px"] = width;
}
BENCHMARK(BM_AutofitColumn)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
