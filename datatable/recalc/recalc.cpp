#include "datatable/recalc/recalc.h"

#include "formula-vm/machine.h"
#include "formula-vm/vm.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace datatable::recalc {

namespace {

// Puts a fresh VM string table in place for a scope and the previous one
// back on every way out. The previous table is rebuilt by interning its
// texts in id order, which gives every text its old id back: ids are dense
// in first-intern order. On a pool worker the previous table is empty and
// this costs nothing; on the caller's thread it keeps the batch's texts
// alive while the thread helps with a chunk.
class FreshStringTable {
public:
    FreshStringTable() : saved_(vm::take_strings()) {}
    ~FreshStringTable() {
        vm::reset_strings();
        for (const sheetcore::SharedText& text : saved_.texts()) vm::intern(*text);
    }
    FreshStringTable(const FreshStringTable&) = delete;
    FreshStringTable& operator=(const FreshStringTable&) = delete;

private:
    StringTable saved_;
};

// Installs the batch's formula connection on this thread for a scope.
class ConnectionScope {
public:
    explicit ConnectionScope(const FormulaConnection* connection) : connection_(connection) {
        if (connection_ && connection_->install) connection_->install();
    }
    ~ConnectionScope() {
        if (connection_ && connection_->remove) connection_->remove();
    }
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

private:
    const FormulaConnection* connection_;
};

bool same_instr(const vm::Instr& a, const vm::Instr& b, uint32_t row_shift) {
    if (a.op != b.op || a.flag != b.flag || a.col_abs != b.col_abs || a.small != b.small || a.index != b.index ||
        a.cmp[0] != b.cmp[0] || a.cmp[1] != b.cmp[1] || a.col != b.col || a.row1 != b.row1 || a.col1 != b.col1) {
        return false;
    }
    const uint64_t want_row = a.op == vm::Opcode::LoadCell && !a.row_abs() ? uint64_t{a.row} + row_shift : a.row;
    if (b.row != want_row) return false;
    return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
}

// Whether `member` is `first` with every relative cell read moved down by
// `shift` rows: only then does the group call give the member's own value.
bool is_shifted_copy(const vm::Program& first, const vm::Program& member, uint32_t shift) {
    if (member.general || first.code.size() != member.code.size() || first.strings != member.strings ||
        first.sheets != member.sheets) {
        return false;
    }
    for (size_t i = 0; i < first.code.size(); ++i) {
        if (!same_instr(first.code[i], member.code[i], shift)) return false;
    }
    return true;
}

bool in_u32(const Cell& c) { return c.row <= UINT32_MAX && c.col <= UINT32_MAX; }

template <class Map>
const typename Map::mapped_type* find_in(const Map& map, const Cell& cell) {
    const auto it = map.find(cell);
    return it == map.end() ? nullptr : &it->second;
}

bool rows_overlap(uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) { return a0 <= b1 && b0 <= a1; }

// The group call for a level's fill group, when every member is in the
// level, has its text and program, has no fixed result, and the program
// neither reads the group nor differs from a shifted copy.
bool group_applies(const Snapshot& s, const FillGroup& g, const vm::Program& first, const CellMap<char>& level_cells) {
    if (!g.enabled || g.count < 16 || first.general) return false;
    if (uint64_t{g.first_row} + g.count - 1 > UINT32_MAX) return false;
    if (!fill_group_is_independent(first, g)) return false;
    for (uint32_t j = 0; j < g.count; ++j) {
        const uint32_t row = g.first_row + j;
        const Cell cell{row, g.column};
        if (!level_cells.contains(row, g.column) || !s.texts || !s.texts->contains(cell) ||
            s.fixed_results.contains(cell)) {
            return false;
        }
        const vm::Program* member = find_in(*s.programs, cell);
        if (member == nullptr || (j > 0 && !is_shifted_copy(first, *member, j))) return false;
    }
    return true;
}

void evaluate_sequential(std::span<const Cell> level, const Snapshot& s, const BatchResults& working,
                         std::vector<CellValue>& out, RunStats* stats) {
    const bool groups = s.fill_groups && !s.fill_groups->empty() && s.programs;
    CellMap<char> level_cells;
    CellMap<char> done;
    if (groups) {
        level_cells.reserve(level.size());
        for (const Cell& p : level) {
            if (in_u32(p)) level_cells.set(static_cast<uint32_t>(p.row), static_cast<uint32_t>(p.col), 1);
        }
    }
    const SnapshotReader reader(s, working);
    for (const Cell& p : level) {
        if (!in_u32(p)) continue;
        const uint32_t row = static_cast<uint32_t>(p.row), col = static_cast<uint32_t>(p.col);
        if (groups && done.contains(row, col)) continue;
        if (groups) {
            const FillGroup* g = find_in(*s.fill_groups, p);
            const vm::Program* first = g ? find_in(*s.programs, p) : nullptr;
            if (g && first && g->first_row == p.row && g->column == p.col &&
                group_applies(s, *g, *first, level_cells)) {
                const vm::ColumnRowsScope rows(s.row_count);
                for (uint32_t j = 0; j < g->count; ++j) {
                    done.set(g->first_row + j, g->column, 1);
                    out.push_back({Cell{g->first_row + j, g->column}, vm::run(*first, reader, j)});
                }
                if (stats) ++stats->group_calls;
                continue;
            }
        }
        if (std::optional<Value> v = evaluate_snapshot(s, row, col, working)) out.push_back({p, *v});
    }
}

}  // namespace

