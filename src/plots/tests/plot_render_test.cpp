// The plots embedded in a sheet: where a new one goes, ids from the counter
// and from peers, records replaced in place, own themes, the render cache
// with its grown boxes and kept drawings, SVG at a size, and bars of typed
// cells dodged side by side, stacked or shown as shares, a tile grid of
// typed categories, bars of amounts among which a word was typed, error
// bars between typed bounds, and parts of a whole (pies, doughnuts,
// treemaps, flows and chords) of amounts near the end of the number range,
// hexagon bins of a single point or of constant columns, survival curves
// whose events are typed as words among 0s and 1s, violins, beeswarms,
// ridgelines, dists and bump charts of values among which a word was typed,
// violins of values on a small or a large scale, counts and violin curves of
// typed numbers with a blank among them, a stream's legend beside its bands,
// arrows, segments and spokes beyond a zoomed axis, a histogram of typed
// values with a word among them, an axis of dates all on one day, a moving
// mean, an area and a stream over months typed as words, and texts, a stream
// and waterfall steps beyond a zoomed axis.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

#include "datatable/editing/commit.h"
#include "datatable/model/plot_records.h"
#include "datatable/keys/tests/key_script.h"
#include "datatable/tests/queue_host.h"
#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/tests/log_capture.h"
#include "src/plots/plot_render.h"

namespace vantorix {
namespace {

constexpr const char* kLine = "[plot]\n[[layer]]\nmark = \"line\"\naes = { x = \"A1:A3\", y = \"B1:B3\" }\n";

struct Sheet {
    std::shared_ptr<datatable::testing::HostQueue> queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable table{std::make_unique<datatable::testing::QueueHost>(queue)};
    PlotThemeSetting setting;

    Sheet() {
        for (uint64_t r = 0; r < 3; ++r) {
            EXPECT_FALSE(datatable::enter_cell_text(table, r, 0, std::to_string(r + 1)));
            EXPECT_FALSE(datatable::enter_cell_text(table, r, 1, std::to_string((r + 1) * (r + 1))));
        }
        datatable::testing::drain(*queue, table);
    }
    datatable::EmbeddedPlot record(uint64_t id, std::string source) const {
        datatable::EmbeddedPlot p;
        p.id = id;
        p.source = std::move(source);
        return p;
    }
    void place(float x, float y) {
        // A 600 × 400 plot whose corner is at (x, y) px, hung from A1.
        datatable::EmbeddedPlot p = record(datatable::next_plot_id(), kLine);
        p.offset_x = x;
        p.offset_y = y;
        table.plots.list.push_back(p);
    }
    datatable::PlotOrigin corner(const datatable::PlotPlacement& at) const {
        datatable::EmbeddedPlot p;
        p.anchor_row = at.anchor_row;
        p.anchor_col = at.anchor_col;
        p.offset_x = at.offset_x;
        p.offset_y = at.offset_y;
        return datatable::plot_origin(table, p);
    }
};

TEST(PlotPlacement, ANewPlotIsCentredInViewAndCascadesOffOthers) {
    {
        Sheet s;
        s.table.view.viewport_size = {1248, 910};
        const datatable::PlotOrigin start = s.corner(datatable::default_plot_rect(s.table));
        EXPECT_FLOAT_EQ(start.x, 300);
        EXPECT_FLOAT_EQ(start.y, 200);
    }
    // Usable heights of 390 (2 steps) and 900 (8 steps): the second plot on
    // the first one's corner moves by (28, 28); the third goes to (14, 0)
    // with 2 steps and to (56, 56) with more.
    struct Case {
        float viewport_height;
        float third_dx, third_dy;
    };
    for (const Case& c : {Case{500, 14, 0}, Case{1010, 56, 56}}) {
        Sheet s;
        s.table.view.viewport_size = {1248, c.viewport_height};
        const datatable::PlotOrigin start = s.corner(datatable::default_plot_rect(s.table));
        s.place(start.x, start.y);
        const datatable::PlotOrigin second = s.corner(datatable::default_plot_rect(s.table));
        EXPECT_FLOAT_EQ(second.x, start.x + 28) << c.viewport_height;
        EXPECT_FLOAT_EQ(second.y, start.y + 28) << c.viewport_height;
        s.place(second.x, second.y);
        const datatable::PlotOrigin third = s.corner(datatable::default_plot_rect(s.table));
        EXPECT_FLOAT_EQ(third.x, start.x + c.third_dx) << c.viewport_height;
        EXPECT_FLOAT_EQ(third.y, start.y + c.third_dy) << c.viewport_height;
    }
    // Before the first layout: at the cursor, without offset.
    Sheet s;
    s.table.view.cursor = datatable::Cell{7, 4};
    EXPECT_EQ(datatable::default_plot_rect(s.table), (datatable::PlotPlacement{7, 4, 0, 0}));
    s.table.view.cursor.reset();
    EXPECT_EQ(datatable::default_plot_rect(s.table), (datatable::PlotPlacement{0, 0, 0, 0}));
}

TEST(PlotRecords, IdsStayUniqueAcrossPeersAndUpsertReplacesInPlace) {
    Sheet s;
    const uint64_t first = datatable::add_plot(s.table, kLine, 1, 2, 600, 400);
    const uint64_t second = datatable::add_plot(s.table, kLine, 0, 0, 300, 200);
    EXPECT_GE(first, 1u);
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(s.table.edit.modified);
    const datatable::EmbeddedPlot& added = s.table.plots.list.front();
    EXPECT_EQ(added.anchor_row, 1u);
    EXPECT_EQ(added.anchor_col, 2u);
    EXPECT_EQ(added.offset_x, 0);
    EXPECT_EQ(added.z_order, 0u);
    EXPECT_FALSE(added.theme_id);

    // A peer's plot with a larger id: plots added later never take it.
    const uint64_t peer = second + 7;
    EXPECT_FALSE(upsert_plot(s.table, s.record(peer, kLine), s.setting));
    ASSERT_EQ(s.table.plots.list.size(), 3u);
    EXPECT_EQ(s.table.plots.list.back().id, peer);
    EXPECT_TRUE(s.table.plots.render_cache.count(peer));
    EXPECT_GT(datatable::add_plot(s.table, kLine, 0, 0, 600, 400), peer);

    // A known id is replaced where it stands.
    datatable::EmbeddedPlot moved = s.record(first, kLine);
    moved.anchor_row = 9;
    moved.width = 320;
    moved.theme_id = "vantor_dark";
    EXPECT_FALSE(upsert_plot(s.table, moved, s.setting));
    ASSERT_EQ(s.table.plots.list.size(), 4u);
    EXPECT_EQ(s.table.plots.list.front().id, first);
    EXPECT_EQ(s.table.plots.list.front().anchor_row, 9u);
    EXPECT_EQ(s.table.plots.list.front().theme_id, std::optional<std::string>("vantor_dark"));

    // A broken record from a peer still lands, with its error.
    EXPECT_TRUE(upsert_plot(s.table, s.record(first, "[plot"), s.setting));
    EXPECT_EQ(s.table.plots.list.front().source, "[plot");
}

TEST(PlotRecords, AnOwnThemeIsSetAndRemoved) {
    Sheet s;
    const uint64_t id = datatable::add_plot(s.table, kLine, 0, 0, 600, 400);
    ASSERT_FALSE(render_embedded_plot(s.table, id, s.setting));
    const std::string light = *s.table.plots.render_cache.at(id).svg;
    set_plot_theme(s.table, id, std::string("vantor_dark"), s.setting);
    EXPECT_EQ(s.table.plots.find(id)->theme_id, std::optional<std::string>("vantor_dark"));
    const std::string dark = *s.table.plots.render_cache.at(id).svg;
    EXPECT_NE(dark, light);
    set_plot_theme(s.table, id, std::nullopt, s.setting);
    EXPECT_FALSE(s.table.plots.find(id)->theme_id);
    EXPECT_EQ(*s.table.plots.render_cache.at(id).svg, light);
}

TEST(PlotRender, APlotTextNamingAKnownThemeIsDrawnWithIt) {
    // The setting is the dark theme; the canvas's first rectangle shows the
    // background the plot is drawn with.
    configs::Config dark_setting = configs::Config::defaults();
    dark_setting.set_plot_theme("vantor_dark");
    const PlotThemeSetting setting(dark_setting);
    const std::string layer = "[[layer]]\nmark = \"line\"\naes = { x = \"A1:A3\", y = \"B1:B3\" }\n";
    struct Case {
        const char* head;  // top-level keys of the plot text
        std::optional<std::string> own_theme;
        const char* background;
    };
    const Case cases[] = {
        {"", std::nullopt, "#0e0e0e"},
        {"theme = \"vantor_light\"\n", std::nullopt, "#ffffff"},
        {"[theme]\nbase = \"vantor_light\"\n", std::nullopt, "#ffffff"},
        // A name the configuration does not know, or knows only in another
        // case, leaves the setting's theme.
        {"theme = \"theme_gray\"\n", std::nullopt, "#0e0e0e"},
        {"theme = \"Vantor_Light\"\n", std::nullopt, "#0e0e0e"},
        // A theme chosen for the plot wins over the name in its text.
        {"theme = \"vantor_light\"\n", std::string("vantor_dark"), "#0e0e0e"},
    };
    for (const Case& c : cases) {
        Sheet s;
        const std::string text = c.head[0] == '[' ? layer + c.head : c.head + layer;
        const uint64_t id = datatable::add_plot(s.table, text, 0, 0, 300, 200);
        s.table.plots.find(id)->theme_id = c.own_theme;
        ASSERT_FALSE(render_embedded_plot(s.table, id, setting)) << text;
        const std::string& svg = *s.table.plots.render_cache.at(id).svg;
        EXPECT_NE(svg.find(std::string("<rect width=\"300\" height=\"200\" fill=\"") + c.background + "\"/>"),
                  std::string::npos)
            << text << "\n" << svg.substr(0, 300);
        // The assistant's preview of the same text draws it the same way.
        if (c.own_theme) continue;
        auto preview = tool_plot_render_preview(s.table, text, 300, 200, setting);
        ASSERT_TRUE(preview) << preview.message();
        EXPECT_EQ(preview->svg, svg) << text;
    }
}

TEST(PlotRender, TheCacheKeepsTheLastGoodDrawingAndBoxesGrowForFigures) {
    Sheet s;
    const uint64_t id = datatable::add_plot(s.table, kLine, 0, 0, 600, 400);
    ASSERT_FALSE(render_embedded_plot(s.table, id, s.setting));
    const datatable::PlotRender good = s.table.plots.render_cache.at(id);
    ASSERT_TRUE(good.svg);
    ASSERT_FALSE(good.picture.empty());
    EXPECT_EQ(good.width, 600u);
    EXPECT_EQ(good.height, 400u);
    EXPECT_EQ(s.table.plots.find(id)->width, 600);

    // A text that breaks after a good render keeps the drawing, with the
    // error beside it.
    s.table.plots.find(id)->source = "[plot\n";
    const std::optional<std::string> error = render_embedded_plot(s.table, id, s.setting);
    ASSERT_TRUE(error);
    const datatable::PlotRender& kept = s.table.plots.render_cache.at(id);
    EXPECT_EQ(kept.error, error);
    EXPECT_EQ(kept.svg, good.svg);
    EXPECT_FALSE(kept.picture.empty());
    EXPECT_EQ(kept.width, 600u);

    // "[[subplot]]" in a comment makes a figure, which still draws the plot.
    s.table.plots.find(id)->source = std::string("# no [[subplot]] here\n") + kLine;
    EXPECT_FALSE(render_embedded_plot(s.table, id, s.setting));
    EXPECT_FALSE(s.table.plots.render_cache.at(id).error);

    // Two panels 460 px apart need 900 px across: the box grows to them.
    const std::string panel = "[[subplot]]\n[[subplot.layer]]\nmark = \"line\"\naes = { x = \"A1:A3\", y = \"B1:B3\" }\n";
    s.table.plots.find(id)->source = "[layout]\nncol = 2\ngap_x = 460\n" + panel + panel;
    EXPECT_FALSE(render_embedded_plot(s.table, id, s.setting));
    EXPECT_EQ(s.table.plots.find(id)->width, 900);
    EXPECT_EQ(s.table.plots.find(id)->height, 400);
    EXPECT_EQ(s.table.plots.render_cache.at(id).width, 900u);
    EXPECT_EQ(s.table.plots.render_cache.at(id).height, 400u);

    // An unknown id renders nothing and leaves the cache alone.
    EXPECT_FALSE(render_embedded_plot(s.table, id + 1000, s.setting));
    EXPECT_EQ(s.table.plots.render_cache.size(), 1u);
}

TEST(PlotRender, CtrlCOnASelectedPlotCopiesItsPicture) {
    Sheet s;
    const uint64_t id = datatable::add_plot(s.table, kLine, 0, 0, 300, 200);
    ASSERT_FALSE(render_embedded_plot(s.table, id, s.setting));
    ASSERT_TRUE(s.table.keys.plot_image_source);
    const auto source = s.table.keys.plot_image_source(id);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->width, 300u);
    EXPECT_EQ(source->height, 200u);
    EXPECT_EQ(source->svg, *s.table.plots.render_cache.at(id).svg);
    EXPECT_FALSE(s.table.keys.plot_image_source(id + 1000));

