// 2x2-table measures.
#include "biostat/epi.h"

#include <algorithm>
#include <cmath>

namespace biostat {
namespace {

struct Table {
    double a, b, c, d;
};

BiostatError invalid(const char* message) { return BiostatError::invalid_input(message); }

bool usable_count(double x) { return std::isfinite(x) && x >= 0; }

// The checks every measure shares; none when the table and z pass.
std::optional<BiostatError> check(const Table& t, double z, bool with_z) {
    if (!usable_count(t.a) || !usable_count(t.b) || !usable_count(t.c) || !usable_count(t.d)) {
        return invalid("epi: counts must be finite and non-negative");
    }
    if (with_z && !(std::isfinite(z) && z > 0)) return invalid("epi: z critical value must be finite and positive");
    return std::nullopt;
}

// The zero-cell correction of the ratio measures.
Table corrected(Table t) {
    if (t.a == 0 || t.b == 0 || t.c == 0 || t.d == 0) return {t.a + 0.5, t.b + 0.5, t.c + 0.5, t.d + 0.5};
    return t;
}

EpiEstimate log_interval(double ratio, double se_log, double z) {
    const double l = std::log(ratio);
    return {ratio, std::exp(l - z * se_log), std::exp(l + z * se_log)};
}

// The Wilson score bounds (centre -+ half) / m, centre = p + z^2 / 2n,
// half = z sqrt(p q / n + z^2 / 4n^2), m = 1 + z^2 / n. The lower one is
// taken as p^2 / (centre + half), the same number without the difference,
// and an upper one above the middle as 1 minus the lower bound of q = 1 - p:
// the difference left rounding where a bound is exactly 0 or 1 (with
// nothing detected of 7 the lower bound was 2.8e-17, with all of 10 the
// upper one 0.99999999999999989).
EpiEstimate wilson(double x, double n, double z) {
    const double p = x / n;
    const double q = (n - x) / n;
    const double z2 = z * z;
    const double shift = z2 / (2 * n);
    const double half = z * std::sqrt(p * q / n + z2 / (4 * (n * n)));
    const double lower = p * p / (p + shift + half);
    const double upper = p > 0.5 ? 1 - q * q / (q + shift + half) : (p + shift + half) / (1 + z2 / n);
    return {p, std::min(std::max(lower, 0.0), 1.0), std::min(std::max(upper, 0.0), 1.0)};
}

// a / (a + b) - c / (c + d) over one denominator: (a d - b c) / ((a + b)
// (c + d)), as numerator and denominator. The difference of the two
// rounded risks keeps only the digits in which they differ, so close risks
// lost most of them (46, 20, 53, 23 gave an NNT of -2508.0000000006 for
// -2508); the cross products of counts are exact. Counts so large (or so
// small) that the products leave the normal range take the difference of
// the risks over 1.
struct RiskFraction {
    double numerator, denominator;
};

RiskFraction risk_difference(double a, double b, double c, double d) {
    const RiskFraction f{a * d - b * c, (a + b) * (c + d)};
    if (std::isfinite(f.numerator) && std::isnormal(f.denominator)) return f;
    return {a / (a + b) - c / (c + d), 1};
}

BiostatResult<EpiEstimate> proportion(const Table& t, double z, double x, double n) {
    if (auto bad = check(t, z, true)) return *bad;
    if (n <= 0) return invalid("epi: proportion undefined when the denominator is zero");
    return wilson(x, n, z);
}

}  // namespace

BiostatResult<EpiEstimate> epi_odds_ratio(double a, double b, double c, double d, double z) {
    if (auto bad = check({a, b, c, d}, z, true)) return *bad;
    const Table t = corrected({a, b, c, d});
    const double ratio = t.a * t.d / (t.b * t.c);
    return log_interval(ratio, std::sqrt(1 / t.a + 1 / t.b + 1 / t.c + 1 / t.d), z);
}

BiostatResult<EpiEstimate> epi_relative_risk(double a, double b, double c, double d, double z) {
    if (auto bad = check({a, b, c, d}, z, true)) return *bad;
    const Table t = corrected({a, b, c, d});
    const double unexposed = t.c / (t.c + t.d);
    if (unexposed <= 0) return invalid("epi: relative risk undefined when the unexposed risk is zero");
    const double ratio = (t.a / (t.a + t.b)) / unexposed;
    return log_interval(ratio, std::sqrt(t.d / (t.c * (t.c + t.d)) + t.b / ((t.a + t.b) * t.a)), z);
}

BiostatResult<EpiEstimate> epi_risk_difference(double a, double b, double c, double d, double z) {
    if (auto bad = check({a, b, c, d}, z, true)) return *bad;
    if (a + b <= 0 || c + d <= 0) return invalid("epi: risk difference undefined when an exposure margin is zero");
    const double p1 = a / (a + b);
    const double p0 = c / (c + d);
    const RiskFraction f = risk_difference(a, b, c, d);
    const double rd = f.numerator / f.denominator;
    const double half = z * std::sqrt(p0 * (1 - p0) / (c + d) + p1 * (1 - p1) / (a + b));
    return EpiEstimate{rd, rd - half, rd + half};
}

BiostatResult<double> epi_nnt(double a, double b, double c, double d) {
    if (auto bad = check({a, b, c, d}, 0, false)) return *bad;
    if (a + b <= 0 || c + d <= 0) return invalid("epi: NNT undefined when an exposure margin is zero");
    const RiskFraction f = risk_difference(a, b, c, d);
    if (f.numerator == 0) return invalid("epi: NNT undefined when the risk difference is zero");
    return f.denominator / f.numerator;
}

BiostatResult<EpiEstimate> epi_sensitivity(double tp, double fp, double fn, double tn, double z) {
    return proportion({tp, fp, fn, tn}, z, tp, tp + fn);
}

BiostatResult<EpiEstimate> epi_specificity(double tp, double fp, double fn, double tn, double z) {
    return proportion({tp, fp, fn, tn}, z, tn, fp + tn);
}

BiostatResult<EpiEstimate> epi_ppv(double tp, double fp, double fn, double tn, double z) {
    return proportion({tp, fp, fn, tn}, z, tp, tp + fp);
}

BiostatResult<EpiEstimate> epi_npv(double tp, double fp, double fn, double tn, double z) {
    return proportion({tp, fp, fn, tn}, z, tn, fn + tn);
}

BiostatResult<EpiEstimate> epi_lr_positive(double tp, double fp, double fn, double tn, double z) {
    if (auto bad = check({tp, fp, fn, tn}, z, true)) return *bad;
    const Table t = corrected({tp, fp, fn, tn});
    const double sens = t.a / (t.a + t.c);
    const double spec = t.d / (t.b + t.d);
    if (1 - spec <= 0) return invalid("epi: LR+ undefined when specificity is 1");
    // 1 - spec is the false-positive rate fp / (fp + tn); taken as the
    // difference it keeps only the digits of the rounded specificity, which
    // for a specific test are few: 90, 3, 10, 9997 gave 3000.00000000033.
    const double false_positive_rate = t.b / (t.b + t.d);
    return log_interval(sens / false_positive_rate,
                        std::sqrt(1 / t.b + 1 / t.a - 1 / (t.a + t.c) - 1 / (t.b + t.d)), z);
}

BiostatResult<EpiEstimate> epi_lr_negative(double tp, double fp, double fn, double tn, double z) {
    if (auto bad = check({tp, fp, fn, tn}, z, true)) return *bad;
    const Table t = corrected({tp, fp, fn, tn});
    const double spec = t.d / (t.b + t.d);
    if (spec <= 0) return invalid("epi: LR- undefined when specificity is zero");
    // 1 - sens as the false-negative rate itself, for the reason above.
    const double false_negative_rate = t.c / (t.a + t.c);
    return log_interval(false_negative_rate / spec,
                        std::sqrt(1 / t.d + 1 / t.c - 1 / (t.a + t.c) - 1 / (t.b + t.d)), z);
}

}  // namespace biostat
