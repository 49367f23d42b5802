/*
 * Generates point series for two stats that draw a curve rather than the rows themselves.
 * function_curve settles on a finite range, turns the function's text into a Curve once and
 * samples it at equal steps. confidence_ellipse reduces the finite (x, y) pairs to means and
 * covariances, derives two half-axes and an angle from them, and walks the outline. Both set
 * row_count by hand to the length of the vectors they move into "x" and "y", so the two must
 * change together, and both answer unusable input with an empty frame.
 */
#include "plotdsl/stats/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace plotdsl::stat {

namespace {

enum class CurveKind : std::uint8_t { Square, Sqrt, Sin, Cos, Exp, Log, Linear, Power };

// Linear and Power alone read a and b; the initialisers in curve_of that name just a kind leave
// them at 0 and 1.
struct Curve {
    CurveKind kind = CurveKind::Square;
    double a = 0.0;  // linear: intercept; power: factor
    double b = 1.0;  // linear: slope; power: exponent

    double operator()(double x) const {
        switch (kind) {
            case CurveKind::Square: return x * x;
            // Arguments outside a function's domain are not filtered: sqrt(-1) and log(-1) give
            // NaN, log(0) gives -infinity, and function_curve stores such y values as they come.
            case CurveKind::Sqrt: return std::sqrt(x);
            case CurveKind::Sin: return std::sin(x);
            case CurveKind::Cos: return std::cos(x);
            case CurveKind::Exp: return std::exp(x);
            case CurveKind::Log: return std::log(x);
            case CurveKind::Linear: return a + b * x;
            case CurveKind::Power: return a * std::pow(x, b);
        }
        return x * x;
    }
};

// The piece after the `index`-th colon, read as a number.
std::optional<double> piece(std::string_view text, std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        text.remove_prefix(colon + 1);
    }
    // For "linear:2:3", index 1 leaves "2:3" and reads "2", index 2 leaves "3" and reads that.
    // When no colon follows, find returns npos and substr takes the whole rest.
    return read_decimal_literal(text.substr(0, text.find(':')));
}

// Names must match exactly, so "Sin" falls through to the square. A parameter that is absent takes
// its default: "linear:5" is 5 + x and "power:3" is 3 x^2.
Curve curve_of(std::string_view text) {
    if (text == "sqrt") return {CurveKind::Sqrt};
    if (text == "sin") return {CurveKind::Sin};
    if (text == "cos") return {CurveKind::Cos};
    if (text == "exp") return {CurveKind::Exp};
    if (text == "log" || text == "ln") return {CurveKind::Log};
    if (text.starts_with("linear:")) {
        return {CurveKind::Linear, piece(text, 1).value_or(0.0), piece(text, 2).value_or(1.0)};
    }
    if (text.starts_with("power:")) {
        return {CurveKind::Power, piece(text, 1).value_or(1.0), piece(text, 2).value_or(2.0)};
    }
    return {CurveKind::Square};
}

}  // namespace

DataFrame function_curve(const Function& spec, const DataFrame& frame) {
    double low, high;
    if (spec.range) {
        std::tie(low, high) = *spec.range;
    } else {
        const DataColumn* x = frame.find("x");
        if (!x) return {};
        std::optional<double> lo, hi;
        for (double v : x->to_numbers()) {
            if (!std::isfinite(v)) continue;
            lo = lo ? std::min(*lo, v) : v;
            hi = hi ? std::max(*hi, v) : v;
        }
        // The first finite value sets lo and hi together, so testing one of them covers both.
        if (!lo) return {};
        low = *lo;
        high = *hi;
    }
    // A column with a single distinct x ends here, as low equals high; a reversed explicit range
    // is refused too, not swapped.
    if (!std::isfinite(low) || !std::isfinite(high) || low >= high) return {};
    // At least two points, so that `last` below is at least 1 and can be divided by.
    const std::uint64_t m = std::max<std::uint64_t>(spec.n, 2);
    const Curve curve = curve_of(spec.fun);
    std::vector<double> xs(m), ys(m);
    const double last = static_cast<double>(m - 1);
    // A range wider than the largest double (from -1e308 to 1e308) has no
    // finite length: its points are weighted sums of the two ends.
    const bool wide = !std::isfinite(high - low);
    for (std::uint64_t i = 0; i < m; ++i) {
        const double at = static_cast<double>(i);
        // i * (high - low) / (m - 1) in this order, so the last point is
        // exactly `high`.
        xs[i] = wide ? low * (1.0 - at / last) + high * (at / last) : low + at * (high - low) / last;
        ys[i] = curve(xs[i]);
    }
    DataFrame out;
    out.row_count = m;
    out.insert("x", number_column(std::move(xs)));
    out.insert("y", number_column(std::move(ys)));
    return out;
}

