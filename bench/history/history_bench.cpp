// Structural steps and their undo on a large sheet: 100,000 rows by 10
// columns (1,000,000 texts, 50,000 of them formulas), 200 merges and a style
// on every tenth row. Each figure is read against copying the sheet's maps
// once (texts, cell styles, cell store) in the same run: shared as a copy
// shares them, and element by element.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/history/history.h"
#include "datatable/tests/queue_host.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>

namespace {

using datatable::Cell;
using datatable::DataTable;
using datatable::testing::HostQueue;
using datatable::testing::QueueHost;

constexpr uint64_t kRows = 100'000;
constexpr uint64_t kCols = 10;

struct Fixture {
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    DataTable sheet{std::make_unique<QueueHost>(queue)};
    std::vector<uint64_t> scattered;

    Fixture() {
        auto styles = std::make_shared<datatable::CellStyleMap>();
        for (uint64_t r = 0; r < kRows; ++r) {
            for (uint64_t c = 0; c + 1 < kCols; ++c) sheet.set_cell_text(r, c, std::to_string(r * kCols + c));
            // Every other row ends in a formula over its own row and the next.
            if (r % 2 == 0)
                sheet.set_cell_text(r, kCols - 1, "=A" + std::to_string(r + 1) + "+B" + std::to_string(r + 2));
            else
                sheet.set_cell_text(r, kCols - 1, "t" + std::to_string(r));
            if (r % 10 == 0)
                for (uint64_t c = 0; c < kCols; ++c) (*styles)[Cell{r, c}] = 1;
        }
        sheet.format.cell_styles = std::move(styles);
        auto merges = std::make_shared<sheetcore::MergeMap>();
        for (uint64_t i = 0; i < 200; ++i) merges->add({i * 500 + 3, 4, 2, 2});
        sheet.format.merges = std::move(merges);
        sheet.refresh_formula_cache();
        settle();
        for (uint64_t i = 0; i < 1000; ++i) scattered.push_back(i * 97 + 11);
    }

    // Runs the background work (recalculations, dropped redo sides).
    void settle() { datatable::testing::drain(*queue, sheet); }
    void undo_settled() {
        settle();
        sheet.undo();
        settle();
    }
};

// Heap in use in MB: small blocks alone (what held_MB counts), or with the
// blocks taken by mmap as well.
double heap_mb(bool with_mapped) {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + (with_mapped ? m.hblkhd : 0)) / (1024.0 * 1024.0);
}

// The fixture with the heap it holds once built: the sheet's own size,
// against which the steps' memory is read.
struct MeasuredFixture {
    double before = heap_mb(false);
    double before_all = heap_mb(true);
    Fixture f;
    double sheet_mb = heap_mb(false) - before;
    double sheet_all_mb = heap_mb(true) - before_all;
};

MeasuredFixture& measured_fixture() {
    static MeasuredFixture m;
    return m;
}

Fixture& fixture() { return measured_fixture().f; }

// The peer: one copy of the texts, the cell styles and the cell store.
void BM_CopyMapsOnce(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto texts = std::make_shared<datatable::CellTextMap>(*f.sheet.content.cell_texts);
        auto styles = std::make_shared<datatable::CellStyleMap>(*f.sheet.format.cell_styles);
        auto store = std::make_shared<sheetcore::CellStore>(*f.sheet.content.cell_store);
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(styles);
        benchmark::DoNotOptimize(store);
    }
}

// The peer without sharing: the same maps copied element by element, each
// entry inserted into a fresh map and the cell store built afresh from the
// texts, the way a structural step had to before copies shared their parts.
void BM_DeepCopyMapsOnce(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto texts = std::make_shared<datatable::CellTextMap>();
        texts->reserve(f.sheet.content.cell_texts->size());
        for (const auto& [cell, text] : *f.sheet.content.cell_texts) texts->emplace(cell, text);
        auto styles = std::make_shared<datatable::CellStyleMap>();
        styles->reserve(f.sheet.format.cell_styles->size());
        for (const auto& [cell, id] : *f.sheet.format.cell_styles) styles->emplace(cell, id);
        auto store = std::make_shared<sheetcore::CellStore>();
        for (const auto& [cell, text] : *texts)
            store->set_text(static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col), text);
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(styles);
        benchmark::DoNotOptimize(store);
    }
}

void BM_Delete1000ScatteredRows(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.sheet.delete_rows_with_history(f.scattered);
        state.PauseTiming();
        f.undo_settled();
        state.ResumeTiming();
    }
}

void BM_UndoDelete(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.sheet.delete_rows_with_history(f.scattered);
        f.settle();
        state.ResumeTiming();
        f.sheet.undo();
        state.PauseTiming();
        f.settle();
        state.ResumeTiming();
    }
}

