// The interval marks: a vertical interval from "ymin" to "ymax" at each x,
// drawn with caps (errorbar; linerange with caps of zero length), with a
// point at "y" (pointrange) or as a box with a middle line at "y"
// (crossbar). None of them is hoverable.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

struct ErrorbarParams {
    std::string stroke;
    std::optional<std::vector<float>> dash;
    float opacity = 1.0f;
    float stroke_width = 1.5f;
    // The cap's length as a share of one x unit; 0 for linerange.
    float cap_width = 0.3f;
    friend bool operator==(const ErrorbarParams&, const ErrorbarParams&) = default;
};

struct CrossbarParams {
    std::string fill;
    std::string stroke;  // "none" by default
    float opacity = 1.0f;
    float stroke_width = 1.0f;
    // The box's width as a share of one x unit.
    float width = 0.8f;
    friend bool operator==(const CrossbarParams&, const CrossbarParams&) = default;
};

struct PointrangeParams {
    std::string fill;
    std::string stroke;
    std::string shape = "circle";
    float opacity = 1.0f;
    float stroke_width = 1.5f;
    float size = 3.0f;  // the point's radius in pixels
    friend bool operator==(const PointrangeParams&, const PointrangeParams&) = default;
};

namespace mark::errorbar {

// Linerange layers get a cap width of 0 whatever they say.
ErrorbarParams read_params(const LayerSpec& layer, const LayerStyle& style);

// Per row with finite "x", "ymin" and "ymax": the interval, the lower cap
// and the upper cap, three Lines of one stroke.
std::vector<Primitive> build(const ErrorbarParams& params, const DataFrame& data, const PanelFrame& panel);

}  // namespace mark::errorbar

namespace mark::crossbar {

CrossbarParams read_params(const LayerSpec& layer, const LayerStyle& style);

// Per row with finite "x", "y", "ymin" and "ymax": the box (a Rect) and
// the middle line, 1.5 times the stroke width (at least 1) and "#333333"
// when the box has no outline.
std::vector<Primitive> build(const CrossbarParams& params, const DataFrame& data, const PanelFrame& panel);

}  // namespace mark::crossbar

namespace mark::pointrange {

PointrangeParams read_params(const LayerSpec& layer, const LayerStyle& style);

// Per row with finite "x", "y", "ymin" and "ymax": the interval Line (in
// the stroke colour even when that is "none") and the point at y.
std::vector<Primitive> build(const PointrangeParams& params, const DataFrame& data, const PanelFrame& panel);

}  // namespace mark::pointrange
}  // namespace plotdsl