    // The user's path: the plot selected, Ctrl+C pressed on the grid.
    s.table.keys.plots = {datatable::FloatingPlot{id, 0, 0}};
    s.table.pointer.selected_plot = id;
    (void)s.table.handle_key_down(ui::KeyDownEvent{datatable::testing::stroke("ctrl-c"), false});
    ASSERT_TRUE(s.queue->clipboard && s.queue->clipboard->image);
    EXPECT_EQ(s.queue->clipboard->image->width(), 1200);
    EXPECT_EQ(s.queue->clipboard->image->height(), 800);

    // A plot taken off the sheet has nothing to copy after the next refresh.
    s.table.plots.list.clear();
    refresh_embedded_plots(s.table, s.setting);
    EXPECT_FALSE(s.table.keys.plot_image_source(id));
}

TEST(PlotRender, SvgAtTheBoxSizeAndTheRefreshGeneration) {
    Sheet s;
    const uint64_t before = s.table.plots.refresh_count;
    refresh_embedded_plots(s.table, s.setting);
    EXPECT_EQ(s.table.plots.refresh_count, before);

    const uint64_t id = datatable::add_plot(s.table, kLine, 0, 0, 0.5f, 300);
    const auto sized = plot_svg(s.table, id, s.setting);
    ASSERT_TRUE(sized) << sized.message();
    EXPECT_EQ(sized->width, 1u);
    EXPECT_EQ(sized->height, 300u);
    EXPECT_NE(sized->svg.find("<svg"), std::string::npos);
    const auto missing = plot_svg(s.table, id + 1000, s.setting);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.message(), "Plot " + std::to_string(id + 1000) + " not found");
    const auto at_size = render_plot_svg(s.table, id, 640, 480, s.setting);
    ASSERT_TRUE(at_size);
    EXPECT_NE(at_size->find("640"), std::string::npos);
    // The sized SVG changes neither the box nor the cache.
    EXPECT_EQ(s.table.plots.find(id)->width, 0.5f);
    EXPECT_FALSE(s.table.plots.render_cache.count(id));

    refresh_embedded_plots(s.table, s.setting);
    EXPECT_EQ(s.table.plots.refresh_count, before + 1);
}

}  // namespace
}  // namespace vantorix

