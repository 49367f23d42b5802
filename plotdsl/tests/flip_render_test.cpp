// Small flipped plots rendered to SVG as the plot tool renders them: the
// data's y runs along the bottom and x up the side, every mark is drawn
// inside the panel at its flipped position, the ticks along each axis
// belong to the variable that runs along it, and coordinate limits keep
// naming the data's x and y.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plotdsl/tests/svg_shapes.h"

namespace plotdsl {
namespace {

using FlipBox = svg_shapes::Box;
using FlipTick = svg_shapes::Tick;

struct FlipSvg {
    std::vector<FlipBox> panels;
    // Circle centres, polyline vertices, bar value ends, text mark centres.
    std::vector<std::pair<double, double>> marks;
    std::vector<FlipBox> bars;
    std::vector<FlipTick> bottom_ticks;
    std::vector<FlipTick> side_ticks;
    std::vector<pugi::xml_node> texts;
    pugi::xml_document doc;
};

double flip_num(const pugi::xml_node& node, const char* name) { return svg_shapes::num(node, name); }

const std::string kFlipBlue = "#0072b2";

void flip_read(const std::string& svg, FlipSvg& out) {
    ASSERT_TRUE(out.doc.load_string(svg.c_str()));
    out.panels = svg_shapes::panels(out.doc);
    svg_shapes::circle_centres(out.doc, out.marks);
    svg_shapes::vertices(out.doc, "//polyline", out.marks);
    out.bars = svg_shapes::filled_rects(out.doc, kFlipBlue);
    for (const FlipBox& bar : out.bars) out.marks.emplace_back(bar.right, (bar.top + bar.bottom) / 2);
    for (const pugi::xpath_node& n : out.doc.select_nodes("//text")) {
        const pugi::xml_node t = n.node();
        out.texts.push_back(t);
        const std::string anchor = t.attribute("text-anchor").value();
        const std::string baseline = t.attribute("dominant-baseline").value();
        // Text marks are centred on their point; the turned side title is not.
        if (anchor == "middle" && baseline == "middle" && t.attribute("transform").empty()) {
            out.marks.emplace_back(flip_num(t, "x"), flip_num(t, "y"));
        }
    }
    svg_shapes::ticks(out.doc, out.bottom_ticks, out.side_ticks);
}

void flip_render(const std::string& document, const std::string& csv, FlipSvg& out) {
    const std::string svg = svg_shapes::render(document, csv);
    ASSERT_FALSE(svg.empty());
    flip_read(svg, out);
}

struct FlipCase {
    const char* name;
    const char* document;
    const char* csv;
    // Per mark in drawing order: the value along the bottom (y, after its
    // transform) and the value up the side (x, or its category index).
    std::vector<double> along;
    std::vector<double> up;
    // Tick labels expected on each axis (a few, in any order).
    std::vector<std::string> bottom_labels;
    std::vector<std::string> side_labels;
    bool log10_along = false;  // y on a log10 scale
};

// The pixel of value v on an axis through (v0, p0) and (v1, p1).
double flip_lerp(double v, double v0, double p0, double v1, double p1) {
    return p0 + (v - v0) / (v1 - v0) * (p1 - p0);
}

TEST(FlipRender, MarksAndTicksRunAlongTheirVariables) {
    const FlipCase cases[] = {
        {"points", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[coord_flip]\n",
         "x,y\n1,5\n2,3\n3,8\n", {5, 3, 8}, {1, 2, 3}, {"4", "6", "8"}, {"1", "2", "3"}},
        {"line", "[[layer]]\nmark = \"line\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[coord_flip]\n",
         "x,y\n1,5\n2,3\n3,8\n", {5, 3, 8}, {1, 2, 3}, {"4", "6", "8"}, {"1", "2", "3"}},
        {"bars", "[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[coord_flip]\n",
         "x,y\n1,5\n2,3\n3,8\n", {5, 3, 8}, {1, 2, 3}, {"0", "4", "8"}, {"1", "2", "3"}},
        {"text", "[[layer]]\nmark = \"text\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[coord_flip]\n",
         "x,y\n1,5\n2,3\n3,8\n", {5, 3, 8}, {1, 2, 3}, {"4", "6", "8"}, {"1", "2", "3"}},
        {"categories_on_x", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[coord_flip]\n",
         "x,y\nalpha,5\nbeta,3\ngamma,8\n", {5, 3, 8}, {0, 1, 2}, {"4", "6", "8"}, {"alpha", "beta", "gamma"}},
        {"log10_y", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[scale_y_log10]\n"
                    "[coord_flip]\n",
         "x,y\n1,1\n2,10\n3,100\n", {0, 1, 2}, {1, 2, 3}, {"1", "10", "100"}, {"1", "2", "3"}, true},
    };
    for (const FlipCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlipSvg got;
        flip_render(c.document, c.csv, got);
        ASSERT_EQ(got.panels.size(), 1u);
        const FlipBox& panel = got.panels[0];
        ASSERT_EQ(got.marks.size(), c.along.size());
        for (const auto& [x, y] : got.marks) {
            EXPECT_GT(x, panel.left);
            EXPECT_LT(x, panel.right);
            EXPECT_GT(y, panel.top);
            EXPECT_LT(y, panel.bottom);
        }
        // Horizontal pixels are linear in y, vertical ones in x, x growing
        // upwards.
        std::size_t lo = 0, hi = 0;
        for (std::size_t i = 0; i < c.along.size(); ++i) {
            if (c.along[i] < c.along[lo]) lo = i;
            if (c.along[i] > c.along[hi]) hi = i;
        }
        const auto& first = got.marks.front();
        const auto& last = got.marks.back();
        ASSERT_GT(got.marks[hi].first - got.marks[lo].first, 0.25 * (panel.right - panel.left));
        ASSERT_GT(first.second - last.second, 0.25 * (panel.bottom - panel.top));
        for (std::size_t i = 0; i < got.marks.size(); ++i) {
            EXPECT_NEAR(got.marks[i].first,
                        flip_lerp(c.along[i], c.along[lo], got.marks[lo].first, c.along[hi], got.marks[hi].first), 0.01)
                << "mark " << i;
            EXPECT_NEAR(got.marks[i].second, flip_lerp(c.up[i], c.up.front(), first.second, c.up.back(), last.second),
                        0.01)
                << "mark " << i;
        }
        // Each expected label sits where its value maps on its own axis: a
        // number at its (transformed) value, a category at its index.
        struct Axis {
            const std::vector<FlipTick>& ticks;
            const std::vector<std::string>& labels;
            const std::vector<double>& values;
            bool log10;
            double v0, p0, v1, p1;
        };
        const Axis axes[] = {
            {got.bottom_ticks, c.bottom_labels, c.along, c.log10_along, c.along[lo], got.marks[lo].first, c.along[hi],
             got.marks[hi].first},
            {got.side_ticks, c.side_labels, c.up, false, c.up.front(), first.second, c.up.back(), last.second},
        };
        for (const Axis& a : axes) {
            for (std::size_t k = 0; k < a.labels.size(); ++k) {
                const std::string& label = a.labels[k];
                const auto tick = std::find_if(a.ticks.begin(), a.ticks.end(),
                                               [&](const FlipTick& t) { return t.label == label; });
                ASSERT_NE(tick, a.ticks.end()) << label;
                double v = a.values[k];
                if (std::isdigit(static_cast<unsigned char>(label[0]))) {
                    v = a.log10 ? std::log10(std::stod(label)) : std::stod(label);
                }
                EXPECT_NEAR(tick->at, flip_lerp(v, a.v0, a.p0, a.v1, a.p1), 0.01) << label;
            }
        }
    }
}

TEST(FlipRender, BarsRunFromZeroAlongTheBottom) {
    FlipSvg got;
    flip_render("[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[coord_flip]\n",
                "x,y\n1,5\n2,3\n3,8\n", got);
    ASSERT_EQ(got.panels.size(), 1u);
    ASSERT_EQ(got.bars.size(), 3u);
    const FlipBox& panel = got.panels[0];
    const auto zero = std::find_if(got.bottom_ticks.begin(), got.bottom_ticks.end(),
                                   [](const FlipTick& t) { return t.label == "0"; });
    ASSERT_NE(zero, got.bottom_ticks.end());
    // The rows' centres are one x step apart up the side.
    const double step = (got.bars[0].top + got.bars[0].bottom) / 2 - (got.bars[1].top + got.bars[1].bottom) / 2;
    ASSERT_GT(step, 0.2 * (panel.bottom - panel.top));
    for (const FlipBox& bar : got.bars) {
        // Each bar starts at zero, is wider than tall and is 0.9 of a step
        // high.
        EXPECT_NEAR(bar.left, zero->at, 0.5);
        EXPECT_GT(bar.right - bar.left, bar.bottom - bar.top);
        EXPECT_NEAR(bar.bottom - bar.top, 0.9 * step, 0.01);
    }

    // A row beyond xlim is left out, not drawn on the panel's edge.
    FlipSvg limited;
    flip_render("[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[coord_flip]\n"
                "xlim = [0.5, 2.5]\n",
                "x,y\n1,5\n2,3\n5,8\n", limited);
    ASSERT_EQ(limited.panels.size(), 1u);
    ASSERT_EQ(limited.bars.size(), 2u);
    const FlipBox& p = limited.panels[0];
    EXPECT_NEAR((limited.bars[0].top + limited.bars[0].bottom) / 2, p.bottom - 0.25 * (p.bottom - p.top), 0.01);
    EXPECT_NEAR((limited.bars[1].top + limited.bars[1].bottom) / 2, p.bottom - 0.75 * (p.bottom - p.top), 0.01);
}

// Bars stand on zero whichever way the plot runs: a negative bar hangs
// below (flipped: left of) the zero tick instead of rising from the panel's
// edge like a small positive one.
TEST(FlipRender, NegativeBarsHangFromZeroUprightAndFlipped) {
    const std::string document = "[[layer]]\nmark = \"bars\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n";
    const char* const csv = "x,y\n1,5\n2,-2\n3,3\n";
    const double values[] = {5, -2, 3};
    for (const bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "upright");
        FlipSvg got;
        flip_render(flipped ? document + "[coord_flip]\n" : document, csv, got);
        ASSERT_EQ(got.bars.size(), 3u);
        const std::vector<FlipTick>& value_ticks = flipped ? got.bottom_ticks : got.side_ticks;
        const auto zero = std::find_if(value_ticks.begin(), value_ticks.end(),
                                       [](const FlipTick& t) { return t.label == "0"; });
        ASSERT_NE(zero, value_ticks.end());
        for (std::size_t i = 0; i < 3; ++i) {
            const FlipBox& bar = got.bars[i];
            // The end nearer the panel's lower values and the one farther.
            const double base = flipped ? (values[i] > 0 ? bar.left : bar.right)
                                        : (values[i] > 0 ? bar.bottom : bar.top);
            EXPECT_NEAR(base, zero->at, 0.5) << i;
        }
        // The negative bar is 2/5 as long as the first one.
        const auto length = [&](const FlipBox& b) { return flipped ? b.right - b.left : b.bottom - b.top; };
        EXPECT_NEAR(length(got.bars[1]), 0.4 * length(got.bars[0]), 0.01);
    }
}

// The segments of a stack with both signs: the positive ones stack up from
// the zero tick and the negative ones down from it, none drawn over
// another, and the whole stack stands inside the panel.
TEST(FlipRender, StackedSignsStackApartInsideThePanel) {
    const std::string document =
        "[[layer]]\nmark = \"stacked_bars\"\naes = { x = \"A2:A4\", y = \"B2:B4\", fill = \"C2:C4\" }\n";
    const char* const csv = "x,y,g\na,3,#0072b2\na,-2,#d55e00\na,1,#009e73\n";
    for (const bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "upright");
        FlipSvg got;
        flip_render(flipped ? document + "[coord_flip]\n" : document, csv, got);
        ASSERT_EQ(got.panels.size(), 1u);
        const FlipBox& panel = got.panels[0];
        std::vector<FlipBox> segments;
        for (const char* colour : {"#0072b2", "#d55e00", "#009e73"}) {
            const std::vector<FlipBox> found = svg_shapes::filled_rects(got.doc, colour);
            ASSERT_EQ(found.size(), 1u) << colour;
            segments.push_back(found[0]);
        }
        const std::vector<FlipTick>& value_ticks = flipped ? got.bottom_ticks : got.side_ticks;
        const auto zero = std::find_if(value_ticks.begin(), value_ticks.end(),
                                       [](const FlipTick& t) { return t.label == "0"; });
        ASSERT_NE(zero, value_ticks.end());
        // Along the value axis, from zero outwards: [start, end] of each.
        const auto span = [&](const FlipBox& b) {
            return flipped ? std::pair{b.left, b.right} : std::pair{b.bottom, b.top};
        };
        const double unit = std::fabs(span(segments[0]).second - span(segments[0]).first) / 3;
        ASSERT_GT(unit, 1);
        const double sign = flipped ? 1 : -1;  // the pixel direction of growing values
        EXPECT_NEAR(span(segments[0]).first, zero->at, 0.5);
        EXPECT_NEAR(span(segments[0]).second, zero->at + sign * 3 * unit, 0.5);
        EXPECT_NEAR(span(segments[2]).first, zero->at + sign * 3 * unit, 0.5);
        EXPECT_NEAR(span(segments[2]).second, zero->at + sign * 4 * unit, 0.5);
        EXPECT_NEAR(span(segments[1]).second, zero->at, 0.5);
        EXPECT_NEAR(span(segments[1]).first, zero->at - sign * 2 * unit, 0.5);
        for (const FlipBox& b : segments) {
            EXPECT_GE(b.left, panel.left - 1e-3);
            EXPECT_LE(b.right, panel.right + 1e-3);
            EXPECT_GE(b.top, panel.top - 1e-3);
            EXPECT_LE(b.bottom, panel.bottom + 1e-3);
        }
        // Not cut at the panel's edge: the top segment keeps its full length.
        EXPECT_NEAR(std::fabs(span(segments[2]).second - span(segments[2]).first), unit, 0.5);
    }
}

