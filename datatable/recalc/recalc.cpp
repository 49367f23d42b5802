#include "datatable/recalc/recalc.h"

#include "datatable/recalc/fill_group.h"
#include "datatable/model/dag.h"
#include "formula-vm/machine.h"
#include "formula-vm/vm.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <functional>
#include <array>
#include <string_view>
#include <cmath>
#include <string>
#include <atomic>
#include <stdexcept>
#include <cstring>
#include <optional>
#include <unordered_map>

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

bool in_u32(const Cell& c) { return c.row <= UINT32_MAX && c.col <= UINT32_MAX; }

bool rows_overlap(uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) { return a0 <= b1 && b0 <= a1; }

// A fill group the level evaluates with one program.
struct GroupRun {
    const FillGroup* group = nullptr;
    const vm::Program* first = nullptr;
};

// A level cut into its fill-group runs and the cells evaluated alone, in
// the level's order.
struct LevelPlan {
    std::vector<GroupRun> runs;
    std::vector<Cell> singles;
};

// A group of the snapshot that may run with one program, and what the
// level showed of its members.
struct Candidate {
    GroupRun run;
    uint32_t seen = 0;
    bool blocked = false;
};

// A group runs with one program when every member is in the level without
// a fixed result, and its first program, shifted row by row, never reads
// the group itself. Members are shifted copies of the first when the
// groups are current for the snapshot's programs; otherwise each member is
// checked here. One pass over the level, each cell looked up among its
// column's groups.
LevelPlan plan_level(std::span<const Cell> level, const Snapshot& s) {
    LevelPlan plan;
    std::unordered_map<uint32_t, std::vector<Candidate>> by_col;
    if (s.fill_groups && (s.programs || s.formula_store)) {
        for (const auto& [cell, g] : *s.fill_groups) {
            if (!g.enabled || g.count < fill_group::kMinRun || uint64_t{g.first_row} + g.count - 1 > UINT32_MAX) {
                continue;
            }
            const vm::Program* first = s.program_at(Cell{g.first_row, g.column});
            if (first == nullptr || first->general || !fill_group_is_independent(*first, g)) continue;
            by_col[g.column].push_back(Candidate{GroupRun{&g, first}});
        }
    }
    if (by_col.empty()) {
        plan.singles.assign(level.begin(), level.end());
        return plan;
    }
    for (auto& [col, groups] : by_col) {
        std::sort(groups.begin(), groups.end(),
                  [](const Candidate& a, const Candidate& b) { return a.run.group->first_row < b.run.group->first_row; });
    }
    std::vector<Candidate*> member_of(level.size(), nullptr);
    for (size_t i = 0; i < level.size(); ++i) {
        const Cell& p = level[i];
        if (!in_u32(p)) continue;
        const auto col = by_col.find(static_cast<uint32_t>(p.col));
        if (col == by_col.end()) continue;
        std::vector<Candidate>& groups = col->second;
        auto it = std::upper_bound(groups.begin(), groups.end(), p.row,
                                   [](uint64_t row, const Candidate& c) { return row < c.run.group->first_row; });
        if (it == groups.begin()) continue;
        Candidate& c = *--it;
        const FillGroup& g = *c.run.group;
        if (p.row - g.first_row >= g.count) continue;
        member_of[i] = &c;
        ++c.seen;
        if (!s.fixed_results.empty() && s.fixed_results.contains(p)) c.blocked = true;
        if (!s.fill_groups_current && p.row != g.first_row) {
            const vm::Program* member = s.program_at(p);
            if (member == nullptr || !s.texts || !s.texts->contains(p) ||
                !fill_group::is_shifted_copy(*c.run.first, *member, static_cast<uint32_t>(p.row - g.first_row))) {
                c.blocked = true;
            }
        }
    }
    auto applies = [](const Candidate* c) { return c != nullptr && !c->blocked && c->seen == c->run.group->count; };
    for (auto& [col, groups] : by_col) {
        for (const Candidate& c : groups) {
            if (applies(&c)) plan.runs.push_back(c.run);
        }
    }
    plan.singles.reserve(level.size());
    for (size_t i = 0; i < level.size(); ++i) {
        if (!applies(member_of[i])) plan.singles.push_back(level[i]);
    }
    return plan;
}

