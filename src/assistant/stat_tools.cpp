#include "src/assistant/stat_tools.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>

#include "analytics/correlate.h"
#include "analytics/regress.h"
#include "biostat/estimators.h"
#include "biostat/logrank.h"
#include "datatable/profile/profile.h"
#include "src/assistant/tool_sheet.h"

namespace vantorix {

namespace {

using R = mcp::BridgeRequest;
using mcp::ReplyResult;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Boost reports bad arguments as NaN instead of throwing: the tools check
// their parameters first, and a stray NaN is written as null.
using Pol = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::promote_double<false>>;

std::vector<double> finite_values(const std::vector<double>& values) {
    std::vector<double> out;
    out.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) out.push_back(v);
    return out;
}

// The exponent of a power of two near the largest magnitude of `values`.
// Taken in units of it (an exact scaling), the squares and products of
// numbers near 1e200 no longer overflow, nor those of numbers near 1e-200
// underflow to 0; the tools scale their figures back at the end.
int unit_exponent(std::span<const double> values) {
    double largest = 0;
    for (double v : values) largest = std::max(largest, std::fabs(v));
    int exponent = 0;
    std::frexp(largest, &exponent);
    // Within these bounds the scale and its inverse are normal doubles.
    return std::clamp(exponent, -1000, 1000);
}

std::vector<double> in_units(std::span<const double> values, int exponent) {
    const double scale = std::ldexp(1.0, -exponent);
    std::vector<double> out;
    out.reserve(values.size());
    for (double v : values) out.push_back(v * scale);
    return out;
}

// A sample's mean and the sum of its squared deviations from it. The mean
// is the profiles' (a compensated sum, rounded once; equal numbers have
// themselves as their mean, so a constant sample has deviations of exactly
// 0 where its summed mean, ten 0.1s averaging 0.09999999999999999, left a
// sum of squares of 1.9e-33). The squares are corrected by what the
// deviations add up to, which is n times what the mean was rounded by.
struct Spread {
    double mean = kNaN;
    double squares = 0;
};

Spread spread_of(std::span<const double> values) {
    Spread out;
    if (values.empty()) return out;
    out.mean = datatable::profile::mean_of(values);
    double deviations = 0, squares = 0;
    for (double v : values) {
        const double d = v - out.mean;
        deviations += d;
        squares += d * d;
    }
    out.squares = std::max(squares - deviations * deviations / static_cast<double>(values.size()), 0.0);
    return out;
}

json::Array text_array(const std::vector<std::string>& texts) {
    json::Array out;
    out.reserve(texts.size());
    for (const std::string& t : texts) out.emplace_back(t);
    return out;
}

json::Value recipe(std::string_view tool, json::Object args) {
    return json::Object{{"tool", std::string(tool)}, {"args", std::move(args)}};
}

// ---- Welch's t-test

ReplyResult welch_test(const ToolSheetData& sheet, const std::string& column_a, const std::string& column_b) {
    auto a = tool_column_values(sheet, column_a);
    if (!a) return platform::Err(a.message());
    auto b = tool_column_values(sheet, column_b);
    if (!b) return platform::Err(b.message());
    const std::vector<double> x = finite_values(*a), y = finite_values(*b);
    if (x.size() < 2 || y.size() < 2) return platform::Err("need at least 2 finite values per group");
    const double n1 = static_cast<double>(x.size()), n2 = static_cast<double>(y.size());
    // Each group in its own unit, then both in one, so that their means and
    // variances compare: a group near 1e-300 beside one near 1 keeps its own
    // deviation. The common unit is the larger group's, unless that group is
    // constant: then the other's variance alone makes the error.
    const int unit1 = unit_exponent(x), unit2 = unit_exponent(y);
    const Spread a1 = spread_of(in_units(x, unit1)), a2 = spread_of(in_units(y, unit2));
    const double own_v1 = a1.squares / (n1 - 1), own_v2 = a2.squares / (n2 - 1);
    if (own_v1 == 0 && own_v2 == 0) return platform::Err("zero standard error (constant inputs)");
    const int unit = unit1 >= unit2 ? (own_v1 > 0 ? unit1 : unit2) : (own_v2 > 0 ? unit2 : unit1);
    const double m1 = std::ldexp(a1.mean, unit1 - unit), m2 = std::ldexp(a2.mean, unit2 - unit);
    const double v1 = std::ldexp(own_v1, 2 * (unit1 - unit)), v2 = std::ldexp(own_v2, 2 * (unit2 - unit));
    const double se2 = v1 / n1 + v2 / n2;
    if (se2 == 0) return platform::Err("zero standard error (constant inputs)");
    const double d = (v1 / n1) * (v1 / n1) / (n1 - 1) + (v2 / n2) * (v2 / n2) / (n2 - 1);
    const double df = d > 0 ? se2 * se2 / d : n1 + n2 - 2;
    if (!(df > 0)) return platform::Err("Bad distribution parameters");
    const double t = (m1 - m2) / std::sqrt(se2);
    const boost::math::students_t_distribution<double, Pol> dist(df);
    // 2 (1 - F(|t|)) taken as twice the upper tail itself: the difference
    // from 1 would round a p-value below about 1e-16 to 0.
    const double p = 2 * boost::math::cdf(boost::math::complement(dist, std::fabs(t)));
    // The 0.975 quantile through the incomplete beta function's inverse. For
    // many degrees of freedom y lies close to 1, and 1 - y formed from it
    // keeps few digits (the 10th was off at 2e7); the inverse also gives
    // 1 - y itself.
    double one_minus_yq = 0;
    const double yq = boost::math::ibeta_inv(df / 2, 0.5, 2 * (1 - 0.975), &one_minus_yq, Pol());
    const double q = std::sqrt(df * one_minus_yq / yq);
    const double h = std::sqrt(se2) * q;
    json::Object out;
    out["kind"] = "welch_t";
    out["n1"] = static_cast<uint64_t>(x.size());
    out["n2"] = static_cast<uint64_t>(y.size());
    out["mean1"] = std::ldexp(a1.mean, unit1);
    out["mean2"] = std::ldexp(a2.mean, unit2);
    out["stddev1"] = std::ldexp(std::sqrt(own_v1), unit1);
    out["stddev2"] = std::ldexp(std::sqrt(own_v2), unit2);
    out["statistic"] = t;
    out["df"] = df;
    out["p_value"] = p;
    put_ci95_entry(out, std::ldexp((m1 - m2) - h, unit), std::ldexp((m1 - m2) + h, unit));
    out["sheet"] = sheet.sheet;
    out["recipe"] = recipe("stat_test", json::Object{{"sheet", sheet.sheet},
                                                     {"kind", "t_two_sample"},
                                                     {"column_a", column_a},
                                                     {"column_b", column_b}});
    return json::Value(std::move(out));
}

// ---- least squares

ReplyResult regress(const ToolSheetData& sheet, const std::string& y_name, const std::vector<std::string>& xs,
                    bool intercept) {
    auto y = tool_column_values(sheet, y_name);
    if (!y) return platform::Err(y.message());
    std::vector<std::vector<double>> x;
    for (const std::string& name : xs) {
        auto column = tool_column_values(sheet, name);
        if (!column) return platform::Err(column.message());
        x.push_back(std::move(*column));
    }
    if (y->empty()) return platform::Err("empty y");
    if (xs.empty() && !intercept) return platform::Err("nothing to regress on (xs empty and intercept disabled)");
    const size_t p = xs.size() + (intercept ? 1 : 0);
    // The complete rows' design rows, one after another, and responses.
    std::vector<double> design, response;
    for (size_t r = 0; r < y->size(); ++r) {
        if (!std::isfinite((*y)[r])) continue;
        bool complete = true;
        for (const auto& column : x) complete = complete && std::isfinite(column[r]);
        if (!complete) continue;
        if (intercept) design.push_back(1);
        for (const auto& column : x) design.push_back(column[r]);
        response.push_back((*y)[r]);
    }
    const size_t n = response.size();
    // With an intercept the fit is made about the first complete row: the
    // normal equations of values far from zero (dates, timestamps, years)
    // lose every digit of the slope to cancellation, while the same data
    // measured from one of its own rows keeps them. A predictor that is
    // constant becomes exactly zero, so it stays a singular design.
    std::vector<double> origin(p, 0.0);
    double y_origin = 0;
    if (intercept && n > 0) {
        for (size_t i = 1; i < p; ++i) origin[i] = design[i];
        y_origin = response[0];
        for (size_t r = 0; r < n; ++r) {
            for (size_t i = 1; i < p; ++i) design[r * p + i] -= origin[i];
            response[r] -= y_origin;
        }
    }
    if (n <= p)
        return platform::Err("not enough finite rows (" + std::to_string(n) + ") for " + std::to_string(p) +
                             " parameters");
    // Every column, the response too, in units of its own largest magnitude:
    // X'X of predictors near 1e200 overflowed (a null fit or a wrong
    // "singular matrix"), near 1e-200 it underflowed to 0. The estimates and
    // their errors are scaled back at the end.
    std::vector<int> units(p, 0);
    for (size_t i = 0; i < p; ++i) {
        if (intercept && i == 0) continue;
        double largest = 0;
        for (size_t r = 0; r < n; ++r) largest = std::max(largest, std::fabs(design[r * p + i]));
        units[i] = unit_exponent(std::span<const double>(&largest, 1));
        for (size_t r = 0; r < n; ++r) design[r * p + i] = std::ldexp(design[r * p + i], -units[i]);
    }
    const int y_unit = unit_exponent(response);
    for (double& v : response) v = std::ldexp(v, -y_unit);
    // [X'X | X'y], reduced only to decide whether the design is singular:
    // pivots are judged against their column's own scale, so data measured
    // in small units is no singular design.
    std::vector<double> solve(p * (p + 1), 0.0);
    for (size_t r = 0; r < n; ++r) {
        const double* row = &design[r * p];
        for (size_t i = 0; i < p; ++i) {
            for (size_t j = 0; j < p; ++j) solve[i * (p + 1) + j] += row[i] * row[j];
            solve[i * (p + 1) + p] += row[i] * response[r];
        }
    }
    if (auto r = analytics::gauss_jordan_solve(solve, p, p + 1, analytics::PivotTest::ColumnScale); !r)
        return platform::Err(r.message());
    // The fit itself from the design: the normal equations square its
    // condition, so two predictors that nearly coincide kept only half the
    // digits the data determine.
    auto fit = analytics::householder_least_squares(design, n, p, response);
    if (!fit) return platform::Err(fit.message());
    std::vector<double> beta = std::move(fit->beta);
    const double ssr = fit->residual_squares;
    // A constant y has an SST of exactly 0 (its rounded mean once left
    // 1.9e-33 and an R² of -1.1e31 for a fit through the origin).
    const double sst = spread_of(response).squares;
    const double df = static_cast<double>(std::max<size_t>(n - p, 1));
    double r2 = kNaN, adj_r2 = kNaN;
    if (sst > 0) {
        r2 = 1 - ssr / sst;
        adj_r2 = 1 - (static_cast<double>(n) - 1) * (1 - r2) / df;
    }
    const double sigma2 = ssr / df;
    std::vector<double> stderrs(p);
    for (size_t i = 0; i < p; ++i) {
        // Back from the columns' units to the sheet's.
        stderrs[i] = std::ldexp(std::sqrt(fit->inverse_diagonal[i] * sigma2), y_unit - units[i]);
        beta[i] = std::ldexp(beta[i], y_unit - units[i]);
    }
    if (intercept) {
        // Back from the first row's origin to zero.
        for (size_t i = 1; i < p; ++i) beta[0] -= beta[i] * origin[i];
        beta[0] += y_origin;
    }
    const size_t shift = intercept ? 1 : 0;
    json::Array coefficients;
    for (size_t j = 0; j < xs.size(); ++j) {
        const size_t at = j + shift;
        coefficients.emplace_back(
            json::Object{{"name", xs[j]}, {"estimate", beta[at]}, {"stderr", stderrs[at]}});
    }
    json::Object out;
    out["n"] = static_cast<uint64_t>(n);
    out["k"] = static_cast<uint64_t>(xs.size());
    out["r_squared"] = r2;
    out["adj_r_squared"] = adj_r2;
    out["residual_stddev"] = std::ldexp(std::sqrt(sigma2), y_unit);
    put_intercept_entry(out, intercept ? std::optional<double>(beta[0]) : std::nullopt);
    out["coefficients"] = std::move(coefficients);
    out["sheet"] = sheet.sheet;
    out["recipe"] = recipe("stat_regress", json::Object{{"sheet", sheet.sheet},
                                                        {"y", y_name},
                                                        {"xs", text_array(xs)},
                                                        {"intercept", intercept}});
    return json::Value(std::move(out));
}

// ---- outliers

ReplyResult outliers(const ToolSheetData& sheet, const std::string& column, double threshold,
                     mcp::OutlierMethod method) {
    auto values = tool_column_values(sheet, column);
    if (!values) return platform::Err(values.message());
    std::vector<std::pair<uint64_t, double>> pairs;
    for (uint64_t i = 0; i < values->size(); ++i)
        if (std::isfinite((*values)[i])) pairs.emplace_back(i, (*values)[i]);
    const bool z_score = method == mcp::OutlierMethod::ZScore;
    json::Array indices, scores;
    double lower = kNaN, upper = kNaN;
    if (!pairs.empty() && z_score) {
        const double n = static_cast<double>(pairs.size());
        std::vector<double> finite;
        finite.reserve(pairs.size());
        for (const auto& [i, v] : pairs) finite.push_back(v);
        const int unit = unit_exponent(finite);
        const std::vector<double> scaled = in_units(finite, unit);
        const Spread spread = spread_of(scaled);
        const double mean = spread.mean;
        const double sd = pairs.size() >= 2 ? std::sqrt(spread.squares / (n - 1)) : 0.0;
        if (sd > 0)
            for (size_t k = 0; k < pairs.size(); ++k) {
                const double z = (scaled[k] - mean) / sd;
                if (std::fabs(z) >= threshold) {
                    indices.emplace_back(pairs[k].first);
                    scores.emplace_back(z);
                }
            }
        lower = std::ldexp(mean - sd * threshold, unit);
        upper = std::ldexp(mean + sd * threshold, unit);
    } else if (!pairs.empty()) {
        std::vector<double> sorted;
        sorted.reserve(pairs.size());
        for (const auto& [i, v] : pairs) sorted.push_back(v);
        std::sort(sorted.begin(), sorted.end());
        const double q1 = sorted_quantile(sorted, 0.25), q3 = sorted_quantile(sorted, 0.75);
        const double iqr = q3 - q1;
        lower = q1 - threshold * iqr;
        upper = q3 + threshold * iqr;
        for (const auto& [i, v] : pairs) {
            double score = 0;
            if (v < lower) score = (v - q1) / iqr;
            else if (v > upper) score = (v - q3) / iqr;
            else continue;
            indices.emplace_back(i);
            scores.emplace_back(iqr > 0 ? score : 0.0);
        }
    }
    const char* method_name = z_score ? "zscore" : "iqr";
    json::Object out;
    out["method"] = method_name;
    out["threshold"] = threshold;
    out["n_total"] = static_cast<uint64_t>(values->size());
    out["n_outliers"] = static_cast<uint64_t>(indices.size());
    out["indices"] = std::move(indices);
    out["scores"] = std::move(scores);
    out["lower"] = lower;
    out["upper"] = upper;
    out["sheet"] = sheet.sheet;
    out["recipe"] = recipe("stat_outliers", json::Object{{"sheet", sheet.sheet},
                                                         {"column", column},
                                                         {"method", method_name},
                                                         {"threshold", threshold}});
    return json::Value(std::move(out));
}

// ---- survival

json::Value survival_table_json(const std::vector<biostat::KmPoint>& curve) {
    json::Array out;
    out.reserve(curve.size());
    for (const biostat::KmPoint& p : curve)
        out.emplace_back(json::Object{{"time", p.time},
                                      {"survival", p.survival},
                                      {"n_risk", p.n_risk},
                                      {"n_event", p.n_event},
                                      {"n_censor", p.n_censor},
                                      {"std_err", p.std_err},
                                      {"ci_lower", p.ci_lower},
                                      {"ci_upper", p.ci_upper}});
    return json::Value(std::move(out));
}

json::Value chi_square_result_json(const biostat::LogRankResult& r) {
    json::Array observed, expected;
    for (uint64_t o : r.observed) observed.emplace_back(o);
    for (double e : r.expected) expected.emplace_back(e);
    return json::Object{{"chi_sq", r.chi_sq},
                        {"df", r.df},
                        {"p_value", r.p_value},
                        {"observed", std::move(observed)},
                        {"expected", std::move(expected)}};
}

// The procedures take the flags as a span of bool, which std::vector<bool>
// cannot give.
class EventFlags {
public:
    void push_back(bool flag) {
        if (size_ == capacity_) {
            capacity_ = std::max<size_t>(16, capacity_ * 2);
            auto grown = std::make_unique<bool[]>(capacity_);
            std::copy(flags_.get(), flags_.get() + size_, grown.get());
            flags_ = std::move(grown);
        }
        flags_[size_++] = flag;
    }
    bool operator[](size_t i) const { return flags_[i]; }
    std::span<const bool> span() const { return {flags_.get(), size_}; }

private:
    std::unique_ptr<bool[]> flags_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

struct Observations {
    std::vector<double> times;
    EventFlags events;
};

ReplyResult survival(const ToolSheetData& sheet, const std::string& time_column, const std::string& event_column,
                     const std::optional<std::string>& group_column) {
    auto times = tool_column_values(sheet, time_column);
    if (!times) return platform::Err(times.message());
    auto events = tool_column_values(sheet, event_column);
    if (!events) return platform::Err(events.message());
    std::optional<uint64_t> group_index;
    if (group_column) {
        auto index = resolve_column_reference(*group_column, sheet.column_names);
        if (!index) return platform::Err(index.message());
        group_index = *index;
    }
    // Labels compare byte by byte: std::string's order.
    std::map<std::string, Observations> groups;
    Observations all;
    const size_t rows = std::min(times->size(), events->size());
    for (size_t r = 0; r < rows; ++r) {
        const double t = (*times)[r], e = (*events)[r];
        if (!std::isfinite(t) || !std::isfinite(e)) continue;
        Observations& into = group_index ? groups[*group_index < sheet.rows[r].size() ? sheet.rows[r][*group_index]
                                                                                        : std::string()]
                                         : all;
        into.times.push_back(t);
        into.events.push_back(e != 0);
    }
    size_t observed = all.times.size();
    for (const auto& [label, g] : groups) observed += g.times.size();
    if (observed == 0) return platform::Err("stat_survival: no finite (time, event) pairs found");
    json::Object out;
    out["sheet"] = sheet.sheet;
    if (!group_index) {
        auto curve = biostat::kaplan_meier(all.times, all.events.span());
        if (!curve) return platform::Err("kaplan_meier failed: " + curve.error().display());
        out["overall"] = survival_table_json(*curve);
    } else {
        json::Object entries;
        for (const auto& [label, g] : groups) {
            auto curve = biostat::kaplan_meier(g.times, g.events.span());
            if (curve)
                entries[label] = json::Object{{"n", static_cast<uint64_t>(g.times.size())},
                                              {"curve", survival_table_json(*curve)}};
            else
                entries[label] = json::Object{{"error", curve.error().display()}};
        }
        out["groups"] = std::move(entries);
        if (groups.size() >= 2) {
            std::vector<std::string> labels;
            std::vector<double> t;
            EventFlags e;
            std::vector<uint64_t> g;
            for (const auto& [label, obs] : groups) {
                for (size_t i = 0; i < obs.times.size(); ++i) {
                    t.push_back(obs.times[i]);
                    e.push_back(obs.events[i]);
                    g.push_back(labels.size());
                }
                labels.push_back(label);
            }
            auto test = biostat::logrank_test(t, e.span(), g);
            if (test)
                out["log_rank"] = json::Object{{"groups", text_array(labels)}, {"result", chi_square_result_json(*test)}};
            else
                out["log_rank_error"] = test.error().display();
        }
    }
    out["recipe"] = recipe("stat_survival", json::Object{{"sheet", sheet.sheet},
                                                         {"time_column", time_column},
                                                         {"event_column", event_column},
                                                         {"group_column", group_column ? json::Value(*group_column)
                                                                                       : json::Value()}});
    return json::Value(std::move(out));
}

// ---- correlation

double pearson(std::span<const double> x_values, std::span<const double> y_values) {
    // Each column in units of its own largest magnitude (the coefficient
    // does not change), so that columns near 1e200 or 1e-200, or a product
    // Sxx Syy past the double range (columns near 1e80), keep their
    // coefficient. The means are spread_of's: a constant column has
    // deviations of exactly 0.
    const std::vector<double> x = in_units(x_values, unit_exponent(x_values));
    const std::vector<double> y = in_units(y_values, unit_exponent(y_values));
    const double mx = datatable::profile::mean_of(x), my = datatable::profile::mean_of(y);
    double su = 0, sw = 0, sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double u = x[i] - mx, w = y[i] - my;
        su += u;
        sw += w;
        sxy += u * w;
        sxx += u * u;
        syy += w * w;
    }
    // About the exact means: the deviations' own sums are n times what each
    // mean was rounded by (two neighbouring doubles, whose mean lies between
    // them, would otherwise correlate 0.7071 with a line).
    const double n = static_cast<double>(x.size());
    sxy -= su * sw / n;
    sxx = std::max(sxx - su * su / n, 0.0);
    syy = std::max(syy - sw * sw / n, 0.0);
    // Not clamped: rounding may carry it a hair past ±1.
    return sxx * syy == 0 ? kNaN : sxy / std::sqrt(sxx * syy);
}

// How many leading rows decide whether a column counts as numeric.
constexpr size_t kNumericProbeRows = 50;

std::vector<std::string> numeric_columns(const ToolSheetData& sheet) {
    std::vector<std::string> out;
    const size_t probe = std::min(sheet.rows.size(), kNumericProbeRows);
    for (size_t c = 0; c < sheet.column_names.size(); ++c)
        for (size_t r = 0; r < probe; ++r)
            if (c < sheet.rows[r].size() && parse_float_text(sheet.rows[r][c])) {
                out.push_back(sheet.column_names[c]);
                break;
            }
    return out;
}

ReplyResult correlate(const ToolSheetData& sheet, std::vector<std::string> columns, mcp::CorrelationMethod method) {
    if (columns.empty()) columns = numeric_columns(sheet);
    if (columns.size() < 2) return platform::Err("stat_correlate needs at least two columns");
    std::vector<std::vector<double>> values;
    for (const std::string& name : columns) {
        auto v = tool_column_values(sheet, name);
        if (!v) return platform::Err(v.message());
        values.push_back(std::move(*v));
    }
    const size_t k = columns.size();
    std::vector<std::vector<double>> matrix(k, std::vector<double>(k, kNaN));
    std::vector<std::vector<uint64_t>> counts(k, std::vector<uint64_t>(k, 0));
    const bool spearman = method == mcp::CorrelationMethod::Spearman;
    std::vector<double> x, y;
    for (size_t i = 0; i < k; ++i) {
        matrix[i][i] = 1;
        counts[i][i] = static_cast<uint64_t>(
            std::count_if(values[i].begin(), values[i].end(), [](double v) { return std::isfinite(v); }));
        for (size_t j = 0; j < i; ++j) {
            x.clear();
            y.clear();
            const size_t common = std::min(values[i].size(), values[j].size());
            for (size_t r = 0; r < common; ++r)
                if (std::isfinite(values[i][r]) && std::isfinite(values[j][r])) {
                    x.push_back(values[i][r]);
                    y.push_back(values[j][r]);
                }
            double coefficient = kNaN;
            if (x.size() >= 2)
                coefficient = spearman ? pearson(analytics::average_ranks(x), analytics::average_ranks(y)) : pearson(x, y);
            matrix[i][j] = matrix[j][i] = coefficient;
            counts[i][j] = counts[j][i] = x.size();
        }
    }
    json::Array matrix_json, counts_json;
    for (size_t i = 0; i < k; ++i) {
        json::Array row, count_row;
        for (size_t j = 0; j < k; ++j) {
            row.emplace_back(matrix[i][j]);
            count_row.emplace_back(counts[i][j]);
        }
        matrix_json.emplace_back(std::move(row));
        counts_json.emplace_back(std::move(count_row));
    }
    const char* method_name = spearman ? "spearman" : "pearson";
    json::Object out;
    out["method"] = method_name;
    out["columns"] = text_array(columns);
    out["matrix"] = std::move(matrix_json);
    out["n_pairs"] = std::move(counts_json);
    out["recipe"] = recipe("stat_correlate", json::Object{{"sheet", sheet.sheet},
                                                          {"columns", text_array(columns)},
                                                          {"method", method_name}});
    out["sheet"] = sheet.sheet;
    return json::Value(std::move(out));
}

// ---- summary

ReplyResult summary(const ToolSheetData& sheet, const std::vector<std::string>& asked) {
    const std::vector<std::string>& columns = asked.empty() ? sheet.column_names : asked;
    json::Object entries;
    for (const std::string& name : columns) {
        auto values = tool_column_values(sheet, name);
        entries.insert_or_assign(name, values ? column_summary_json(*values)
                                              : json::Value(json::Object{{"error", values.message()}}));
    }
    json::Object out;
    out["sheet"] = sheet.sheet;
    out["columns"] = std::move(entries);
    out["recipe"] = recipe("stat_summary", json::Object{{"sheet", sheet.sheet}, {"columns", text_array(columns)}});
    return json::Value(std::move(out));
}

}  // namespace

