// Sankey, chord, dumbbell, bump and map bubble plots rendered by
// plot-render from one CSV file, as a user renders them: the SVG's bands,
// dots and labels per plot, and a log without layers left undrawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace plotdsl
