// The criterion language of conditional functions: an optional leading
// operator (">=", "<=", "<>", "<", ">", "=") and an operand that is compared
// numerically when both sides read as numbers and otherwise as text, with
// wildcards for "=" and "<>" and Unicode-lower-cased byte order for the
// orderings. One module for every function that takes a criterion.
#pragma once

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

private:
    bool compare_numbers(double a, double b) const;
    bool decide_number_fast(double x, bool& answer) const;

    Op op_ = Op::Eq;
    std::string operand_;        // trimmed
    std::optional<double> number_;
    bool wildcard_ = false;
    std::string operand_lower_;  // Unicode lower case, for the orderings
};

// Margin within which the number text of x (15 significant digits, or 15
// decimals below 1) may differ from x itself.
inline double number_text_margin(double x) {
    const double a = x < 0 ? -x : x;
    return (a > 1.0 ? a : 1.0) * 1e-14;
}

template <class TextOf>
bool Criterion::matches_number(double x, TextOf&& number_text) const {
    bool answer = false;
    if (decide_number_fast(x, answer)) return answer;
    return matches_text(number_text());
}

}  // namespace functions
