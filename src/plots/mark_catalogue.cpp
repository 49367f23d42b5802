/*
 * Answers three questions about plot marks from constant tables: which cards to list under which
 * heading, what one line describes a mark, and what name a layer shows. The cards sit in one array
 * per group, and the group table points into those arrays, so a mark listed twice is simply
 * written twice. Descriptions form a separate table matched by exact key, where alternative
 * spellings have rows of their own. Nothing is allocated or changed at run time, so the views
 * handed out from the tables stay valid for the whole program.
 */
#include "src/plots/mark_catalogue.h"

#include <array>
#include <utility>

namespace vantorix {

namespace {

// These four marks are listed again in later groups with the same labels. As the first group
// searched for a display name, this one supplies their labels, so a label changed here must be
// changed there too.
constexpr MarkItem kCommon[] = {{"bars", "Bar"}, {"histogram", "Histogram"}, {"line", "Line"}, {"points", "Points"}};
constexpr MarkItem kDensity2d[] = {{"contour", "Contour"}, {"heatmap", "Heatmap"}, {"hex", "Hexbin"}, {"tile", "Tile"}};
constexpr MarkItem kScatter[] = {{"beeswarm", "Beeswarm"}, {"points", "Points"}};
constexpr MarkItem kBars[] = {
    {"bars", "Bar"}, {"stacked_bars", "Stacked Bar"}, {"dumbbell", "Dumbbell"}, {"waterfall", "Waterfall"}};
constexpr MarkItem kDistributions[] = {{"boxplot", "Box Plot"},   {"density", "Density"},     {"dist", "Distribution"},
                                       {"histogram", "Histogram"}, {"ridgeline", "Ridgeline"}, {"violin", "Violin"}};
constexpr MarkItem kUncertainty[] = {{"errorbar", "Error Bar"},  {"pointrange", "Point Range"}, {"crossbar", "Crossbar"},
                                     {"linerange", "Line Range"}, {"ribbon", "Ribbon"},          {"smooth", "Smooth"}};
constexpr MarkItem kFinancial[] = {{"candlestick", "Candlestick"}, {"ohlc", "OHLC"}};
constexpr MarkItem kClinical[] = {{"survival", "Survival"}};
constexpr MarkItem kFlow[] = {{"sankey", "Sankey"}};
constexpr MarkItem kNetwork[] = {{"chord", "Chord"}};
constexpr MarkItem kHierarchy[] = {{"treemap", "Treemap"}};
// Treemap also has a card in the hierarchy group; the two labels have to agree, since a name
// lookup stops at the earlier one.
constexpr MarkItem kParts[] = {{"pie", "Pie"}, {"doughnut", "Doughnut"}, {"treemap", "Treemap"}};
constexpr MarkItem kGeographic[] = {{"geo_points", "Geo Points"}, {"geo_choropleth", "Geo Choropleth"}};
constexpr MarkItem kLines[] = {{"area", "Area"},     {"bump", "Bump"},     {"line", "Line"},    {"ribbon", "Ribbon"},
                               {"smooth", "Smooth"}, {"spline", "Spline"}, {"stream", "Stream"}};
constexpr MarkItem kReference[] = {{"abline", "AB Line"}, {"annotate", "Annotate"},      {"highlight", "Highlight"},
                                   {"hline", "Horizontal Line"}, {"label", "Label"},   {"segment", "Segment"},
                                   {"text", "Text"},            {"vline", "Vertical Line"}};

// Each entry holds a pointer and a length into an array above, not a copy, so those arrays need
// static storage. The order here is both the order of the catalogue and the order in which
// mark_display_name searches.
constexpr MarkGroup kGroups[] = {
    {"Common", kCommon},           {"2D Density", kDensity2d},   {"Scatter & Points", kScatter},
    {"Bars & Ranges", kBars},      {"Distributions", kDistributions}, {"Uncertainty", kUncertainty},
    {"Financial", kFinancial},     {"Clinical", kClinical},      {"Flow", kFlow},
    {"Network", kNetwork},         {"Hierarchy", kHierarchy},    {"Parts-to-Whole", kParts},
    {"Geographic", kGeographic},   {"Lines & Areas", kLines},    {"Reference & Annotation", kReference},
};

// Keyed by mark name, not by card: "donut" and "joyplot" have rows but no card, as do geo_region
// and the two axis scales. A new alternative name needs its own row, because the lookup knows
// nothing of synonyms.
constexpr std::pair<std::string_view, std::string_view> kDescriptions[] = {
    {"bars", "Vertical or horizontal bar chart"},
    {"bar", "Vertical or horizontal bar chart"},
    {"histogram", "Distribution of a single variable"},
    {"line", "Line connecting ordered data points"},
    {"points", "Scatter plot of x vs y"},
    {"point", "Scatter plot of x vs y"},
    {"contour", "Contour lines of a 2D surface"},
    {"heatmap", "2D grid colored by value"},
    {"hex", "Hexagonal binning"},
    {"tile", "Rectangular tiles colored by fill"},
    {"beeswarm", "Beeswarm point layout"},
    {"stacked_bars", "Stacked bar chart grouped by color"},
    {"stacked", "Stacked bar chart grouped by color"},
    {"stacked_bar", "Stacked bar chart grouped by color"},
    {"dumbbell", "Dumbbell plot comparing two values"},
    {"waterfall", "Waterfall chart of cumulative values"},
    {"boxplot", "Five-number summary with outliers"},
    {"density", "Smooth density estimate"},
    {"dist", "Distribution from x/y columns"},
    {"distribution", "Distribution from x/y columns"},
    {"ridgeline", "Per-category histograms stacked as ridges"},
    {"ridge", "Per-category histograms stacked as ridges"},
    {"joyplot", "Per-category histograms stacked as ridges"},
    {"violin", "Kernel density mirrored violin"},
    {"errorbar", "Error bar: mean \u00b1 CI/SE/SD interval"},
    {"pointrange", "Estimate point with an uncertainty interval"},
    {"crossbar", "Box interval with a center line"},
    {"linerange", "Vertical interval bar (ymin to ymax)"},
    {"ribbon", "Filled band between ymin and ymax"},
    {"smooth", "Smoothed trend line with optional band"},
    {"candlestick", "OHLC candlestick chart"},
    {"ohlc", "OHLC bar chart"},
    {"sankey", "Sankey flow diagram"},
    {"chord", "Circular network of weighted connections"},
    {"chord_diagram", "Circular network of weighted connections"},
    {"circular_network", "Circular network of weighted connections"},
    {"treemap", "Nested rectangles sized by value"},
    {"pie", "Pie chart of part-to-whole composition"},
    {"doughnut", "Pie chart with a center hole (part-to-whole composition)"},
    {"donut", "Pie chart with a center hole (part-to-whole composition)"},
    {"geo_points", "Lat/lon bubble layer over a map"},
    {"geo_choropleth", "Color subdivisions by an aggregated value"},
    {"geo_region", "Outline of a country, continent, or the world"},
    {"area", "Filled area under a line"},
    {"bump", "Bump chart for ranking over time"},
    {"spline", "Smooth spline curve"},
    {"stream", "Stacked streamgraph"},
    {"abline", "Line with given slope and intercept"},
    {"annotate", "Single callout with optional leader line / arrow"},
    {"highlight", "Highlighted rectangular region"},
    {"hline", "Horizontal reference line"},
    {"label", "Per-row boxed text labels (one label per data point)"},
    {"segment", "Line segments between two points"},
    {"text", "Per-row text labels (one label per data point)"},
    {"vline", "Vertical reference line"},
    {"scale_x", "Configure the X axis scale and limits"},
    {"scale_y", "Configure the Y axis scale and limits"},
};

}  // namespace

std::span<const MarkGroup> mark_catalogue() { return kGroups; }

// A linear search for an exact, case-sensitive match. An unknown key gives an empty view, so
// callers can test the result with empty().
std::string_view mark_description(std::string_view key) {
    for (const auto& [k, text] : kDescriptions)
        if (k == key) return text;
    return {};
}

// The axis scales are answered first because they have no card in the groups. Alternative names
// have none either, so "donut" comes back as "donut" and not as "Doughnut".
std::string_view mark_display_name(std::string_view mark) {
    if (mark == "scale_x") return "Scale X";
    if (mark == "scale_y") return "Scale Y";
    for (const MarkGroup& g : kGroups)
        for (const MarkItem& item : g.items)
            if (item.key == mark) return item.label;
    // This is the caller's own view, not one into the tables, so it lives no longer than the
    // string that was passed in.
    return mark;
}

}  // namespace vantorix
