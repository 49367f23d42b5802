// Facet panels: the same layers repeated in a grid of small panels, one per
// level of a facet variable (wrap) or per row and column level pair (grid),
// each under a grey strip naming its level. The build pipeline draws the
// title block above and the legend beside them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/data/data_source.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/model/plot_spec.h"
#include "plotdsl/style/plot_style.h"

namespace plotdsl {

inline constexpr float kStripHeight = 16.0f;

struct FacetPanel {
    std::string label;
    // (variable, level) pairs a row must match, applied in order.
    std::vector<std::pair<std::string, std::string>> filter;
    std::uint64_t col = 0;
    std::uint64_t row = 0;
    friend bool operator==(const FacetPanel&, const FacetPanel&) = default;
};

struct FacetLayout {
    std::vector<FacetPanel> panels;
    std::uint64_t ncol = 1;
    std::uint64_t nrow = 1;
    friend bool operator==(const FacetLayout&, const FacetLayout&) = default;
};

// The panels of a facet over the reference data (the first layer's data).
// An `ncol` or `nrow` of 0 counts as 1.
FacetLayout facet_layout(const Facet& facet, const DataFrame& reference);

// The most panels a facet draws: a variable of more levels (a column of
// numbers faceted by mistake) would draw thousands of unreadable panels,
// each a pass over every row.
inline constexpr std::uint64_t kMaxFacetPanels = 400;

// Appends the strips and panels. `visible` holds the pipeline's data of the
// visible layers in layer order, category colours applied; every panel
// keeps the rows of its levels, so a category has the colour the legend
// shows in every panel. A layer whose statistic leaves a facet variable out
// that its rows hold is cut before its statistic instead, which then runs
// over each panel's rows (a variable only such a first layer holds takes
// its levels from those rows). Fails, drawing nothing, when the facet would make
// more than kMaxFacetPanels panels: "plot_build: the facet makes <n>
// panels, too many to draw (at most 400); facet by a column of fewer
// levels".
platform::Result<void> build_facet_panels(const PlotSpec& spec, const DataSource& source, const PlotStyle& style,
                                          float header_extra, std::span<const DataFrame> visible,
                                          std::vector<Primitive>& out, std::vector<HoverDatum>& hover,
                                          std::size_t& data_marks);

}  // namespace plotdsl
