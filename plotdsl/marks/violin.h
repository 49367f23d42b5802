// The violin mark: per category a mirrored kernel density of the y values,
// optionally one-sided, with an inner box, jittered points and quantile
// lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

// How violins of different groups are sized against each other.
enum class ViolinScale : std::uint8_t { Area = 0, Width = 1, Count = 2 };
enum class ViolinSide : std::uint8_t { Both = 0, Left = 1, Right = 2 };
enum class ViolinKernel : std::uint8_t { Gaussian = 0, Epanechnikov = 1, Triangular = 2 };

struct ViolinParams {
    std::string fill;
    std::string stroke;  // "#333333" by default
    float opacity = 1.0f;
    float stroke_width = 1.0f;
    float width = 0.7f;
    float bw_adjust = 1.0f;
    ViolinScale scale = ViolinScale::Area;
    ViolinSide side = ViolinSide::Both;
    bool show_box = false;
    bool show_points = false;
    float jitter = 0.0f;
    // Groups with fewer values are not drawn.
    std::uint64_t min_n = 3;
    // Points at which each density is evaluated; at least 8.
    std::uint64_t n_eval = 80;
    ViolinKernel kernel = ViolinKernel::Gaussian;
    bool show_quantiles = false;
    friend bool operator==(const ViolinParams&, const ViolinParams&) = default;
};

namespace mark::violin {
// The mode words are exact: "width", "count"; "left", "right";
// "epanechnikov", "triangular". Anything else keeps the default mode.
ViolinParams read_params(const LayerSpec& layer, const LayerStyle& style);
// Per category (positions that agree to the millionth, ascending) with at
// least max(min_n, 2) values: the outline Polygon, the quartile Lines, the
// inner box (whisker Line, box Rect, white median Line) and the jittered
// value Circles. The density is estimated here, on its own grid, unless
// the layer's data holds the violin stat's curves ("density" beside the
// "y" grid): those are drawn as they are, without quartiles, box or points,
// which need the values themselves.
std::vector<Primitive> build(const ViolinParams& params, const DataFrame& data, const PanelFrame& panel);
}  // namespace mark::violin
}  // namespace plotdsl
