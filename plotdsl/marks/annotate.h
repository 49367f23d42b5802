// The annotate and highlight marks, which read no data: one text at a data
// position, optionally with a straight or curved arrow pointing from it
// (annotate), and one shaded rectangle between data bounds (highlight).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct AnnotateParams {
    std::string text_color;
    float opacity = 1.0f;
    double x = 0.0;
    double y = 0.0;
    std::string label;
    bool arrow = false;
    std::optional<double> arrow_x;
    std::optional<double> arrow_y;
    bool curve = false;
    float curvature = 0.3f;
    float font_size = 960.0f / 72.0f;  // pixels (10 points)
    friend bool operator==(const AnnotateParams&, const AnnotateParams&) = default;
};

// An absent bound extends to the panel's edge.
struct HighlightParams {
    std::string fill;
    float opacity = 1.0f;
    std::optional<double> xmin;
    std::optional<double> xmax;
    std::optional<double> ymin;
    std::optional<double> ymax;
    friend bool operator==(const HighlightParams&, const HighlightParams&) = default;
};

namespace mark::annotate {
// "x", "y" and "label" come from the parameters, else from the layer's
// literal aesthetics of those names (a number, a text).
AnnotateParams read_params(const LayerSpec& layer, const LayerStyle& style);
// The text, then its leader when asked for: a Line, or a Path bent away
// from the text when "curve" is on. No arrow head.
std::vector<Primitive> build(const AnnotateParams& params, const PanelFrame& panel);
}  // namespace mark::annotate

namespace mark::highlight {
HighlightParams read_params(const LayerSpec& layer, const LayerStyle& style);
// One Rect; a missing bound is the panel's domain end, on every axis
// transform.
std::vector<Primitive> build(const HighlightParams& params, const PanelFrame& panel);
}  // namespace mark::highlight
}  // namespace plotdsl
