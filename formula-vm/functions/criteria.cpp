#include "formula-vm/functions/criteria.h"

#include "formula-vm/functions/wildcard.h"
#include "formula-vm/text.h"

#include <cmath>

namespace functions {
namespace {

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
    // "~" only escapes inside a wildcard pattern. Without an unescaped "*"
    // or "?" the operand is compared as it stands, tildes included, so "~*"
    // equals only the text "~*" -- the same equality MATCH and XLOOKUP use.
    wildcard_ = wildcard::has_unescaped_wildcard(operand_);
    if (op_ != Op::Eq && op_ != Op::Ne) operand_lower_ = vm::unicode_lower(operand_);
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

bool matches_criteria(std::string_view cell_text, std::string_view criterion) {
    return Criterion(criterion).matches_text(cell_text);
}

}  // namespace functions