void evaluate_sequential(std::span<const Cell> level, const Snapshot& s, const BatchResults& working,
                         std::vector<CellValue>& out, RunStats* stats) {
    const LevelPlan plan = plan_level(level, s);
    const SnapshotReader reader(s, working);
    if (!plan.runs.empty()) {
        const vm::ColumnRowsScope rows(s.row_count);
        for (const GroupRun& run : plan.runs) {
            for (fill_group::MemberValue& m : fill_group::evaluate(*run.group, *run.first, reader)) {
                out.push_back({Cell{m.row, m.col}, m.value});
            }
        }
        if (stats) stats->group_calls += plan.runs.size();
    }
    for (const Cell& p : plan.singles) {
        if (!in_u32(p)) continue;
        const uint32_t row = static_cast<uint32_t>(p.row), col = static_cast<uint32_t>(p.col);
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

namespace {

// Members first .. end - 1 of a run on a pool worker, texts owned.
std::vector<ChunkResult> evaluate_group_slice(const GroupRun& run, uint32_t first, uint32_t end,
                                              const Snapshot& snapshot, const BatchResults& results) {
    std::vector<ChunkResult> out;
    out.reserve(end - first);
    const FreshStringTable fresh;
    const SnapshotReader reader(snapshot, results);
    const vm::ColumnRowsScope rows(snapshot.row_count);
    for (fill_group::MemberValue& m : fill_group::evaluate(*run.group, *run.first, reader, first, end)) {
        const Cell cell{m.row, m.col};
        if (m.value.is_text()) out.push_back({cell, vm::string_of(m.value.text_id())});
        else out.push_back({cell, m.value});
    }
    return out;
}

}  // namespace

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

namespace {

// One level on the pool: every work item's results in its own slot, texts
// owned, in the order evaluate_chunks documents.
std::vector<std::vector<ChunkResult>> evaluate_level_slots(std::span<const Cell> level, const Snapshot& snapshot,
                                                           const BatchResults& results, ChunkTrace* trace) {
    // Work items: chunks of the cells evaluated alone, then slices of the
    // fill-group runs, each at most kChunkCells cells.
    const LevelPlan plan = plan_level(level, snapshot);
    struct Item {
        std::span<const Cell> cells;
        const GroupRun* run = nullptr;
        uint32_t first_member = 0;
        uint32_t end_member = 0;
        size_t size() const { return run ? end_member - first_member : cells.size(); }
    };
    std::vector<Item> items;
    const std::span<const Cell> singles(plan.singles);
    for (size_t begin = 0; begin < singles.size(); begin += kChunkCells) {
        items.push_back(Item{singles.subspan(begin, std::min(kChunkCells, singles.size() - begin))});
    }
    for (const GroupRun& run : plan.runs) {
        for (uint32_t j = 0; j < run.group->count; j += kChunkCells) {
            const auto end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{j} + kChunkCells, run.group->count));
            items.push_back(Item{{}, &run, j, end});
        }
    }
    std::vector<std::vector<ChunkResult>> slots(items.size());
    if (trace) {
        trace->chunk_sizes.assign(items.size(), 0);
        trace->group_runs = plan.runs.size();
    }
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, items.size(), 1),
        [&](const tbb::blocked_range<size_t>& range) {
            for (size_t i = range.begin(); i != range.end(); ++i) {
                const Item& item = items[i];
                if (item.run) {
                    slots[i] = evaluate_group_slice(*item.run, item.first_member, item.end_member, snapshot, results);
                } else {
                    slots[i] = evaluate_chunk(item.cells, snapshot, results);
                }
                if (trace) trace->chunk_sizes[i] = item.size();
            }
        },
        tbb::simple_partitioner());
    return slots;
}

