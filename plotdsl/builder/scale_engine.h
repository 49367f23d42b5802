// The scale engine: which data values the two position axes of one plot
// panel show. compute_domains reads every visible layer with its data (after
// the layer's stat) and returns the padded x and y domains by the rules of
// each mark kind; finalize_domains turns them into the panel's PanelFrame
// (transforms, coordinate limits, equal scales on maps).
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "plotdsl/builder/geo_extent.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/model/plot_spec.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

// The data values of one axis that the logarithms and the square root can
// take: the smallest and largest value above zero and at or above zero
// (empty, lower above upper, when there is none).
struct TransformableExtent {
    double positive_min = std::numeric_limits<double>::infinity();
    double positive_max = -std::numeric_limits<double>::infinity();
    double nonnegative_min = std::numeric_limits<double>::infinity();
    double nonnegative_max = -std::numeric_limits<double>::infinity();
    void take(double v) {
        // NaN, negatives and +infinity fail the first test.
        if (!(v >= 0 && v < std::numeric_limits<double>::infinity())) return;
        nonnegative_min = v < nonnegative_min ? v : nonnegative_min;
        nonnegative_max = v > nonnegative_max ? v : nonnegative_max;
        if (v > 0) {
            positive_min = v < positive_min ? v : positive_min;
            positive_max = v > positive_max ? v : positive_max;
        }
    }
    friend bool operator==(const TransformableExtent&, const TransformableExtent&) = default;
};

struct ScaleDomains {
    double x_lower = 0.0;
    double x_upper = 1.0;
    double y_lower = 0.0;
    double y_upper = 1.0;
    // What the data of each axis give the transforms; empty on an axis whose
    // scale limits replace its data.
    TransformableExtent x_data;
    TransformableExtent y_data;
    friend bool operator==(const ScaleDomains&, const ScaleDomains&) = default;
};

namespace scale_engine {

// `layers` holds one frame per layer of the plot, in layer order, hidden
// layers included (a missing entry reads as a frame without columns). A map
// plot takes its domains from `region` alone; without one given, the plot's
// own region is resolved (geo::resolve_region). At debug level the result is logged on target
// "plotdsl::builder::scale_engine".
// Where the layers bound to a secondary y axis (`y_axis` naming one of the
// plot's extra y axes) are drawn: on the primary frame (facet panels), or on
// their own axis (the single panel), which then alone holds their y values
// and their zero anchoring.
enum class SecondaryYLayers : std::uint8_t { OnPrimary = 0, OnTheirOwnAxes = 1 };

ScaleDomains compute_domains(const PlotSpec& spec, std::span<const DataFrame> layers,
                             const GeoExtentSource* region = nullptr,
                             SecondaryYLayers secondary = SecondaryYLayers::OnPrimary);

// A log or square-root axis whose padded domain runs below what the
// transform takes (zero for a logarithm, below zero for the root) while its
// data lie within it, gets that end from the data's own extent padded by the
// same 5 % in transformed units, so that the data stay on the panel. Every
// other domain goes through the transform as it is. Returns the two ends,
// transformed, in the order given.
std::pair<double, double> transformed_domain(AxisTransform transform, double lower, double upper,
                                             const TransformableExtent& data);

// The panel's frame for its pixel rectangle: the domains through the axis
// transforms of the plot's scales, ordered, replaced by the coordinate
// limits; a map (`coord_geo`, or a visible map layer in coordinates without
// limits) keeps linear axes and widens one domain so that a unit takes as
// many pixels on both.
PanelFrame finalize_domains(const PlotSpec& spec, const ScaleDomains& domains, const PanelRect& panel);

// The frame the layers are placed in. An axis with nothing it can draw (a
// log axis over no positive value, a square root over negatives only) has a
// domain end that is not finite, which would put every mark on it at NaN or
// infinite pixels. Such an end is taken from the other one, a window of four
// decades (or powers) on a log axis and of one unit on any other, as the log
// axis' ticks already do; an axis with no finite end at all runs from 0 to
// that width. Finite domains, flags, transforms and the rectangle are kept.
PanelFrame drawable_frame(PanelFrame frame);

}  // namespace scale_engine
}  // namespace plotdsl
