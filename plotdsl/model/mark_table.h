// The mark table: for each of the 50 mark kinds, the names a document may
// give in a layer's `mark`, the aesthetics it needs and accepts and the
// parameters it takes. It is the single source of the plot language's mark
// vocabulary (readers, language service, editor form, assistant, writer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plotdsl {

// Each kind is called by the first of its table names (Points is "points").
enum class MarkKind : std::uint8_t {
    Points = 0,
    Line = 1,
    Bars = 2,
    StackedBars = 3,
    Histogram = 4,
    Density = 5,
    Dist = 6,
    Area = 7,
    Ribbon = 8,
    Boxplot = 9,
    Violin = 10,
    Ridgeline = 11,
    Linerange = 12,
    Errorbar = 13,
    Pointrange = 14,
    Crossbar = 15,
    Smooth = 16,
    Spline = 17,
    Survival = 18,
    Text = 19,
    Label = 20,
    Abline = 21,
    Hline = 22,
    Vline = 23,
    Tile = 24,
    Raster = 25,
    Rect = 26,
    Heatmap = 27,
    Hex = 28,
    Contour = 29,
    Segment = 30,
    Spoke = 31,
    Candlestick = 32,
    Ohlc = 33,
    Waterfall = 34,
    Dumbbell = 35,
    Beeswarm = 36,
    Bump = 37,
    Stream = 38,
    Annotate = 39,
    Highlight = 40,
    Arrow = 41,
    Sankey = 42,
    Chord = 43,
    Treemap = 44,
    Pie = 45,
    Doughnut = 46,
    GeoRegion = 47,
    GeoPoints = 48,
    GeoChoropleth = 49,
};

inline constexpr std::size_t kMarkKindCount = 50;

struct MarkSpec {
    // The first name is the kind's written name, the others are aliases.
    std::span<const std::string_view> names;
    // Aesthetic names as written ("x", "fill", or custom ones like "ymin").
    std::span<const std::string_view> aes_required;
    std::span<const std::string_view> aes_optional;
    // Empty for every kind: no mark demands a parameter.
    std::span<const std::string_view> params_required;
    // What the plot editor's form offers for the mark.
    std::span<const std::string_view> form_params;
    // What the language service and the assistant list as accepted. The two
    // lists are independent (waterfall has form parameters and no optional
    // ones, points the reverse).
    std::span<const std::string_view> params_optional;
    MarkKind kind;
    // Chooses which of its two palette column fields (category or colour)
    // the plot editor offers for a layer of this kind.
    bool flag;

    std::string_view name() const { return names.front(); }
};

// The rows in stored order: kinds 0 to 4, 11, 5 to 10, 12 to 17, 19 to 49,
// then 18. Every scan by name walks this order.
std::span<const MarkSpec> mark_table();

// The row of a kind; every kind has exactly one.
const MarkSpec& mark_spec(MarkKind kind);

// The kind's written name ("points" for Points).
std::string_view mark_name(MarkKind kind);

// The kind one of whose names equals `name` byte for byte (no trimming, no
// case folding), the first in stored order.
std::optional<MarkKind> mark_kind_from_name(std::string_view name);

// The kind a layer's mark text names: a leading "geom_" is dropped first, so
// "geom_point" resolves like "point".
std::optional<MarkKind> resolve_mark_text(std::string_view text);

}  // namespace plotdsl
