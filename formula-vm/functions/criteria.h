// The criterion language of conditional functions: an optional leading
// operator (">=", "<=", "<>", "<", ">", "=") and an operand that is compared
// numerically when both sides read as numbers and otherwise as text, with
// wildcards for "=" and "<>" and Unicode-lower-cased byte order for the
// orderings. One module for every function that takes a criterion.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace functions {

// Does the cell text satisfy the criterion text.
bool matches_criteria(std::string_view cell_text, std::string_view criterion);

// A criterion taken apart once, to be tested against many cells with the same
// answers as matches_criteria.
class Criterion {
public:
    enum class Op : unsigned char { Eq, Ne, Lt, Gt, Le, Ge };

    explicit Criterion(std::string_view criterion);

    bool matches_text(std::string_view cell_text) const;

    // The same test for a cell whose text is the number text of x, answered
    // without that text where the number alone decides. `number_text` must
    // give the cell's text when it is needed.
    template <class TextOf>
    bool matches_number(double x, TextOf&& number_text) const;

    Op op() const { return op_; }
    bool numeric() const { return number_.has_value(); }
    // The operand as a number; requires numeric().
    double number() const { return *number_; }

private:
    bool compare_numbers(double a, double b) const;
    bool decide_number_fast(double x, bool& answer) const;
    bool decide_small_number(double x, bool& answer) const;

    Op op_ = Op::Eq;
    std::string operand_;        // trimmed
    std::optional<double> number_;
    std::optional<std::int64_t> instant_;  // the operand as a date or date-time, in seconds
    bool wildcard_ = false;
    std::string operand_lower_;  // Unicode lower case, for the orderings
};

// x rounded to 15 significant digits, as its number text reads back for
// |x| >= 1.
double round_to_15_digits(double x);

// Margin within which the number text of x (15 significant digits, or 15
// decimals below 1) may differ from x itself.
inline double number_text_margin(double x) {
    const double a = x < 0 ? -x : x;
    return (a > 1.0 ? a : 1.0) * 1e-14;
}

// 2^-52: the absolute tolerance of numeric criterion equality.
inline constexpr double kCriterionEpsilon = 2.220446049250313e-16;

inline bool Criterion::compare_numbers(double a, double b) const {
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

// The cell's number text reads back within number_text_margin(x) of x, so
// outside that band the number decides; integers below 10^15 are written in
// full and read back exactly.
inline bool Criterion::decide_number_fast(double x, bool& answer) const {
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

// Below 1 the number text keeps 15 decimals, not 15 digits: 1e-300 and
// -1e-20 read "0", which is no number above or below 0. Against a number
// operand such a number is compared by its 15 significant digits instead,
// so 0.1+0.2 still equals 0.3 and 1/3 still equals 0.333333333333333.
inline bool Criterion::decide_small_number(double x, bool& answer) const {
    if (!number_ || !std::isfinite(x) || !(std::fabs(x) < 1.0)) return false;
    answer = compare_numbers(x == 0 ? 0.0 : round_to_15_digits(x), *number_);
    return true;
}

template <class TextOf>
bool Criterion::matches_number(double x, TextOf&& number_text) const {
    bool answer = false;
    if (decide_number_fast(x, answer)) return answer;
    if (decide_small_number(x, answer)) return answer;
    return matches_text(number_text());
}

}  // namespace functions
