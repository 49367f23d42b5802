/*
 * Takes data values to panel pixels in three steps: the axis transform, the fraction of the
 * domain, the panel rectangle. The domains are already in transformed units, so a value must be
 * transformed before it is compared with them. map pins its result to the panel and is also the
 * fallback of map_unclamped and the base of x_pixel and y_pixel, while unpinned_fractions stops
 * before the rectangle and reports failure as an absent value.
 */
#include "plotdsl/scale/panel_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plotdsl {

namespace {

constexpr double kDegenerateSpan = 1e-12;

// A NaN or infinite difference compares false here, so such a domain counts as proper and its
// fractions are computed.
bool degenerate(double lo, double hi) { return std::fabs(hi - lo) < kDegenerateSpan; }

// Where v lies between lo and hi, as a fraction; a domain wider than the
// double range (limits near +-1e308) is measured in halves.
double panel_frame_fraction(double v, double lo, double hi) {
    // With limits of -1e308 and 1e308 the span overflows to infinity; in halves, v = 0 gives
    // 0.5e308 / 1e308 = 0.5.
    const double span = hi - lo;
    if (std::isfinite(span)) return (v - lo) / span;
    return (v * 0.5 - lo * 0.5) / (hi * 0.5 - lo * 0.5);
}

// A value whose transform is finite, for placing an element by the other
// coordinate alone.
double finite_partner(AxisTransform transform) {
    // Zero has no finite logarithm, but the logarithm of 1 is 0 in any base; the other transforms
    // take 0 to 0.
    switch (transform) {
        case AxisTransform::Log10:
        case AxisTransform::Log2:
        case AxisTransform::Ln:
            return 1.0;
        default:
            return 0.0;
    }
}

}  // namespace

std::string_view axis_transform_name(AxisTransform transform) {
    switch (transform) {
        case AxisTransform::Linear: return "Linear";
        case AxisTransform::Log10: return "Log10";
        case AxisTransform::Log2: return "Log2";
        case AxisTransform::Ln: return "Ln";
        case AxisTransform::Sqrt: return "Sqrt";
        case AxisTransform::Reverse: return "Reverse";
    }
    // Reached only by a code outside the enumerators.
    return "Linear";
}

double apply_transform(AxisTransform transform, double value) {
    constexpr double kMinusInf = -std::numeric_limits<double>::infinity();
    switch (transform) {
        case AxisTransform::Linear: return value;
        case AxisTransform::Log10: return value > 0 ? std::log10(value) : kMinusInf;
        case AxisTransform::Log2: return value > 0 ? std::log2(value) : kMinusInf;
        case AxisTransform::Ln: return value > 0 ? std::log(value) : kMinusInf;
        case AxisTransform::Sqrt: return std::sqrt(value);  // NaN below zero
        case AxisTransform::Reverse: return -value;
    }
    return value;
}

double inverse_transform(AxisTransform transform, double value) {
    switch (transform) {
        case AxisTransform::Linear: return value;
        case AxisTransform::Log10: return std::pow(10.0, value);
        case AxisTransform::Log2: return std::exp2(value);
        case AxisTransform::Ln: return std::exp(value);
        // A square root is never negative, so a negative input stands for no data value.
        case AxisTransform::Sqrt: return value >= 0 ? value * value : std::numeric_limits<double>::quiet_NaN();
        case AxisTransform::Reverse: return -value;
    }
    return value;
}

PlotPoint PanelFrame::map(double x, double y) const {
    const double tx = apply_transform(x_transform, x);
    const double ty = apply_transform(y_transform, y);
    if (!std::isfinite(tx) || !std::isfinite(ty)) return {rect.left, rect.top + rect.height};
    if (coord != CoordKind::Cartesian) {
        // On a polar panel x becomes the fraction of a full turn and y the fraction of the radius;
        // flip is not consulted. A degenerate y domain puts the point on the outer circle.
        const double f = degenerate(x_min, x_max) ? 0.0 : (tx - x_min) / (x_max - x_min);
        const double r = degenerate(y_min, y_max) ? 1.0 : (ty - y_min) / (y_max - y_min);
        double e = 0.0;
        if (std::isfinite(f)) {
            // Whole turns are dropped, so the end of the x domain meets its start. fmod keeps the
            // sign of f, hence the correction: -0.25 becomes 0.75.
            e = std::fmod(f, 1.0);
            if (e < 0) e += 1.0;
        }
        const double c = std::isfinite(r) ? std::clamp(r, 0.0, 1.0) : 0.0;
        // Angle 0 is the top of the circle; angles grow clockwise on screen.
        const float angle = static_cast<float>(e) * 6.2831855f - 1.5707964f;
        const float length = static_cast<float>(c) * radius;
        return {centre_x + length * std::cos(angle), centre_y + length * std::sin(angle)};
    }
    // The domains belong to the screen directions and the transforms to the data: when flipped, y
    // keeps y_transform but is measured against x_min and x_max, which hold the horizontal domain.
    const double h = flip ? ty : tx;
    const double v = flip ? tx : ty;
    const double u = degenerate(x_min, x_max) ? 0.5 : std::clamp(panel_frame_fraction(h, x_min, x_max), 0.0, 1.0);
    // Pixels grow downwards, so the fraction is turned over: a value a quarter of the way up gives
    // 0.75, which is pixel 160 for top 10 and height 200.
    const double w =
        degenerate(y_min, y_max) ? 0.5 : 1.0 - std::clamp(panel_frame_fraction(v, y_min, y_max), 0.0, 1.0);
    return {rect.left + static_cast<float>(u) * rect.width, rect.top + static_cast<float>(w) * rect.height};
}

PlotPoint PanelFrame::map_unclamped(double x, double y) const {
    // Polar and flipped panels take the pinned road, so callers cannot count on points outside the
    // panel there.
    if (coord != CoordKind::Cartesian || flip) return map(x, y);
    const double tx = apply_transform(x_transform, x);
    const double ty = apply_transform(y_transform, y);
    if (!std::isfinite(tx) || !std::isfinite(ty)) return {rect.left, rect.top + rect.height};
    if (degenerate(x_min, x_max) || degenerate(y_min, y_max)) return map(x, y);
    const float u = static_cast<float>(panel_frame_fraction(tx, x_min, x_max));
    const float t = static_cast<float>(panel_frame_fraction(ty, y_min, y_max));
    return {u * rect.width + rect.left, (1.0f - t) * rect.height + rect.top};
}

std::optional<std::pair<double, double>> PanelFrame::unpinned_fractions(double x, double y) const {
    if (coord != CoordKind::Cartesian || degenerate(x_min, x_max) || degenerate(y_min, y_max)) return std::nullopt;
    const double tx = apply_transform(x_transform, x);
    const double ty = apply_transform(y_transform, y);
    if (!std::isfinite(tx) || !std::isfinite(ty)) return std::nullopt;
    const double h = flip ? ty : tx;
    const double v = flip ? tx : ty;
    const double u = panel_frame_fraction(h, x_min, x_max);
    const double w = 1.0 - panel_frame_fraction(v, y_min, y_max);
    // An infinite domain bound passes the degenerate test but makes the fraction NaN, which is
    // caught here.
    if (!std::isfinite(u) || !std::isfinite(w)) return std::nullopt;
    return std::pair{u, w};
}

// The partner must have a finite transform, or map would return the corner pixel whatever x is.
float PanelFrame::x_pixel(double x) const { return map(x, finite_partner(y_transform)).x; }

float PanelFrame::y_pixel(double y) const { return map(finite_partner(x_transform), y).y; }

}  // namespace plotdsl