TEST(FlipRender, LimitsAndTitlesKeepTheirVariables) {
    FlipSvg got;
    flip_render("[plot]\nx_label = \"Xs\"\ny_label = \"Ys\"\n[[layer]]\nmark = \"points\"\n"
                "aes = { x = \"A2:A3\", y = \"B2:B3\" }\n[coord_flip]\nxlim = [0, 4]\nylim = [0, 10]\n",
                "x,y\n1,5\n3,8\n", got);
    ASSERT_EQ(got.panels.size(), 1u);
    const FlipBox& p = got.panels[0];
    ASSERT_EQ(got.marks.size(), 2u);
    const double w = p.right - p.left, h = p.bottom - p.top;
    // xlim spans the side, ylim the bottom.
    EXPECT_NEAR(got.marks[0].first, p.left + 0.5 * w, 0.01);
    EXPECT_NEAR(got.marks[0].second, p.bottom - 0.25 * h, 0.01);
    EXPECT_NEAR(got.marks[1].first, p.left + 0.8 * w, 0.01);
    EXPECT_NEAR(got.marks[1].second, p.bottom - 0.75 * h, 0.01);
    // y's title below the panel, x's turned beside it.
    const pugi::xml_node* ys = nullptr;
    const pugi::xml_node* xs = nullptr;
    for (const pugi::xml_node& t : got.texts) {
        if (std::string(t.child_value()) == "Ys") ys = &t;
        if (std::string(t.child_value()) == "Xs") xs = &t;
    }
    ASSERT_NE(ys, nullptr);
    ASSERT_NE(xs, nullptr);
    EXPECT_GT(flip_num(*ys, "y"), p.bottom);
    EXPECT_LT(flip_num(*xs, "x"), p.left);
    EXPECT_NE(std::string(xs->attribute("transform").value()).find("rotate(-90"), std::string::npos);
}

