// Grid anchors and the result string table: first values written back after
// every recalculation, block redraws in dependency order, compaction.
#include "datatable/recalc/formula_cache.h"

#include "datatable/data_table.h"
#include "datatable/recalc/cycle_context.h"
#include "formula-vm/vm.h"
#include "formula/references.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace datatable {

namespace {

constexpr const char* kFormulaCacheLog = "datatable::editing::formula_cache";

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool formula_cache_ref_holds(const formula::FormulaRef& r, const Cell& c) {
    return !r.sheet && r.row0 <= c.row && c.row <= r.row1 && r.col0 <= c.col && c.col <= r.col1;
}

bool reads_cell(const std::vector<formula::FormulaRef>& refs, const Cell& c) {
    return std::any_of(refs.begin(), refs.end(), [&](const formula::FormulaRef& r) { return formula_cache_ref_holds(r, c); });
}

// A range of at most this many cells is walked cell by cell for the
// formulas in it; a larger one is matched against the queued cells.
constexpr uint64_t kFormulaCacheWalkedArea = 4096;
// Passes over the queued cells before the whole job is cheaper to run.
constexpr size_t kFormulaCacheRangeScans = 64;

// The cells a range covers, UINT64_MAX past the walked area.
uint64_t formula_cache_area(const formula::FormulaRef& r) {
    const uint64_t rows = r.row1 < r.row0 ? 0 : r.row1 - r.row0;  // one less than the count
    const uint64_t cols = r.col1 < r.col0 ? 0 : r.col1 - r.col0;
    if (rows >= kFormulaCacheWalkedArea || cols >= kFormulaCacheWalkedArea) return UINT64_MAX;
    return (rows + 1) * (cols + 1);
}

template <class F>
void formula_cache_for_each_queued(const RecalcState& recalc, F&& f) {
    for (const Cell& c : recalc.recalc_in_flight) f(c);
    if (recalc.recalc_in_flight_job)
        for (const Cell& c : *recalc.recalc_in_flight_job) f(c);
}

// The formula cells whose values a block reading `refs` waits for: the
// queued cells it reads and, upstream of them, the queued formulas they read
// in turn. Only queued cells: a formula outside them has its value already,
// and so has everything it reads; taking settled ones would also order a
// settled cycle with its readers and give them "#CIRCULAR", which the queued
// job does not. The walk goes in rounds, each looking its candidates up in
// one pass over the queued cells. None when the walk comes near the whole
// queued job, which then runs.
std::optional<std::vector<Cell>> formula_cache_cells_to_settle(const DataTable& sheet,
                                                               const std::vector<formula::FormulaRef>& refs,
                                                               size_t queued) {
    const PrecedentMap& precedents = sheet.graph.precedents;
    const size_t limit = std::max<size_t>(kFormulaCacheWalkedArea, queued / 4);
    CellSet looked_at;  // every formula cell a round has offered
    std::vector<Cell> out;
    CellSet candidates;
    size_t passes = 0;
    auto take = [&](const Cell& c) {
        if (looked_at.insert(c).second) out.push_back(c);
    };
    // The formulas in a range: a small one's cells are offered for the next
    // pass, a large one is matched against the queued cells at once.
    auto visit = [&](const formula::FormulaRef& r) {
        if (r.sheet) return;
        if (formula_cache_area(r) <= kFormulaCacheWalkedArea) {
            for (uint64_t row = r.row0; row <= r.row1; ++row)
                for (uint64_t col = r.col0; col <= r.col1; ++col) {
                    const Cell c{row, col};
                    if (precedents.count(c) && !looked_at.count(c)) candidates.insert(c);
                }
        } else {
            ++passes;
            formula_cache_for_each_queued(sheet.recalc, [&](const Cell& c) {
                if (formula_cache_ref_holds(r, c) && precedents.count(c)) take(c);
            });
        }
    };
    for (const formula::FormulaRef& r : refs) visit(r);
    size_t walked = 0;  // the cells of `out` whose references were visited
    for (;;) {
        if (!candidates.empty()) {
            ++passes;
            formula_cache_for_each_queued(sheet.recalc, [&](const Cell& c) {
                if (candidates.count(c)) take(c);
            });
            for (const Cell& c : candidates) looked_at.insert(c);
            candidates.clear();
        }
        if (out.size() > limit) return std::nullopt;
        if (walked == out.size()) return out;
        if (passes > kFormulaCacheRangeScans) return std::nullopt;
        for (const size_t end = out.size(); walked < end; ++walked) {
            auto p = precedents.find(out[walked]);
            if (p != precedents.end())
                for (const formula::FormulaRef& r : p->second) visit(r);
        }
    }
}

}  // namespace

