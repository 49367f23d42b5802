#include "formula-vm/functions/criteria.h"

#include "formula-vm/functions/wildcard.h"
#include "formula-vm/text.h"
#include "sheetcore/dates.h"

#include <charconv>
#include <cmath>

namespace functions {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A text written as a date or a date-time ("2024-01-15", "2024-01-15
// 10:30", "2024-01-15T10:30:00Z"), as its seconds since 1970; none for any
// other text. The machine writes a date-time cell with a "T" and a "Z",
// where a user types a blank: their texts do not order as their times.
std::optional<std::int64_t> iso_instant(std::string_view t) {
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!is_digit(t[i])) return std::nullopt;
    }
    const auto seconds = sheetcore::parse_datetime_text(t);
    if (!seconds.ok()) return std::nullopt;
    return *seconds;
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
    if (!number_ && !wildcard_) instant_ = iso_instant(operand_);
    if (op_ != Op::Eq && op_ != Op::Ne) operand_lower_ = vm::unicode_lower(operand_);
}

bool Criterion::matches_text(std::string_view cell_text) const {
    const std::string_view cell = vm::trim_unicode(cell_text);
    if (number_) {
        if (const auto a = vm::parse_decimal(cell)) return compare_numbers(*a, *number_);
    }
    // A date or date-time against a date or date-time bound compares their
    // times, however each is written.
    if (instant_) {
        if (const auto a = iso_instant(cell)) {
            const std::int64_t b = *instant_;
            switch (op_) {
            case Op::Eq: return *a == b;
            case Op::Ne: return *a != b;
            case Op::Lt: return *a < b;
            case Op::Gt: return *a > b;
            case Op::Le: return *a <= b;
            case Op::Ge: return *a >= b;
            }
        }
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

double round_to_15_digits(double x) {
    char buf[40];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    double rounded = x;
    std::from_chars(buf, written.ptr, rounded);
    return rounded;
}

bool matches_criteria(std::string_view cell_text, std::string_view criterion) {
    return Criterion(criterion).matches_text(cell_text);
}

}  // namespace functions
