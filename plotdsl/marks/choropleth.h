// The geo_choropleth mark's record: how the map regions named by the data
// are coloured, the values aggregated per region and scaled onto a ramp
// from "low_color" to "high_color".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <array>
#include <optional>
#include <vector>

#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/geo/region.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl {

enum class ChoroplethAgg : std::uint8_t { Sum = 0, Mean = 1, Count = 2, Min = 3, Max = 4 };
enum class ChoroplethScale : std::uint8_t { Linear = 0, Log = 1, Quantile = 2 };

// Trimmed and ASCII lower-cased: "sum" 0; "mean", "avg", "average" 1;
// "count" 2; "min" 3; "max" 4; anything else 5 (which reads as sum).
std::uint8_t parse_choropleth_agg(std::string_view text);
// The same folding: "linear" 0; "log", "ln", "log10" 1; "quantile" 2;
// anything else 3 (which reads as linear).
std::uint8_t parse_choropleth_scale_mode(std::string_view text);

struct ChoroplethParams {
    float opacity = 1.0f;
    ChoroplethAgg agg = ChoroplethAgg::Sum;
    ChoroplethScale scale_mode = ChoroplethScale::Linear;
    std::string stroke = "#ffffff";
    float stroke_width = 0.5f;
    // Regions without data.
    std::string missing_fill = "#e8e8e8";
    std::string low_color = "#0d0887";
    std::string high_color = "#f0f921";
    friend bool operator==(const ChoroplethParams&, const ChoroplethParams&) = default;
};

// Trimmed, leading '#'s dropped, then exactly six hexadecimal digits.
std::optional<std::array<std::uint8_t, 3>> parse_hex_color(std::string_view text);

// The text of a numeric join key: whole numbers as integers (saturating at
// the 64-bit range), others as the shortest round-trip decimal; none for a
// non-finite number.
std::optional<std::string> numeric_key_text(double value);

namespace mark::geo_choropleth {
ChoroplethParams read_params(const LayerSpec& layer, const LayerStyle& style);

// Colours the region's subdivisions by the "value" rows joined on
// "feature_id" (ids, names and aliases of a built-in table, short numeric
// codes zero-padded to five digits), aggregated per feature (keys that
// resolve to one feature are merged), on a 64-step ramp. At most 66 paths:
// one per colour step in use, one for the subdivisions without data and one
// outline. A user region whose set does not exist draws nothing.
std::vector<Primitive> build(const ChoroplethParams& params, const DataFrame& data, const PanelFrame& panel,
                             const geo::GeoContext& context);
}  // namespace mark::geo_choropleth
}  // namespace plotdsl
