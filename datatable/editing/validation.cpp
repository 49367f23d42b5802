// Data validation: rule lookup, input checks, messages, flagged cells, rule
// replacement and the list dropdown.
#include "datatable/editing/validation.h"

#include "datatable/data_table.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/range_refs.h"
#include "datatable/recalc/eval_snapshot.h"
#include "sheetcore/ascii.h"
#include "sheetcore/dates.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace datatable {

namespace {

bool contains(const formula::CellRange& r, uint64_t row, uint64_t col) {
    return r.row0 <= row && row <= r.row1 && r.col0 <= col && col <= r.col1;
}

bool intersects(const formula::CellRange& a, const formula::CellRange& b) {
    return a.row0 <= b.row1 && b.row0 <= a.row1 && a.col0 <= b.col1 && b.col0 <= a.col1;
}

std::string_view op_of(const ValidationRule& rule) {
    return rule.operator_ ? std::string_view(*rule.operator_) : std::string_view("between");
}

// A bound as the rule's kind shows it.
std::string bound_text(const ValidationRule& rule, double v) {
    if (rule.kind == "date" && std::isfinite(v)) {
        const double days = v >= 61 ? v - 25569 : v - 25568;
        if (std::fabs(days) < 1e11) return sheetcore::format_date(static_cast<int64_t>(std::floor(days)));
    }
    if (rule.kind == "time" && v >= 0 && v < 1) {
        return sheetcore::format_time_of_day(static_cast<uint32_t>(std::llround(v * 86'400'000.0)));
    }
    return fmt::format("{}", v);
}

std::optional<double> date_serial_of(std::string_view text) { return sheetcore::parse_date_value(text); }

std::optional<double> time_fraction_of(std::string_view text) {
    auto ms = sheetcore::parse_time_of_day(text);
    if (!ms) return std::nullopt;
    return static_cast<double>(*ms) / 86'400'000.0;
}

uint64_t scalar_count(std::string_view text) {
    uint64_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

ValidationState& state_of(DataTable& sheet) { return editing_state(sheet).validation; }

}  // namespace

std::optional<double> read_number_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view t = text;
    size_t i = 0;
    if (t[0] == '+' || t[0] == '-') i = 1;
    const std::string_view body = t.substr(i);
    const double sign = (t[0] == '-') ? -1.0 : 1.0;
    if (sheetcore::ascii_iequals(body, "inf") || sheetcore::ascii_iequals(body, "infinity")) return sign * HUGE_VAL;
    if (sheetcore::ascii_iequals(body, "nan")) return std::nan("");
    size_t int_digits = 0, frac_digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++int_digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    const std::string owned(t);
    return std::strtod(owned.c_str(), nullptr);
}

std::string validation_message(const ValidationRule& rule, std::optional<double> first,
                               std::optional<double> second, const std::optional<std::vector<std::string>>& items) {
    if (rule.kind == "list") {
        if (!items || items->empty()) return "Value must be one of: the allowed list";
        std::string out = "Value must be one of: ";
        for (size_t i = 0; i < items->size(); ++i) {
            if (i) out += ", ";
            out += (*items)[i];
        }
        return out;
    }
    const char* phrase = nullptr;
    if (rule.kind == "date") phrase = "a date";
    else if (rule.kind == "time") phrase = "a time";
    else if (rule.kind == "whole") phrase = "a whole number";
    else if (rule.kind == "decimal") phrase = "a number";
    else if (rule.kind == "textLength") phrase = "text whose length is";
    if (!phrase) return "Value does not satisfy the cell's validation rule";

    const std::string_view op = op_of(rule);
    std::string op_phrase;
    auto one = [&](const char* words) {
        if (first) op_phrase = fmt::format("{} {}", words, bound_text(rule, *first));
    };
    if (op == "between" || op == "notBetween") {
        if (first && second) {
            op_phrase = fmt::format("{} {} and {}", op == "between" ? "between" : "not between",
                                    bound_text(rule, *first), bound_text(rule, *second));
        }
    } else if (op == "equal") one("equal to");
    else if (op == "notEqual") one("not equal to");
    else if (op == "greaterThan") one("greater than");
    else if (op == "lessThan") one("less than");
    else if (op == "greaterThanOrEqual") one("greater than or equal to");
    else if (op == "lessThanOrEqual") one("less than or equal to");

    if (op_phrase.empty()) {
        if (rule.kind == "textLength") return "Value length is restricted";
        return fmt::format("Value must be {}", phrase);
    }
    return fmt::format("Value must be {} {}", phrase, op_phrase);
}