namespace vantorix {
namespace {

std::string read_data_file(const char* name) {
    std::ifstream in(std::filesystem::path(VX_PLOT_TEST_DATA) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PlotRender, GuideLayersOnACardMatchTheCommandLineRenderer) {
    // The cells of the CSV typed into a sheet, and the plot on a card of
    // the plot's own size: the card's SVG is the one plot-render writes.
    const std::string csv = read_data_file("guide_layers.csv");
    const std::string toml = read_data_file("guide_layers.toml");
    Sheet s;
    std::istringstream lines(csv);
    std::string line;
    for (uint64_t row = 0; std::getline(lines, line); ++row) {
        std::istringstream cells(line);
        std::string cell;
        for (uint64_t col = 0; std::getline(cells, cell, ','); ++col) {
            if (!cell.empty()) {
                EXPECT_FALSE(datatable::enter_cell_text(s.table, row, col, cell));
            }
        }
    }
    datatable::testing::drain(*s.queue, s.table);
    const uint64_t id = datatable::add_plot(s.table, toml, 0, 8, 640, 420);
    plotdsl::detail::reset_reported_marks();
    plotdsl::testing::LogCapture log;
    ASSERT_FALSE(render_embedded_plot(s.table, id, s.setting));
    EXPECT_EQ(log.count("is not drawn yet"), 0u) << log.text;
    const auto& card = s.table.plots.render_cache.at(id);
    ASSERT_TRUE(card.svg);

    const plotdsl::CsvSource source = plotdsl::CsvSource::parse(csv);
    auto built = plotdsl::build_plot_document(toml, source);
    ASSERT_TRUE(built) << built.message();
    EXPECT_EQ(*card.svg, plotdsl::plot_to_svg(*built));
}

// Two regions' sales per year typed into a sheet (columns D to F), the
// South of 2022 left blank, and the bars of a plot over them with the given
// position, by row index.
std::map<uint64_t, plotdsl::prim::Rect> region_bars(const char* position) {
    Sheet s;
    const char* rows[][3] = {{"2020", "4", "North"}, {"2020", "2", "South"}, {"2021", "3", "North"},
                             {"2021", "5", "South"}, {"2022", "1", "North"}, {"2022", "", "South"}};
    for (uint64_t r = 0; r < 6; ++r) {
        for (uint64_t c = 0; c < 3; ++c) {
            if (*rows[r][c]) EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3 + c, rows[r][c]));
        }
    }
    datatable::testing::drain(*s.queue, s.table);
    const auto preview = tool_plot_render_preview(
        s.table,
        std::string("[plot]\n[[layer]]\nmark = \"bars\"\nposition = \"") + position +
            "\"\naes = { x = \"D1:D6\", y = \"E1:E6\", fill = \"F1:F6\" }\n",
        600, 400, s.setting);
    EXPECT_TRUE(preview) << preview.message();
    std::map<uint64_t, plotdsl::prim::Rect> bars;
    if (!preview) return bars;
    for (const plotdsl::Primitive& p : preview->built.primitives) {
        const auto* group = std::get_if<plotdsl::prim::Group>(&p);
        if (!group || !group->hover_serial || group->children.size() != 1) continue;
        if (const auto* rect = std::get_if<plotdsl::prim::Rect>(&group->children[0])) bars[group->row_index] = *rect;
    }
    return bars;
}

TEST(PlotRender, DodgedBarsOfASheetStandSideBySide) {
    // Each year's band (0.9 of a year) holds North on the left half and
    // South on the right: the two touch at the year, each 0.45 of a year
    // wide, on one baseline. The blank South of 2022 draws nothing and
    // North keeps its slot there.
    std::map<uint64_t, plotdsl::prim::Rect> bars = region_bars("dodge");
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_FALSE(bars.count(5));
    const float step = bars[2].x - bars[0].x;  // one year
    ASSERT_GT(step, 0);
    EXPECT_NEAR(bars[4].x - bars[2].x, step, 1e-3);
    for (uint64_t r = 0; r < 5; ++r) {
        EXPECT_NEAR(bars[r].width, 0.45f * step, 1e-3) << r;
        EXPECT_NEAR(bars[r].y + bars[r].height, bars[0].y + bars[0].height, 1e-3) << r;
    }
    for (uint64_t r : {0u, 2u}) EXPECT_NEAR(bars[r].x + bars[r].width, bars[r + 1].x, 1e-3) << r;
    // Heights in the ratio of the values 4, 2, 3, 5 and 1.
    const float per_unit = bars[0].height / 4;
    const float values[] = {4, 2, 3, 5, 1};
    for (uint64_t r = 0; r < 5; ++r) EXPECT_NEAR(bars[r].height, values[r] * per_unit, 1e-3) << r;
}

TEST(PlotRender, StackedBarsOfASheetSumToTheirTotals) {
    // Stacked, South stands on North in each year: from 4 to 6 in 2020 and
    // from 3 to 8 in 2021, one bar width per year; the blank South of 2022
    // adds nothing on top of North's 1.
    std::map<uint64_t, plotdsl::prim::Rect> bars = region_bars("stack");
    ASSERT_EQ(bars.size(), 5u);
    const float per_unit = bars[0].height / 4;
    const float values[] = {4, 2, 3, 5, 1};
    for (uint64_t r = 0; r < 5; ++r) {
        EXPECT_NEAR(bars[r].height, values[r] * per_unit, 1e-3) << r;
        EXPECT_NEAR(bars[r].x, bars[r - r % 2].x, 1e-3) << r;
        EXPECT_NEAR(bars[r].width, bars[0].width, 1e-3) << r;
    }
    for (uint64_t r : {0u, 2u, 4u}) EXPECT_NEAR(bars[r].y + bars[r].height, bars[0].y + bars[0].height, 1e-3) << r;
    for (uint64_t r : {0u, 2u}) EXPECT_NEAR(bars[r + 1].y + bars[r + 1].height, bars[r].y, 1e-3) << r;
}

TEST(PlotRender, FilledBarsOfASheetShowShares) {
    // As shares, each year is one full stack: North 4 of 6 and South 2 of 6
    // in 2020, North 3 of 8 and South 5 of 8 in 2021, North alone all of
    // 2022.
    std::map<uint64_t, plotdsl::prim::Rect> bars = region_bars("fill");
    ASSERT_EQ(bars.size(), 5u);
    const float full = bars[4].height;
    const float shares[] = {4.0f / 6, 2.0f / 6, 3.0f / 8, 5.0f / 8, 1};
    for (uint64_t r = 0; r < 5; ++r) EXPECT_NEAR(bars[r].height, shares[r] * full, 1e-3) << r;
    for (uint64_t r : {0u, 2u}) {
        EXPECT_NEAR(bars[r + 1].y + bars[r + 1].height, bars[r].y, 1e-3) << r;
        EXPECT_NEAR(bars[r + 1].y, bars[4].y, 1e-3) << r;
    }
}

TEST(PlotRender, ATileGridOfTypedDaysHasOneColumnPerDay) {
    // Days by shift typed one row per cell, each day repeated: the tile
    // grid is two columns wide, the tiles of one day in one column.
    Sheet s;
    const char* rows[][3] = {{"Mon", "early", "1"}, {"Tue", "early", "2"}, {"Mon", "late", "3"}, {"Tue", "late", "4"}};
    for (uint64_t r = 0; r < 4; ++r) {
        for (uint64_t c = 0; c < 3; ++c) EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3 + c, rows[r][c]));
    }
    datatable::testing::drain(*s.queue, s.table);
    const auto preview = tool_plot_render_preview(
        s.table, "[plot]\n[[layer]]\nmark = \"tile\"\naes = { x = \"D1:D4\", y = \"E1:E4\", fill = \"F1:F4\" }\n", 600,
        400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    std::map<uint64_t, plotdsl::prim::Rect> tiles;
    for (const plotdsl::Primitive& p : preview->built.primitives) {
        const auto* group = std::get_if<plotdsl::prim::Group>(&p);
        if (!group || !group->hover_serial || group->children.size() != 1) continue;
        if (const auto* rect = std::get_if<plotdsl::prim::Rect>(&group->children[0])) tiles[group->row_index] = *rect;
    }
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_FLOAT_EQ(tiles[0].x, tiles[2].x);
    EXPECT_FLOAT_EQ(tiles[1].x, tiles[3].x);
    EXPECT_FLOAT_EQ(tiles[1].x, tiles[0].x + tiles[0].width);
    EXPECT_FLOAT_EQ(tiles[0].y, tiles[1].y);
    EXPECT_FLOAT_EQ(tiles[2].y + tiles[2].height, tiles[0].y);
}

TEST(PlotRender, AWordTypedAmongAmountsLeavesTheOtherBarsTheirHeights) {
    // Amounts 3, 5 and 2 typed with a word between them: the bars keep their
    // heights (in the ratio 3 : 5 : 2, on one baseline) and the word's row
    // draws nothing, instead of every bar rising to the rank of its text.
    Sheet s;
    const char* amounts[] = {"3", "5", "oops", "2"};
    for (uint64_t r = 0; r < 4; ++r) {
        EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3, std::to_string(r + 1)));
        EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 4, amounts[r]));
    }
    datatable::testing::drain(*s.queue, s.table);
    const auto preview = tool_plot_render_preview(
        s.table, "[plot]\n[[layer]]\nmark = \"bars\"\naes = { x = \"D1:D4\", y = \"E1:E4\" }\n", 600, 400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    std::map<uint64_t, plotdsl::prim::Rect> bars;
    for (const plotdsl::Primitive& p : preview->built.primitives) {
        const auto* group = std::get_if<plotdsl::prim::Group>(&p);
        if (!group || !group->hover_serial || group->children.size() != 1) continue;
        if (const auto* rect = std::get_if<plotdsl::prim::Rect>(&group->children[0])) bars[group->row_index] = *rect;
    }
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_FALSE(bars.count(2));
    const float per_unit = bars[0].height / 3;
    EXPECT_NEAR(bars[1].height, 5 * per_unit, 1e-3);
    EXPECT_NEAR(bars[3].height, 2 * per_unit, 1e-3);
    for (uint64_t r : {1u, 3u}) EXPECT_NEAR(bars[r].y + bars[r].height, bars[0].y + bars[0].height, 1e-3) << r;
}

TEST(PlotRender, ErrorBarsOfTypedBoundsSpanThem) {
    // Estimates with their lower and upper bounds typed beside them: each
    // error bar runs from its lower to its upper bound (4 to 7 and 5 to 8,
    // both 3 long, the second one higher by 1); the row with a blank bound
    // draws no bar.
    Sheet s;
    const char* rows[][4] = {{"1", "5", "4", "7"}, {"2", "3", "", "4"}, {"3", "6", "5", "8"}};
    for (uint64_t r = 0; r < 3; ++r) {
        for (uint64_t c = 0; c < 4; ++c) {
            if (*rows[r][c]) EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3 + c, rows[r][c]));
        }
    }
    datatable::testing::drain(*s.queue, s.table);
    const auto preview = tool_plot_render_preview(
        s.table,
        "[plot]\n[[layer]]\nmark = \"errorbar\"\naes = { x = \"D1:D3\", y = \"E1:E3\", ymin = \"F1:F3\", ymax = \"G1:G3\" }\n",
        600, 400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    std::vector<plotdsl::prim::Line> intervals;  // the vertical lines, bottom first
    for (const plotdsl::Primitive& p : preview->built.primitives) {
        const auto* line = std::get_if<plotdsl::prim::Line>(&p);
        if (line && line->x1 == line->x2) intervals.push_back(*line);
    }
    ASSERT_EQ(intervals.size(), 2u);
    const float unit = (intervals[0].y1 - intervals[0].y2) / 3;  // pixels per 1, up the side
    ASSERT_GT(unit, 0);
    EXPECT_NEAR(intervals[1].y1 - intervals[1].y2, 3 * unit, 1e-3);
    EXPECT_NEAR(intervals[0].y1 - intervals[1].y1, unit, 1e-3);
    EXPECT_LT(intervals[0].x1, intervals[1].x1);
}

