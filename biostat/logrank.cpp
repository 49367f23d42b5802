// Log-rank statistic and the chi-square upper tail.
#include "biostat/logrank.h"

#include "analytics/regress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace biostat {
namespace {

// ln Gamma(a) by the Lanczos approximation with g = 7 and nine coefficients.
double log_gamma(double a) {
    const double c = a - 1;
    const double s = c + 7.5;
    const double sum = 0.9999999999998099 + 676.5203681218851 / (c + 1) - 1259.1392167224028 / (c + 2) +
                       771.3234287776531 / (c + 3) - 176.6150291621406 / (c + 4) + 12.507343278686905 / (c + 5) -
                       0.13857109526572012 / (c + 6) + 9.984369578019572e-6 / (c + 7) +
                       1.5056327351493116e-7 / (c + 8);
    return std::log(sum) + (c + 0.5) * std::log(s) + 0.9189385332046727 - s;
}

// The statistic U' G U' and its degrees of freedom, the rank of V', where
// G is a generalised inverse of V' (V and U restricted to the first K - 1
// groups). Gauss-Jordan elimination that passes over a column without a
// usable pivot: its unknown is set to 0. A group with nobody at risk at any
// event time (all censored before the first event, say) has a zero row and
// column in V and 0 in U; its V' is singular, and the statistic becomes
// that of the groups which carry information, with as many degrees of
// freedom. U lies in the span of V, so any generalised inverse gives it.
struct Reduced {
    double chi = 0;
    std::size_t rank = 0;
};

Reduced generalized_chi_square(const std::vector<double>& u, const std::vector<double>& v, std::size_t k) {
    const std::size_t m = k - 1;
    const std::size_t width = m + 1;
    std::vector<double> aug(m * width);
    double scale = 0;
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c < m; ++c) aug[r * width + c] = v[r * k + c];
        aug[r * width + m] = u[r];
        scale = std::max(scale, std::fabs(v[r * k + r]));
    }
    // A pivot this far below the largest variance is rounding left over
    // from eliminating a dependent column.
    const double tiny = 1e-9 * scale;
    std::vector<std::size_t> pivot_column;
    std::size_t row = 0;
    for (std::size_t c = 0; c < m && row < m; ++c) {
        std::size_t best = row;
        for (std::size_t r = row + 1; r < m; ++r) {
            if (std::fabs(aug[r * width + c]) > std::fabs(aug[best * width + c])) best = r;
        }
        if (!(std::fabs(aug[best * width + c]) > tiny)) continue;
        for (std::size_t j = 0; j < width; ++j) std::swap(aug[row * width + j], aug[best * width + j]);
        const double inv = 1.0 / aug[row * width + c];
        for (std::size_t j = 0; j < width; ++j) aug[row * width + j] *= inv;
        for (std::size_t r = 0; r < m; ++r) {
            const double f = aug[r * width + c];
            if (r == row || f == 0) continue;
            for (std::size_t j = 0; j < width; ++j) aug[r * width + j] -= f * aug[row * width + j];
        }
        pivot_column.push_back(c);
        ++row;
    }
    Reduced out;
    out.rank = pivot_column.size();
    for (std::size_t r = 0; r < pivot_column.size(); ++r) out.chi += u[pivot_column[r]] * aug[r * width + m];
    return out;
}

// The statistic from the differences U and the covariance V (K x K, row
// major) of the first K - 1 groups, and its degrees of freedom: K - 1,
// unless V' is singular and has a rank of at least 1, which is then the
// number of independent comparisons the data hold.
Reduced chi_square(const std::vector<double>& u, const std::vector<double>& v, std::size_t k) {
    if (k < 2) return {0, 0};
    if (k == 2) return {v[0] > 0 ? u[0] * u[0] / v[0] : 0, 1};
    const std::size_t m = k - 1;
    // [V' | U'] with V' the leading m x m block.
    std::vector<double> aug(m * k);
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c < m; ++c) aug[r * k + c] = v[r * k + c];
        aug[r * k + m] = u[r];
    }
    // A group without information has a variance of exactly 0 (its terms
    // are products with a zero count), and V' is then singular whichever
    // group is left out; rounding can hide that from the pivot test when
    // the group left out is that one, so it goes to the generalised inverse
    // directly.
    bool uninformative = false;
    for (std::size_t j = 0; j < k; ++j) uninformative = uninformative || v[j * k + j] == 0;
    if (!uninformative && analytics::gauss_jordan_solve(aug, m, k)) {
        double chi = 0;
        for (std::size_t j = 0; j < m; ++j) chi += u[j] * aug[j * k + m];
        return {chi, m};
    }
    const Reduced reduced = generalized_chi_square(u, v, k);
    if (reduced.rank == 0) return {0, m};
    return reduced;
}

}  // namespace