// A point as fractions of its panel: across from the left, up from the
// bottom.
std::pair<double, double> flip_fraction(const FlipBox& panel, const std::pair<double, double>& p) {
    return {(p.first - panel.left) / (panel.right - panel.left), (panel.bottom - p.second) / (panel.bottom - panel.top)};
}

std::vector<std::string> flip_labels(const std::vector<FlipTick>& ticks) {
    std::vector<std::string> out;
    for (const FlipTick& t : ticks) out.push_back(t.label);
    std::sort(out.begin(), out.end());
    return out;
}

struct FlipTurnCase {
    const char* name;
    const char* document;  // without coord_flip
    const char* csv;
    // Marks spread or set off in pixels (a swarm, value labels) keep that
    // in pixels, not in fractions of the panel's other side.
    double tolerance = 2e-3;
};

// One case: the upright and the flipped plot rendered and compared.
void flip_turn_check(const FlipTurnCase& c) {
    pugi::xml_document upright_doc, flipped_doc;
    ASSERT_TRUE(upright_doc.load_string(svg_shapes::render(c.document, c.csv).c_str()));
    ASSERT_TRUE(
        flipped_doc.load_string(svg_shapes::render(std::string(c.document) + "[coord_flip]\n", c.csv).c_str()));
    const std::vector<FlipBox> upright_panels = svg_shapes::panels(upright_doc);
    const std::vector<FlipBox> flipped_panels = svg_shapes::panels(flipped_doc);
    ASSERT_EQ(upright_panels.size(), 1u);
    ASSERT_EQ(flipped_panels.size(), 1u);
    const std::vector<svg_shapes::Clipped> upright = svg_shapes::clipped(upright_doc);
    const std::vector<svg_shapes::Clipped> flipped = svg_shapes::clipped(flipped_doc);
    ASSERT_FALSE(upright.empty());
    ASSERT_EQ(flipped.size(), upright.size());
    for (std::size_t i = 0; i < upright.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(flipped[i].element, upright[i].element);
        if (upright[i].element == "text") {
            // A text keeps its side of its point: above becomes right of it,
            // right of it above it.
            EXPECT_EQ(flipped[i].anchor, upright[i].baseline == "hanging" ? "end"
                                         : upright[i].baseline == "middle" ? "middle"
                                                                           : "start");
            EXPECT_EQ(flipped[i].baseline, upright[i].anchor == "end"      ? "hanging"
                                           : upright[i].anchor == "middle" ? "middle"
                                                                           : "auto");
        }
        ASSERT_EQ(flipped[i].points.size(), upright[i].points.size());
        std::vector<std::pair<double, double>> want, have;
        for (const auto& p : upright[i].points) {
            const auto [across, up] = flip_fraction(upright_panels[0], p);
            want.emplace_back(up, across);
        }
        for (const auto& p : flipped[i].points) have.push_back(flip_fraction(flipped_panels[0], p));
        if (upright[i].element == "rect") {
            // A rectangle is compared by its spans: the corners trade places.
            for (auto* corners : {&want, &have}) {
                const double h0 = std::min((*corners)[0].first, (*corners)[1].first);
                const double h1 = std::max((*corners)[0].first, (*corners)[1].first);
                const double v0 = std::min((*corners)[0].second, (*corners)[1].second);
                const double v1 = std::max((*corners)[0].second, (*corners)[1].second);
                *corners = {{h0, v0}, {h1, v1}};
            }
        }
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_NEAR(have[k].first, want[k].first, c.tolerance) << "point " << k;
            EXPECT_NEAR(have[k].second, want[k].second, c.tolerance) << "point " << k;
            EXPECT_GT(have[k].first, -1e-3) << "point " << k;
            EXPECT_LT(have[k].first, 1 + 1e-3) << "point " << k;
            EXPECT_GT(have[k].second, -1e-3) << "point " << k;
            EXPECT_LT(have[k].second, 1 + 1e-3) << "point " << k;
        }
    }
    std::vector<FlipTick> upright_bottom, upright_side, flipped_bottom, flipped_side;
    svg_shapes::ticks(upright_doc, upright_bottom, upright_side);
    svg_shapes::ticks(flipped_doc, flipped_bottom, flipped_side);
    EXPECT_EQ(flip_labels(flipped_bottom), flip_labels(upright_side));
    EXPECT_EQ(flip_labels(flipped_side), flip_labels(upright_bottom));
}