// Every coordinate a drawing's shapes (not its texts) are placed at, in
// drawing order, groups walked into.
void shape_coordinates(const std::vector<plotdsl::Primitive>& primitives, std::vector<float>& out) {
    for (const plotdsl::Primitive& p : primitives) {
        if (const auto* group = std::get_if<plotdsl::prim::Group>(&p)) {
            shape_coordinates(group->children, out);
        } else if (const auto* polygon = std::get_if<plotdsl::prim::Polygon>(&p)) {
            for (const plotdsl::PlotPoint& point : polygon->points) out.insert(out.end(), {point.x, point.y});
        } else if (const auto* rect = std::get_if<plotdsl::prim::Rect>(&p)) {
            out.insert(out.end(), {rect->x, rect->y, rect->width, rect->height});
        } else if (const auto* path = std::get_if<plotdsl::prim::Path>(&p)) {
            for (const plotdsl::PathSeg& seg : path->segments) out.insert(out.end(), seg.v.begin(), seg.v.end());
            if (path->stroke) out.push_back(path->stroke->width);
        } else if (const auto* circle = std::get_if<plotdsl::prim::Circle>(&p)) {
            out.insert(out.end(), {circle->cx, circle->cy, circle->r});
        } else if (const auto* line = std::get_if<plotdsl::prim::Line>(&p)) {
            out.insert(out.end(), {line->x1, line->y1, line->x2, line->y2});
        }
    }
}

// The plot of the given layer over three rows typed into columns D to F:
// the amounts, the names of their sources and of their targets.
plotdsl::BuiltPlot parts_plot(const std::string& layer, const char* const (&amounts)[3]) {
    Sheet s;
    const char* sources[] = {"a", "a", "b"};
    const char* targets[] = {"x", "y", "x"};
    for (uint64_t r = 0; r < 3; ++r) {
        EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3, amounts[r]));
        EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 4, sources[r]));
        EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 5, targets[r]));
    }
    datatable::testing::drain(*s.queue, s.table);
    const auto preview = tool_plot_render_preview(s.table, "[plot]\n[[layer]]\n" + layer, 600, 400, s.setting);
    EXPECT_TRUE(preview) << preview.message();
    return preview ? preview->built : plotdsl::BuiltPlot{};
}

TEST(PlotRender, PartsOfAWholeNearTheEndOfTheNumberRangeKeepTheirShares) {
    // Amounts of 1e308, 1e308 and 5e307 are in the ratio 2 : 2 : 1, as 2, 2
    // and 1 are, and their sum passes the largest double: every mark that
    // shares out a whole draws them as it draws 2, 2 and 1. Summed plainly,
    // the pie's wedges and the flows' bands had no width and the treemap
    // drew nothing.
    const char* const huge[3] = {"1e308", "1e308", "5e307"};
    const char* const small[3] = {"2", "2", "1"};
    const std::string parts = "aes = { value = \"D1:D3\", label = \"E1:E3\" }\n";
    const std::string flows = "aes = { value = \"D1:D3\", source = \"E1:E3\", target = \"F1:F3\" }\n";
    for (const std::string& layer :
         {"mark = \"pie\"\n" + parts, "mark = \"doughnut\"\n" + parts, "mark = \"treemap\"\npadding = 0\n" + parts,
          "mark = \"sankey\"\n" + flows, "mark = \"chord\"\n" + flows}) {
        std::vector<float> drawn, expected;
        shape_coordinates(parts_plot(layer, huge).primitives, drawn);
        shape_coordinates(parts_plot(layer, small).primitives, expected);
        ASSERT_EQ(drawn.size(), expected.size()) << layer;
        ASSERT_GT(drawn.size(), 16u) << layer;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            ASSERT_TRUE(std::isfinite(drawn[i])) << layer << i;
            EXPECT_NEAR(drawn[i], expected[i], 2e-3) << layer << i;
        }
    }

    // And the shares themselves: the pie's first wedge turns 2/5 of the
    // circle (144 degrees) clockwise from twelve o'clock, its second as far
    // again, its third the last 72 degrees.
    std::vector<const plotdsl::prim::Polygon*> wedges;
    const plotdsl::BuiltPlot pie = parts_plot("mark = \"pie\"\n" + parts, huge);
    for (const plotdsl::Primitive& p : pie.primitives) {
        const auto* group = std::get_if<plotdsl::prim::Group>(&p);
        if (!group || !group->hover_serial || group->children.empty()) continue;
        if (const auto* wedge = std::get_if<plotdsl::prim::Polygon>(&group->children[0])) wedges.push_back(wedge);
    }
    ASSERT_EQ(wedges.size(), 3u);
    const double turns[] = {0, 144, 288, 360};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::vector<plotdsl::PlotPoint>& points = wedges[k]->points;
        const plotdsl::PlotPoint centre = points.back();
        const auto bearing = [&](const plotdsl::PlotPoint& at) {
            const double degrees = std::atan2(at.x - centre.x, centre.y - at.y) * 180 / 3.14159265358979;
            return degrees < -1e-3 ? degrees + 360 : degrees;
        };
        EXPECT_NEAR(bearing(points.front()), turns[k], 0.01) << k;
        const double end = bearing(points[points.size() - 2]);
        EXPECT_NEAR(end < 1 ? end + 360 : end, turns[k + 1], 0.01) << k;
    }
}

TEST(PlotRender, HexBinsOfOnePointOrConstantColumnsCountThemInTheMiddle) {
    // A single row, or columns holding one value each: the axes have one
    // value and every mark draws it in the middle of the panel; the hex bins
    // count it there, in the high colour among the empty honeycomb (the layer
    // drew nothing at all, not even its background).
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> rows;
    };
    for (const Case& c : {Case{"one row", {{"3", "7"}}}, Case{"constant", {{"2", "5"}, {"2", "5"}, {"2", "5"}}}}) {
        Sheet s;
        for (uint64_t r = 0; r < c.rows.size(); ++r) {
            EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3, c.rows[r].first));
            EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 4, c.rows[r].second));
        }
        datatable::testing::drain(*s.queue, s.table);
        const std::string last = std::to_string(c.rows.size());
        const auto preview = tool_plot_render_preview(
            s.table,
            "[plot]\n[[layer]]\nmark = \"hex\"\nlow = \"#ffffff\"\nhigh = \"#000000\"\naes = { x = \"D1:D" + last +
                "\", y = \"E1:E" + last + "\" }\n",
            600, 400, s.setting);
        ASSERT_TRUE(preview) << preview.message();
        std::vector<const plotdsl::prim::Polygon*> counted;
        float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
        std::size_t hexagons = 0;
        for (const plotdsl::Primitive& p : preview->built.primitives) {
            const auto* hexagon = std::get_if<plotdsl::prim::Polygon>(&p);
            if (!hexagon || hexagon->points.size() != 6) continue;
            ++hexagons;
            if (hexagon->fill == "#000000") counted.push_back(hexagon);
            for (const plotdsl::PlotPoint& at : hexagon->points) {
                left = std::min(left, at.x), right = std::max(right, at.x);
                top = std::min(top, at.y), bottom = std::max(bottom, at.y);
            }
        }
        EXPECT_GT(hexagons, 100u) << c.name;
        ASSERT_EQ(counted.size(), 1u) << c.name;
        // Its centre (between its top and bottom corners) lies within one
        // hexagon of the middle of the honeycomb.
        const plotdsl::prim::Polygon& hexagon = *counted[0];
        const float cx = (hexagon.points[1].x + hexagon.points[4].x) / 2;
        const float cy = (hexagon.points[1].y + hexagon.points[4].y) / 2;
        const float size = hexagon.points[1].y - hexagon.points[4].y;
        EXPECT_LE(std::abs(cx - (left + right) / 2), size) << c.name;
        EXPECT_LE(std::abs(cy - (top + bottom) / 2), size) << c.name;
    }
}

TEST(PlotRender, SurvivalEventsTypedAsWordsAmongNumbersAreEvents) {
    // Times 1 to 6 with the events typed dead, 0, 1, 1, 0, 1 (or yes or TRUE
    // for the first): the word is an event, as 1 is. Taken for a header
    // above the 0s and 1s, it left the events one row short of the times
    // and the layer drew nothing at all. Kaplan-Meier by hand: 6 at risk,
    // a death at 1 (5/6), censored at 2, a death of 4 at risk at 3
    // (5/6 x 3/4 = 5/8), of 3 at 4 (5/8 x 2/3 = 5/12), censored at 5, the
    // last one dies at 6 (0).
    for (const char* first : {"dead", "yes", "TRUE"}) {
        Sheet s;
        const char* events[] = {first, "0", "1", "1", "0", "1"};
        for (uint64_t r = 0; r < 6; ++r) {
            EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3, std::to_string(r + 1)));
            EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 4, events[r]));
        }
        datatable::testing::drain(*s.queue, s.table);
        const auto preview = tool_plot_render_preview(
            s.table, "[plot]\n[[layer]]\nmark = \"survival\"\naes = { time = \"D1:D6\", event = \"E1:E6\" }\n", 600,
            400, s.setting);
        ASSERT_TRUE(preview) << preview.message();
        const plotdsl::prim::Polyline* curve = nullptr;
        std::vector<float> censored;  // the x of each censor tick
        for (const plotdsl::Primitive& p : preview->built.primitives) {
            if (const auto* line = std::get_if<plotdsl::prim::Polyline>(&p)) curve = line;
            const auto* tick = std::get_if<plotdsl::prim::Line>(&p);
            if (tick && tick->x1 == tick->x2 && tick->stroke.color == "#0072b2") {
                censored.push_back(tick->x1);
            }
        }
        ASSERT_TRUE(curve) << first;
        // Steps at the times 0, 1, 3, 4 and 6: each a run across, then down.
        const std::vector<plotdsl::PlotPoint>& at = curve->points;
        ASSERT_EQ(at.size(), 9u) << first;
        const float x0 = at.front().x, per_time = (at.back().x - x0) / 6;
        const float top = at.front().y, per_unit = at.back().y - top;  // pixels from S = 1 to S = 0
        ASSERT_GT(per_time, 0) << first;
        ASSERT_GT(per_unit, 0) << first;
        const double times[] = {0, 1, 1, 3, 3, 4, 4, 6, 6};
        const double survival[] = {1, 1, 5.0 / 6, 5.0 / 6, 5.0 / 8, 5.0 / 8, 5.0 / 12, 5.0 / 12, 0};
        for (std::size_t k = 0; k < at.size(); ++k) {
            EXPECT_NEAR((at[k].x - x0) / per_time, times[k], 1e-4) << first << k;
            EXPECT_NEAR(1 - (at[k].y - top) / per_unit, survival[k], 1e-4) << first << k;
        }
        ASSERT_EQ(censored.size(), 2u) << first;
        EXPECT_NEAR((censored[0] - x0) / per_time, 2, 1e-4) << first;
        EXPECT_NEAR((censored[1] - x0) / per_time, 5, 1e-4) << first;
    }
}