BiostatResult<LogRankResult> logrank_test(std::span<const double> times, std::span<const bool> events,
                                          std::span<const uint64_t> groups) {
    if (auto bad = check_lengths(times.size(), events.size(), groups.size())) return *bad;
    if (auto bad = check_times("logrank_test", times)) return *bad;

    std::vector<uint64_t> labels(groups.begin(), groups.end());
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    const std::size_t k = labels.size();
    if (k > kMaxLogRankGroups) {
        return BiostatError::invalid_input("logrank_test: at most " + std::to_string(kMaxLogRankGroups) +
                                           " groups can be compared");
    }

    LogRankResult out;
    // One sweep over the subjects in time order. The risk-set and event
    // counts are integers, so they equal those of a scan of all subjects at
    // every event time, and so does every sum built from them.
    struct Subject {
        double time;
        std::uint32_t group;  // index into labels
        bool event;
    };
    std::vector<Subject> subjects(times.size());
    std::vector<uint64_t> at_risk(k, 0);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto g = static_cast<std::uint32_t>(std::lower_bound(labels.begin(), labels.end(), groups[i]) -
                                                  labels.begin());
        subjects[i] = {times[i], g, events[i]};
        ++at_risk[g];
    }
    std::sort(subjects.begin(), subjects.end(), [](const Subject& a, const Subject& b) { return a.time < b.time; });

    uint64_t total_at_risk = times.size();
    std::vector<uint64_t> died(k, 0);
    std::vector<double> u(k, 0.0);
    std::vector<uint64_t> obs(k, 0);
    std::vector<double> v(k * k, 0.0);

    std::size_t i = 0;
    while (i < subjects.size()) {
        const double t = subjects[i].time;
        std::size_t end = i;
        uint64_t deaths = 0;
        for (; end < subjects.size() && subjects[end].time == t; ++end) {
            if (subjects[end].event) {
                ++died[subjects[end].group];
                ++deaths;
            }
        }
        if (deaths > 0) {
            const double n_all = static_cast<double>(total_at_risk);
            const double d_all = static_cast<double>(deaths);
            for (std::size_t j = 0; j < k; ++j) {
                const double nj = static_cast<double>(at_risk[j]);
                u[j] += static_cast<double>(died[j]) - nj * d_all / n_all;
                obs[j] += died[j];
            }
            if (total_at_risk != 1) {
                const double r = (n_all - 1) * (n_all * n_all);
                for (std::size_t j = 0; j < k; ++j) {
                    const double nj = static_cast<double>(at_risk[j]);
                    v[j * k + j] += (n_all - nj) * (d_all * nj) * (n_all - d_all) / r;
                    for (std::size_t m = j + 1; m < k; ++m) {
                        const double nm = static_cast<double>(at_risk[m]);
                        const double c = -nj * d_all * nm * (n_all - d_all) / r;
                        v[j * k + m] += c;
                        v[m * k + j] += c;
                    }
                }
            }
            for (std::size_t s = i; s < end; ++s) died[subjects[s].group] = 0;
        }
        for (std::size_t s = i; s < end; ++s) --at_risk[subjects[s].group];
        total_at_risk -= end - i;
        i = end;
    }

    out.observed = obs;
    out.expected.resize(k);
    for (std::size_t j = 0; j < k; ++j) out.expected[j] = static_cast<double>(obs[j]) - u[j];
    const Reduced statistic = chi_square(u, v, k);
    out.chi_sq = statistic.chi;
    out.df = statistic.rank;
    out.p_value = chisq_upper_tail(out.df, out.chi_sq);
    return out;
}

double chisq_upper_tail(uint64_t df, double x) {
    if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x == std::numeric_limits<double>::infinity()) return 0;
    if (df == 0 || x <= 0) return 1;
    const double a = static_cast<double>(df) / 2;
    const double y = x / 2;
    const double e = std::exp(a * std::log(y) - y - log_gamma(a));
    if (y < a + 1) {
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < 200; ++n) {
            term *= y / (a + n);
            sum = sum + term;
            if (!(std::fabs(term) >= std::fabs(sum) * 3e-12)) break;
        }
        return 1 - e * sum;
    }
    // Modified Lentz evaluation of the continued fraction.
    constexpr double tiny = 1e-300;
    double b = y + 1 - a;
    double c = 1e300;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i <= 200; ++i) {
        const double an = -i * (i - a);
        b = b + 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h = h * delta;
        if (std::fabs(delta - 1) < 3e-12) break;
    }
    return e * h;
}

}  // namespace biostat
