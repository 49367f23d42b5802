// The grid and part marks placed on a sheet through the chart menu, as a
// user places them: cells typed in, columns selected, a menu tile (or the
// operation behind it) chosen; each plot's card is rendered with its
// layer's elements and no "not drawn yet" in the log.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/tests/log_capture.h"
#include "src/bars/format_bar_host.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The rect elements drawn inside the panel's clip.
std::size_t clipped_rects(const std::string& svg) {
    std::size_t n = 0;
    for (auto at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
        const std::string element = svg.substr(at, svg.find('>', at) - at);
        if (element.find("clip-path=") != std::string::npos) ++n;
    }
    return n;
}

// The heights of the `tag` elements drawn inside the panel's clip, in the
// order drawn (0 for an element without a height).
std::vector<double> clipped_heights(const std::string& svg, const std::string& tag) {
    std::vector<double> out;
    for (auto at = svg.find(tag + " "); at != std::string::npos; at = svg.find(tag + " ", at + 1)) {
        const std::string element = svg.substr(at, svg.find('>', at) - at);
        if (element.find("clip-path=") == std::string::npos) continue;
        const auto h = element.find(" height=\"");
        out.push_back(h == std::string::npos ? 0.0 : std::stod(element.substr(h + 9)));
    }
    return out;
}

// The vertices of each `tag` element drawn inside the panel's clip, in the
// order drawn: the points of a polyline, the ends of a path's segments.
std::vector<std::size_t> clipped_vertices(const std::string& svg, const std::string& tag) {
    std::vector<std::size_t> out;
    for (auto at = svg.find(tag + " "); at != std::string::npos; at = svg.find(tag + " ", at + 1)) {
        const std::string element = svg.substr(at, svg.find('>', at) - at);
        if (element.find("clip-path=") == std::string::npos) continue;
        const auto points = element.find(" points=\"");
        if (points != std::string::npos) {
            const std::string list = element.substr(points + 9, element.find('"', points + 9) - points - 9);
            out.push_back(list.empty() ? 0 : occurrences(list, " ") + 1);
            continue;
        }
        const auto d = element.find(" d=\"");
        const std::string path = d == std::string::npos ? "" : element.substr(d + 4, element.find('"', d + 4) - d - 4);
        out.push_back(occurrences(path, "M") + occurrences(path, "L") + occurrences(path, "C"));
    }
    return out;
}

class ChartMenuMarks : public WindowFixture {
protected:
    SheetHandle sheet() { return *state().active_sheet(); }
    const DataTable& table() { return sheet().read(); }
    void type(uint64_t row, uint64_t col, const std::string& text) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text));
        });
    }
    void select(datatable::Cell anchor, datatable::Cell cursor) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
        draw();
    }
    // The range from `anchor` to `cursor` charted as `mark`, through the
    // chart menu or, for tiles scrolled out of the panel, through the
    // operation behind it; the new plot's source must read `layer_lines`.
    void place_chart(datatable::Cell anchor, datatable::Cell cursor, const char* mark, bool through_menu,
                     const std::string& layer_lines) {
        const size_t before = table().plots.list.size();
        select(anchor, cursor);
        if (through_menu) {
            click("fmt-insert-chart-btn");
            click(std::string("fmt-chart-") + mark);
        } else {
            with([&](VantorApp& a, ui::Context<VantorApp>& cx) { insert_chart_kind(a, mark, cx); });
            draw();
        }
        ASSERT_EQ(table().plots.list.size(), before + 1) << mark;
        EXPECT_EQ(table().plots.list.back().source,
                  std::string("[plot]\n\n[[layer]]\nmark = \"") + mark + "\"\n" + layer_lines)
            << mark;
    }
    // The SVG of the card placed last.
    std::string last_card() {
        const DataTable& t = table();
        EXPECT_FALSE(t.plots.list.empty());
        if (t.plots.list.empty()) return {};
        const auto found = t.plots.render_cache.find(t.plots.list.back().id);
        EXPECT_TRUE(found != t.plots.render_cache.end());
        if (found == t.plots.render_cache.end() || !found->second.svg) return {};
        return *found->second.svg;
    }
};

