// Survival rows from sheet ranges, and the curve helpers.
#include "formula-vm/functions/survival.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/stat_args.h"
#include "formula-vm/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace functions::survival {
namespace {

// Pairs sheet columns row by row into survival data and derives figures from a Kaplan-Meier curve.
// The three row builders load each argument as a Column, limit the row count with bound, and drop
// rows whose time is unusable, appending to all output lists together so that equal indexes stay
// one subject. Event and cause texts are never a reason to drop a row. km_curve turns such rows
// into points, which restricted_mean and survival_interval walk in ascending time order.
std::optional<double> survival_decimal(std::string_view text) { return vm::parse_decimal(vm::trim_unicode(text)); }

// A whole column can arrive as its own argument kind or wrapped in an expression, so both forms
// are checked.
bool is_whole_column(const CallArg& arg) {
    if (arg.get_if<CallArg::Column>() != nullptr) return true;
    const Expr* e = arg.expr();
    return e != nullptr && e->get_if<Expr::Column>() != nullptr;
}

// One argument's texts by row. A whole column read without a row count ends
// after its last text; its rows beyond that are empty cells, so it never
// shortens the rows paired with it.
struct Column {
    std::vector<std::string> texts;
    bool open_ended = false;

    Column(const CallArg& arg, const EvalContext& ctx)
        : texts(argument_texts(arg, ctx)), open_ended(is_whole_column(arg)) {}
    // A row past the end reads as blank. The view points into texts, so it must not outlive the
    // Column.
    std::string_view at(std::size_t row) const { return row < texts.size() ? std::string_view(texts[row]) : ""; }
    // The rows paired with a times list of n rows.
    std::size_t bound(std::size_t n) const { return open_ended ? n : std::min(n, texts.size()); }
};

// A usable follow-up time: finite and not below zero (-0 reads as 0).
std::optional<double> time_of(std::string_view text) {
    const auto t = survival_decimal(text);
    // The finite test also rejects NaN, which the comparison with zero would let through.
    if (!t || !std::isfinite(*t) || *t < 0) return std::nullopt;
    return *t == 0 ? 0.0 : *t;
}

// The rows of one group value in a group column; no filter passes every row.
class GroupFilter {
public:
    GroupFilter() = default;
    GroupFilter(const CallArg& column, const CallArg& value, const EvalContext& ctx)
        : column_(std::in_place, column, ctx), wanted_(vm::trim_unicode(arg_text(value, ctx))) {}
    // The match is exact after trimming, letter case included: " A " passes for "A", but "a" does
    // not. Rows beyond the group column read as blank and pass only when the wanted value is blank
    // too.
    bool passes(std::size_t row) const { return !column_ || vm::trim_unicode(column_->at(row)) == wanted_; }

private:
    std::optional<Column> column_;
    std::string wanted_;
};

std::uint64_t cause_code(std::string_view text) {
    const auto v = survival_decimal(text);
    // Written as a negated ">" so that NaN gives 0 along with zero and negative numbers. Rounding
    // comes later, so 0.4 also ends as 0, while 1.5 becomes 2.
    if (!v || !(*v > 0)) return 0;
    const double r = std::round(*v);
    // The limit is 2^64. Converting a double that large to a 64-bit integer is undefined, so it
    // saturates first, infinity included.
    if (r >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(r);
}

}  // namespace

// Appends to a plain bool array, which can be viewed as a span of bool where a packed
// std::vector<bool> cannot. Capacity goes 64, 128, 256 and so on. The new block is allocated
// before any member changes, so a failed allocation leaves the flags intact.
void EventFlags::push_back(bool flag) {
    if (size_ == capacity_) {
        const std::size_t grown = capacity_ == 0 ? 64 : capacity_ * 2;
        auto bigger = std::make_unique<bool[]>(grown);
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = grown;
    }
    data_[size_++] = flag;
}

bool event_flag(std::string_view text) {
    const std::string_view t = vm::trim_unicode(text);
    for (std::string_view word : {"yes", "true", "dead", "death", "event"}) {
        if (vm::ascii_iequal(t, word)) return true;
    }
    const auto x = vm::parse_decimal(t);
    // Negative numbers count as events too. Other text means no event, and the row builders keep
    // such a row as censored.
    return x && *x != 0;
}

RowsResult<SurvivalRows> survival_rows(const std::vector<CallArg>& args, std::size_t g, const EvalContext& ctx) {
    if (args.size() < 2) return std::string("#ARG!");
    const Column times(args[0], ctx);
    const Column events(args[1], ctx);
    // The filter needs both the group column at g and its value at g + 1. With only the column
    // given, every row passes.
    const GroupFilter filter = args.size() >= g + 2 ? GroupFilter(args[g], args[g + 1], ctx) : GroupFilter();
    SurvivalRows out;
    const std::size_t rows = events.bound(times.texts.size());
    for (std::size_t k = 0; k < rows; ++k) {
        const auto t = time_of(times.at(k));
        if (!t || !filter.passes(k)) continue;
        out.times.push_back(*t);
        out.events.push_back(event_flag(events.at(k)));
    }
    if (out.times.empty()) return std::string("#N/A");
    return out;
}

RowsResult<GroupedRows> grouped_survival_rows(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 3) return std::string("#ARG!");
    const Column times(args[0], ctx);
    const Column events(args[1], ctx);
    const Column groups(args[2], ctx);
    GroupedRows out;
    std::unordered_map<std::string, std::uint64_t> labels;
    // The shortest bounded list decides: 10 times, 8 events and 9 groups give 8 rows.
    const std::size_t rows = groups.bound(events.bound(times.texts.size()));
    for (std::size_t k = 0; k < rows; ++k) {
        const auto t = time_of(times.at(k));
        if (!t) continue;
        const std::string_view label = vm::trim_unicode(groups.at(k));
        if (label.empty()) continue;
        // labels.size() is evaluated before the insertion, so new labels get 0, 1, 2 in order of
        // first appearance and a known label keeps its number: A, B, A gives 0, 1, 0. Rows with a
        // bad time were skipped above, so each label counted has at least one kept row.
        const auto [it, added] = labels.try_emplace(std::string(label), labels.size());
        out.times.push_back(*t);
        out.events.push_back(event_flag(events.at(k)));
        out.groups.push_back(it->second);
    }
    out.group_count = labels.size();
    if (out.group_count < 2) return std::string("#N/A");
    return out;
}