TEST(PlotRender, AWordTypedAmongTheValuesOfADistributionIsAMissingValue) {
    // Two groups' values typed with a word among them: a violin, a beeswarm,
    // a ridgeline, a dist and a bump chart draw the values as they draw them
    // with that cell left blank, on a number axis. The word made the cells texts and
    // each value stood at the rank of its text (3, 5, oops, 2, 6, 4 as 0, 1,
    // 2, 3, 4, 5), so the shapes were those of the ranks.
    const auto drawn = [](const char* word, const std::string& layer, std::vector<std::string>& texts) {
        Sheet s;
        const char* groups[] = {"g", "g", "g", "h", "h", "h"};
        const char* values[] = {"3", "5", word, "2", "6", "4.5"};
        for (uint64_t r = 0; r < 6; ++r) {
            EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3, groups[r]));
            if (*values[r]) EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 4, values[r]));
            EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 5, std::to_string(r + 1)));
        }
        datatable::testing::drain(*s.queue, s.table);
        const auto preview = tool_plot_render_preview(s.table, "[plot]\n[[layer]]\n" + layer, 600, 400, s.setting);
        EXPECT_TRUE(preview) << preview.message();
        std::vector<float> coordinates;
        if (!preview) return coordinates;
        shape_coordinates(preview->built.primitives, coordinates);
        for (const plotdsl::Primitive& p : preview->built.primitives) {
            if (const auto* group = std::get_if<plotdsl::prim::Group>(&p)) {
                for (const plotdsl::Primitive& c : group->children) {
                    if (const auto* text = std::get_if<plotdsl::prim::Text>(&c)) texts.push_back(text->text);
                }
            } else if (const auto* text = std::get_if<plotdsl::prim::Text>(&p)) {
                texts.push_back(text->text);
            }
        }
        return coordinates;
    };
    for (const std::string& layer : {
             std::string("mark = \"violin\"\naes = { x = \"D1:D6\", y = \"E1:E6\" }\n"),
             std::string("mark = \"beeswarm\"\nheader = false\naes = { x = \"D1:D6\", y = \"E1:E6\" }\n"),
             std::string("mark = \"ridgeline\"\naes = { x = \"E1:E6\", y = \"D1:D6\" }\n"),
             std::string("mark = \"dist\"\naes = { x = \"E1:E6\", y = \"F1:F6\" }\n"),
             std::string("mark = \"dist\"\naes = { x = \"F1:F6\", y = \"E1:E6\" }\n"),
             std::string("mark = \"bump\"\naes = { x = \"D1:D6\", y = \"E1:E6\", stroke = \"F1:F6\" }\n"),
         }) {
        std::vector<std::string> with_word, with_blank;
        const std::vector<float> word = drawn("oops", layer, with_word);
        const std::vector<float> blank = drawn("", layer, with_blank);
        ASSERT_GT(blank.size(), 20u) << layer;
        ASSERT_EQ(word.size(), blank.size()) << layer;
        for (std::size_t i = 0; i < word.size(); ++i) EXPECT_FLOAT_EQ(word[i], blank[i]) << layer << i;
        EXPECT_EQ(with_word, with_blank) << layer;
        EXPECT_EQ(std::count(with_word.begin(), with_word.end(), "oops"), 0) << layer;
    }
}

TEST(PlotRender, ViolinsOfValuesOnAnyScaleKeepTheirShapeAndWidth) {
    // Two groups of values typed as 1, 2, 4 and 3, 5, 6 times a unit: the
    // violins are the same at every unit, their outlines at the same
    // heights and as wide against the distance between them. In units of
    // 1e-11 the bandwidth was raised to 1e-10, ten times the spread, and
    // the violins were two equal blobs; in units of 1e13 the densities fell
    // below the peak's floor of 1e-12 and the violins were a few pixels
    // wide.
    struct Outline {
        std::vector<float> ys;
        std::vector<double> widths;  // each violin's width over the distance between their centres
    };
    const auto violins = [](double unit) {
        Sheet s;
        const char* groups[] = {"a", "a", "a", "b", "b", "b"};
        const double values[] = {1, 2, 4, 3, 5, 6};
        for (uint64_t r = 0; r < 6; ++r) {
            EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3, groups[r]));
            char typed[64];
            std::snprintf(typed, sizeof typed, "%.17g", values[r] * unit);
            EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 4, typed));
        }
        datatable::testing::drain(*s.queue, s.table);
        const auto preview = tool_plot_render_preview(
            s.table, "[plot]\n[[layer]]\nmark = \"violin\"\naes = { x = \"D1:D6\", y = \"E1:E6\" }\n", 600, 400,
            s.setting);
        EXPECT_TRUE(preview) << preview.message();
        Outline out;
        if (!preview) return out;
        std::vector<std::pair<float, float>> spans;  // left and right of each violin
        for (const plotdsl::Primitive& p : preview->built.primitives) {
            const auto* polygon = std::get_if<plotdsl::prim::Polygon>(&p);
            if (!polygon || polygon->points.size() < 16) continue;
            float left = INFINITY, right = -INFINITY;
            for (const plotdsl::PlotPoint& at : polygon->points) {
                out.ys.push_back(at.y);
                left = std::min(left, at.x), right = std::max(right, at.x);
            }
            spans.emplace_back(left, right);
        }
        EXPECT_EQ(spans.size(), 2u);
        if (spans.size() != 2) return out;
        const double apart = (spans[1].first + spans[1].second - spans[0].first - spans[0].second) / 2;
        for (const auto& [left, right] : spans) out.widths.push_back((right - left) / apart);
        return out;
    };
    const Outline plain = violins(1);
    ASSERT_EQ(plain.widths.size(), 2u);
    EXPECT_GT(plain.widths[0], 0.3);
    for (const double unit : {1e-11, 1e13, 1e-5, 1e9}) {
        const Outline scaled = violins(unit);
        ASSERT_EQ(scaled.ys.size(), plain.ys.size()) << unit;
        for (std::size_t i = 0; i < plain.ys.size(); ++i) EXPECT_NEAR(scaled.ys[i], plain.ys[i], 0.01) << unit << i;
        ASSERT_EQ(scaled.widths.size(), 2u) << unit;
        for (std::size_t k = 0; k < 2; ++k) EXPECT_NEAR(scaled.widths[k], plain.widths[k], 1e-4) << unit << k;
    }
}

// Cells typed one row per entry of `rows` from column D on; an empty text
// leaves its cell blank.
void type_rows(Sheet& s, const std::vector<std::vector<std::string>>& rows) {
    for (uint64_t r = 0; r < rows.size(); ++r) {
        for (uint64_t c = 0; c < rows[r].size(); ++c) {
            if (!rows[r][c].empty()) EXPECT_FALSE(datatable::enter_cell_text(s.table, r, 3 + c, rows[r][c]));
        }
    }
    datatable::testing::drain(*s.queue, s.table);
}

// The hoverable groups of a preview by row index.
std::map<uint64_t, plotdsl::prim::Group> row_groups(const PlotPreview& preview) {
    std::map<uint64_t, plotdsl::prim::Group> groups;
    for (const plotdsl::Primitive& p : preview.built.primitives) {
        const auto* group = std::get_if<plotdsl::prim::Group>(&p);
        if (group && group->hover_serial) groups[group->row_index] = *group;
    }
    return groups;
}