TEST_F(ChartMenuMarks, GridAndPartMarksRenderOnTheirCards) {
    // A:C a 3 x 3 grid of values 0 .. 8; D:E four labelled parts; F:G four
    // waterfall changes.
    for (uint64_t i = 0; i < 9; ++i) {
        type(i, 0, std::to_string(i % 3));
        type(i, 1, std::to_string(i / 3));
        type(i, 2, std::to_string(i));
    }
    const char* parts[] = {"North", "South", "East", "West"};
    const char* changes[] = {"100", "20", "-30", "50"};
    for (uint64_t i = 0; i < 4; ++i) {
        type(i, 3, parts[i]);
        type(i, 4, std::to_string(40 - 10 * i));
        type(i, 5, std::to_string(i));
        type(i, 6, changes[i]);
    }
    draw();

    // The heatmap through its menu tile. The menu's pictures are drawn as
    // it opens (those of kinds still undrawn warn); the once-only warnings
    // are armed again and the log is read from the placing on.
    select({0, 0}, {8, 2});
    click("fmt-insert-chart-btn");
    plotdsl::detail::reset_reported_marks();
    std::optional<plotdsl::testing::LogCapture> log;
    log.emplace();
    click("fmt-chart-heatmap");
    std::string svg = last_card();
    // Nine cells clipped to the panel, each with its value label.
    EXPECT_EQ(clipped_rects(svg), 9u) << svg.substr(0, 600);
    for (const char* value : {">5</text>", ">8</text>"}) EXPECT_EQ(occurrences(svg, value), 1u) << value;

    // The other kinds through the operation behind their tiles.
    const struct {
        const char* mark;
        datatable::Cell from, to;
        const char* element;
        std::size_t least;
    } kinds[] = {
        {"contour", {0, 0}, {8, 2}, "<polyline", 2},
        {"doughnut", {0, 3}, {3, 4}, "<polygon", 4},
        {"treemap", {0, 3}, {3, 4}, "<rect", 4},
        {"waterfall", {0, 5}, {3, 6}, "<rect", 4},
    };
    for (const auto& k : kinds) {
        select(k.from, k.to);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { insert_chart_kind(a, k.mark, cx); });
        draw();
        svg = last_card();
        EXPECT_GE(occurrences(svg, k.element), k.least) << k.mark;
        EXPECT_GE(occurrences(svg, "<g id=\"g-"), k.mark == std::string("contour") ? 0u : 4u) << k.mark;
    }
    EXPECT_EQ(log->count("not drawn yet"), 0u) << log->text;
    EXPECT_EQ(table().plots.list.size(), 5u);
}

// A table with a header row chosen whole: the names under "name" stand at
// the bars of their own values, the header word at none.
TEST_F(ChartMenuMarks, BarsOfATableWithAHeaderRowStandAtTheirNames) {
    const char* names[] = {"name", "a", "b", "c", "d"};
    const char* values[] = {"value", "3", "-2", "4", "-1"};
    for (uint64_t i = 0; i < 5; ++i) {
        type(i, 0, names[i]);
        type(i, 1, values[i]);
    }
    select({0, 0}, {4, 1});
    click("fmt-insert-chart-btn");
    click("fmt-chart-bars");
    const std::string svg = last_card();
    EXPECT_EQ(clipped_rects(svg), 4u);
    // Axis labels are text elements; the header word is none of them.
    for (const char* name : {">a<", ">b<", ">c<", ">d<"}) EXPECT_EQ(occurrences(svg, name), 1u) << name;
    EXPECT_EQ(occurrences(svg, ">name<"), 0u);
}

