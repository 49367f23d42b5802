// The chart menu's entries and new plots' source text.
#include "ui-components/format_bar/chart_menu.h"

#include <algorithm>

namespace ui_components {

const std::vector<MarkCategory>& mark_categories() {
    static const std::vector<MarkCategory> kCategories = {
        {"Common", {{"bars", "Bar"}, {"histogram", "Histogram"}, {"line", "Line"}, {"points", "Points"}}},
        {"2D Density", {{"contour", "Contour"}, {"heatmap", "Heatmap"}, {"hex", "Hexbin"}, {"tile", "Tile"}}},
        {"Scatter & Points", {{"beeswarm", "Beeswarm"}, {"points", "Points"}}},
        {"Bars & Ranges",
         {{"bars", "Bar"}, {"stacked_bars", "Stacked Bar"}, {"dumbbell", "Dumbbell"}, {"waterfall", "Waterfall"}}},
        {"Distributions",
         {{"boxplot", "Box Plot"},
          {"density", "Density"},
          {"dist", "Distribution"},
          {"histogram", "Histogram"},
          {"ridgeline", "Ridgeline"},
          {"violin", "Violin"}}},
        {"Uncertainty",
         {{"errorbar", "Error Bar"},
          {"pointrange", "Point Range"},
          {"crossbar", "Crossbar"},
          {"linerange", "Line Range"},
          {"ribbon", "Ribbon"},
          {"smooth", "Smooth"}}},
        {"Financial", {{"candlestick", "Candlestick"}, {"ohlc", "OHLC"}}},
        {"Clinical", {{"survival", "Survival"}}},
        {"Flow", {{"sankey", "Sankey"}}},
        {"Network", {{"chord", "Chord"}}},
        {"Hierarchy", {{"treemap", "Treemap"}}},
        {"Parts-to-Whole", {{"pie", "Pie"}, {"doughnut", "Doughnut"}, {"treemap", "Treemap"}}},
        {"Geographic", {{"geo_points", "Geo Points"}, {"geo_choropleth", "Geo Choropleth"}}},
        {"Lines & Areas",
         {{"area", "Area"},
          {"bump", "Bump"},
          {"line", "Line"},
          {"ribbon", "Ribbon"},
          {"smooth", "Smooth"},
          {"spline", "Spline"},
          {"stream", "Stream"}}},
        {"Reference & Annotation",
         {{"abline", "AB Line"},
          {"annotate", "Annotate"},
          {"highlight", "Highlight"},
          {"hline", "Horizontal Line"},
          {"label", "Label"},
          {"segment", "Segment"},
          {"text", "Text"},
          {"vline", "Vertical Line"}}},
    };
    return kCategories;
}

std::vector<ChartMenuEntry> chart_menu_entries(
    const std::function<std::optional<ui::Image>(std::string_view key)>& thumbnail) {
    std::vector<ChartMenuEntry> out;
    for (const MarkCategory& cat : mark_categories()) {
        if (cat.name == "Reference & Annotation") break;
        for (const auto& [key, label] : cat.marks) {
            if (std::any_of(out.begin(), out.end(), [&](const ChartMenuEntry& e) { return e.key == key; })) continue;
            out.push_back({key, label, thumbnail ? thumbnail(key) : std::nullopt});
        }
    }
    return out;
}

std::string chart_kind_source(std::string_view mark, std::string_view aesthetic_lines) {
    std::string s;
    if (mark == "geo_choropleth" || mark == "geo_region" || mark == "geo_points")
        s += "coord_geo = { region = \"world\", projection = \"auto\" }\n\n";
    s += "[plot]\n\n[[layer]]\nmark = \"";
    s += mark;
    s += "\"\n";
    s += aesthetic_lines;
    return s;
}

}  // namespace ui_components