bool fill_group_is_independent(const vm::Program& program, const FillGroup& group) {
    if (group.count == 0) return true;
    const uint64_t g0 = group.first_row;
    const uint64_t g1 = g0 + group.count - 1;
    const uint64_t last_shift = group.count - 1;
    for (const vm::Instr& in : program.code) {
        switch (in.op) {
        case vm::Opcode::LoadCell: {
            if (in.col != group.column) break;
            const uint64_t r0 = in.row;
            const uint64_t r1 = in.row_abs() ? r0 : r0 + last_shift;
            if (rows_overlap(r0, r1, g0, g1)) return false;
            break;
        }
        case vm::Opcode::PushRange: {
            const uint32_t c0 = std::min(in.col, in.col1), c1 = std::max(in.col, in.col1);
            const uint32_t r0 = std::min(in.row, in.row1), r1 = std::max(in.row, in.row1);
            if (group.column >= c0 && group.column <= c1 && rows_overlap(r0, r1, g0, g1)) return false;
            break;
        }
        case vm::Opcode::PushColumn:
            if (in.col == group.column) return false;
            break;
        default: break;
        }
    }
    return true;
}

std::vector<ChunkResult> evaluate_chunk(std::span<const Cell> cells, const Snapshot& snapshot,
                                        const BatchResults& results) {
    std::vector<ChunkResult> out;
    out.reserve(cells.size());
    const FreshStringTable fresh;
    const JsHostScope js_host(snapshot.js_host);
    for (const Cell& p : cells) {
        if (!in_u32(p)) continue;
        std::optional<Value> v = evaluate_snapshot(snapshot, static_cast<uint32_t>(p.row),
                                                   static_cast<uint32_t>(p.col), results);
        if (!v) continue;
        if (v->is_text()) {
            out.push_back({p, vm::string_of(v->text_id())});
        } else {
            out.push_back({p, *v});
        }
    }
    return out;
}

std::vector<CellValue> evaluate_chunks(std::span<const Cell> level, const Snapshot& snapshot,
                                       const ValueMap& results, const StringTable* result_strings,
                                       ChunkTrace* trace) {
    std::optional<StringTable> caller_strings;
    if (result_strings == nullptr) {
        caller_strings.emplace(vm::strings());
        result_strings = &*caller_strings;
    }
    return evaluate_chunks(level, snapshot, BatchResults{&results, result_strings}, trace);
}

