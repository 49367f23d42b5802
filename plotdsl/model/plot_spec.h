// PlotSpec: a plot as read from its document (canvas, global aesthetics,
// layers, scales and extra y axes, coordinates, facet, theme) with the
// warnings found while reading. Plain data, built once by a reader and
// afterwards only read; everything downstream works on this record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/result.h"
#include "plotdsl/model/aes.h"
#include "plotdsl/model/layer_spec.h"
#include "plotdsl/model/plot_value.h"
#include "plotdsl/model/scale_spec.h"

namespace plotdsl {

// Small multiples. The variable lists and flags are set by no document key;
// a builder fills them.
struct FacetWrap {
    std::optional<std::uint64_t> ncol;
    std::optional<std::uint64_t> nrow;
    std::vector<std::string> vars;
    bool free_scales = false;
    bool operator==(const FacetWrap&) const = default;
};

struct FacetGrid {
    std::vector<std::string> rows;
    std::vector<std::string> cols;
    bool free_rows = false;
    bool free_cols = false;
    bool operator==(const FacetGrid&) const = default;
};

using Facet = std::variant<FacetWrap, FacetGrid>;

struct CoordCartesian {
    std::optional<NumberPair> xlim;
    std::optional<NumberPair> ylim;
    bool operator==(const CoordCartesian&) const = default;
};

// The flipped coordinate system, with the same optional limits.
struct CoordFlip {
    std::optional<NumberPair> xlim;
    std::optional<NumberPair> ylim;
    bool operator==(const CoordFlip&) const = default;
};

// A map plot; region and projection are resolved when the plot is built.
struct CoordGeo {
    std::string region = "world";
    std::string projection = "auto";
    bool operator==(const CoordGeo&) const = default;
};

// Index 0 Cartesian, 1 Flip, 2 Geo.
using Coord = std::variant<CoordCartesian, CoordFlip, CoordGeo>;

struct AxisLabel {
    std::string text;
    std::optional<float> font_size;  // pixels (the document gives points)
    std::optional<float> rotation;   // degrees as written
    std::optional<float> alpha;      // opacity as written
    bool operator==(const AxisLabel&) const = default;
};

// Written "left", "center", "right".
enum class TitleAlign : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// Written "auto", "right", "left", "top", "bottom", "none".
enum class LegendPosition : std::uint8_t { Auto = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5 };

std::optional<TitleAlign> parse_title_align(std::string_view word);
std::optional<LegendPosition> parse_legend_position(std::string_view word);
std::string_view title_align_name(TitleAlign align);
std::string_view legend_position_name(LegendPosition position);

// A warning attached to a read plot; warnings never stop reading.
struct Diagnostic {
    // Zero-based layer index; absent for plot-level warnings.
    std::optional<std::size_t> layer;
    // The document key pointed at: "layers", "aes.color", "colour", ...
    std::string path;
    // Replacement text offered for that key.
    std::string suggestion;
    std::string message;
    // The written name of the layer's mark, for layer warnings.
    std::optional<std::string> mark;
    bool operator==(const Diagnostic&) const = default;
};

// Points to pixels: the document gives font sizes in points.
inline double points_to_pixels(double points) { return points * 96.0 / 72.0; }

struct PlotSpec {
    std::optional<Facet> facet;
    Coord coord = CoordCartesian{};
    std::string font_family = "sans-serif";
    // Whether the document gave `font_family`; without one the plot's titles
    // and axis labels take the family of its style (the theme's typography),
    // as its marks' texts do.
    bool font_family_given = false;
    std::optional<std::string> background;  // the colour text as written
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<AxisLabel> x_label;
    std::optional<AxisLabel> y_label;
    // Spacing around the panel in pixels that no document key sets; the
    // plot builder decides which spacing each value gives.
    std::array<float, 4> frame_insets{52.0f, 52.0f, 40.0f, 50.0f};
    float width = 600.0f;
    float height = 400.0f;
    float font_size = static_cast<float>(11.0 * 96.0 / 72.0);  // 11 points
    // Whether the document gave `font_size`; without one the axis titles
    // take the style's axis title size (the theme frame's title size).
    bool font_size_given = false;
    TitleAlign title_align = TitleAlign::Left;
    LegendPosition legend = LegendPosition::Auto;
    // Inherited by every layer; a layer's own mapping takes precedence.
    AesMap aes;
    std::vector<LayerSpec> layers;
    // In the order they were read.
    std::vector<ScaleSpec> scales;
    std::vector<ExtraAxisSpec> extra_y_axes;
    std::vector<Diagnostic> diagnostics;
    // The plot theme the plot starts from, and the settings it overrides.
    std::optional<std::string> theme;
    std::unordered_map<std::string, PlotValue> theme_overrides;
    bool hide_x_axis = false;
    bool hide_y_axis = false;

    bool operator==(const PlotSpec&) const = default;
};

// A read plot with its diagnostics, or the one message saying why the
// document could not be read; there is no partial plot with an error.
using PlotParseResult = platform::Result<PlotSpec>;

}  // namespace plotdsl
