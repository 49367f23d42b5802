// Readers of rendered plot SVG for the render tests: the panels (the clip
// rectangles), circle centres, polyline and polygon vertices, filled
// rectangles, tick labels along the bottom and up the side, and the points
// of every clipped element (the marks drawn inside a panel).
#pragma once

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"

namespace plotdsl::svg_shapes {

using Point = std::pair<double, double>;

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct Tick {
    std::string label;
    double at = 0;  // x for the bottom axis, y for the side axis
};

inline double num(const pugi::xml_node& node, const char* name) { return std::stod(node.attribute(name).value()); }

// The SVG of a plot document over a CSV text as the plot tool renders it;
// empty (and a test failure) when the plot does not build.
inline std::string render(const std::string& document, const std::string& csv) {
    auto built = build_plot_document(document, CsvSource::parse(csv));
    EXPECT_TRUE(built) << built.message();
    return built ? plot_to_svg(*built) : std::string();
}

inline std::vector<Box> panels(const pugi::xml_document& doc) {
    std::vector<Box> out;
    for (const pugi::xpath_node& n : doc.select_nodes("//clipPath/rect")) {
        const pugi::xml_node r = n.node();
        const double x = num(r, "x"), y = num(r, "y");
        out.push_back({x, y, x + num(r, "width"), y + num(r, "height")});
    }
    return out;
}

inline void circle_centres(const pugi::xml_document& doc, std::vector<Point>& out) {
    for (const pugi::xpath_node& n : doc.select_nodes("//circle")) out.emplace_back(num(n.node(), "cx"), num(n.node(), "cy"));
}

// "x,y x,y ..." as points.
inline void point_list(const char* text, std::vector<Point>& out) {
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) {
        const std::size_t comma = pair.find(',');
        out.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
}

// The vertices of the elements an XPath selects (polylines, polygons), in
// document order.
inline void vertices(const pugi::xml_document& doc, const char* xpath, std::vector<Point>& out) {
    for (const pugi::xpath_node& n : doc.select_nodes(xpath)) point_list(n.node().attribute("points").value(), out);
}

// The rectangles filled with `fill`, in document order.
inline std::vector<Box> filled_rects(const pugi::xml_document& doc, const std::string& fill) {
    std::vector<Box> out;
    for (const pugi::xpath_node& n : doc.select_nodes("//rect")) {
        const pugi::xml_node r = n.node();
        if (r.attribute("fill").value() != fill) continue;
        const double x = num(r, "x"), y = num(r, "y");
        out.push_back({x, y, x + num(r, "width"), y + num(r, "height")});
    }
    return out;
}

// Tick labels: centred and hanging below the bottom axis, right-aligned
// and middle beside the side axis.
inline void ticks(const pugi::xml_document& doc, std::vector<Tick>& bottom, std::vector<Tick>& side) {
    for (const pugi::xpath_node& n : doc.select_nodes("//text")) {
        const pugi::xml_node t = n.node();
        const std::string anchor = t.attribute("text-anchor").value();
        const std::string baseline = t.attribute("dominant-baseline").value();
        if (anchor == "middle" && baseline == "hanging") bottom.push_back({t.child_value(), num(t, "x")});
        if (anchor == "end" && baseline == "middle") side.push_back({t.child_value(), num(t, "y")});
    }
}

// One element drawn clipped to a panel: its name and its points (circle
// and text centres, line ends, polyline and polygon vertices, path end
// points, and a rectangle's left-top and right-bottom corners).
struct Clipped {
    std::string element;
    std::vector<Point> points;
    // Texts: the written text-anchor and dominant-baseline ("" when absent).
    std::string anchor{};
    std::string baseline{};
};

inline std::vector<Point> path_points(const char* d) {
    // Commands are single letters; the last two numbers of each command's
    // arguments are its end point (M, L, C and A alike).
    std::vector<Point> out;
    std::vector<double> args;
    const auto flush = [&] {
        if (args.size() >= 2) out.emplace_back(args[args.size() - 2], args[args.size() - 1]);
        args.clear();
    };
    const char* p = d;
    while (*p) {
        if (std::isalpha(static_cast<unsigned char>(*p))) {
            flush();
            ++p;
        } else if (*p == ' ' || *p == ',') {
            ++p;
        } else {
            char* end = nullptr;
            args.push_back(std::strtod(p, &end));
            if (end == p) break;
            p = end;
        }
    }
    flush();
    return out;
}

inline std::vector<Clipped> clipped(const pugi::xml_document& doc) {
    std::vector<Clipped> out;
    for (const pugi::xpath_node& n : doc.select_nodes("//*[@clip-path]")) {
        const pugi::xml_node e = n.node();
        Clipped c{e.name(), {}};
        if (c.element == "circle") {
            c.points.emplace_back(num(e, "cx"), num(e, "cy"));
        } else if (c.element == "text") {
            c.points.emplace_back(num(e, "x"), num(e, "y"));
            c.anchor = e.attribute("text-anchor").value();
            c.baseline = e.attribute("dominant-baseline").value();
        } else if (c.element == "line") {
            c.points.emplace_back(num(e, "x1"), num(e, "y1"));
            c.points.emplace_back(num(e, "x2"), num(e, "y2"));
        } else if (c.element == "polyline" || c.element == "polygon") {
            point_list(e.attribute("points").value(), c.points);
        } else if (c.element == "path") {
            c.points = path_points(e.attribute("d").value());
        } else if (c.element == "rect") {
            const double x = num(e, "x"), y = num(e, "y");
            c.points.emplace_back(x, y);
            c.points.emplace_back(x + num(e, "width"), y + num(e, "height"));
        } else {
            continue;
        }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace plotdsl::svg_shapes
