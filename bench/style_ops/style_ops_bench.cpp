// Bold over A1:J100000 (1,000,000 cells, half of them with a style of their
// own from 8 ids) and its undo, read against inserting the same 1,000,000
// ids into a fresh cell style map in the same run; Clear Contents of
// A1:J100000 (1,000,000 texts) and its undo, read against copying the
// sheet's cell texts once and against writing them into a fresh text map.
#include "datatable/data_table.h"
#include "datatable/tests/queue_host.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using datatable::Cell;
using datatable::DataTable;
using datatable::testing::HostQueue;
using datatable::testing::QueueHost;
using sheetcore::StyleChange;

constexpr uint64_t kRows = 100'000;
constexpr uint64_t kCols = 10;

struct Fixture {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable sheet{std::make_unique<QueueHost>(queue)};

    Fixture() {
        auto& styles = sheetcore::writable_style_sheet(sheet.format.style_sheet);
        for (uint8_t i = 0; i < 8; ++i) {
            sheetcore::Style s;
            s.align = static_cast<uint8_t>(i % 4);
            s.vertical_align = static_cast<uint8_t>(i / 4);
            s.locked = true;
            (void)styles.intern(s);
        }
        auto ids = std::make_shared<datatable::CellStyleMap>();
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c)
                if ((r + c) % 2 == 0) (*ids)[Cell{r, c}] = static_cast<uint16_t>(1 + (r * kCols + c) % 8);
        sheet.format.cell_styles = std::move(ids);
        sheet.view.selection_anchor = Cell{0, 0};
        sheet.view.cursor = Cell{kRows - 1, kCols - 1};
    }
    void bold() { sheet.apply_style_to_selection(StyleChange::with_flag(StyleChange::Kind::Bold, true)); }
    void settle() { datatable::testing::drain(*queue, sheet); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_InsertIdsIntoFreshMap(benchmark::State& state) {
    for (auto _ : state) {
        datatable::CellStyleMap map;
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) map[Cell{r, c}] = static_cast<uint16_t>(1 + (r + c) % 8);
        benchmark::DoNotOptimize(map.size());
    }
}

void BM_BoldSelection(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.bold();
        state.PauseTiming();
        f.sheet.undo();
        f.settle();
        state.ResumeTiming();
    }
}

void BM_BoldSelectionUndo(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.bold();
        f.settle();
        state.ResumeTiming();
        f.sheet.undo();
    }
}

struct TextFixture {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable sheet{std::make_unique<QueueHost>(queue)};

    TextFixture() {
        std::vector<datatable::CellWrite> batch;
        batch.reserve(kRows * kCols);
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c)
                batch.push_back(datatable::CellWrite{Cell{r, c}, std::to_string(r * kCols + c)});
        sheet.write_texts(batch, false);
        sheet.view.selection_anchor = Cell{0, 0};
        sheet.view.cursor = Cell{kRows - 1, kCols - 1};
    }
    void settle() { datatable::testing::drain(*queue, sheet); }
};

TextFixture& text_fixture() {
    static TextFixture f;
    return f;
}

void BM_CopyCellTexts(benchmark::State& state) {
    TextFixture& f = text_fixture();
    for (auto _ : state) {
        datatable::CellTextMap copy(*f.sheet.content.cell_texts);
        benchmark::DoNotOptimize(copy.size());
    }
}

void BM_ClearContents(benchmark::State& state) {
    TextFixture& f = text_fixture();
    for (auto _ : state) {
        f.sheet.clear_selection_contents();
        state.PauseTiming();
        f.settle();
        f.sheet.undo();
        f.settle();
        state.ResumeTiming();
    }
}

void BM_ClearContentsUndo(benchmark::State& state) {
    TextFixture& f = text_fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.sheet.clear_selection_contents();
        f.settle();
        state.ResumeTiming();
        f.sheet.undo();
        state.PauseTiming();
        f.settle();
        state.ResumeTiming();
    }
}

// The same undo of a step that kept no cell store ids: every text is
// interned again, as an undo did before the step kept them.
void BM_ClearContentsUndoInterning(benchmark::State& state) {
    TextFixture& f = text_fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.sheet.clear_selection_contents();
        f.settle();
        f.sheet.history.undo_stack.back().text_ids.clear();
        state.ResumeTiming();
        f.sheet.undo();
        state.PauseTiming();
        f.settle();
        state.ResumeTiming();
    }
}

// The peer of the undo: the same 1,000,000 texts written into a fresh text
// map (copying the map shares its chunks, so it no longer costs a pass over
// the texts).
void BM_InsertTextsIntoFreshMap(benchmark::State& state) {
    TextFixture& f = text_fixture();
    std::vector<std::pair<Cell, std::string>> texts(f.sheet.content.cell_texts->begin(),
                                                   f.sheet.content.cell_texts->end());
    for (auto _ : state) {
        datatable::CellTextMap map;
        map.reserve(texts.size());
        for (const auto& [cell, text] : texts) map.insert_or_assign(cell, text);
        benchmark::DoNotOptimize(map.size());
    }
}

BENCHMARK(BM_CopyCellTexts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertTextsIntoFreshMap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ClearContents)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClearContentsUndo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClearContentsUndoInterning)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertIdsIntoFreshMap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BoldSelection)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BoldSelectionUndo)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