std::vector<CellValue> evaluate_chunks(std::span<const Cell> level, const Snapshot& snapshot,
                                       const BatchResults& results, ChunkTrace* trace) {
    const size_t n = level.size();
    const size_t chunks = (n + kChunkCells - 1) / kChunkCells;
    std::vector<std::vector<ChunkResult>> slots(chunks);
    if (trace) trace->chunk_sizes.assign(chunks, 0);
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, chunks, 1),
        [&](const tbb::blocked_range<size_t>& range) {
            for (size_t i = range.begin(); i != range.end(); ++i) {
                const size_t begin = i * kChunkCells;
                const std::span<const Cell> chunk = level.subspan(begin, std::min(kChunkCells, n - begin));
                slots[i] = evaluate_chunk(chunk, snapshot, results);
                if (trace) trace->chunk_sizes[i] = chunk.size();
            }
        },
        tbb::simple_partitioner());

    std::vector<CellValue> out;
    out.reserve(n);
    for (std::vector<ChunkResult>& slot : slots) {
        for (ChunkResult& r : slot) {
            if (const std::string* text = std::get_if<std::string>(&r.result)) {
                out.push_back({r.cell, Value::text(vm::intern(*text))});
            } else {
                out.push_back({r.cell, std::get<Value>(r.result)});
            }
        }
    }
    return out;
}

RecalcResult run(const Snapshot& s, RunStats* stats) {
    vm::reset_strings();
    // The batch's results lie over the seed map until the end; the seed is
    // read where it stands, its texts from the sheet's table. The outcome's
    // table holds only the texts of the outcome, so a sheet's table does not
    // keep every text it ever held from one batch to the next.
    StringTable strings;
    const CellValueMap* seed = s.seed_from_prior ? s.prior_values.get() : s.values.get();
    ValueMap overlay;
    const auto put = [&overlay](const Cell& p, Value v) {
        if (in_u32(p)) overlay.set(static_cast<uint32_t>(p.row), static_cast<uint32_t>(p.col), v);
    };
    for (const Cell& p : s.cycle_cells) put(p, Value::error(sheetcore::CellError::Circular));
    static const StringTable kNoTexts;
    const BatchResults batch{&overlay, &strings, seed, s.strings ? s.strings.get() : &kNoTexts};

    const ConnectionScope connection(s.duck_connection.get());
    const JsHostScope js_host(s.js_host);
    std::vector<CellValue> level_results;
    for (const std::vector<Cell>& level : s.levels) {
        bool fixed_in_level = false;
        if (!s.fixed_results.empty()) {
            fixed_in_level = std::any_of(level.begin(), level.end(),
                                         [&](const Cell& p) { return s.fixed_results.contains(p); });
        }
        const bool parallel = level.size() > kSequentialMaxCells && !s.general_only && !s.data_view &&
                              !s.duck_connection && !fixed_in_level;
        level_results.clear();
        if (parallel) {
            ChunkTrace trace;
            level_results = evaluate_chunks(level, s, batch, stats ? &trace : nullptr);
            if (stats) {
                ++stats->parallel_levels;
                stats->chunk_sizes.insert(stats->chunk_sizes.end(), trace.chunk_sizes.begin(),
                                          trace.chunk_sizes.end());
            }
        } else {
            evaluate_sequential(level, s, batch, level_results, stats);
            if (stats) ++stats->sequential_levels;
        }
        // The level's texts move from this thread's table into the batch's,
        // where the next level's readers (on any thread) find them.
        for (const CellValue& r : level_results) {
            put(r.cell, r.value.is_text() ? Value::text(strings.intern(vm::text_of(r.value.text_id()))) : r.value);
        }
        vm::reset_strings();
    }

    auto values = seed ? std::make_shared<CellValueMap>(*seed) : std::make_shared<CellValueMap>();
    for (auto& [cell, v] : *values) {
        if (!v.is_text()) continue;
        v = s.strings && v.text_id() < s.strings->size() ? Value::text(strings.intern(s.strings->get(v.text_id())))
                                                         : Value::blank();
    }
    values->reserve(values->size() + overlay.size());
    overlay.for_each([&](CellPos p, const Value& v) { (*values)[Cell{p.row, p.col}] = v; });
    return RecalcResult{std::move(strings), std::move(values)};
}

}  // namespace datatable::recalc
