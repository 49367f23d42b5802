// Validation rules following a fill: every filled cell takes the rule of
// the source cell it copies, by growing that rule where the new cells touch
// it and by a copy of it elsewhere, as one Validations step. The formulas
// of a custom rule or a bound are read from its range's first cell, so a
// rule whose first cell changes has them moved to keep their cells.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/selection/selection.h"

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace datatable {

namespace {

uint64_t pattern_index(uint64_t v, uint64_t first, uint64_t length) {
    return first + (v >= first ? (v - first) % length : (length - (first - v) % length) % length);
}

// The last rule in the list whose range holds the cell.
std::optional<size_t> last_rule_at(const ValidationRules& rules, uint64_t row, uint64_t col) {
    for (size_t i = rules.size(); i-- > 0;)
        if (contains(rules[i].range, row, col)) return i;
    return std::nullopt;
}

bool overlaps(const formula::CellRange& a, const formula::CellRange& b) {
    return a.row0 <= b.row1 && b.row0 <= a.row1 && a.col0 <= b.col1 && b.col0 <= a.col1;
}

bool spans_touch(uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) {
    return (a1 == std::numeric_limits<uint64_t>::max() || a1 + 1 >= b0) &&
           (b1 == std::numeric_limits<uint64_t>::max() || b1 + 1 >= a0);
}

// The rule over `range`, its formulas read from that range's first cell.
ValidationRule rebased_onto(const ValidationRule& rule, const formula::CellRange& range) {
    ValidationRule out = rule;
    rebase_rule_formulas(out, static_cast<int64_t>(range.row0) - static_cast<int64_t>(rule.range.row0),
                         static_cast<int64_t>(range.col0) - static_cast<int64_t>(rule.range.col0));
    out.range = range;
    return out;
}

size_t ref_errors(const std::optional<std::string>& formula) {
    if (!formula) return 0;
    size_t n = 0;
    for (size_t at = formula->find("#REF!"); at != std::string::npos; at = formula->find("#REF!", at + 1)) ++n;
    return n;
}

// Whether `moved` has a reference that left the sheet, which `rule` has not.
bool refers_off_sheet_more(const ValidationRule& moved, const ValidationRule& rule) {
    return ref_errors(moved.formula1) > ref_errors(rule.formula1) ||
           ref_errors(moved.formula2) > ref_errors(rule.formula2);
}

// Whether the cells of `here` are validated as `from` validates its own:
// everything of the rules but where they apply and their ids, the formulas
// compared as read from the same cells.
bool same_content(const ValidationRule& here, const ValidationRule& from) {
    const ValidationRule a = rebased_onto(from, here.range);
    const ValidationRule& b = here;
    return a.kind == b.kind && a.operator_ == b.operator_ && a.formula1 == b.formula1 && a.formula2 == b.formula2 &&
           a.allow_blank == b.allow_blank && a.hide_dropdown == b.hide_dropdown && a.error_style == b.error_style;
}

}  // namespace

void DataTable::extend_validations_for_fill(const formula::CellRange& source, const formula::CellRange& target) {
    const std::shared_ptr<const ValidationRules> current = editing_state(*this).validation.rules;
    if (current->empty()) return;
    const ValidationRules& rules = *current;
    const uint64_t h = source.row1 - source.row0 + 1, w = source.col1 - source.col0 + 1;

    // The filled cells by the rule of their source cell, per column.
    std::map<size_t, std::map<uint64_t, std::vector<uint64_t>>> collected;
    for (uint64_t row = target.row0; row <= target.row1; ++row)
        for (uint64_t col = target.col0; col <= target.col1; ++col) {
            if (contains(source, row, col)) continue;
            const auto from = last_rule_at(rules, pattern_index(row, source.row0, h), pattern_index(col, source.col0, w));
            if (!from) continue;
            const auto here = last_rule_at(rules, row, col);
            if (here && (*here == *from || same_content(rules[*here], rules[*from]))) continue;
            collected[*from][col].push_back(row);
        }
    if (collected.empty()) return;

    auto next = std::make_shared<ValidationRules>(rules);
    uint32_t next_id = 0;
    for (const ValidationRule& r : rules) next_id = std::max(next_id, r.id);
    if (next_id != std::numeric_limits<uint32_t>::max()) ++next_id;
    for (auto& [index, columns] : collected) {
        // Runs of consecutive rows per column, joined across neighbouring
        // columns with the same rows.
        std::vector<formula::CellRange> rects;
        for (auto& [col, rows] : columns) {
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            for (size_t i = 0; i < rows.size();) {
                size_t j = i;
                while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
                const uint64_t r0 = rows[i], r1 = rows[j];
                auto grown = std::find_if(rects.begin(), rects.end(), [&](const formula::CellRange& r) {
                    return r.row0 == r0 && r.row1 == r1 && col > 0 && r.col1 == col - 1;
                });
                if (grown != rects.end()) grown->col1 = col;
                else rects.push_back(formula::CellRange{r0, col, r1, col});
                i = j + 1;
            }
        }
        for (const formula::CellRange& rect : rects) {
            const ValidationRule& rule = (*next)[index];
            const formula::CellRange& range = rule.range;
            std::optional<formula::CellRange> grown;
            if (rect.col0 == range.col0 && rect.col1 == range.col1 &&
                spans_touch(rect.row0, rect.row1, range.row0, range.row1)) {
                grown = formula::CellRange{std::min(range.row0, rect.row0), range.col0,
                                           std::max(range.row1, rect.row1), range.col1};
            } else if (rect.row0 == range.row0 && rect.row1 == range.row1 &&
                       spans_touch(rect.col0, rect.col1, range.col0, range.col1)) {
                grown = formula::CellRange{range.row0, std::min(range.col0, rect.col0), range.row1,
                                           std::max(range.col1, rect.col1)};
            }
            // A later rule over some of the new cells would still win there
            // over the grown one: those cells take a copy after it instead.
            const bool shadowed = std::any_of(next->begin() + static_cast<std::ptrdiff_t>(index) + 1, next->end(),
                                              [&](const ValidationRule& later) { return overlaps(later.range, rect); });
            if (grown && !shadowed) {
                // Grown upwards or to the left, its formulas are read from
                // the new first cell; unless that would leave a reference of
                // the cells it had off the sheet.
                ValidationRule wider = rebased_onto(rule, *grown);
                if (!refers_off_sheet_more(wider, rule)) {
                    (*next)[index] = std::move(wider);
                    continue;
                }
            }
            // A copy elsewhere reads its formulas from its own first cell,
            // as a copied cell's formula moves with it.
            ValidationRule copy = rebased_onto(rule, rect);
            copy.id = next_id;
            if (next_id != std::numeric_limits<uint32_t>::max()) ++next_id;
            next->push_back(std::move(copy));
        }
    }
    HistoryEntry entry;
    entry.kind = HistoryKind::Validations;
    entry.rules_before = current;
    entry.rules_after = next;
    record(std::move(entry));
    install_validation_rules(*this, std::move(next));
    edit.meta_changed = true;
    edit.modified = true;
}

}  // namespace datatable