DataFrame confidence_ellipse(const Ellipse& spec, const DataFrame& frame) {
    const DataColumn* x = frame.find("x");
    const DataColumn* y = frame.find("y");
    if (!x || !y) return {};
    const std::vector<double> xs = x->to_numbers();
    const std::vector<double> ys = y->to_numbers();
    std::vector<std::pair<double, double>> points;
    // A row counts only when both coordinates are finite, which keeps the pairs matched; rows past
    // the end of the shorter column are ignored.
    for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
        if (std::isfinite(xs[i]) && std::isfinite(ys[i])) points.emplace_back(xs[i], ys[i]);
    }
    if (points.size() < 3) return {};
    const double n = static_cast<double>(points.size());
    double mx = 0.0, my = 0.0;
    for (const auto& [px, py] : points) {
        mx += px;
        my += py;
    }
    mx /= n;
    my /= n;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const auto& [px, py] : points) {
        sxx += (px - mx) * (px - mx);
        syy += (py - my) * (py - my);
        sxy += (px - mx) * (py - my);
    }
    // Divides by n, not n - 1: these are the covariances of the points themselves, a little
    // smaller than the sample estimates.
    sxx /= n;
    syy /= n;
    sxy /= n;
    // The chi-square quantile with 2 degrees of freedom at L.
    const double level = std::clamp(spec.level, 0.0, 0.9999999999999998);
    // At level 0.95 this is -2 ln(0.05), about 5.99. The clamp above stops just short of 1, so a
    // level of 1 still gives a finite k.
    const double k = -2.0 * std::log(1.0 - level);
    const double mid = (sxx + syy) / 2.0;
    // mid + d and mid - d are the eigenvalues of the covariance matrix. With sxx = 4, syy = 1 and
    // sxy = 0, mid is 2.5, d is sqrt(6.25 - 4) = 1.5, and they come out as 4 and 1. Rounding can
    // push the radicand just below 0, hence the max.
    const double d = std::sqrt(std::max(sxy * sxy - sxx * syy + mid * mid, 0.0));
    const double l1 = std::max(mid + d, 0.0);
    // Points on one line have a smaller eigenvalue of about 0; a tiny negative one would turn
    // semi_b into NaN. The ellipse then flattens to a segment.
    const double l2 = std::max(mid - d, 0.0);
    // The major axis's angle, half that of the vector (sxx - syy, 2 sxy):
    // the eigenvector (l1 - syy, sxy) vanishes for uncorrelated points that
    // spread further in y than in x, whose ellipse then lay on its side.
    const double theta = std::atan2(2.0 * sxy, sxx - syy) / 2.0;
    const double semi_a = std::sqrt(k * l1);
    const double semi_b = std::sqrt(k * l2);
    const std::uint64_t s = std::max<std::uint64_t>(spec.segments, 3);
    std::vector<double> ex(s + 1), ey(s + 1);
    // Each angle is computed from i, not from a running sum, so rounding does not build up; i = s
    // gives 2 pi, which meets the first point up to rounding.
    for (std::uint64_t i = 0; i <= s; ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(s);
        const double u = semi_a * std::cos(t);
        const double v = semi_b * std::sin(t);
        // u runs along the longer half-axis (l1 >= l2), the one theta describes, so swapping u and
        // v here would turn the ellipse by a right angle.
        ex[i] = mx + u * std::cos(theta) - v * std::sin(theta);
        ey[i] = my + u * std::sin(theta) + v * std::cos(theta);
    }
    DataFrame out;
    out.row_count = s + 1;
    out.insert("x", number_column(std::move(ex)));
    out.insert("y", number_column(std::move(ey)));
    return out;
}

}  // namespace plotdsl::stat
