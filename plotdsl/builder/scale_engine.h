// The scale engine: which data values the two position axes of one plot
// panel show. compute_domains reads every visible layer with its data (after
// the layer's stat) and returns the padded x and y domains by the rules of
// each mark kind; finalize_domains turns them into the panel's PanelFrame
// (transforms, coordinate limits, equal scales on maps).
#pragma once

#include <span>

#include "plotdsl/builder/geo_extent.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/model/plot_spec.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct ScaleDomains {
    double x_lower = 0.0;
    double x_upper = 1.0;
    double y_lower = 0.0;
    double y_upper = 1.0;
    friend bool operator==(const ScaleDomains&, const ScaleDomains&) = default;
};

namespace scale_engine {

// `layers` holds one frame per layer of the plot, in layer order, hidden
// layers included (a missing entry reads as a frame without columns). A map
// plot takes its domains from `region` alone; without one given, the plot's
// own region is resolved (geo::resolve_region). At debug level the result is logged on target
// "plotdsl::builder::scale_engine".
ScaleDomains compute_domains(const PlotSpec& spec, std::span<const DataFrame> layers,
                             const GeoExtentSource* region = nullptr);

// The panel's frame for its pixel rectangle: the domains through the axis
// transforms of the plot's scales, ordered, replaced by the coordinate
// limits; a map keeps linear axes and widens one domain so that a unit takes
// as many pixels on both.
PanelFrame finalize_domains(const PlotSpec& spec, const ScaleDomains& domains, const PanelRect& panel);

}  // namespace scale_engine
}  // namespace plotdsl