void settle_queued_values_read_by(DataTable& sheet, std::string_view formula) {
    RecalcState& recalc = sheet.recalc;
    if (recalc.recalc_in_flight.empty() && !recalc.recalc_in_flight_job) return;
    if (formula.empty() || formula.front() != '=') return;
    const std::vector<formula::FormulaRef> refs = formula::references(formula.substr(1));
    if (refs.empty()) return;
    bool reads = std::any_of(recalc.recalc_in_flight.begin(), recalc.recalc_in_flight.end(),
                             [&](const Cell& c) { return reads_cell(refs, c); });
    if (!reads && recalc.recalc_in_flight_job) {
        const std::vector<Cell>& queued = *recalc.recalc_in_flight_job;
        reads = std::any_of(queued.begin(), queued.end(), [&](const Cell& c) { return reads_cell(refs, c); });
    }
    if (!reads) return;

    // Only what the block reads is evaluated now; the queued job keeps its
    // cells and lands as it would have. A read of a merged block's covered
    // cell reads its anchor, which the walk does not follow.
    const size_t queued = recalc.recalc_in_flight.size() +
                          (recalc.recalc_in_flight_job ? recalc.recalc_in_flight_job->size() : 0);
    std::optional<std::vector<Cell>> settle;
    if (sheet.format.merges->empty()) settle = formula_cache_cells_to_settle(sheet, refs, queued);
    if (settle) {
        if (settle->empty()) return;
        std::optional<Snapshot> beside;
        if (!recalc.circular_cells.empty()) beside = job_beside_cycles(sheet, FlatCellSet(settle->begin(), settle->end()));
        Snapshot job;
        if (beside) {
            job = std::move(*beside);
        } else {
            RecalcOrder order = dag::full_order(sheet.graph.precedents, std::span<const Cell>(*settle));
            std::vector<Cell> batch;
            batch.reserve(settle->size());
            for (const auto& level : order.levels) batch.insert(batch.end(), level.begin(), level.end());
            job = sheet.build_recalc_job(std::move(batch), std::move(order.levels), std::move(order.cyclic), false);
        }
        // Applied under the queued job's own generation, which stays in
        // flight: it computes the same values for these cells from the same
        // inputs, and lands as it would have unless a later job takes its
        // place. Such a job takes over only the cells still waiting, so the
        // settled ones are not ordered again with what reads the block (a
        // settled cycle would give its readers "#CIRCULAR").
        const CellSet settled(settle->begin(), settle->end());
        CellSet carried = std::move(recalc.recalc_in_flight);
        for (const Cell& c : *settle) carried.erase(c);
        std::shared_ptr<const std::vector<Cell>> in_flight;
        if (recalc.recalc_in_flight_job) {
            struct Waiting {
                std::shared_ptr<const std::vector<Cell>> job;  // keeps the queued job in flight
                std::vector<Cell> cells;
            };
            auto waiting = std::make_shared<Waiting>();
            waiting->job = recalc.recalc_in_flight_job;
            waiting->cells.reserve(waiting->job->size());
            for (const Cell& c : *waiting->job)
                if (!settled.count(c)) waiting->cells.push_back(c);
            in_flight = std::shared_ptr<const std::vector<Cell>>(waiting, &waiting->cells);
        }
        const bool recalculating = recalc.recalculating;
        sheet.run_recalc_now(std::move(job));
        recalc.recalc_in_flight = std::move(carried);
        recalc.recalc_in_flight_job = std::move(in_flight);
        recalc.recalculating = recalculating;
        return;
    }

    // The cells marked for the next job stay marked: its caller still
    // looks for the anchors among them.
    Snapshot job = sheet.recalculate_all();
    // Queued cells that lost their formulas meanwhile have their values.
    if (job.batch_cells.empty() && job.cycle_cells.empty()) return;
    // Evaluated in this turn; the new generation drops the queued job's own
    // result when it comes back.
    ++recalc.recalc_generation;
    sheet.run_recalc_now(std::move(job));
}