double sorted_quantile(std::span<const double> sorted, double f) {
    if (sorted.empty()) return kNaN;
    const double h = static_cast<double>(sorted.size() - 1) * f;
    const double lo = std::floor(h), hi = std::ceil(h);
    const double at_lo = sorted[static_cast<size_t>(lo)];
    if (lo == hi) return at_lo;
    const double at_hi = sorted[static_cast<size_t>(hi)];
    const double q = at_lo + (at_hi - at_lo) * (h - lo);
    // Two neighbours more than half the double range apart (-1e308 and
    // 1e308) have a distance past the largest double; the same point then
    // weighs the two ends instead.
    return std::isfinite(q) ? q : at_lo * (1 - (h - lo)) + at_hi * (h - lo);
}

json::Value column_summary_json(std::span<const double> values) {
    std::vector<double> x;
    x.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) x.push_back(v);
    const size_t count = x.size();
    json::Object out;
    out["n"] = static_cast<uint64_t>(count);
    out["n_missing"] = static_cast<uint64_t>(values.size() - count);
    static constexpr std::pair<const char*, double> kQuantiles[] = {
        {"q01", 0.01}, {"q05", 0.05}, {"q25", 0.25}, {"q50", 0.5}, {"q75", 0.75}, {"q95", 0.95}, {"q99", 0.99}};
    if (count == 0) {
        for (const char* key : {"min", "max", "mean", "stddev", "variance", "skewness", "kurtosis"}) out[key] = kNaN;
        for (const auto& [key, f] : kQuantiles) out[key] = kNaN;
        out["iqr"] = kNaN;
        return json::Value(std::move(out));
    }
    const double n = static_cast<double>(count);
    // The moments in units of the largest magnitude: the fourth powers of
    // deviations near 1e80 overflowed and those near 1e-80 underflowed, so
    // such a column had no skewness or kurtosis, and one near 1e200 no
    // standard deviation.
    const int unit = unit_exponent(x);
    const std::vector<double> scaled = in_units(x, unit);
    const Spread spread = spread_of(scaled);
    double m3 = 0, m4 = 0;
    for (double v : scaled) {
        const double d = v - spread.mean, d2 = d * d;
        m3 += d2 * d;
        m4 += d2 * d2;
    }
    const double m2 = spread.squares;
    const double variance = count >= 2 ? m2 / (n - 1) : 0.0;
    const double skewness = count >= 3 && variance > 0 ? (m3 / n) / std::pow(m2 / n, 1.5) : 0.0;
    const double kurtosis = count >= 4 && variance > 0 ? (m4 / n) / ((m2 / n) * (m2 / n)) - 3 : 0.0;
    std::sort(x.begin(), x.end());
    out["min"] = x.front();
    out["max"] = x.back();
    out["mean"] = std::ldexp(spread.mean, unit);
    out["stddev"] = std::ldexp(std::sqrt(variance), unit);
    out["variance"] = std::ldexp(variance, 2 * unit);
    out["skewness"] = skewness;
    out["kurtosis"] = kurtosis;
    for (const auto& [key, f] : kQuantiles) out[key] = sorted_quantile(x, f);
    out["iqr"] = sorted_quantile(x, 0.75) - sorted_quantile(x, 0.25);
    return json::Value(std::move(out));
}