// The x axis labels of an SVG, left to right as written.
std::vector<std::string> x_tick_labels(const std::string& svg) {
    static const std::regex label(R"(dominant-baseline="hanging">([^<]*)</text>)");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

TEST(PlotRender, CountsOfTypedNumbersNameABlankCellAsMissing) {
    // Sizes 1, 5, a blank, 1 and 10 counted per value: the blank is a
    // missing entry, one bar over "(NA)" beside 1 (twice), 5 and 10, not a
    // category "NaN" written on the axis. The summed bars likewise file the
    // blank's row under the empty key.
    Sheet s;
    type_rows(s, {{"1", "2"}, {"5", "3"}, {"", "4"}, {"1", "5"}, {"10", "6"}});
    const auto counted = tool_plot_render_preview(
        s.table, "[plot]\n[[layer]]\nmark = \"bars\"\nstat = \"count\"\naes = { x = \"D1:D5\" }\n", 600, 400,
        s.setting);
    ASSERT_TRUE(counted) << counted.message();
    EXPECT_EQ(x_tick_labels(counted->svg), (std::vector<std::string>{"1", "5", "(NA)", "10"}));
    EXPECT_FALSE(std::regex_search(counted->svg, std::regex(R"(\bNaN\b)")));
    std::map<uint64_t, plotdsl::prim::Group> bars = row_groups(*counted);
    ASSERT_EQ(bars.size(), 4u);
    const auto height = [&](uint64_t r) { return std::get<plotdsl::prim::Rect>(bars[r].children.at(0)).height; };
    for (uint64_t r : {1u, 2u, 3u}) EXPECT_NEAR(height(0), 2 * height(r), 1e-3) << r;

    const auto summed = tool_plot_render_preview(
        s.table, "[plot]\n[[layer]]\nmark = \"bars\"\nstat = \"sum\"\naes = { x = \"D1:D5\", y = \"E1:E5\" }\n",
        600, 400, s.setting);
    ASSERT_TRUE(summed) << summed.message();
    EXPECT_FALSE(std::regex_search(summed->svg, std::regex(R"(\bNaN\b)")));
    bars = row_groups(*summed);
    ASSERT_EQ(bars.size(), 4u);
    // 1 sums 2 + 5, the blank's key 4, 5 and 10 their own 3 and 6.
    EXPECT_NEAR(height(0), 7 * height(2) / 4, 1e-3);
    EXPECT_NEAR(height(1), 3 * height(2) / 4, 1e-3);
    EXPECT_NEAR(height(3), 6 * height(2) / 4, 1e-3);
}

TEST(PlotRender, AViolinStatOverTypedNumbersFilesABlankCellAsMissing) {
    // Groups 1, 2 and two blanks with their values: the blanks are missing
    // entries, the group of the empty key, which sorts before 1 and 2, not
    // a category "NaN" written on the axis.
    Sheet s;
    type_rows(s, {{"1", "1"}, {"1", "2"}, {"", "3"}, {"", "5"}, {"2", "4"}, {"2", "7"}});
    const auto preview = tool_plot_render_preview(
        s.table, "[plot]\n[[layer]]\nmark = \"violin\"\nstat = \"violin\"\naes = { x = \"D1:D6\", y = \"E1:E6\" }\n",
        600, 400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    EXPECT_FALSE(std::regex_search(preview->svg, std::regex(R"(\bNaN\b)")));
    EXPECT_EQ(x_tick_labels(preview->svg), (std::vector<std::string>{"", "1", "2"}));
}

TEST(PlotRender, AStreamsLegendShowsTheColoursOfItsBands) {
    // The bands of a stream take the stream's own series colours in series
    // order; each legend entry shows its band's colour. In the second sheet
    // a row without a series comes first: its band ("series") takes the
    // first colour and A the second.
    const std::string text =
        "[plot]\n[[layer]]\nmark = \"stream\"\naes = { x = \"D1:D5\", y = \"E1:E5\", fill = \"F1:F5\" }\n";
    struct Case {
        std::vector<std::vector<std::string>> rows;
        std::map<std::string, std::string> colours;  // series -> band colour
    };
    const Case cases[] = {
        {{{"1", "2", "A"}, {"1", "4", "B"}, {"2", "3", "A"}, {"2", "1", "B"}, {"3", "2", "C"}},
         {{"A", "#e41a1c"}, {"B", "#377eb8"}, {"C", "#4daf4a"}}},
        {{{"1", "2", ""}, {"1", "4", "A"}, {"2", "3", "B"}, {"2", "1", "A"}, {"3", "2", "B"}},
         {{"A", "#377eb8"}, {"B", "#4daf4a"}}},
    };
    for (const Case& c : cases) {
        Sheet s;
        type_rows(s, c.rows);
        const auto preview = tool_plot_render_preview(s.table, text, 600, 400, s.setting);
        ASSERT_TRUE(preview) << preview.message();
        std::vector<std::string> bands;
        std::map<std::string, std::string> legend;
        const auto& prims = preview->built.primitives;
        for (std::size_t i = 0; i < prims.size(); ++i) {
            if (const auto* band = std::get_if<plotdsl::prim::Polygon>(&prims[i])) bands.push_back(band->fill.value_or(""));
            const auto* swatch = std::get_if<plotdsl::prim::Rect>(&prims[i]);
            if (!swatch || swatch->width != 10 || swatch->height != 10 || i + 1 == prims.size()) continue;
            if (const auto* name = std::get_if<plotdsl::prim::Text>(&prims[i + 1])) legend[name->text] = *swatch->fill;
        }
        EXPECT_EQ(legend, c.colours) << c.rows[0][2];
        // The bands in series order, "series" first in the second sheet.
        ASSERT_FALSE(bands.empty());
        for (const auto& [series, colour] : c.colours) {
            EXPECT_NE(std::find(bands.begin(), bands.end(), colour), bands.end()) << series;
        }
        EXPECT_EQ(bands.front(), "#e41a1c");
    }
}

TEST(PlotRender, AnArrowBeyondAZoomedAxisKeepsItsDirection) {
    // Arrows typed as start and end with x zoomed to 0 .. 5 and y to
    // 0 .. 10. The first, from (0, 0) to (10, 10), leaves the panel through
    // (5, 5) on its right edge, its tip at its real place beyond it, where
    // the panel's clip hides the head. The second, from (10, 5) into the
    // panel to (2.5, 5), runs level and has its head at its tip on the
    // panel. Points at (0, 0), (5, 5) and (2.5, 5) mark the pixels.
    Sheet s;
    type_rows(s, {{"0", "0", "10", "10", "0", "0"}, {"10", "5", "2.5", "5", "5", "5"}, {"", "", "", "", "2.5", "5"}});
    const auto preview = tool_plot_render_preview(
        s.table,
        "[plot]\n[coord_cartesian]\nxlim = [0, 5]\nylim = [0, 10]\n"
        "[[layer]]\nmark = \"arrow\"\naes = { x = \"D1:D2\", y = \"E1:E2\", xend = \"F1:F2\", yend = \"G1:G2\" }\n"
        "[[layer]]\nmark = \"points\"\naes = { x = \"H1:H3\", y = \"I1:I3\" }\n",
        600, 400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    std::vector<plotdsl::prim::Group> arrows;
    std::vector<plotdsl::prim::Circle> marks;
    for (const plotdsl::Primitive& p : preview->built.primitives) {
        const auto* group = std::get_if<plotdsl::prim::Group>(&p);
        if (!group || !group->hover_serial) continue;
        if (group->layer_index == 0) arrows.push_back(*group);
        if (const auto* circle = std::get_if<plotdsl::prim::Circle>(&group->children.at(0))) marks.push_back(*circle);
    }
    ASSERT_EQ(arrows.size(), 2u);
    ASSERT_EQ(marks.size(), 3u);
    const auto shaft = [&](std::size_t k) { return std::get<plotdsl::prim::Line>(arrows[k].children.at(0)); };
    const plotdsl::prim::Line out = shaft(0);
    EXPECT_NEAR(out.x1, marks[0].cx, 1e-3);
    EXPECT_NEAR(out.y1, marks[0].cy, 1e-3);
    // (10, 10) lies twice as far from (0, 0) as (5, 5) on both axes.
    EXPECT_NEAR(out.x2, 2 * marks[1].cx - marks[0].cx, 1e-2);
    EXPECT_NEAR(out.y2, 2 * marks[1].cy - marks[0].cy, 1e-2);
    // Its head sits at the real tip, off the panel.
    ASSERT_EQ(arrows[0].children.size(), 2u);
    const auto& head = std::get<plotdsl::prim::Path>(arrows[0].children[1]);
    ASSERT_EQ(head.segments.size(), 3u);
    EXPECT_NEAR(head.segments[1].v[0], out.x2, 1e-2);
    EXPECT_NEAR(head.segments[1].v[1], out.y2, 1e-2);

    const plotdsl::prim::Line in = shaft(1);
    EXPECT_NEAR(in.y1, marks[1].cy, 1e-3);
    EXPECT_NEAR(in.y2, marks[1].cy, 1e-3);
    // Its start, x = 10, twice as far right of the panel's left as x = 5.
    EXPECT_NEAR(in.x1, 2 * marks[1].cx - marks[0].cx, 1e-2);
    EXPECT_NEAR(in.x2, marks[2].cx, 1e-3);
    ASSERT_EQ(arrows[1].children.size(), 2u);
    const auto& tip = std::get<plotdsl::prim::Path>(arrows[1].children[1]);
    EXPECT_NEAR(tip.segments[1].v[0], marks[2].cx, 1e-3);
    EXPECT_NEAR(tip.segments[1].v[1], marks[2].cy, 1e-3);
    // The head's barbs stand 8 pixels behind the tip, 4 above and below.
    EXPECT_NEAR(tip.segments[0].v[0], marks[2].cx + 8, 1e-3);
    EXPECT_NEAR(std::fabs(tip.segments[0].v[1] - marks[2].cy), 4, 1e-3);
}

TEST(PlotRender, AHistogramOfTypedValuesSkipsAWordAmongThem) {
    // Values 2, 3, a word, 3 and 5 in three bins: the word is a missing
    // value, so the bins of width 1 from 2 count 1, 2 and 1 (the 5 on the
    // last bin's closed edge) around the centres 2.5, 3.5 and 4.5, which
    // markers at (2.5, 0) and (4.5, 0) pin; the axis names numbers, not
    // the texts of the cells.
    Sheet s;
    type_rows(s, {{"2", "2.5", "0"}, {"3", "4.5", "0"}, {"oops"}, {"3"}, {"5"}});
    const auto preview = tool_plot_render_preview(
        s.table,
        "[plot]\n[[layer]]\nmark = \"histogram\"\nbins = 3\naes = { x = \"D1:D5\" }\n"
        "[[layer]]\nmark = \"points\"\naes = { x = \"E1:E2\", y = \"F1:F2\" }\n",
        600, 400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    std::vector<plotdsl::prim::Rect> bars;
    std::vector<plotdsl::prim::Circle> marks;
    for (const plotdsl::Primitive& p : preview->built.primitives) {
        const auto* group = std::get_if<plotdsl::prim::Group>(&p);
        if (!group || !group->hover_serial) continue;
        if (const auto* rect = std::get_if<plotdsl::prim::Rect>(&group->children.at(0))) bars.push_back(*rect);
        if (const auto* circle = std::get_if<plotdsl::prim::Circle>(&group->children.at(0))) marks.push_back(*circle);
    }
    ASSERT_EQ(bars.size(), 3u);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NEAR(bars[1].height, 2 * bars[0].height, 1e-3);
    EXPECT_NEAR(bars[2].height, bars[0].height, 1e-3);
    EXPECT_NEAR(bars[0].x + bars[0].width / 2, marks[0].cx, 1e-3);
    EXPECT_NEAR(bars[2].x + bars[2].width / 2, marks[1].cx, 1e-3);
    for (const std::string& label : x_tick_labels(preview->svg)) EXPECT_NE(label, "oops");
}

TEST(PlotRender, AnAxisOfOneDayNamesIt) {
    // Every x of the plot on one day: the day stands in the middle of the
    // axis, under the marker or the histogram's one bar, as one number
    // would; the axis had no label at all.
    struct Case {
        std::vector<std::vector<std::string>> rows;
        const char* mark;
    };
    const Case cases[] = {
        {{{"2024-01-05", "1"}}, "points"},
        {{{"2024-01-05 12:00", "1"}}, "points"},
        {{{"2024-01-05", "1"}, {"2024-01-05", "2"}}, "histogram"},
    };
    static const std::regex tick(R"re(<text x="([^"]*)"[^>]*dominant-baseline="hanging">([^<]*)</text>)re");
    for (const Case& c : cases) {
        Sheet s;
        type_rows(s, c.rows);
        const auto preview = tool_plot_render_preview(
            s.table,
            std::string("[plot]\n[[layer]]\nmark = \"") + c.mark + "\"\naes = { x = \"D1:D2\", y = \"E1:E2\" }\n",
            600, 400, s.setting);
        ASSERT_TRUE(preview) << preview.message();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(preview->svg, m, tick)) << c.rows[0][0] << " " << c.mark;
        EXPECT_EQ(m[2], "Jan 05") << c.rows[0][0] << " " << c.mark;
        EXPECT_EQ(x_tick_labels(preview->svg).size(), 1u) << c.rows[0][0] << " " << c.mark;
        std::map<uint64_t, plotdsl::prim::Group> groups = row_groups(*preview);
        ASSERT_FALSE(groups.empty());
        const plotdsl::Primitive& mark = groups.begin()->second.children.at(0);
        const float centre = std::holds_alternative<plotdsl::prim::Circle>(mark)
                                 ? std::get<plotdsl::prim::Circle>(mark).cx
                                 : std::get<plotdsl::prim::Rect>(mark).x + std::get<plotdsl::prim::Rect>(mark).width / 2;
        EXPECT_NEAR(std::stof(m[1]), centre, 1e-2) << c.rows[0][0] << " " << c.mark;
    }
}

TEST(PlotRender, AMovingMeanRunsThroughMonthsTypedAsWords) {
    // Sales by month, the months typed as words and February's sales left
    // blank: the moving mean (the trailing 7 rows) is 1, 1, 3 and 13/3, at
    // the months one step apart, and the axis names the months. Read as
    // numbers the words were all missing and the line drew nothing.
    Sheet s;
    type_rows(s, {{"Jan", "1"}, {"Feb", ""}, {"Mar", "5"}, {"Apr", "7"}});
    const auto preview = tool_plot_render_preview(
        s.table, "[plot]\n[[layer]]\nmark = \"line\"\nstat = \"rolling\"\naes = { x = \"D1:D4\", y = \"E1:E4\" }\n",
        600, 400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    const plotdsl::prim::Polyline* line = nullptr;
    for (const plotdsl::Primitive& p : preview->built.primitives) {
        if (const auto* l = std::get_if<plotdsl::prim::Polyline>(&p)) line = l;
    }
    ASSERT_TRUE(line);
    ASSERT_EQ(line->points.size(), 4u);
    const auto& pts = line->points;
    EXPECT_NEAR(pts[1].x - pts[0].x, pts[2].x - pts[1].x, 1e-3);
    EXPECT_NEAR(pts[2].x - pts[1].x, pts[3].x - pts[2].x, 1e-3);
    EXPECT_NEAR(pts[1].y, pts[0].y, 1e-3);
    // Up the side: 3 is (3 - 1) / (13/3 - 1) = 0.6 of the way to 13/3.
    EXPECT_NEAR((pts[0].y - pts[2].y) / (pts[0].y - pts[3].y), 0.6, 1e-5);
    EXPECT_EQ(x_tick_labels(preview->svg), (std::vector<std::string>{"Jan", "Feb", "Mar", "Apr"}));
}

TEST(PlotRender, AnAreaAndAStreamOverMonthsTypedAsWordsFitTheirAxes) {
    // Months typed as words. The area sums January's two rows (2 + 3) into
    // one vertex of 5 above February's 1 and March's 2, all on the canvas;
    // its y axis was sized as if the months held no values, so January's
    // vertex stood a thousand pixels above the plot. The stream of A and B
    // stacks January's 2 and 4 about zero, A from -3 to -1 and B from -1 to
    // 3, inside its axis instead of pinned to the panel's bottom.
    Sheet s;
    type_rows(s, {{"Jan", "2", "A", "Jan", "2"},
                  {"Jan", "4", "B", "Jan", "3"},
                  {"Feb", "3", "A", "Feb", "1"},
                  {"Feb", "1", "B", "Mar", "2"}});
    const auto polygons = [&](const std::string& layer) {
        const auto preview = tool_plot_render_preview(s.table, "[plot]\n[[layer]]\n" + layer, 600, 400, s.setting);
        EXPECT_TRUE(preview) << preview.message();
        std::vector<plotdsl::prim::Polygon> out;
        if (!preview) return out;
        for (const plotdsl::Primitive& p : preview->built.primitives) {
            if (const auto* polygon = std::get_if<plotdsl::prim::Polygon>(&p)) out.push_back(*polygon);
        }
        return out;
    };
    const auto area = polygons("mark = \"area\"\naes = { x = \"G1:G4\", y = \"H1:H4\" }\n");
    ASSERT_EQ(area.size(), 1u);
    const auto& top = area[0].points;
    ASSERT_EQ(top.size(), 5u);  // Jan, Feb, Mar, then the baseline back
    for (const plotdsl::PlotPoint& p : top) {
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 400);
    }
    EXPECT_NEAR((top[1].y - top[0].y) / (top[2].y - top[0].y), 4.0 / 3.0, 1e-4);

    const auto stream =
        polygons("mark = \"stream\"\naes = { x = \"D1:D4\", y = \"E1:E4\", fill = \"F1:F4\" }\n");
    ASSERT_EQ(stream.size(), 2u);
    const auto& a = stream[0].points;  // January's upper edge first, its lower edge last
    const auto& b = stream[1].points;
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_NEAR(a[0].y, b[3].y, 1e-3);
    EXPECT_NEAR((a[0].y - b[0].y) / (a[3].y - b[0].y), 4.0 / 6.0, 1e-4);
}

TEST(PlotRender, TextsBeyondAZoomedAxisStayAtTheirValues) {
    // Labels a, bb and c at x = 1, 2.02 and 4 with x zoomed to 0 .. 2, and
    // markers at x = 1 and 2 to read the pixels by. "a" sits on its value;
    // "bb", just past the edge, at its real place 0.02 of a unit beyond it,
    // where the panel's clip cuts it; "c", a whole panel away, is not drawn.
    // All three stood on the panel's edge as if their values were 2.
    Sheet s;
    type_rows(s, {{"1", "1", "a", "1", "1"}, {"2.02", "3", "bb", "2", "3"}, {"4", "2", "c"}});
    for (const char* mark : {"text", "label"}) {
        const auto preview = tool_plot_render_preview(
            s.table,
            std::string("[plot]\n[coord_cartesian]\nxlim = [0, 2]\n[[layer]]\nmark = \"") + mark +
                "\"\nbackground = \"#eeeeee\"\naes = { x = \"D1:D3\", y = \"E1:E3\", label = \"F1:F3\" }\n"
                "[[layer]]\nmark = \"points\"\naes = { x = \"G1:G2\", y = \"H1:H2\" }\n",
            600, 400, s.setting);
        ASSERT_TRUE(preview) << preview.message();
        std::map<std::string, plotdsl::prim::Text> texts;
        std::vector<plotdsl::prim::Circle> marks;
        for (const plotdsl::Primitive& p : preview->built.primitives) {
            const auto* group = std::get_if<plotdsl::prim::Group>(&p);
            if (!group || !group->hover_serial) continue;
            for (const plotdsl::Primitive& child : group->children) {
                if (const auto* t = std::get_if<plotdsl::prim::Text>(&child)) texts[t->text] = *t;
                if (const auto* c = std::get_if<plotdsl::prim::Circle>(&child)) marks.push_back(*c);
            }
        }
        ASSERT_EQ(marks.size(), 2u) << mark;
        const float unit = marks[1].cx - marks[0].cx;
        ASSERT_TRUE(texts.count("a") && texts.count("bb")) << mark;
        EXPECT_FALSE(texts.count("c")) << mark;
        EXPECT_NEAR(texts["a"].x, marks[0].cx, 1e-3) << mark;
        EXPECT_NEAR(texts["a"].y, marks[0].cy, 1e-3) << mark;
        EXPECT_NEAR(texts["bb"].x, marks[1].cx + 0.02f * unit, 1e-2) << mark;
        EXPECT_NEAR(texts["bb"].y, marks[1].cy, 1e-3) << mark;
    }
}

TEST(PlotRender, AStreamBeyondAZoomedAxisKeepsItsShape) {
    // One series of 2, 2 and 6 at x = 1, 2 and 3, centred about zero, with
    // x zoomed to 1 .. 2.5; markers at (1, 1) and (2, 3) to read the pixels
    // by. The band's corners at x = 3 stay at their values, +3 and -3,
    // beyond the panel's right edge, so its edges cross that edge at +2
    // and -2; pinned to the edge, the band rose there to +3 and -3 at once.
    Sheet s;
    type_rows(s, {{"1", "2", "A", "1", "1"}, {"2", "2", "A", "2", "3"}, {"3", "6", "A"}});
    const auto preview = tool_plot_render_preview(
        s.table,
        "[plot]\n[coord_cartesian]\nxlim = [1, 2.5]\n[[layer]]\nmark = \"stream\"\n"
        "aes = { x = \"D1:D3\", y = \"E1:E3\", fill = \"F1:F3\" }\n"
        "[[layer]]\nmark = \"points\"\naes = { x = \"G1:G2\", y = \"H1:H2\" }\n",
        600, 400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    std::vector<plotdsl::prim::Polygon> bands;
    std::vector<plotdsl::prim::Circle> marks;
    for (const plotdsl::Primitive& p : preview->built.primitives) {
        if (const auto* band = std::get_if<plotdsl::prim::Polygon>(&p)) bands.push_back(*band);
        const auto* group = std::get_if<plotdsl::prim::Group>(&p);
        if (!group || !group->hover_serial) continue;
        if (const auto* c = std::get_if<plotdsl::prim::Circle>(&group->children.at(0))) marks.push_back(*c);
    }
    ASSERT_EQ(bands.size(), 1u);
    ASSERT_EQ(marks.size(), 2u);
    const float x_unit = marks[1].cx - marks[0].cx;        // pixels per 1 of x
    const float y_unit = (marks[1].cy - marks[0].cy) / 2;  // pixels per 1 of y (negative: up)
    const auto pixel = [&](float x, float y) {
        return plotdsl::PlotPoint{marks[0].cx + (x - 1) * x_unit, marks[0].cy + (y - 1) * y_unit};
    };
    const auto has = [&](plotdsl::PlotPoint want) {
        for (const plotdsl::PlotPoint& p : bands[0].points) {
            if (std::fabs(p.x - want.x) < 1e-2 && std::fabs(p.y - want.y) < 1e-2) return true;
        }
        return false;
    };
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{1, 1}, {2, 1}, {3, 3}, {3, -3}, {2, -1}, {1, -1}}) {
        EXPECT_TRUE(has(pixel(x, y))) << x << ", " << y;
    }
}

TEST(PlotRender, WaterfallStepsBeyondAZoomedAxisStayAtTheirPlaces) {
    // Steps 10, 5, -3, 4 and 2 at x = 0 .. 4 with x zoomed to 0 .. 2.7:
    // the bars of x = 0, 1 and 2 stand a step apart; the bar of x = 3
    // (0.8 of a step wide, from 2.6 to 3.4) sits at its own place, where the
    // panel's edge cuts it, and the bar of x = 4 lies wholly beyond it and
    // is not drawn. Pinned to the edge, both stood there on top of one
    // another. The running total still climbs through them: the bar of 3
    // rises from 12 to 16.
    Sheet s;
    type_rows(s, {{"0", "10"}, {"1", "5"}, {"2", "-3"}, {"3", "4"}, {"4", "2"}});
    const auto preview = tool_plot_render_preview(
        s.table,
        "[plot]\n[coord_cartesian]\nxlim = [0, 2.7]\n[[layer]]\nmark = \"waterfall\"\nconnector = true\n"
        "aes = { x = \"D1:D5\", y = \"E1:E5\" }\n",
        600, 400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    std::map<uint64_t, plotdsl::prim::Rect> bars;
    for (const auto& [row, group] : row_groups(*preview)) {
        for (const plotdsl::Primitive& child : group.children) {
            if (const auto* rect = std::get_if<plotdsl::prim::Rect>(&child)) bars[row] = *rect;
        }
    }
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_FALSE(bars.count(4));
    const float step = bars[1].x - bars[0].x;
    ASSERT_GT(step, 0);
    EXPECT_NEAR(bars[0].width, 0.8f * step, 1e-3);
    EXPECT_NEAR(bars[2].x, bars[0].x + 2 * step, 1e-2);
    EXPECT_NEAR(bars[3].x, bars[0].x + 3 * step, 1e-2);
    // Heights in units of the first bar's 10: the bar of 3 spans 12 to 16.
    const float unit = bars[0].height / 10;
    EXPECT_NEAR(bars[3].height, 4 * unit, 1e-2);
    EXPECT_NEAR(bars[3].y, bars[0].y + bars[0].height - 16 * unit, 1e-2);
}

TEST(PlotRender, SegmentsAndSpokesBeyondAZoomedAxisKeepTheirEnds) {
    // With x zoomed to 0 .. 5 and y to 0 .. 10: a segment with a head from
    // (0, 0) to (10, 10), leaving the panel through (5, 5) on its right
    // edge, and a spoke from (0, 0) at angle 0 and radius 10, level to
    // (10, 0). Both ends lie beyond the panel at their real places, where
    // the panel's clip hides them, not pinned to its edge. Points at (0, 0)
    // and (5, 5) mark the pixels.
    Sheet s;
    type_rows(s, {{"0", "0", "10", "10", "0", "10", "0", "0"}, {"", "", "", "", "", "", "5", "5"}});
    const auto preview = tool_plot_render_preview(
        s.table,
        "[plot]\n[coord_cartesian]\nxlim = [0, 5]\nylim = [0, 10]\n"
        "[[layer]]\nmark = \"segment\"\narrow = true\n"
        "aes = { x = \"D1:D1\", y = \"E1:E1\", xend = \"F1:F1\", yend = \"G1:G1\" }\n"
        "[[layer]]\nmark = \"spoke\"\naes = { x = \"D1:D1\", y = \"E1:E1\", angle = \"H1:H1\", radius = \"I1:I1\" }\n"
        "[[layer]]\nmark = \"points\"\naes = { x = \"J1:J2\", y = \"K1:K2\" }\n",
        600, 400, s.setting);
    ASSERT_TRUE(preview) << preview.message();
    std::vector<plotdsl::prim::Group> lines;
    std::vector<plotdsl::prim::Circle> marks;
    for (const plotdsl::Primitive& p : preview->built.primitives) {
        const auto* group = std::get_if<plotdsl::prim::Group>(&p);
        if (!group || !group->hover_serial) continue;
        if (group->layer_index < 2) lines.push_back(*group);
        if (const auto* circle = std::get_if<plotdsl::prim::Circle>(&group->children.at(0))) marks.push_back(*circle);
    }
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(marks.size(), 2u);
    // x = 10 and y = 10 lie twice as far from 0 as 5 does.
    const double far_x = 2 * marks[1].cx - marks[0].cx, far_y = 2 * marks[1].cy - marks[0].cy;
    const auto segment = std::get<plotdsl::prim::Line>(lines[0].children.at(0));
    EXPECT_NEAR(segment.x1, marks[0].cx, 1e-3);
    EXPECT_NEAR(segment.y1, marks[0].cy, 1e-3);
    EXPECT_NEAR(segment.x2, far_x, 1e-2);
    EXPECT_NEAR(segment.y2, far_y, 1e-2);
    // Its head at the real tip.
    ASSERT_EQ(lines[0].children.size(), 2u);
    const auto& head = std::get<plotdsl::prim::Polygon>(lines[0].children[1]);
    ASSERT_EQ(head.points.size(), 3u);
    EXPECT_NEAR(head.points[0].x, far_x, 1e-2);
    EXPECT_NEAR(head.points[0].y, far_y, 1e-2);
    const auto spoke = std::get<plotdsl::prim::Line>(lines[1].children.at(0));
    EXPECT_NEAR(spoke.x1, marks[0].cx, 1e-3);
    EXPECT_NEAR(spoke.y1, marks[0].cy, 1e-3);
    EXPECT_NEAR(spoke.x2, far_x, 1e-2);
    EXPECT_NEAR(spoke.y2, marks[0].cy, 1e-2);
}

}  // namespace
}  // namespace vantorix