std::optional<std::string> validation_check_number(const ValidationRule& rule, std::optional<double> first,
                                                   std::optional<double> second, double x) {
    const std::string_view op = op_of(rule);
    bool fails = false;
    if (op == "between") fails = first && second && !(*first <= x && x <= *second);
    else if (op == "notBetween") fails = first && second && (*first <= x && x <= *second);
    else if (op == "equal") fails = first && !(x == *first);
    else if (op == "notEqual") fails = first && x == *first;
    else if (op == "greaterThan") fails = first && !(x > *first);
    else if (op == "lessThan") fails = first && !(x < *first);
    else if (op == "greaterThanOrEqual") fails = first && !(x >= *first);
    else if (op == "lessThanOrEqual") fails = first && !(x <= *first);
    if (!fails) return std::nullopt;
    return validation_message(rule, first, second, std::nullopt) + ".";
}

std::optional<std::vector<std::string>> validation_list_items(const ValidationRule& rule) {
    if (rule.kind != "list" || !rule.formula1) return std::nullopt;
    const std::string_view f = sheetcore::trim_ascii(*rule.formula1);
    if (f.size() < 2 || f.front() != '"' || f.back() != '"') return std::nullopt;
    std::vector<std::string> items;
    std::string_view inner = f.substr(1, f.size() - 2);
    while (true) {
        const size_t comma = inner.find(',');
        const std::string_view part = sheetcore::trim_ascii(inner.substr(0, comma));
        if (!part.empty()) items.emplace_back(part);
        if (comma == std::string_view::npos) break;
        inner.remove_prefix(comma + 1);
    }
    return items;
}

const ValidationRule* rule_of_cell(const DataTable& sheet, uint64_t row, uint64_t col) {
    const ValidationRules& rules = *editing_state(sheet).validation.rules;
    for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
        if (contains(it->range, row, col)) return &*it;
    }
    return nullptr;
}

std::optional<std::vector<std::string>> rule_list_items(const DataTable& sheet, const ValidationRule& rule) {
    if (rule.kind != "list") return std::nullopt;
    if (auto literal = validation_list_items(rule)) return literal;
    if (!rule.formula1) return std::nullopt;
    std::string_view f = sheetcore::trim_ascii(*rule.formula1);
    if (!f.empty() && f.front() == '=') f.remove_prefix(1);
    std::string source;
    for (char c : f) {
        if (c != '$') source.push_back(c);
    }
    std::vector<std::string> items;
    for (const std::string& t : range_texts(sheet, source)) {
        const std::string_view item = sheetcore::trim_ascii(t);
        if (!item.empty()) items.emplace_back(item);
    }
    if (items.empty()) return std::nullopt;
    return items;
}

std::optional<double> rule_bound(const DataTable& sheet, std::string_view kind,
                                 const std::optional<std::string>& formula) {
    if (!formula) return std::nullopt;
    const std::string_view f = sheetcore::trim_ascii(*formula);
    if (f.empty()) return std::nullopt;
    auto read = [&](std::string_view text) -> std::optional<double> {
        if (auto n = read_number_text(text)) return n;
        if (kind == "date") return date_serial_of(text);
        if (kind == "time") return time_fraction_of(text);
        return std::nullopt;
    };
    if (auto direct = read(f)) return direct;
    std::string_view body = f;
    if (body.front() == '=') body.remove_prefix(1);
    SheetEvalInput input;
    input.context = sheet.text_reader();
    input.other_sheets = sheet.recalc.sheet_reader;
    input.used_cols = sheet.view.used_cols;
    input.connection = sheet.recalc.duck_connection;
    input.dispatch = sheet.recalc.general_dispatch;
    input.js_host = sheet.recalc.js_formula_host;
    const std::string result = evaluate_formula_text(input, "=" + std::string(body));
    if (!result.empty() && result.front() == '#') return std::nullopt;
    return read(result);
}