// The flipped plot is the upright one turned: every clipped element keeps
// its kind and its points, x's fraction of the panel moves up the side and
// y's along the bottom, and each axis shows the other's tick labels.
TEST(FlipRender, MarksDrawnFromXAreTheUprightPlotTurned) {
    const char* const groups = "x,y,lo,hi\na,5,4,6\na,3,2,4\na,8,7,9\nb,2,1,3\nb,4,3,5\nb,6,5,7\n";
    const char* const steps = "x,y,o,h,l,c\n1,5,4,7,3,6\n2,-3,6,8,2,3\n3,8,3,5,1,4\n";
    const FlipTurnCase cases[] = {
        {"boxplot", "[[layer]]\nmark = \"boxplot\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n", groups},
        {"violin", "[[layer]]\nmark = \"violin\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n", groups},
        {"beeswarm", "[[layer]]\nmark = \"beeswarm\"\naes = { x = \"A2:A7\", y = \"B2:B7\" }\n", groups, 0.05},
        {"errorbar", "[[layer]]\nmark = \"errorbar\"\naes = { x = \"A2:A7\", y = \"B2:B7\", ymin = \"C2:C7\", ymax = \"D2:D7\" }\n",
         groups},
        {"pointrange", "[[layer]]\nmark = \"pointrange\"\n"
                       "aes = { x = \"A2:A7\", y = \"B2:B7\", ymin = \"C2:C7\", ymax = \"D2:D7\" }\n",
         groups},
        {"crossbar", "[[layer]]\nmark = \"crossbar\"\n"
                     "aes = { x = \"A2:A7\", y = \"B2:B7\", ymin = \"C2:C7\", ymax = \"D2:D7\" }\n",
         groups},
        {"waterfall", "[[layer]]\nmark = \"waterfall\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n", steps},
        {"waterfall_values", "[[layer]]\nmark = \"waterfall\"\nshow_values = true\nconnector = true\n"
                             "aes = { x = \"A2:A4\", y = \"B2:B4\" }\n",
         steps, 0.02},
        {"candlestick", "[[layer]]\nmark = \"candlestick\"\n"
                        "aes = { x = \"A2:A4\", open = \"C2:C4\", high = \"D2:D4\", low = \"E2:E4\", close = \"F2:F4\" }\n",
         steps},
        {"ohlc", "[[layer]]\nmark = \"ohlc\"\n"
                 "aes = { x = \"A2:A4\", open = \"C2:C4\", high = \"D2:D4\", low = \"E2:E4\", close = \"F2:F4\" }\n",
         steps},
        {"vline_and_hline", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n"
                            "[[layer]]\nmark = \"vline\"\nxintercept = 2\n[[layer]]\nmark = \"hline\"\nyintercept = 0\n",
         steps},
        {"stacked_bars", "[[layer]]\nmark = \"stacked_bars\"\naes = { x = \"A2:A7\", y = \"B2:B7\", fill = \"C2:C7\" }\n",
         "x,y,g\na,5,u\na,3,v\nb,2,u\nb,4,v\nc,1,u\nc,6,v\n"},
        {"histogram", "[[layer]]\nmark = \"histogram\"\nbins = 4\naes = { x = \"B2:B7\" }\n", groups},
        // Areas close on their baseline, ridges stand on theirs, grids rank
        // x into columns and dumbbells join two values across: all drawn
        // from x, so flipped they turn with the axes.
        {"area", "[[layer]]\nmark = \"area\"\naes = { x = \"B2:B7\", y = \"C2:C7\" }\n", groups},
        {"density", "[[layer]]\nmark = \"density\"\naes = { x = \"B2:B7\" }\n", groups},
        {"dist", "[[layer]]\nmark = \"dist\"\nci_low = 0.2\nci_high = 0.8\naes = { x = \"B2:B7\", y = \"C2:C7\" }\n",
         groups},
        {"ridgeline", "[[layer]]\nmark = \"ridgeline\"\nbins = 3\naes = { x = \"B2:B7\", y = \"A2:A7\" }\n", groups},
        {"tile", "[[layer]]\nmark = \"tile\"\naes = { x = \"A2:A7\", y = \"B2:B7\", z = \"C2:C7\" }\n", groups},
        {"heatmap", "[[layer]]\nmark = \"heatmap\"\naes = { x = \"A2:A7\", y = \"B2:B7\", fill = \"C2:C7\" }\n", groups,
         0.02},
        {"heatmap_counts", "[[layer]]\nmark = \"heatmap\"\nbins = 3\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n", steps,
         0.02},
        // Lines and regions cut to the panel's domains take x's domain up
        // the side and y's along the bottom.
        {"abline_and_highlight", "[[layer]]\nmark = \"points\"\naes = { x = \"B2:B7\", y = \"C2:C7\" }\n"
                                 "[[layer]]\nmark = \"abline\"\nintercept = 1\nslope = 0.5\n"
                                 "[[layer]]\nmark = \"highlight\"\nxmin = 3\nxmax = 5\n",
         groups},
        {"contour", "[[layer]]\nmark = \"contour\"\naes = { x = \"A2:A7\", y = \"B2:B7\", z = \"C2:C7\" }\n",
         "x,y,z\n1,1,1\n2,5,1\n1,5,2\n2,1,2\n3,1,1\n3,5,3\n"},
        {"survival", "[[layer]]\nmark = \"survival\"\naes = { time = \"B2:B7\", event = \"C2:C7\" }\n",
         "x,t,e\na,5,1\na,3,0\na,8,1\nb,2,1\nb,4,1\nb,6,0\n", 0.02},
        {"dumbbell", "[[layer]]\nmark = \"dumbbell\"\naes = { y = \"A2:A7\", xmin = \"C2:C7\", xmax = \"D2:D7\" }\n",
         groups},
        {"secondary_y", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[[layer]]\n"
                        "mark = \"line\"\ny_axis = 2\naes = { x = \"A2:A4\", y = \"C2:C4\" }\n",
         "x,y,z\n1,5,100\n2,3,300\n3,8,200\n"},
    };
    for (const FlipTurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        flip_turn_check(c);
    }
}