// A parallel level's results into the batch result map. The values go in
// on the pool, each slot by the thread that takes it; the texts follow on
// this thread in slot order, interned into the batch's table, which is the
// order the sequential gather gave them.
void merge_level(std::vector<std::vector<ChunkResult>>& slots, ValueMap& overlay, StringTable& strings) {
    size_t count = 0;
    for (const auto& slot : slots) count += slot.size();
    if (!overlay.has_room_for(count)) overlay.reserve(overlay.size() + count);
    std::atomic<size_t> added{0};
    tbb::parallel_for(tbb::blocked_range<size_t>(0, slots.size()), [&](const tbb::blocked_range<size_t>& range) {
        size_t fresh = 0;
        for (size_t i = range.begin(); i != range.end(); ++i) {
            for (const ChunkResult& r : slots[i]) {
                const Value* v = std::get_if<Value>(&r.result);
                if (v == nullptr || !in_u32(r.cell)) continue;
                fresh += overlay.set_concurrent(static_cast<uint32_t>(r.cell.row), static_cast<uint32_t>(r.cell.col), *v);
            }
        }
        added.fetch_add(fresh, std::memory_order_relaxed);
    });
    overlay.note_inserted(added.load(std::memory_order_relaxed));
    for (const auto& slot : slots) {
        for (const ChunkResult& r : slot) {
            const std::string* text = std::get_if<std::string>(&r.result);
            if (text == nullptr || !in_u32(r.cell)) continue;
            overlay.set(static_cast<uint32_t>(r.cell.row), static_cast<uint32_t>(r.cell.col),
                        Value::text(strings.intern(*text)));
        }
    }
}

// The seed's Text values outside the batch's results, re-interned into the
// batch's table so that every id of the outcome is its own. The seed is
// scanned on the pool by bucket; a sheet holds few texts next to its
// numbers, and they are interned in cell order.
void carry_seed_texts(const CellValueMap& seed, const StringTable* seed_strings, ValueMap& overlay,
                      StringTable& strings) {
    if (seed.empty()) return;
    tbb::enumerable_thread_specific<std::vector<std::pair<Cell, uint32_t>>> found;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, seed.bucket_count(), 4096),
                      [&](const tbb::blocked_range<size_t>& range) {
                          auto& mine = found.local();
                          for (size_t b = range.begin(); b != range.end(); ++b) {
                              for (auto it = seed.begin(b); it != seed.end(b); ++it) {
                                  if (it->second.is_text() && in_u32(it->first)) mine.emplace_back(it->first, it->second.text_id());
                              }
                          }
                      });
    std::vector<std::pair<Cell, uint32_t>> texts;
    for (auto& mine : found) texts.insert(texts.end(), mine.begin(), mine.end());
    std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
        return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
    });
    for (const auto& [cell, id] : texts) {
        const auto row = static_cast<uint32_t>(cell.row), col = static_cast<uint32_t>(cell.col);
        if (overlay.contains(row, col)) continue;
        overlay.set(row, col, seed_strings && id < seed_strings->size() ? Value::text(strings.intern(seed_strings->get(id)))
                                                                        : Value::blank());
    }
}

}  // namespace

std::vector<CellValue> evaluate_chunks(std::span<const Cell> level, const Snapshot& snapshot,
                                       const BatchResults& results, ChunkTrace* trace) {
    std::vector<std::vector<ChunkResult>> slots = evaluate_level_slots(level, snapshot, results, trace);
    std::vector<CellValue> out;
    out.reserve(level.size());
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

RunValues::const_iterator RunValues::find(const Cell& cell) const {
    const_iterator it;
    if (cell.row <= UINT32_MAX && cell.col <= UINT32_MAX) {
        if (const Value* v = results_.find(static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col))) {
            it.entry_ = {cell, *v};
            it.found_ = true;
            return it;
        }
    }
    if (seed_) {
        if (auto s = seed_->find(cell); s != seed_->end()) {
            // A seed Text outside the results was carried into them; one
            // still here lies beyond the result map's reach and has no id of
            // the outcome.
            it.entry_ = {cell, s->second.is_text() ? Value::blank() : s->second};
            it.found_ = true;
        }
    }
    return it;
}

const Value& RunValues::at(const Cell& cell) const {
    if (cell.row <= UINT32_MAX && cell.col <= UINT32_MAX) {
        if (const Value* v = results_.find(static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col))) return *v;
    }
    if (seed_) {
        if (auto s = seed_->find(cell); s != seed_->end() && !s->second.is_text()) return s->second;
    }
    throw std::out_of_range("RunValues::at: no value at the cell");
}