std::optional<ValidationViolation> validate_cell_input(const DataTable& sheet, uint64_t row, uint64_t col,
                                                       std::string_view text) {
    const ValidationRule* rule = rule_of_cell(sheet, row, col);
    if (!rule) return std::nullopt;
    const auto items = rule_list_items(sheet, *rule);
    const auto first = rule_bound(sheet, rule->kind, rule->formula1);
    const auto second = rule_bound(sheet, rule->kind, rule->formula2);
    const std::string_view input = sheetcore::trim_ascii(text);
    if (input.empty()) return std::nullopt;

    const bool reject = !(rule->error_style && (*rule->error_style == "warning" || *rule->error_style == "information"));
    auto failure = [&]() {
        return ValidationViolation{validation_message(*rule, first, second, items) + ".", reject};
    };
    auto compare = [&](double value) -> std::optional<ValidationViolation> {
        if (auto text = validation_check_number(*rule, first, second, value)) return ValidationViolation{*text, reject};
        return std::nullopt;
    };
    const std::string& kind = rule->kind;
    if (kind == "list") {
        if (!items) return std::nullopt;
        for (const std::string& item : *items) {
            if (sheetcore::ascii_iequals(input, sheetcore::trim_ascii(item))) return std::nullopt;
        }
        return failure();
    }
    if (kind == "date") {
        auto v = date_serial_of(input);
        if (!v) return failure();
        return compare(*v);
    }
    if (kind == "time") {
        auto v = time_fraction_of(input);
        if (!v) return failure();
        return compare(*v);
    }
    if (kind == "whole") {
        auto v = read_number_text(input);
        if (!v || !std::isfinite(*v) || *v != std::trunc(*v)) return failure();
        return compare(*v);
    }
    if (kind == "decimal") {
        auto v = read_number_text(input);
        if (!v) return failure();
        return compare(*v);
    }
    if (kind == "textLength") return compare(static_cast<double>(scalar_count(input)));
    return std::nullopt;
}

void revalidate_flagged_cells(DataTable& sheet) {
    ValidationState& state = state_of(sheet);
    auto next = std::make_shared<CellSet>();
    for (const Cell& cell : *state.flagged) {
        if (validate_cell_input(sheet, cell.row, cell.col, sheet.cell_input_text(cell.row, cell.col))) {
            next->insert(cell);
        }
    }
    state.flagged = std::move(next);
}

void install_validation_rules(DataTable& sheet, std::shared_ptr<const ValidationRules> rules) {
    state_of(sheet).rules = rules ? std::move(rules) : std::make_shared<ValidationRules>();
    revalidate_flagged_cells(sheet);
}

void set_validation_rules(DataTable& sheet, ValidationRules rules) {
    uint32_t m = 0;
    for (const ValidationRule& r : rules) m = std::max(m, r.id);
    for (ValidationRule& r : rules) {
        if (r.id == 0) {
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
    rule.id = m == UINT32_MAX ? m : m + 1;
    auto next = std::make_shared<ValidationRules>();
    for (const ValidationRule& r : old) {
        if (!intersects(r.range, rule.range)) next->push_back(r);
    }
    next->push_back(rule);

    HistoryEntry entry;
    entry.kind = HistoryKind::Validations;
    entry.rules_before = state.rules;
    entry.rules_after = next;
    sheet.history.undo_stack.push_back(std::move(entry));
    sheet.history.redo_stack.clear();

    install_validation_rules(sheet, std::move(next));
    sheet.edit.modified = true;
    return rule.id;
}

bool open_validation_dropdown(DataTable& sheet, uint64_t row, uint64_t col) {
    const ValidationRule* rule = rule_of_cell(sheet, row, col);
    if (!rule || rule->kind != "list" || rule->hide_dropdown) return false;
    auto items = rule_list_items(sheet, *rule);
    if (!items) return false;
    const std::string current(sheetcore::trim_ascii(sheet.cell_input_text(row, col)));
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
    if (state.flagged->count(cell)) return;
    make_exclusive(state.flagged).insert(cell);
}

void unflag_cell(DataTable& sheet, Cell cell) {
    ValidationState& state = state_of(sheet);
    if (!state.flagged->count(cell)) return;
    make_exclusive(state.flagged).erase(cell);
}

}  // namespace datatable
