// The geo_choropleth mark's record: how the map regions named by the data
// are coloured, the values aggregated per region and scaled onto a ramp
// from "low_color" to "high_color".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plotdsl/builder/mark_frame.h"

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

namespace mark::geo_choropleth {
ChoroplethParams read_params(const LayerSpec& layer, const LayerStyle& style);
}  // namespace mark::geo_choropleth
}  // namespace plotdsl