void RunValues::drop_seed(std::span<const Cell> keep) {
    if (!seed_) return;
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < keep.size(); ++i) {
        if (i + kAhead < keep.size()) prefetch(keep[i + kAhead]);
        const Cell& c = keep[i];
        if (c.row > UINT32_MAX || c.col > UINT32_MAX) continue;
        const auto row = static_cast<uint32_t>(c.row), col = static_cast<uint32_t>(c.col);
        if (results_.contains(row, col)) continue;
        if (auto s = seed_->find(c); s != seed_->end() && !s->second.is_text()) results_.set(row, col, s->second);
    }
    seed_.reset();
}

size_t RunValues::size() const {
    size_t n = results_.size();
    if (seed_) {
        for (const auto& [cell, v] : *seed_) n += !in_results(cell);
    }
    return n;
}

namespace {

// The formulas reading through INDIRECT or OFFSET, evaluated in an order
// that follows what they read. What such a formula reads is no edge of the
// ordering, so a formula of this part may read another one before that one
// is evaluated. Each evaluation notes which formulas of the part it read:
// one that read a formula still to be evaluated is set aside until that
// formula has its value, and is then evaluated again. A formula read while
// it waits, itself included, closes a loop: every formula of the loop
// shows "#CIRCULAR", and so does every formula that read one of them.
// Every formula is evaluated once more than the formulas it waited for.
class OnDemand {
public:
    OnDemand(const Snapshot& s, const BatchResults& batch, const std::vector<Cell>& cells,
             const CellKeyed<uint32_t>& index)
        : s_(s), cells_(cells), state_(cells.size(), kWaiting), circular_(cells.size(), 0), place_(cells.size(), 0) {
        log_.watched = &index;
        logged_ = batch;
        logged_.log = &log_;
    }

    using Put = std::function<void(const Cell&, const Value&)>;

    // Puts every value of the part through `put`, in the order they settle.
    void run(const Put& put) {
        for (uint32_t root = 0; root < cells_.size(); ++root) {
            if (state_[root] != kWaiting) continue;
            push(root);
            while (!stack_.empty()) step(put);
        }
    }

private:
    enum : uint8_t { kWaiting, kOnStack, kDone };

    void push(uint32_t at) {
        state_[at] = kOnStack;
        place_[at] = static_cast<uint32_t>(stack_.size());
        stack_.push_back(at);
    }

    void step(const Put& put) {
        const uint32_t at = stack_.back();
        const Cell p = cells_[at];
        log_.hits.clear();
        std::optional<Value> v = evaluate_snapshot(s_, static_cast<uint32_t>(p.row), static_cast<uint32_t>(p.col),
                                                   logged_);
        size_t loop_from = stack_.size();
        bool reads_loop = false;
        pending_.clear();
        for (uint32_t h : log_.hits) {
            if (state_[h] == kOnStack) loop_from = std::min<size_t>(loop_from, place_[h]);
            else if (state_[h] == kDone) reads_loop |= circular_[h] != 0;
            else pending_.push_back(h);
        }
        if (loop_from < stack_.size()) {
            for (size_t k = loop_from; k < stack_.size(); ++k) settle(stack_[k], true, std::nullopt, put);
            stack_.resize(loop_from);
        } else if (!pending_.empty()) {
            // The first formula it read is evaluated first.
            for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
                if (state_[*it] == kWaiting) push(*it);
        } else {
            settle(at, reads_loop, v, put);
            stack_.pop_back();
        }
        vm::reset_strings();
    }

    void settle(uint32_t at, bool circular, const std::optional<Value>& v, const Put& put) {
        state_[at] = kDone;
        circular_[at] = circular ? 1 : 0;
        if (circular) put(cells_[at], Value::error(sheetcore::CellError::Circular));
        else if (v) put(cells_[at], *v);
    }

    const Snapshot& s_;
    const std::vector<Cell>& cells_;
    std::vector<uint8_t> state_;
    std::vector<uint8_t> circular_;
    std::vector<uint32_t> place_;  // a waiting formula's place on the stack
    std::vector<uint32_t> stack_;  // each formula waits for the one above it
    std::vector<uint32_t> pending_;
    BatchResults::ReadLog log_;
    BatchResults logged_;
};

}  // namespace

