// Clearing the conditional and validation rules a selection touches, each
// as one undo step that keeps both rule lists whole, and every conditional
// rule of the sheet.

#include "datatable/history/rule_clearing.h"

#include "datatable/data_table.h"
#include "datatable/editing/validation.h"

namespace datatable {

namespace {

bool touches(const formula::CellRange& rule, const formula::CellRange& sel) {
    return rule.row1 >= sel.row0 && rule.row0 <= sel.row1 && rule.col1 >= sel.col0 && rule.col0 <= sel.col1;
}

// The rules that do not touch the selection, in order; none when every
// rule is kept.
template <class Rule>
std::shared_ptr<std::vector<Rule>> rules_kept(const std::vector<Rule>& rules, const formula::CellRange& sel) {
    auto kept = std::make_shared<std::vector<Rule>>();
    for (const Rule& r : rules) {
        if (!touches(r.range, sel)) kept->push_back(r);
    }
    if (kept->size() == rules.size()) return nullptr;
    return kept;
}

}  // namespace

void DataTable::install_conditional_rules(std::shared_ptr<const ConditionalRules> rules) {
    conditional.conditional_rules = rules ? std::move(rules) : std::make_shared<ConditionalRules>();
    // Stale statistics for every rule: the cache is keyed by this counter.
    ++content.render_generation;
    host_->notify();
}

void DataTable::clear_conditional_formats_in_selection(const formula::CellRange& range) {
    if (edit.view_only) {
        edit.read_only_notice = true;
        host_->notify();
        return;
    }
    auto kept = rules_kept(*conditional.conditional_rules, range);
    if (!kept) return;
    HistoryEntry entry;
    entry.kind = HistoryKind::ConditionalFormats;
    entry.conditional_before = conditional.conditional_rules;
    entry.conditional_after = kept;
    record(std::move(entry));
    install_conditional_rules(std::move(kept));
    ++content.change_counter;
    edit.modified = true;
}

void DataTable::clear_validations_in_selection(const formula::CellRange& range) {
    if (edit.view_only) {
        edit.read_only_notice = true;
        host_->notify();
        return;
    }
    const auto& current = editing_state(*this).validation.rules;
    auto kept = rules_kept(*current, range);
    if (!kept) return;
    HistoryEntry entry;
    entry.kind = HistoryKind::Validations;
    entry.rules_before = current;
    entry.rules_after = kept;
    record(std::move(entry));
    install_validation_rules(*this, std::move(kept));
    ++content.change_counter;
    edit.modified = true;
    host_->notify();
}

void clear_all_conditional_rules(DataTable& t) {
    HistoryEntry entry;
    entry.kind = HistoryKind::ConditionalFormats;
    entry.conditional_before = t.conditional.conditional_rules;
    auto none = std::make_shared<const ConditionalRules>();
    entry.conditional_after = none;
    t.record(std::move(entry));
    t.install_conditional_rules(std::move(none));
    ++t.content.change_counter;
    t.edit.modified = true;
}

}  // namespace datatable
