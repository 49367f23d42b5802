// Grid anchors and the result string table: first values written back after
// every recalculation, block redraws in dependency order, compaction.
#include "datatable/recalc/formula_cache.h"

#include "datatable/data_table.h"
#include "formula-vm/vm.h"
#include "formula/references.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace datatable {

namespace {

constexpr const char* kFormulaCacheLog = "datatable::editing::formula_cache";

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool reads_cell(const std::vector<formula::FormulaRef>& refs, const Cell& c) {
    return std::any_of(refs.begin(), refs.end(), [&](const formula::FormulaRef& r) {
        return !r.sheet && r.row0 <= c.row && c.row <= r.row1 && r.col0 <= c.col && c.col <= r.col1;
    });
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
    std::vector<std::pair<Cell, std::string>> anchors;
    anchors.reserve(spill.formula_cache.size());
    for (const auto& [anchor, entry] : spill.formula_cache) anchors.emplace_back(anchor, entry.display);

    for (const auto& [anchor, first_value] : anchors) {
        auto prior_it = content.cell_values->find(anchor);
        const sheetcore::Value* prior = prior_it == content.cell_values->end() ? nullptr : &prior_it->second;
        VX_LOG_DEBUG(kFormulaCacheLog, "force_grid_anchors_to_first_value: pos=({}, {}) first_value=\"{}\" prior_cache={}",
                     anchor.row, anchor.col, first_value,
                     prior ? prior->display(*content.formula_result_strings) : std::string("none"));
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
