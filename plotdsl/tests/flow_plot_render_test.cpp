// Sankey, chord, dumbbell, bump and map bubble plots rendered by
// plot-render from one CSV file, as a user renders them: the SVG's bands,
// dots and labels per plot, and a log without layers left undrawn; and a
// sorted dumbbell built from a CSV text, its labels beside their own rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"

namespace plotdsl {
namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Expected {
    std::string xpath;
    std::size_t count;
};

struct FlowPlot {
    std::string name;  // flow_<name>.toml
    std::vector<Expected> elements;
};

TEST(FlowPlotRender, BandsDotsAndLabelsFromACsv) {
    const std::string hover_group = "//g[starts-with(@id, 'g-')]";
    const std::vector<FlowPlot> plots = {
        {"sankey",
         {{hover_group + "/path", 3},            // one band per flow
          {"//rect[@fill='#123456']", 3},        // nodes A, B, C
          {"//text[@fill='#654321']", 3}}},      // their labels
        {"chord",
         {{"//path[@stroke='#c2ad8a']", 3},      // edges
          {"//circle[@fill='#1f3a5f']", 3},      // nodes
          {"//text[@fill='#654321']", 3}}},      // labels
        {"dumbbell",
         {{hover_group + "/line[@stroke='#777001']", 3},
          {hover_group + "/circle[@fill='#e34a33']", 3},
          {hover_group + "/circle[last()][@fill='#4292c6']", 3}}},  // the start dot on top
        {"bump",
         {{"//path[@fill='none'][@stroke-width='2']", 3},  // one curve per team
          {hover_group + "/circle", 6},                    // a dot per team and round
          {"//text[@font-size='13.333333']", 3}}},         // the teams' names at the right
        {"geo_points",
         {{"//circle[@fill='#ff00ff'][@stroke='#000000']", 3},  // one bubble per city
          {"//circle[@fill='#ff00ff'][@r='8']", 1},
          {"//circle[@fill='#ff00ff'][@r='3']", 1}}},
    };
    const std::filesystem::path data = VX_PLOTDSL_TEST_DATA;
    for (const FlowPlot& plot : plots) {
        const std::filesystem::path out =
            std::filesystem::temp_directory_path() / ("vx_flow_" + std::to_string(::getpid()) + "_" + plot.name);
        std::filesystem::remove(out.string() + ".svg");
        const std::string log_path = out.string() + ".log";
        const std::string command = std::string("'") + VX_PLOT_RENDER + "' '" +
                                    (data / ("flow_" + plot.name + ".toml")).string() + "' '" +
                                    (data / "flow_layers.csv").string() + "' '" + out.string() +
                                    "' >/dev/null 2>'" + log_path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << plot.name << ": " << read_text(log_path);
        const std::string log = read_text(log_path);
        EXPECT_EQ(log.find("is not drawn yet"), std::string::npos) << plot.name << ": " << log;

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(read_text(out.string() + ".svg").c_str())) << plot.name;
        const pugi::xml_node svg = doc.child("svg");
        for (const Expected& e : plot.elements) {
            EXPECT_EQ(svg.select_nodes(e.xpath.c_str()).size(), e.count) << plot.name << " " << e.xpath;
        }
    }
    // The bump's ranks: P ends first, Q last, with the names in team order.
    pugi::xml_document bump;
    const std::filesystem::path bump_svg =
        std::filesystem::temp_directory_path() / ("vx_flow_" + std::to_string(::getpid()) + "_bump.svg");
    ASSERT_TRUE(bump.load_string(read_text(bump_svg).c_str()));
    std::vector<std::string> names;
    std::vector<double> ys;
    for (const pugi::xpath_node& t : bump.select_nodes("//text[@font-size='13.333333']")) {
        names.push_back(t.node().text().get());
        ys.push_back(t.node().attribute("y").as_double());
    }
    ASSERT_EQ(names, (std::vector<std::string>{"P", "Q", "R"}));
    EXPECT_LT(ys[0], ys[2]);  // rank 3 above rank 2
    EXPECT_LT(ys[2], ys[1]);  // rank 2 above rank 1
}

TEST(FlowPlotRender, DumbbellCategoryLabelsNameTheRowsDrawnBesideThem) {
    // Three categories whose sorted orders differ from the sheet's. Each
    // category label must stand level with the dumbbell of its own row: the
    // start and end dots beside a label, read as that row's start and end
    // values, must give every label the same pixels-per-unit line.
    const CsvSource csv = CsvSource::parse("name,start,end\nA,1,9\nB,4,5\nC,2,3\n");
    const std::map<std::string, std::pair<double, double>> rows = {{"A", {1, 9}}, {"B", {4, 5}}, {"C", {2, 3}}};
    for (const char* sort : {"original", "start", "end", "change", "CHANGE_SIGNED"}) {
        auto built = build_plot_document(std::string("[[layer]]\nmark = \"dumbbell\"\nsort = \"") + sort +
                                             "\"\naes = { y = \"A2:A4\", xmin = \"B2:B4\", xmax = \"C2:C4\" }\n",
                                         csv);
        ASSERT_TRUE(built) << built.message();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(plot_to_svg(*built).c_str()));
        struct Drawn {
            double start_x, end_x, y;
        };
        std::vector<Drawn> drawn;
        for (const pugi::xpath_node& g : doc.select_nodes("//g[starts-with(@id, 'g-')]")) {
            const pugi::xml_node start = g.node().last_child();  // the start dot is drawn on top
            const pugi::xml_node end = g.node().child("circle");
            drawn.push_back({start.attribute("cx").as_double(), end.attribute("cx").as_double(),
                             start.attribute("cy").as_double()});
        }
        ASSERT_EQ(drawn.size(), 3u) << sort;
        std::vector<std::pair<double, double>> lines;  // (pixel of 0, pixels per unit) per label
        for (const auto& [name, values] : rows) {
            const std::string path = "//text[text()='" + name + "']";
            const pugi::xpath_node label = doc.select_node(path.c_str());
            ASSERT_TRUE(label) << sort << " " << name;
            const double y = label.node().attribute("y").as_double();
            const auto beside =
                std::find_if(drawn.begin(), drawn.end(), [&](const Drawn& d) { return std::abs(d.y - y) < 0.5; });
            ASSERT_NE(beside, drawn.end()) << sort << " " << name << " has no dumbbell beside it";
            const double per_unit = (beside->end_x - beside->start_x) / (values.second - values.first);
            lines.emplace_back(beside->start_x - per_unit * values.first, per_unit);
        }
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_NEAR(lines[i].first, lines[0].first, 0.01) << sort;
            EXPECT_NEAR(lines[i].second, lines[0].second, 0.001) << sort;
        }
    }
}

}  // namespace
}  // namespace plotdsl
