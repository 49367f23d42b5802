#include "formula-vm/functions/criteria.h"

#include "formula-vm/functions/wildcard.h"
#include "formula-vm/text.h"

#include <cmath>

namespace functions {
namespace {

// 2^-52: the absolute tolerance of numeric criterion equality.
constexpr double kCriterionEpsilon = 2.220446049250313e-16;

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

Criterion::Criterion(std::string_view criterion) {
    std::string_view operand = criterion;
    if (starts_with(criterion, ">=")) {
        op_ = Op::Ge;
        operand = criterion.substr(2);
    } else if (starts_with(criterion, "<=")) {
        op_ = Op::Le;
        operand = criterion.substr(2);
    } else if (starts_with(criterion, "<>")) {
        op_ = Op::Ne;
        operand = criterion.substr(2);
    } else if (starts_with(criterion, "<")) {
        op_ = Op::Lt;
        operand = criterion.substr(1);
    } else if (starts_with(criterion, ">")) {
        op_ = Op::Gt;
        operand = criterion.substr(1);
    } else if (starts_with(criterion, "=")) {
        op_ = Op::Eq;
        operand = criterion.substr(1);
    }
    operand_ = std::string(vm::trim_unicode(operand));
    number_ = vm::parse_decimal(operand_);
    wildcard_ = wildcard::has_unescaped_wildcard(operand_);
    if (op_ != Op::Eq && op_ != Op::Ne) operand_lower_ = vm::unicode_lower(operand_);
}

bool Criterion::compare_numbers(double a, double b) const {
    if (std::isnan(a) || std::isnan(b)) return false;
    switch (op_) {
    case Op::Eq: return std::fabs(a - b) <= kCriterionEpsilon;
    case Op::Ne: return std::fabs(a - b) > kCriterionEpsilon;
    case Op::Lt: return a < b;
    case Op::Gt: return a > b;
    case Op::Le: return a <= b;
    case Op::Ge: return a >= b;
    }
    return false;
}

bool Criterion::matches_text(std::string_view cell_text) const {
    const std::string_view cell = vm::trim_unicode(cell_text);
    if (number_) {
        if (const auto a = vm::parse_decimal(cell)) return compare_numbers(*a, *number_);
    }
    if (op_ == Op::Eq || op_ == Op::Ne) {
        const bool equal = wildcard_ ? wildcard::matches(operand_, cell) : vm::ascii_iequal(operand_, cell);
        return op_ == Op::Eq ? equal : !equal;
    }
    const int order = vm::compare_bytes(vm::unicode_lower(cell), operand_lower_);
    switch (op_) {
    case Op::Lt: return order < 0;
    case Op::Gt: return order > 0;
    case Op::Le: return order <= 0;
    case Op::Ge: return order >= 0;
    default: return false;
    }
}

// The cell's number text reads back within number_text_margin(x) of x, so
// outside that band the number decides; integers below 10^15 are written in
// full and read back exactly.
bool Criterion::decide_number_fast(double x, bool& answer) const {
    if (!std::isfinite(x)) return false;
    if (!number_) {
        // A finite number's text always reads as a number, and a text that
        // does not read as one never equals it byte for byte after ASCII
        // folding; orderings and wildcards need the text itself.
        if (wildcard_ || (op_ != Op::Eq && op_ != Op::Ne)) return false;
        answer = op_ == Op::Ne;
        return true;
    }
    const double b = *number_;
    if (std::isnan(b)) {
        answer = false;
        return true;
    }
    // Far from the operand (the usual case) x decides by itself; tested
    // first so the per-cell path has no data-dependent branch before it.
    const double margin = number_text_margin(x) + kCriterionEpsilon;
    if (std::fabs(x - b) > 2 * margin) {
        answer = compare_numbers(x, b);
        return true;
    }
    if (x == std::trunc(x) && std::fabs(x) < 1e15) {
        answer = compare_numbers(x == 0 ? 0.0 : x, b);
        return true;
    }
    return false;
}

bool matches_criteria(std::string_view cell_text, std::string_view criterion) {
    return Criterion(criterion).matches_text(cell_text);
}

}  // namespace functions