// Undoing a deletion that lay under another structural step, so it holds
// its change list only: the texts and registrations are made again from
// the sheet's.
void BM_UndoDeleteUnderAnother(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.sheet.delete_rows_with_history(f.scattered);
        f.settle();
        f.sheet.delete_rows_with_history({5});
        f.undo_settled();
        state.ResumeTiming();
        f.sheet.undo();
        state.PauseTiming();
        f.settle();
        f.sheet.history.redo_stack.clear();
        f.settle();
        state.ResumeTiming();
    }
}

void BM_RedoDelete(benchmark::State& state) {
    Fixture& f = fixture();
    f.sheet.delete_rows_with_history(f.scattered);
    f.undo_settled();
    for (auto _ : state) {
        f.sheet.redo();
        state.PauseTiming();
        f.undo_settled();
        state.ResumeTiming();
    }
}

void BM_InsertRowAt10(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.sheet.insert_blank_row(10);
        state.PauseTiming();
        f.undo_settled();
        state.ResumeTiming();
    }
}

// The refresh after a deletion: from the step until its recalculation has
// landed on the sheet.
void BM_DeleteUntilRecalcLands(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.sheet.delete_rows_with_history(f.scattered);
        f.settle();
        state.PauseTiming();
        f.sheet.undo();
        f.settle();
        state.ResumeTiming();
    }
}

void BM_UndoOneCellEdit(benchmark::State& state) {
    Fixture& f = fixture();
    uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        datatable::enter_cell_text(f.sheet, 5, 0, std::to_string(++n));
        f.settle();
        state.ResumeTiming();
        f.sheet.undo();
        state.PauseTiming();
        f.settle();
        state.ResumeTiming();
    }
}

void BM_FirstCommitAfterStructuralUndo(benchmark::State& state) {
    Fixture& f = fixture();
    uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.sheet.delete_rows_with_history(f.scattered);
        f.undo_settled();
        state.ResumeTiming();
        datatable::enter_cell_text(f.sheet, 5, 0, std::to_string(++n));
        state.PauseTiming();
        f.undo_settled();
        state.ResumeTiming();
    }
}

// Heap held by ten structural steps on the undo stack.
void BM_MemoryOfTenSteps(benchmark::State& state) {
    Fixture& f = fixture();
    double held = 0, held_all = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        const double before_all = heap_mb(true);
        for (int i = 0; i < 10; ++i) {
            f.sheet.delete_rows_with_history({static_cast<uint64_t>(i) * 1000 + 1});
            f.settle();
        }
        held = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
        held_all = heap_mb(true) - before_all;
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) f.sheet.undo();
        f.settle();
        f.sheet.history.redo_stack.clear();
        state.ResumeTiming();
    }
    state.counters["held_MB"] = held / (1024.0 * 1024.0);
    state.counters["sheet_MB"] = measured_fixture().sheet_mb;
    state.counters["held_all_MB"] = held_all;
    state.counters["sheet_all_MB"] = measured_fixture().sheet_all_mb;
}

// What the ten steps of BM_MemoryOfTenSteps hold, by owner: each member of
// the steps' snapshots is released in turn and the heap it gives back is
// counted (MB). The count spends the steps, so it runs last and the sheet
// keeps the ten deletions.
void BM_MemoryOfTenStepsByOwner(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) {
            f.sheet.delete_rows_with_history({static_cast<uint64_t>(i) * 1000 + 1});
            f.settle();
        }
        std::vector<std::shared_ptr<datatable::StructureSnapshot>> snaps;
        for (auto& e : f.sheet.history.undo_stack)
            if (e.structure) snaps.push_back(e.structure);
        auto release = [&](const char* name, auto&& drop) {
            malloc_trim(0);
            const double before = static_cast<double>(mallinfo2().uordblks);
            for (auto& s : snaps) drop(*s);
            state.counters[name] = (before - static_cast<double>(mallinfo2().uordblks)) / (1024.0 * 1024.0);
        };
        // The stack lets go of its steps; `snaps` alone holds them now.
        f.sheet.history.undo_stack.clear();
        release("texts", [](auto& s) { s.cell_texts.reset(); });
        release("values", [](auto& s) { s.cell_values.reset(); });
        release("store", [](auto& s) { s.cell_store.reset(); });
        release("graph", [](auto& s) { s.graph = datatable::FormulaGraph(); });
        release("fills", [](auto& s) { s.fill_groups.clear(); });
        release("styles", [](auto& s) { s.cell_styles.reset(); s.cell_type_flags.reset(); });
        release("spills", [](auto& s) { s.formula_cache.clear(); s.spill_anchors.reset(); s.spill_keys.reset(); });
        release("rest", [](auto& s) { s = datatable::StructureSnapshot(); });
        snaps.clear();
        f.settle();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_CopyMapsOnce)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DeepCopyMapsOnce)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Delete1000ScatteredRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UndoDelete)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UndoDeleteUnderAnother)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RedoDelete)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertRowAt10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DeleteUntilRecalcLands)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UndoOneCellEdit)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstCommitAfterStructuralUndo)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MemoryOfTenSteps)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryOfTenStepsByOwner)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
