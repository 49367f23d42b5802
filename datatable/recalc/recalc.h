// The recalculation run of one batch: levels in order, each either cell by
// cell on the calling thread or, when it is large, in chunks of 128 cells on
// the oneTBB worker pool; filled-down runs (fill groups) run with one
// program either way. The outcome is
// one value map together with the string table that owns its texts.
#pragma once

#include "datatable/recalc/eval_snapshot.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace datatable::recalc {

// Cells per chunk, and the largest level still evaluated on the calling
// thread: below that the hand-over to the pool costs more than it saves.
inline constexpr std::size_t kChunkCells = 128;
inline constexpr std::size_t kSequentialMaxCells = 255;

// One cell's outcome on a worker: a Text as an owned string, since the
// worker's string table does not outlive the chunk.
struct ChunkResult {
    Cell cell;
    std::variant<Value, std::string> result;
};

struct CellValue {
    Cell cell;
    Value value;
};

// Optional record of how a level was cut, for tests: cells per chunk in
// chunk order (each chunk writes only its own entry; the cells evaluated
// alone come first, then the slices of fill-group runs), and the runs.
struct ChunkTrace {
    std::vector<std::size_t> chunk_sizes;
    std::size_t group_runs = 0;
};

// One chunk on the current thread: the thread's VM string table is swapped
// for a fresh one for the chunk and the previous one is put back afterwards,
// also when the thread is the caller's own. Text ids of `results` belong to
// `result_strings`, which every worker only reads.
std::vector<ChunkResult> evaluate_chunk(std::span<const Cell> cells, const Snapshot& snapshot,
                                        const BatchResults& results);

// One level on the pool, Text ids in the calling thread's VM string table:
// the cells evaluated alone in the level's order, then the fill-group runs
// that apply (each in slices of up to kChunkCells members). Cells without a
// result are left out. The
// results' string table must not be the calling thread's VM table (workers
// read it while the caller's thread may take chunks).
std::vector<CellValue> evaluate_chunks(std::span<const Cell> level, const Snapshot& snapshot,
                                       const BatchResults& results, ChunkTrace* trace = nullptr);

// The same over a plain result map whose Text ids belong to
// `result_strings`, or to the calling thread's VM string table when it is
// null (a copy of that table is then shared with the workers).
std::vector<CellValue> evaluate_chunks(std::span<const Cell> level, const Snapshot& snapshot,
                                       const ValueMap& results, const StringTable* result_strings = nullptr,
                                       ChunkTrace* trace = nullptr);

// Whether the machine may run a fill group as one call: the first cell's
// program, shifted row by row, never reads a cell of the group itself (a
// running total filled down reads the member above and is refused).
bool fill_group_is_independent(const vm::Program& program, const FillGroup& group);

// How run evaluated the batch, for tests and benchmarks.
struct RunStats {
    std::size_t parallel_levels = 0;
    std::size_t sequential_levels = 0;
    std::size_t group_calls = 0;
    std::vector<std::size_t> chunk_sizes;  // of every parallel level, in order
};

struct RecalcResult {
    // Owns every Text id in `values`.
    StringTable strings;
    std::shared_ptr<const CellValueMap> values;
};

// Runs the batch on the calling thread (and the pool). The batch's texts
// live in a table of the run's own, shared read-only with the workers; the
// calling thread's VM string table is empty when the run returns. An
// installed formula connection is removed again at the end.
RecalcResult run(const Snapshot& snapshot, RunStats* stats = nullptr);

}  // namespace datatable::recalc
