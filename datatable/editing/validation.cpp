// Data validation: rule lookup, input checks, flagged cells, rule
// replacement and the list dropdown.
#include "datatable/editing/validation.h"

#include "datatable/data_table.h"
#include "datatable/editing/array_arith.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/range_refs.h"
#include "datatable/recalc/eval_snapshot.h"
#include "datatable/selection/selection.h"
#include "formula/references.h"
#include "sheetcore/ascii.h"
#include "sheetcore/dates.h"
#include "sheetcore/decimal_text.h"

#include <algorithm>
#include <cmath>

namespace datatable {

namespace {

// Both ends of each range count as covered, so rows 0 to 4 and rows 4 to 9 meet in row 4. The
// column test must hold too.
bool intersects(const formula::CellRange& a, const formula::CellRange& b) {
    return a.row0 <= b.row1 && b.row0 <= a.row1 && a.col0 <= b.col1 && b.col0 <= a.col1;
}

std::optional<double> date_serial_of(std::string_view text) { return sheetcore::parse_date_value(text); }

std::optional<double> time_fraction_of(std::string_view text) {
    auto ms = sheetcore::parse_time_of_day(text);
    if (!ms) return std::nullopt;
    // Milliseconds over the 86,400,000 of a day give the fraction bounds are compared in: 06:00 is
    // 21,600,000 ms, so 0.25.
    return static_cast<double>(*ms) / 86'400'000.0;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): a two-byte "é" counts as 1,
// but a base letter with a separate combining mark counts as 2.
uint64_t scalar_count(std::string_view text) {
    uint64_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

ValidationState& state_of(DataTable& sheet) { return editing_state(sheet).validation; }


// A "custom" rule's formula for the cell (row, col) holding `input`: the
// formula is written for the rule's top-left cell, and its relative
// references move with the cell as a filled formula's do. The cell reads as
// the input, whatever it holds now. The input passes when the formula gives
// TRUE or a number other than 0; FALSE, 0, a text and an error fail it.
// Absent when the rule has no formula.
std::optional<bool> custom_rule_holds(const DataTable& sheet, const ValidationRule& rule, uint64_t row, uint64_t col,
                                      std::string_view input) {
    if (!rule.formula1) return std::nullopt;
    std::string_view body = sheetcore::trim_ascii(*rule.formula1);
    if (!body.empty() && body.front() == '=') body.remove_prefix(1);
    if (body.empty()) return std::nullopt;
    // The shift is the cell's distance from the rule's top-left cell: with row0 at 2 and the
    // checked cell in row 5, a relative reference moves three rows down. The operands are cast
    // before the subtraction so that it is done in signed numbers.
    const std::string formula = formula::shift_formula("=" + std::string(body),
                                                       static_cast<int64_t>(row) - static_cast<int64_t>(rule.range.row0),
                                                       static_cast<int64_t>(col) - static_cast<int64_t>(rule.range.col0));
    // The evaluation input is local. The steps below swap its map pointers for edited copies, so
    // the sheet itself never holds the trial input.
    SheetEvalInput eval = sheet_eval_input(sheet);
    const Cell cell{row, col};
    // The maps share their chunks with the sheet's: only the chunk of the
    // cell is copied.
    auto texts = eval.context.cell_texts ? std::make_shared<CellTextMap>(*eval.context.cell_texts)
                                         : std::make_shared<CellTextMap>();
    texts->insert_or_assign(cell, std::string(input));
    eval.context.cell_texts = std::move(texts);
    // A value kept for the cell belongs to its present content, not to the input, so it is taken
    // out of the copy. The map is copied only when there is such a value.
    if (eval.context.cell_values && eval.context.cell_values->count(cell)) {
        auto values = std::make_shared<CellValueMap>(*eval.context.cell_values);
        values->erase(cell);
        eval.context.cell_values = std::move(values);
    }
    const std::string result = evaluate_formula_text(eval, formula);
    if (sheetcore::ascii_iequals(result, "TRUE")) return true;
    // NaN compares unequal to 0, so without the isnan test it would pass as a true result. Results
    // that read as no number, error texts among them, go on to the false below.
    if (const auto number = sheetcore::parse_decimal(result)) return *number != 0 && !std::isnan(*number);
    return false;
}

}  // namespace

// The operator and formula are handed over as views of this rule's strings, so keep the rule alive
// and unchanged while the result is in use. formula2 is left out; validate_cell_input passes the
// second bound as an evaluated number.
sheetcore::ValidationRuleText ValidationRule::text() const {
    sheetcore::ValidationRuleText t;
    t.kind = kind;
    if (operator_) t.operator_ = std::string_view(*operator_);
    if (formula1) t.formula1 = std::string_view(*formula1);
    return t;
}

const ValidationRule* rule_of_cell(const DataTable& sheet, uint64_t row, uint64_t col) {
    // The returned pointer points into the installed list. Replacing the rules may free that list,
    // so do not hold the pointer across add_validation_rule or install_validation_rules.
    const ValidationRules& rules = *editing_state(sheet).validation.rules;
    for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
        if (contains(it->range, row, col)) return &*it;
    }
    return nullptr;
}

std::optional<std::vector<std::string>> rule_list_items(const DataTable& sheet, const ValidationRule& rule) {
    if (rule.kind != "list") return std::nullopt;
    // Items written in the rule itself come first; only when there are none is formula1 read as a
    // range.
    if (auto literal = sheetcore::validation_list_items(rule.text())) return literal;
    if (!rule.formula1) return std::nullopt;
    std::string_view f = sheetcore::trim_ascii(*rule.formula1);
    if (!f.empty() && f.front() == '=') f.remove_prefix(1);
    std::string source;
    for (char c : f) {
        // "=$A$1:$A$5" is read as "A1:A5". No offset is applied, so every cell of the rule sees
        // the same source range.
        if (c != '$') source.push_back(c);
    }
    std::vector<std::string> items;
    for (const std::string& t : range_texts(sheet, source)) {
        const std::string_view item = sheetcore::trim_ascii(t);
        if (!item.empty()) items.emplace_back(item);
    }
    // A source with only blank cells counts as no list at all: validate_cell_input then accepts
    // any input, and no dropdown opens.
    if (items.empty()) return std::nullopt;
    return items;
}

std::optional<double> rule_bound(const DataTable& sheet, std::string_view kind,
                                 const std::optional<std::string>& formula, int64_t row_delta, int64_t col_delta) {
    if (!formula) return std::nullopt;
    const std::string_view f = sheetcore::trim_ascii(*formula);
    if (f.empty()) return std::nullopt;
    // Used twice, on the bound as written and on the formula's result, so a formula that yields a
    // date or time text works like a literal one.
    auto read = [&](std::string_view text) -> std::optional<double> {
        if (auto n = sheetcore::parse_decimal(text)) return n;
        if (kind == "date") return date_serial_of(text);
        if (kind == "time") return time_fraction_of(text);
        return std::nullopt;
    };
    // The literal reading must come before evaluation: the date bound 2024-01-15 taken as a
    // formula would be a subtraction giving 2008.
    if (auto direct = read(f)) return direct;
    std::string_view body = f;
    if (body.front() == '=') body.remove_prefix(1);
    std::string text = "=" + std::string(body);
    if (row_delta != 0 || col_delta != 0) text = formula::shift_formula(text, row_delta, col_delta);
    const std::string result = evaluate_formula_text(sheet_eval_input(sheet), text);
    // An error result gives no bound rather than a number. validation_rule_fault is where such a
    // formula is reported.
    if (!result.empty() && result.front() == '#') return std::nullopt;
    return read(result);
}

std::optional<std::string> validation_rule_fault(const DataTable& sheet, const ValidationRule& rule) {
    const std::string& kind = rule.kind;
    const bool bounded = kind == "whole" || kind == "decimal" || kind == "date" || kind == "time" || kind == "textLength";
    // Lists, custom rules and unknown kinds have no numeric bounds to examine, so they never give
    // a fault here.
    if (!bounded) return std::nullopt;
    const char* noun = kind == "date" ? "a date" : kind == "time" ? "a time" : "a number";
    // A bound as written: a number, or for dates and times their texts.
    auto literal = [&](std::string_view text) -> std::optional<double> {
        if (auto n = sheetcore::parse_decimal(text)) return n;
        if (kind == "date") return date_serial_of(text);
        if (kind == "time") return time_fraction_of(text);
        return std::nullopt;
    };
    // Set by the lambda below. An absent result from it can mean a missing bound as well as a bad
    // one, so the fault has to be looked at after each call.
    std::optional<std::string> fault;
    // The bound's value when it has one now; a fault when it never reads.
    auto read = [&](const std::optional<std::string>& formula) -> std::optional<double> {
        if (!formula) return std::nullopt;
        const std::string_view f = sheetcore::trim_ascii(*formula);
        if (f.empty()) return std::nullopt;
        const std::string quoted = "\"" + std::string(f) + "\"";
        if (const auto n = literal(f)) {
            // A text can parse to an infinity or NaN, which no input could be compared with
            // sensibly. The value is still returned, but the caller stops at the fault first.
            if (!std::isfinite(*n)) fault = quoted + " is not " + noun;
            return n;
        }
        // A formula, with its "=" or as a workbook stores it without one (a
        // reference, a function). Digits and signs alone, such as a mistyped
        // date "2024-13-45", are a bad bound, not a subtraction.
        const bool formula_like = f.front() == '=' || std::any_of(f.begin(), f.end(), [](char c) {
                                      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$';
                                  });
        if (!formula_like) {
            fault = quoted + " is not " + noun;
            return std::nullopt;
        }
        std::string_view body = f;
        if (body.front() == '=') body.remove_prefix(1);
        // Evaluated without a shift, so the verdict is for the rule's top-left cell; other cells
        // of the range may get other bounds from relative references.
        const std::string result = evaluate_formula_text(sheet_eval_input(sheet), "=" + std::string(body));
        if (!result.empty() && result.front() == '#') {
            fault = quoted + " gives " + result;
            return std::nullopt;
        }
        // A formula over cells still empty is taken as written.
        return literal(result);
    };
    const std::optional<double> first = read(rule.formula1);
    if (fault) return fault;
    const std::optional<double> second = read(rule.formula2);
    if (fault) return fault;
    // A rule without an operator is judged as "between".
    const std::string_view op = rule.operator_ ? std::string_view(*rule.operator_) : std::string_view("between");
    // Order matters only for the two range operators and only when both bounds are known now.
    // Equal bounds are fine, as 5 to 5 still admits 5; 10 to 5 is refused.
    if ((op == "between" || op == "notBetween") && first && second && *first > *second) {
        return "the minimum " + sheetcore::validation_bound_text(kind, *first) + " is greater than the maximum " +
               sheetcore::validation_bound_text(kind, *second);
    }
    return std::nullopt;
}

void rebase_rule_formulas(ValidationRule& rule, int64_t row_delta, int64_t col_delta) {
    if (row_delta == 0 && col_delta == 0) return;
    const auto rebased = [&](std::optional<std::string>& formula) {
        if (!formula) return;
        const std::string_view body = sheetcore::trim_ascii(*formula);
        if (body.empty()) return;
        // Workbooks may store the formula without "=". It is added for the shift and taken off
        // again afterwards: "A1+1" moved two rows goes through "=A1+1" and "=A3+1" to "A3+1".
        const bool bare = body.front() != '=';
        const std::string text = bare ? "=" + std::string(body) : std::string(body);
        std::string moved = formula::shift_formula(text, row_delta, col_delta);
        // Nothing relative in it: kept byte for byte.
        if (moved == formula::shift_formula(text, 0, 0)) return;
        if (bare && !moved.empty() && moved.front() == '=') moved.erase(0, 1);
        formula = std::move(moved);
    };
    // For a list, formula1 is the source, which rule_list_items reads without an offset; moving it
    // would change the items.
    if (rule.kind != "list") rebased(rule.formula1);
    rebased(rule.formula2);
}

std::optional<ValidationViolation> validate_cell_input(const DataTable& sheet, uint64_t row, uint64_t col,
                                                       std::string_view text) {
    const ValidationRule* rule = rule_of_cell(sheet, row, col);
    if (!rule) return std::nullopt;
    const auto items = rule_list_items(sheet, *rule);
    const int64_t row_delta = static_cast<int64_t>(row) - static_cast<int64_t>(rule->range.row0);
    const int64_t col_delta = static_cast<int64_t>(col) - static_cast<int64_t>(rule->range.col0);
    // A custom rule's formula is its test, not a bound.
    const bool custom = rule->kind == "custom";
    // Bounds are evaluated for this cell, with relative references moved by its distance from the
    // rule's corner.
    const auto first = custom ? std::nullopt : rule_bound(sheet, rule->kind, rule->formula1, row_delta, col_delta);
    const auto second = custom ? std::nullopt : rule_bound(sheet, rule->kind, rule->formula2, row_delta, col_delta);
    const std::string_view input = sheetcore::trim_ascii(text);
    // Blank or all-space input passes for every kind, custom included.
    if (input.empty()) return std::nullopt;

    // Only "warning" and "information", spelled exactly so, let a failing input through with a
    // message. A missing or any other style rejects.
    const bool reject = !(rule->error_style && (*rule->error_style == "warning" || *rule->error_style == "information"));
    const sheetcore::ValidationRuleText checks = rule->text();
    auto failure = [&]() {
        return ValidationViolation{sheetcore::validation_failure_text(checks, first, second, items), reject};
    };
    auto compare = [&](double value) -> std::optional<ValidationViolation> {
        if (auto text = sheetcore::check_validation_bounds(checks, value, first, second, items)) {
            return ValidationViolation{*text, reject};
        }
        return std::nullopt;
    };
    const std::string& kind = rule->kind;
    if (kind == "list") {
        // A list whose source gives no items cannot refuse anything.
        if (!items) return std::nullopt;
        for (const std::string& item : *items) {
            // Only ASCII letters are matched without regard to case: "yes" matches "Yes", but "é"
            // does not match "É".
            if (sheetcore::ascii_iequals(input, sheetcore::trim_ascii(item))) return std::nullopt;
        }
        return failure();
    }
    if (kind == "date") {
        auto v = date_serial_of(input);
        // Text that is no date fails whatever the bounds are; the time and number kinds below do
        // the same.
        if (!v) return failure();
        return compare(*v);
    }
    if (kind == "time") {
        auto v = time_fraction_of(input);
        if (!v) return failure();
        return compare(*v);
    }
    if (kind == "whole") {
        auto v = sheetcore::parse_decimal(input);
        // The finite test is needed beside the truncation, since an infinity equals its own
        // truncation. 3.0 counts as whole, 3.5 does not.
        if (!v || !std::isfinite(*v) || *v != std::trunc(*v)) return failure();
        return compare(*v);
    }
    if (kind == "decimal") {
        auto v = sheetcore::parse_decimal(input);
        if (!v) return failure();
        return compare(*v);
    }
    // The length is that of the trimmed input, so " ab " counts as 2.
    if (kind == "textLength") return compare(static_cast<double>(scalar_count(input)));
    if (custom) {
        // The formula gets the text untrimmed, so it can test surrounding spaces. A rule without a
        // formula gives no verdict and the input passes.
        const std::optional<bool> holds = custom_rule_holds(sheet, *rule, row, col, text);
        if (holds && !*holds) return failure();
        return std::nullopt;
    }
    return std::nullopt;
}

void revalidate_flagged_cells(DataTable& sheet) {
    ValidationState& state = state_of(sheet);
    // Built as a new set, because the old one is being walked and may be shared with other
    // holders. Marks can only disappear here: cells not flagged before are not looked at, so a new
    // rule does not mark existing values.
    auto next = std::make_shared<CellSet>();
    for (const Cell& cell : *state.flagged) {
        if (validate_cell_input(sheet, cell.row, cell.col, sheet.cell_input_text(cell.row, cell.col))) {
            next->insert(cell);
        }
    }
    state.flagged = std::move(next);
}

void install_validation_rules(DataTable& sheet, std::shared_ptr<const ValidationRules> rules) {
    // A null list becomes an empty one, as the other functions dereference the pointer unchecked.
    // It must be in place before the recheck, which looks rules up through the state. No history
    // is recorded here, so undo can call it.
    state_of(sheet).rules = rules ? std::move(rules) : std::make_shared<ValidationRules>();
    revalidate_flagged_cells(sheet);
}

void set_validation_rules(DataTable& sheet, ValidationRules rules) {
    uint32_t m = 0;
    for (const ValidationRule& r : rules) m = std::max(m, r.id);
    for (ValidationRule& r : rules) {
        if (r.id == 0) {
            // New ids continue from the highest given: 3, 0, 0 becomes 3, 4, 5. The count stops at
            // the maximum, because wrapping would yield 0, which means not assigned.
            if (m != UINT32_MAX) ++m;
            r.id = m;
        }
    }
    install_validation_rules(sheet, std::make_shared<ValidationRules>(std::move(rules)));
}

uint32_t add_validation_rule(DataTable& sheet, ValidationRule rule) {
    ValidationState& state = state_of(sheet);
    const ValidationRules& old = *state.rules;
    uint32_t m = 0;
    for (const ValidationRule& r : old) m = std::max(m, r.id);
    // Any id the caller put in the rule is replaced.
    rule.id = m == UINT32_MAX ? m : m + 1;
    auto next = std::make_shared<ValidationRules>();
    for (const ValidationRule& r : old) {
        // An older rule that overlaps the new range is dropped whole, not cut down: adding one for
        // rows 5 to 6 over a rule for rows 1 to 10 leaves the other eight rows without a rule.
        if (!intersects(r.range, rule.range)) next->push_back(r);
    }
    next->push_back(rule);

    HistoryEntry entry;
    entry.kind = HistoryKind::Validations;
    // Taken before the install below swaps the pointer. The entry shares both lists instead of
    // copying them, which works because installed lists are never edited in place.
    entry.rules_before = state.rules;
    entry.rules_after = next;
    sheet.record(std::move(entry));

    install_validation_rules(sheet, std::move(next));
    sheet.edit.modified = true;
    return rule.id;
}

bool open_validation_dropdown(DataTable& sheet, uint64_t row, uint64_t col) {
    const ValidationRule* rule = rule_of_cell(sheet, row, col);
    if (!rule || rule->kind != "list" || rule->hide_dropdown) return false;
    // The early returns leave a dropdown that is already open as it was.
    auto items = rule_list_items(sheet, *rule);
    if (!items) return false;
    const std::string current(sheetcore::trim_ascii(sheet.cell_input_text(row, col)));
    // Stays at the first item when the cell's text matches none; the list is never empty here, so
    // index 0 exists.
    uint64_t highlighted = 0;
    for (size_t i = 0; i < items->size(); ++i) {
        if (sheetcore::ascii_iequals((*items)[i], current)) {
            highlighted = i;
            break;
        }
    }
    state_of(sheet).dropdown = ValidationDropdown{std::move(*items), row, col, highlighted};
    return true;
}

void flag_cell(DataTable& sheet, Cell cell) {
    ValidationState& state = state_of(sheet);
    // Leaving early spares a copy of the whole set when it is shared and nothing would change.
    if (state.flagged->count(cell)) return;
    make_exclusive(state.flagged).insert(cell);
}

void unflag_cell(DataTable& sheet, Cell cell) {
    ValidationState& state = state_of(sheet);
    if (!state.flagged->count(cell)) return;
    make_exclusive(state.flagged).erase(cell);
}

void unflag_emptied_cells(DataTable& sheet, const std::vector<Cell>& cells) {
    if (state_of(sheet).flagged->empty()) return;
    for (const Cell& cell : cells) unflag_cell(sheet, cell);
}

void recheck_invalid_marks(DataTable& sheet, const std::vector<Cell>& cells) {
    // Installing an empty rule list already drops every mark through revalidate_flagged_cells, so
    // there is nothing to set again.
    if (state_of(sheet).rules->empty()) return;
    for (const Cell& cell : cells) {
        const std::string text = sheet.cell_input_text(cell.row, cell.col);
        // A formula is no typed value: nothing marks it.
        const bool formula = text.size() > 1 && text.front() == '=';
        // Warnings and rejections are marked alike. A formula falls to the else branch and loses a
        // mark left from an earlier literal.
        if (!formula && validate_cell_input(sheet, cell.row, cell.col, text)) flag_cell(sheet, cell);
        else unflag_cell(sheet, cell);
    }
}

}  // namespace datatable