void DataTable::compact_result_strings() {
    // Every commit comes here. A table of at most two texts is never worth
    // rebuilding whatever lives in it, so a sheet whose results are numbers
    // does not walk its values on each edit.
    if (!formula_cache::worth_compacting(content.formula_result_strings->size(), 1)) return;
    std::vector<uint32_t> live;
    live.reserve(content.cell_values->size());
    for (const auto& [cell, value] : *content.cell_values)
        if (value.is_text()) live.push_back(value.text_id());
    std::sort(live.begin(), live.end());
    live.erase(std::unique(live.begin(), live.end()), live.end());

    const size_t table_len = content.formula_result_strings->size();
    if (!formula_cache::worth_compacting(table_len, live.size())) return;
    if (!live.empty() && live.back() >= table_len) {
        VX_LOG_ERROR(kFormulaCacheLog,
                     "[formula_cache] gc skipped: out-of-range sid={} against table_len={} \u2014 "
                     "formula_result_strings will not compact until the stale entry is removed",
                     live.back(), table_len);
        return;
    }
    sheetcore::StringTable::Compacted compacted = content.formula_result_strings->compact(live);
    content.formula_result_strings = std::make_shared<sheetcore::StringTable>(std::move(compacted.table));
    CellValueMap& values = values_mut();
    for (auto& [cell, value] : values)
        if (value.is_text()) value = sheetcore::Value::text(*compacted.remap[value.text_id()]);
}

void DataTable::force_grid_anchors_to_first_value() {
    std::vector<std::tuple<Cell, std::string, bool>> anchors;
    anchors.reserve(spill.formula_cache.size());
    for (const auto& [anchor, entry] : spill.formula_cache) {
        // A text block's first text written after "'" is the text after it.
        if (const auto quoted = entry.display_text ? std::nullopt : quoted_spill_text(entry.display))
            anchors.emplace_back(anchor, std::string(*quoted), true);
        else
            anchors.emplace_back(anchor, entry.display, entry.display_text);
    }

    for (const auto& [anchor, first_value, is_text] : anchors) {
        auto prior_it = content.cell_values->find(anchor);
        const sheetcore::Value* prior = prior_it == content.cell_values->end() ? nullptr : &prior_it->second;
        VX_LOG_DEBUG(kFormulaCacheLog, "force_grid_anchors_to_first_value: pos=({}, {}) first_value=\"{}\" prior_cache={}",
                     anchor.row, anchor.col, first_value,
                     prior ? prior->display(*content.formula_result_strings) : std::string("none"));
        // A text first value stays a text whatever it looks like.
        if (is_text) {
            if (prior && prior->is_text() && prior->text_id() < content.formula_result_strings->size() &&
                content.formula_result_strings->get(prior->text_id()) == first_value)
                continue;
            values_mut()[anchor] = sheetcore::Value::text(result_strings_mut().intern(first_value));
            continue;
        }
        sheetcore::Value v = vm::parse_input(first_value);
        if (prior && prior->kind() == v.kind()) {
            bool same = false;
            switch (v.kind()) {
            case sheetcore::Value::Blank: same = true; break;
            case sheetcore::Value::Number: same = same_bits(prior->as_number(), v.as_number()); break;
            case sheetcore::Value::Bool: same = prior->as_bool() == v.as_bool(); break;
            case sheetcore::Value::Text:
                same = prior->text_id() < content.formula_result_strings->size() &&
                       content.formula_result_strings->get(prior->text_id()) == vm::text_of(v.text_id());
                break;
            default: break;  // errors, dates and times are always written
            }
            if (same) continue;
        }
        if (v.is_text()) v = sheetcore::Value::text(result_strings_mut().intern(first_value));
        values_mut()[anchor] = v;
    }
}

void DataTable::refresh_cached_formula(uint64_t row, uint64_t col) {
    const Cell anchor{row, col};
    auto text = content.cell_texts->find(anchor);
    if (text == content.cell_texts->end() || !recalc.redraw_grid_formula) return;
    // Two blocks that read each other would redraw one another forever.
    if (!recalc.refreshing_anchors.insert(anchor).second) return;
    settle_queued_values_read_by(*this, std::string(text->second));
    std::optional<bool> wrote_array;
    {
        const JsHostScope js_host(recalc.js_formula_host);
        const bool was_redrawing = spill.redrawing;
        spill.redrawing = true;
        wrote_array = recalc.redraw_grid_formula(*this, anchor);
        spill.redrawing = was_redrawing;
    }
    if (wrote_array) recalc_after_change(spill_block_cells(row, col), *wrote_array);
    recalc.refreshing_anchors.erase(anchor);
}

}  // namespace datatable