// A censor tick stands across the step it marks: upright a vertical tick on
// a level step, flipped a horizontal one on the step turned upright, never
// along the curve where it cannot be seen.
TEST(FlipRender, CensorTicksStandAcrossTheTurnedCurve) {
    const std::string document =
        "[[layer]]\nmark = \"survival\"\naes = { time = \"A2:A5\", event = \"B2:B5\" }\n[coord_flip]\n";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg_shapes::render(document, "t,e\n2,1\n3,0\n5,1\n7,0\n").c_str()));
    std::size_t ticks = 0;
    for (const pugi::xpath_node& n : doc.select_nodes("//line[@clip-path]")) {
        const pugi::xml_node line = n.node();
        ++ticks;
        EXPECT_DOUBLE_EQ(flip_num(line, "y1"), flip_num(line, "y2"));
        EXPECT_NEAR(std::fabs(flip_num(line, "x2") - flip_num(line, "x1")), 8.0, 1e-3);
    }
    EXPECT_EQ(ticks, 2u);
}

// A bump step leaves and reaches its ranks along the x axis: upright its
// curve is level at both ends, flipped it is upright at both ends, and each
// series name stands beyond its last x, which flipped is above the point.
TEST(FlipRender, BumpStepsAndNamesTurnWithTheAxes) {
    const std::string document = "[[layer]]\nmark = \"bump\"\nshow_labels = true\n"
                                 "aes = { x = \"A2:A7\", y = \"B2:B7\", stroke = \"C2:C7\" }\n[coord_flip]\n";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg_shapes::render(document, "x,y,s\n1,5,A\n1,3,B\n2,2,A\n2,4,B\n3,3,A\n3,1,B\n")
                                    .c_str()));
    std::size_t curves = 0;
    for (const pugi::xpath_node& n : doc.select_nodes("//path[@clip-path]")) {
        std::istringstream d(n.node().attribute("d").value());
        std::string command;
        double x = 0, y = 0;
        while (d >> command) {
            if (command == "M") {
                d >> x >> y;
            } else if (command == "C") {
                double x1, y1, x2, y2, x3, y3;
                d >> x1 >> y1 >> x2 >> y2 >> x3 >> y3;
                ++curves;
                EXPECT_NEAR(x1, x, 1e-3);
                EXPECT_NEAR(x2, x3, 1e-3);
                EXPECT_LT(y3, y);  // x grows up the side
                x = x3;
                y = y3;
            }
        }
    }
    EXPECT_EQ(curves, 4u);
    // Each series' last point: the highest of its colour.
    std::map<std::string, std::pair<double, double>> last;
    for (const pugi::xpath_node& n : doc.select_nodes("//circle[@clip-path]")) {
        const pugi::xml_node c = n.node();
        const auto [it, fresh] = last.try_emplace(c.attribute("fill").value(), flip_num(c, "cx"), flip_num(c, "cy"));
        if (!fresh && flip_num(c, "cy") < it->second.second) it->second = {flip_num(c, "cx"), flip_num(c, "cy")};
    }
    std::size_t names = 0;
    for (const pugi::xpath_node& n : doc.select_nodes("//text[@text-anchor='middle']")) {
        const pugi::xml_node t = n.node();
        const std::string name = t.child_value();
        if (name != "A" && name != "B") continue;
        ++names;
        const auto point = last.find(t.attribute("fill").value());
        ASSERT_NE(point, last.end()) << name;
        EXPECT_NEAR(flip_num(t, "x"), point->second.first, 1e-3) << name;
        EXPECT_NEAR(flip_num(t, "y"), point->second.second - 7, 1e-3) << name;  // point size 4, then 3 pixels
    }
    EXPECT_EQ(names, 2u);
}