RecalcResult run(const Snapshot& s, RunStats* stats) {
    vm::reset_strings();
    // The batch's results lie over the seed map, which stays where it is:
    // the outcome shares it. Its texts are read from the sheet's table while
    // the levels run and carried into the outcome's table at the end. The
    // outcome's table holds only the texts of the outcome, so a sheet's
    // table does not keep every text it ever held from one batch to the
    // next.
    StringTable strings;
    const std::shared_ptr<const CellValueMap>& seed_map = s.seed_from_prior ? s.prior_values : s.values;
    const CellValueMap* seed = seed_map.get();
    ValueMap overlay;
    {
        size_t total = s.cycle_cells.size();
        for (const std::vector<Cell>& level : s.levels) total += level.size();
        overlay.reserve(total);
    }
    const auto put = [&overlay](const Cell& p, Value v) {
        if (in_u32(p)) overlay.set(static_cast<uint32_t>(p.row), static_cast<uint32_t>(p.col), v);
    };
    for (const Cell& p : s.cycle_cells) put(p, Value::error(sheetcore::CellError::Circular));
    static const StringTable kNoTexts;
    const BatchResults batch{&overlay, &strings, seed, s.strings ? s.strings.get() : &kNoTexts};

    const ConnectionScope connection(s.duck_connection.get());
    const JsHostScope js_host(s.js_host);
    // The formulas reading through INDIRECT or OFFSET, with their readers,
    // in level order; they are evaluated on demand (OnDemand) when the
    // first level holding one of them is reached.
    std::vector<Cell> dynamic;
    CellKeyed<uint32_t> dynamic_at;
    if (s.dynamic_cells && !s.dynamic_cells->empty()) {
        for (const std::vector<Cell>& level : s.levels)
            for (const Cell& p : level)
                if (s.dynamic_cells->count(p) && !s.fixed_results.contains(p) && in_u32(p) &&
                    dynamic_at.emplace(p, static_cast<uint32_t>(dynamic.size())).second)
                    dynamic.push_back(p);
    }
    std::vector<CellValue> level_results;
    const auto evaluate_level = [&](const std::vector<Cell>& level) {
        bool fixed_in_level = false;
        if (!s.fixed_results.empty()) {
            fixed_in_level = std::any_of(level.begin(), level.end(),
                                         [&](const Cell& p) { return s.fixed_results.contains(p); });
        }
        const bool parallel = level.size() > kSequentialMaxCells && !s.general_only && !s.data_view &&
                              !s.duck_connection && !fixed_in_level;
        if (parallel) {
            ChunkTrace trace;
            std::vector<std::vector<ChunkResult>> slots = evaluate_level_slots(level, s, batch, stats ? &trace : nullptr);
            if (stats) {
                ++stats->parallel_levels;
                stats->group_calls += trace.group_runs;
                stats->chunk_sizes.insert(stats->chunk_sizes.end(), trace.chunk_sizes.begin(),
                                          trace.chunk_sizes.end());
            }
            // Workers own their texts; the level goes into the batch map on
            // the pool too, so a wide level costs no single-thread pass.
            merge_level(slots, overlay, strings);
        } else {
            level_results.clear();
            evaluate_sequential(level, s, batch, level_results, stats);
            if (stats) ++stats->sequential_levels;
            // The level's texts move from this thread's table into the
            // batch's, where the next level's readers (on any thread) find
            // them.
            for (const CellValue& r : level_results) {
                put(r.cell, r.value.is_text() ? Value::text(strings.intern(vm::text_of(r.value.text_id()))) : r.value);
            }
        }
        vm::reset_strings();
    };
    bool dynamic_done = dynamic.empty();
    std::vector<Cell> rest;
    for (const std::vector<Cell>& level : s.levels) {
        if (dynamic_done) {
            evaluate_level(level);
            continue;
        }
        rest.clear();
        for (const Cell& p : level)
            if (!dynamic_at.count(p)) rest.push_back(p);
        if (!rest.empty()) evaluate_level(rest);
        if (rest.size() == level.size()) continue;
        vm::reset_strings();
        OnDemand(s, batch, dynamic, dynamic_at).run([&](const Cell& p, const Value& v) {
            put(p, v.is_text() ? Value::text(strings.intern(vm::text_of(v.text_id()))) : v);
        });
        dynamic_done = true;
    }

    if (seed) carry_seed_texts(*seed, s.strings.get(), overlay, strings);
    return RecalcResult{std::move(strings), std::make_shared<RunValues>(std::move(overlay), seed_map)};
}

}  // namespace datatable::recalc