ReplyResult run_sheet_tool(VantorApp& app, R::StatSummary& k, ui::Context<VantorApp>& cx) {
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet);
    if (!sheet) return platform::Err(sheet.message());
    return summary(*sheet, k.columns);
}

ReplyResult run_sheet_tool(VantorApp& app, R::StatCorrelate& k, ui::Context<VantorApp>& cx) {
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet);
    if (!sheet) return platform::Err(sheet.message());
    return correlate(*sheet, k.columns, k.method);
}

ReplyResult run_sheet_tool(VantorApp& app, R::StatRegress& k, ui::Context<VantorApp>& cx) {
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet);
    if (!sheet) return platform::Err(sheet.message());
    return regress(*sheet, k.y, k.xs, k.intercept);
}

ReplyResult run_sheet_tool(VantorApp& app, R::StatTest& k, ui::Context<VantorApp>& cx) {
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet);
    if (!sheet) return platform::Err(sheet.message());
    return welch_test(*sheet, k.column_a, k.column_b);
}

ReplyResult run_sheet_tool(VantorApp& app, R::StatOutliers& k, ui::Context<VantorApp>& cx) {
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet);
    if (!sheet) return platform::Err(sheet.message());
    return outliers(*sheet, k.column, k.threshold, k.method);
}

ReplyResult run_sheet_tool(VantorApp& app, R::StatSurvival& k, ui::Context<VantorApp>& cx) {
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet);
    if (!sheet) return platform::Err(sheet.message());
    return survival(*sheet, k.time_column, k.event_column, k.group_column);
}

}  // namespace vantorix
