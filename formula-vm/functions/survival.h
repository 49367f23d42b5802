// What the survival functions (SURV.*) use to get from sheet ranges to the
// survival procedures and back: reading survival rows (one cohort with an
// optional group filter, several groups, or competing causes), the words
// that mark an event, the Kaplan-Meier curve with a formula error on
// failure, and two quantities read off that curve: the restricted mean
// survival time and a confidence interval of S(t) at any level.
#pragma once

#include "biostat/estimators.h"
#include "formula-vm/functions/eval.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace functions::survival {

// Event flags in contiguous storage, as the procedures take them
// (std::vector<bool> is packed).
class EventFlags {
public:
    void push_back(bool flag);
    std::size_t size() const { return size_; }
    bool operator[](std::size_t i) const { return data_[i]; }
    std::span<const bool> span() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<bool[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct SurvivalRows {
    std::vector<double> times;  // finite, not below 0
    EventFlags events;          // true: event observed
};

struct GroupedRows {
    std::vector<double> times;
    EventFlags events;
    // The index of each row's group label in order of first appearance.
    std::vector<std::uint64_t> groups;
    std::size_t group_count = 0;
};

struct CompetingRows {
    std::vector<double> times;
    std::vector<std::uint64_t> causes;  // 0 censored, 1, 2, ... the cause
};

template <class T>
using RowsResult = std::variant<T, std::string>;

// Trimmed "yes", "true", "dead", "death" or "event" in any ASCII letter
// case, or a number other than 0.
bool event_flag(std::string_view text);

// Times from argument 0 and event texts from argument 1, paired row by row;
// with at least g + 2 arguments only rows whose trimmed text in the group
// column (argument g) equals the trimmed argument g + 1 byte for byte. A row
// whose time is empty, not a number, negative or not finite is skipped.
// "#ARG!" with fewer than 2 arguments, "#N/A" when no row remains.
RowsResult<SurvivalRows> survival_rows(const std::vector<CallArg>& args, std::size_t g, const EvalContext& ctx);

// Times, events and group labels from arguments 0, 1 and 2; rows with an
// empty group text are skipped. "#ARG!" with fewer than 3 arguments, "#N/A"
// with fewer than two groups.
RowsResult<GroupedRows> grouped_survival_rows(const std::vector<CallArg>& args, const EvalContext& ctx);

// Times from argument 0, cause codes from argument 1 (a number rounded half
// away from zero after negatives are raised to 0, saturating; a non-number
// is 0), the group filter from arguments 4 and 5 with 6 or more arguments.
RowsResult<CompetingRows> competing_risk_rows(const std::vector<CallArg>& args, const EvalContext& ctx);

// The Kaplan-Meier curve, or "#NUM!" when the estimator refuses the rows.
std::variant<std::vector<biostat::KmPoint>, std::string> km_curve(std::span<const double> times,
                                                                   std::span<const bool> events);

// The area under the step function S(t) from 0 to tau.
double restricted_mean(std::span<const biostat::KmPoint> curve, double tau);

// The log-transformed interval of S(t) at a level in (0, 1), from the S and
// standard error of the last point at or before t ((1, 1) before the first).
std::pair<double, double> survival_interval(std::span<const biostat::KmPoint> curve, double t, double level);

}  // namespace functions::survival
