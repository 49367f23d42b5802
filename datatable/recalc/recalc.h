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
#include <utility>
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

// The values after a run: the batch's own results over the values it
// started from, which are shared with the snapshot rather than copied. A
// seed Text is re-interned with the results, so every Text id found here
// belongs to the outcome's table.
class RunValues {
public:
    using value_type = std::pair<Cell, Value>;

    // One entry by value; end() is the iterator of no entry.
    class const_iterator {
    public:
        const value_type& operator*() const { return entry_; }
        const value_type* operator->() const { return &entry_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.found_ == b.found_ && (!a.found_ || a.entry_.first == b.entry_.first);
        }

    private:
        friend class RunValues;
        value_type entry_;
        bool found_ = false;
    };

    RunValues() = default;
    RunValues(ValueMap results, std::shared_ptr<const CellValueMap> seed)
        : results_(std::move(results)), seed_(std::move(seed)) {}

    const_iterator find(const Cell& cell) const;
    // Starts loading where find(cell) looks first, so that a run of finds
    // overlaps its memory waits; no effect on the contents.
    // Always inlined, as CellMap::prefetch is, or the call is dropped.
    [[gnu::always_inline]] void prefetch(const Cell& cell) const {
        if (cell.row <= UINT32_MAX && cell.col <= UINT32_MAX)
            results_.prefetch(static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col));
    }
    const_iterator end() const { return {}; }
    // The cell's value; throws std::out_of_range for a cell without one.
    const Value& at(const Cell& cell) const;
    size_t size() const;
    // Lets go of the shared seed, first copying in the seed's values of
    // `keep` (the cells a caller will still ask for). A sheet's job calls it
    // as soon as its run is done, so the sheet's value map is its own again
    // before the outcome is applied.
    void drop_seed(std::span<const Cell> keep);
    // Calls fn(Cell, const Value&) for every entry, in no defined order.
    template <class Fn>
    void for_each(Fn&& fn) const {
        results_.for_each([&](CellPos p, const Value& v) { fn(Cell{p.row, p.col}, v); });
        if (!seed_) return;
        for (const auto& [cell, v] : *seed_) {
            if (!in_results(cell)) fn(cell, v);
        }
    }

private:
    bool in_results(const Cell& cell) const {
        return cell.row <= UINT32_MAX && cell.col <= UINT32_MAX &&
               results_.contains(static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col));
    }

    ValueMap results_;
    std::shared_ptr<const CellValueMap> seed_;
};

struct RecalcResult {
    // Owns every Text id in `values`.
    StringTable strings;
    std::shared_ptr<RunValues> values;
};

// Runs the batch on the calling thread (and the pool). The batch's texts
// live in a table of the run's own, shared read-only with the workers; the
// calling thread's VM string table is empty when the run returns. An
// installed formula connection is removed again at the end.
RecalcResult run(const Snapshot& snapshot, RunStats* stats = nullptr);

}  // namespace datatable::recalc
