// Array results given back after a project load: 1,000 seeded SAMPLE
// anchors of 100 rows each restored from the texts the file saved, against
// the same anchors drawn anew (no saved texts) in the same run.
//
// BM_RestoreSavedSamples / BM_DrawSamplesAnew is the figure: restoring must
// be the cheaper.
#include "datatable/data_table.h"
#include "datatable/editing/array_restore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace datatable {
namespace {

class NullHost : public SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()>) override {}
};

constexpr uint64_t kAnchors = 1'000;
constexpr uint64_t kRows = 100;

struct Loaded {
    std::shared_ptr<const CellTextMap> texts;
    CellKeyed<std::string> saved_values;
};

// Column A holds 1 … 100; anchor k sits in row 0 of column k + 1 over its
// saved draw. Without `complete` the draw's last text is missing, so every
// anchor is drawn anew, the saved texts taken out first, as a load of such
// a file does.
Loaded loaded_sheet(bool complete) {
    auto texts = std::make_shared<CellTextMap>();
    Loaded l;
    for (uint64_t r = 0; r < kRows; ++r) (*texts)[Cell{r, 0}] = std::to_string(r + 1);
    for (uint64_t k = 0; k < kAnchors; ++k) {
        const uint64_t col = k + 1;
        (*texts)[Cell{0, col}] = "=SAMPLE(A1:A100, 100, seed=" + std::to_string(k + 1) + ")";
        l.saved_values[Cell{0, col}] = std::to_string((k * 7) % kRows + 1);
        for (uint64_t r = 1; r < (complete ? kRows : kRows - 1); ++r)
            (*texts)[Cell{r, col}] = std::to_string((k * 31 + r * 17) % kRows + 1);
    }
    l.texts = std::move(texts);
    return l;
}

void run(benchmark::State& state, bool complete) {
    const Loaded l = loaded_sheet(complete);
    const SavedArrayBlocks no_blocks;
    for (auto _ : state) {
        state.PauseTiming();
        auto sheet = std::make_unique<DataTable>(std::make_unique<NullHost>());
        sheet->content.cell_texts = l.texts;
        sheet->rebuild_cell_store();
        state.ResumeTiming();
        restore_array_results(*sheet, l.saved_values, no_blocks);
        benchmark::DoNotOptimize(sheet->spill.formula_cache.size());
        state.PauseTiming();
        if (sheet->spill.formula_cache.size() != kAnchors || sheet->spill.spill_anchors->size() != kAnchors * (kRows - 1)) {
            std::fprintf(stderr, "blocks %zu spilled %zu anchor shows %s\n", sheet->spill.formula_cache.size(),
                         sheet->spill.spill_anchors->size(), sheet->stored_value_text(0, 1).c_str());
            state.SkipWithError("not every anchor got its block");
            break;
        }
        sheet.reset();
        state.ResumeTiming();
    }
    state.counters["anchors"] = kAnchors;
}

void BM_RestoreSavedSamples(benchmark::State& state) { run(state, true); }
void BM_DrawSamplesAnew(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_RestoreSavedSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSamplesAnew)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace datatable