// The labels of a secondary y axis: upright they stand right of the panel,
// flipped they run along its top at the same fractions of the axis.
TEST(FlipRender, SecondaryAxisRunsAlongTheTop) {
    const std::string document =
        "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n[[layer]]\nmark = \"line\"\n"
        "y_axis = 2\naes = { x = \"A2:A4\", y = \"C2:C4\" }\n[scale.y2]\nlabel = \"Zs\"\n";
    const char* const csv = "x,y,z\n1,5,100\n2,3,300\n3,8,200\n";
    pugi::xml_document upright_doc, flipped_doc;
    ASSERT_TRUE(upright_doc.load_string(svg_shapes::render(document, csv).c_str()));
    ASSERT_TRUE(flipped_doc.load_string(svg_shapes::render(document + "[coord_flip]\n", csv).c_str()));
    const std::vector<FlipBox> up_panels = svg_shapes::panels(upright_doc);
    const std::vector<FlipBox> flip_panels = svg_shapes::panels(flipped_doc);
    ASSERT_EQ(up_panels.size(), 1u);
    ASSERT_EQ(flip_panels.size(), 1u);
    const FlipBox& up = up_panels[0];
    const FlipBox& fp = flip_panels[0];
    std::vector<std::pair<std::string, double>> want, have;  // label and its fraction along the axis
    for (const pugi::xpath_node& n : upright_doc.select_nodes("//text[@text-anchor='start']")) {
        const pugi::xml_node t = n.node();
        EXPECT_GT(flip_num(t, "x"), up.right);
        want.emplace_back(t.child_value(), (up.bottom - flip_num(t, "y")) / (up.bottom - up.top));
    }
    const pugi::xml_node* title = nullptr;
    std::vector<pugi::xml_node> texts;
    for (const pugi::xpath_node& n : flipped_doc.select_nodes("//text")) texts.push_back(n.node());
    for (const pugi::xml_node& t : texts) {
        if (std::string(t.child_value()) == "Zs") {
            title = &t;
            continue;
        }
        if (flip_num(t, "y") >= fp.top) continue;
        EXPECT_STREQ(t.attribute("text-anchor").value(), "middle");
        have.emplace_back(t.child_value(), (flip_num(t, "x") - fp.left) / (fp.right - fp.left));
    }
    ASSERT_GE(want.size(), 3u);
    ASSERT_EQ(have.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(have[i].first, want[i].first);
        EXPECT_NEAR(have[i].second, want[i].second, 2e-3) << want[i].first;
    }
    // The axis title sits above the labels, unturned.
    ASSERT_NE(title, nullptr);
    EXPECT_LT(flip_num(*title, "y"), fp.top);
    EXPECT_TRUE(title->attribute("transform").empty());
}

}  // namespace
}  // namespace plotdsl
