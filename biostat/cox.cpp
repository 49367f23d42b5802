// Two-group Cox fit.
#include "biostat/cox.h"

#include "biostat/logrank.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace biostat {
namespace {

constexpr double kZ95 = 1.959963984540054;
constexpr int kMaxPasses = 100;
// The most halvings of one overshooting step; 60 shrink it by a factor of
// about 1e18.
constexpr int kMaxHalvings = 60;

// One distinct time with at least one event, with its risk set by covariate.
struct EventBlock {
    double deaths;         // d
    double deaths_second;  // events of the second group at this time
    double risk_first;     // subjects at risk with covariate 0
    double risk_second;    // subjects at risk with covariate 1
};

// Score, information and Breslow log partial likelihood at one beta.
struct Evaluation {
    double score = 0;
    double info = 0;
    double log_lik = 0;
};

Evaluation evaluate(const std::vector<EventBlock>& blocks, double beta) {
    Evaluation out;
    // Weights shifted by the largest covariate in the risk set: 1 and e^-beta
    // when the second group is present, else 1 for everyone.
    const double w_first = std::exp(-beta);
    for (const EventBlock& b : blocks) {
        double ratio = 0;  // S1 / S0, and S2 / S0 as well since x^2 = x
        double log_s0 = 0;  // ln S0 of the unshifted weights
        if (b.risk_second == 0) {
            log_s0 = std::log(b.risk_first);
        } else if (b.risk_first == 0) {
            ratio = 1;
            log_s0 = beta + std::log(b.risk_second);
        } else {
            ratio = b.risk_second / (b.risk_first * w_first + b.risk_second);
            log_s0 = beta >= 0 ? beta + std::log(b.risk_first * w_first + b.risk_second)
                               : std::log(b.risk_first + b.risk_second * std::exp(beta));
        }
        out.score += b.deaths_second - b.deaths * ratio;
        out.info += b.deaths * (ratio - ratio * ratio);
        out.log_lik += b.deaths_second * beta - b.deaths * log_s0;
    }
    return out;
}

// Whether a step from a point of log likelihood `from` to one of `to` went
// downhill. Near the maximum the gain of a Newton step is below the rounding
// of the sum, so only a loss beyond that rounding counts.
bool lost_ground(double from, double to) {
    if (std::isnan(to)) return true;
    return to < from - 1e-12 * std::max(1.0, std::fabs(from));
}

}  // namespace

BiostatResult<CoxFit> cox_two_group(std::span<const double> times, std::span<const bool> events,
                                    std::span<const uint64_t> groups) {
    if (auto bad = check_lengths(times.size(), events.size(), groups.size())) return *bad;
    if (times.empty()) return BiostatError::invalid_input("cox_two_group: no subjects");
    if (auto bad = check_times("cox_two_group", times)) return *bad;
    const auto [lo, hi] = std::minmax_element(groups.begin(), groups.end());
    const uint64_t second = *hi;
    for (uint64_t g : groups) {
        if (g != *lo && g != second) {
            return BiostatError::invalid_input("cox_two_group: the groups must take exactly two labels");
        }
    }
    if (*lo == second) return BiostatError::invalid_input("cox_two_group: the groups must take exactly two labels");

    struct Subject {
        double time;
        bool event;
        bool second;  // covariate 1
    };
    std::vector<Subject> subjects(times.size());
    uint64_t left_first = 0, left_second = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        subjects[i] = {times[i], events[i], groups[i] == second};
        (subjects[i].second ? left_second : left_first) += 1;
    }
    std::sort(subjects.begin(), subjects.end(), [](const Subject& a, const Subject& b) { return a.time < b.time; });

    // The risk set of a time is every subject from its block to the end, so
    // it is known from the counts of the subjects not yet passed. With a
    // binary covariate S0, S1 and S2 depend only on those two counts.
    std::vector<EventBlock> blocks;
    std::size_t i = 0;
    while (i < subjects.size()) {
        const double t = subjects[i].time;
        const uint64_t first_here = left_first, second_here = left_second;
        uint64_t d = 0, d_second = 0;
        for (; i < subjects.size() && subjects[i].time == t; ++i) {
            if (subjects[i].event) {
                ++d;
                if (subjects[i].second) ++d_second;
            }
            (subjects[i].second ? left_second : left_first) -= 1;
        }
        if (d > 0) {
            blocks.push_back({static_cast<double>(d), static_cast<double>(d_second), static_cast<double>(first_here),
                              static_cast<double>(second_here)});
        }
    }

    // Newton-Raphson from beta = 0. The log partial likelihood is concave,
    // but a full Newton step can still overshoot far past its maximum: from
    // there the next step swings back further still, and within a few
    // passes the information underflows although the fit has a finite
    // answer. A step after which the log likelihood is lower than before is
    // therefore halved back towards the point it started from, as often as
    // needed; a step that gains is taken whole.
    double beta = 0;
    double info = 0;  // information at the point the last step started from
    Evaluation at = evaluate(blocks, beta);
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        if (std::fabs(at.info) < 1e-12) {
            return BiostatError::invalid_input("cox_two_group: the information matrix is singular");
        }
        info = at.info;
        double step = at.score / at.info;
        double next = beta + step;
        if (!std::isfinite(next)) return BiostatError::invalid_input("cox_two_group: the fit diverged");
        Evaluation there = evaluate(blocks, next);
        for (int halving = 0; halving < kMaxHalvings && lost_ground(at.log_lik, there.log_lik); ++halving) {
            step /= 2;
            next = beta + step;
            there = evaluate(blocks, next);
        }
        beta = next;
        at = there;
        if (std::fabs(step) < 1e-10) break;
    }

    CoxFit fit;
    fit.beta = beta;
    fit.std_err = std::sqrt(1 / info);
    const double z = beta / fit.std_err;
    fit.p_value = chisq_upper_tail(1, z * z);
    fit.hazard_ratio = std::exp(beta);
    fit.ci_lower = std::exp(beta - kZ95 * fit.std_err);
    fit.ci_upper = std::exp(beta + kZ95 * fit.std_err);
    return fit;
}

}  // namespace biostat