RowsResult<CompetingRows> competing_risk_rows(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return std::string("#ARG!");
    const Column times(args[0], ctx);
    const Column causes(args[1], ctx);
    // The filter sits at fixed positions here; the two arguments before it are not read.
    const GroupFilter filter = args.size() >= 6 ? GroupFilter(args[4], args[5], ctx) : GroupFilter();
    CompetingRows out;
    const std::size_t rows = causes.bound(times.texts.size());
    for (std::size_t k = 0; k < rows; ++k) {
        const auto t = time_of(times.at(k));
        if (!t || !filter.passes(k)) continue;
        out.times.push_back(*t);
        out.causes.push_back(cause_code(causes.at(k)));
    }
    if (out.times.empty()) return std::string("#N/A");
    return out;
}

std::variant<std::vector<biostat::KmPoint>, std::string> km_curve(std::span<const double> times,
                                                                   std::span<const bool> events) {
    auto curve = biostat::kaplan_meier(times, events);
    if (!curve) return std::string("#NUM!");
    return std::move(*curve);
}

// Adds up the area under the survival steps from 0 to tau. With points (2, 0.8) and (5, 0.5) and
// tau 6, it is 2 * 1 + 3 * 0.8 + 1 * 0.5 = 4.9; with tau 4 the second step is cut short and gives
// 3.6.
double restricted_mean(std::span<const biostat::KmPoint> curve, double tau) {
    double s = 1, area = 0, previous = 0;
    for (const biostat::KmPoint& p : curve) {
        // A point at or before time 0 only sets the starting level, as no width lies before it.
        if (p.time <= 0) {
            s = p.survival;
            continue;
        }
        // A NaN time is taken as tau, so the current level fills the rest and later points add
        // nothing.
        const double end = std::isnan(p.time) ? tau : std::min(p.time, tau);
        if (previous < end) area += s * (end - previous);
        if (tau <= p.time) return area;
        previous = std::max(previous, end);
        s = p.survival;
    }
    if (tau > previous) area += s * (tau - previous);
    return area;
}

std::pair<double, double> survival_interval(std::span<const biostat::KmPoint> curve, double t, double level) {
    double s = 1, se = 0;
    for (const biostat::KmPoint& p : curve) {
        // Stops at the first point after t, or at a NaN time. Before the first point, s stays 1
        // and se 0, which gives the interval (1, 1).
        if (!(p.time <= t)) break;
        s = p.survival;
        se = p.std_err;
    }
    if (s > 0 && std::isfinite(se)) {
        const double z = critical_z(level);
        // The limits are symmetric on the log scale, so the lower one stays above zero unless exp
        // underflows, and the upper one needs the cap. For s 0.8, se 0.1 and level 0.95 they are
        // about 0.626 and 1.022, the latter cut to 1.
        return {std::min(1.0, s * std::exp(-z * se / s)), std::min(1.0, s * std::exp(z * se / s))};
    }
    // At zero survival the division by s is impossible, so both limits collapse to the estimate,
    // as they do for a non-finite error.
    const double clamped = std::clamp(s, 0.0, 1.0);
    return {clamped, clamped};
}

}  // namespace functions::survival