// One column chosen for a mark of one aesthetic: the plot reads that
// column and draws its values, the header word, a blank and a word among
// them left out. A lone cell (the cursor, nothing selected) and one column
// for a mark that needs two give a layer with no references.
TEST_F(ChartMenuMarks, OneColumnFeedsTheMarksThatNeedOne) {
    // A: a header and six scores; B: three numbers, no header; C: a
    // header, four shares, a blank and a word.
    const char* scores[] = {"score", "1", "2", "2", "3", "3", "3"};
    for (uint64_t i = 0; i < 7; ++i) type(i, 0, scores[i]);
    for (uint64_t i = 0; i < 3; ++i) type(i, 1, std::to_string(5 + 2 * i));
    const char* shares[] = {"share", "40", "30", "20", "10", "", "n/a"};
    for (uint64_t i = 0; i < 7; ++i)
        if (*shares[i]) type(i, 2, shares[i]);
    draw();

    const struct {
        const char* mark;
        datatable::Cell from, to;
        const char* lines;    // after the mark line
        const char* element;  // the mark's shapes, drawn `count` times
        std::size_t count;
    } cases[] = {
        {"histogram", {0, 0}, {6, 0}, "x = \"'Sheet 1'!A1:A7\"\n", "<rect", 3},
        {"density", {0, 1}, {2, 1}, "x = \"'Sheet 1'!B1:B3\"\n", "<polygon", 1},
        {"pie", {0, 2}, {6, 2}, "value = \"'Sheet 1'!C1:C7\"\n", "<polygon", 4},
        {"doughnut", {1, 2}, {4, 2}, "value = \"'Sheet 1'!C2:C5\"\n", "<polygon", 4},
        // Two aesthetics needed, one column given: nothing is guessed.
        {"bars", {0, 0}, {6, 0}, "", nullptr, 0},
        // Nothing selected: the cursor's cell is no column of data.
        {"histogram", {3, 0}, {3, 0}, "", nullptr, 0},
    };
    std::size_t placed = 0;
    for (const auto& c : cases) {
        // The first tiles through the menu, the rest through the operation.
        place_chart(c.from, c.to, c.mark, placed < 2, c.lines);
        ++placed;
        if (!c.element) continue;
        const std::vector<double> heights = clipped_heights(last_card(), c.element);
        ASSERT_EQ(heights.size(), c.count) << c.mark;
        if (c.mark != std::string("histogram")) continue;
        // One 1, two 2s and three 3s: bars of heights 1 : 2 : 3.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(heights[i] / heights[0], static_cast<double>(i + 1), 1e-4) << i;
    }

    // The whole column A chosen with Ctrl+Space: the same three bars.
    cursor_at(3, 0);
    keys("ctrl-space");
    click("fmt-insert-chart-btn");
    click("fmt-chart-histogram");
    ASSERT_EQ(table().plots.list.size(), placed + 1);
    EXPECT_EQ(table().plots.list.back().source, "[plot]\n\n[[layer]]\nmark = \"histogram\"\nx = \"'Sheet 1'!A:A\"\n");
    const std::vector<double> heights = clipped_heights(last_card(), "<rect");
    ASSERT_EQ(heights.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(heights[i] / heights[0], static_cast<double>(i + 1), 1e-4) << i;
}

// Three columns for a line: a third column of numbers (a value of its own
// on every row) would make a curve of each point, so the line runs through
// all the points in the layer colour; a third column of words still gives
// one curve per word.
TEST_F(ChartMenuMarks, ALineOverThreeColumnsRunsThroughThePoints) {
    // A:C x, y and a measure; E:G x, y and a group word.
    const char* ys[] = {"3", "1", "4", "2"};
    const char* groups[] = {"a", "a", "b", "b"};
    for (uint64_t i = 0; i < 4; ++i) {
        type(i, 0, std::to_string(i + 1));
        type(i, 1, ys[i]);
        type(i, 2, std::to_string(10 * (i + 1)));
        type(i, 4, std::to_string(i + 1));
        type(i, 5, ys[i]);
        type(i, 6, groups[i]);
    }
    draw();

    const struct {
        const char* mark;
        datatable::Cell from, to;
        const char* lines;  // after the mark line
        const char* element;
        std::vector<std::size_t> vertices;  // of each curve, in order
    } cases[] = {
        {"line", {0, 0}, {3, 2}, "x = \"'Sheet 1'!A1:A4\"\ny = \"'Sheet 1'!B1:B4\"\n", "<polyline", {4}},
        // Three cubic pieces after the move.
        {"spline", {0, 0}, {3, 2}, "x = \"'Sheet 1'!A1:A4\"\ny = \"'Sheet 1'!B1:B4\"\n", "<path", {4}},
        // The fit at each of the four x values.
        {"smooth", {0, 0}, {3, 2}, "x = \"'Sheet 1'!A1:A4\"\ny = \"'Sheet 1'!B1:B4\"\n", "<polyline", {4}},
        {"line", {0, 4}, {3, 6},
         "x = \"'Sheet 1'!E1:E4\"\ny = \"'Sheet 1'!F1:F4\"\nstroke = \"'Sheet 1'!G1:G4\"\n", "<polyline", {2, 2}},
    };
    std::size_t placed = 0;
    for (const auto& c : cases) {
        place_chart(c.from, c.to, c.mark, placed == 0, c.lines);
        ++placed;
        EXPECT_EQ(clipped_vertices(last_card(), c.element), c.vertices) << c.mark << " " << placed;
    }
}

}  // namespace
}  // namespace vantorix::testing
