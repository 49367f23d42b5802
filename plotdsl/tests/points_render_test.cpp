// Points layers of a few thousand rows rendered from a CSV text, as a user
// renders them: size, fill and outline encodings, missing and NA values,
// flipped axes with limits, dates, a line beneath, facets and tooltips. Each
// plot's SVG must keep the exact bytes it had when every row was its own
// group (its length and FNV-1a digest are recorded below), and the plot
// keeps one hit region, one hover datum and one data mark per drawn row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plotdsl/builder/plot_build.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/parse/toml_parser.h"

namespace plotdsl {
namespace {

constexpr int kPointsRenderRows = 3000;

// Row 1 names the columns; rows 2 to 3001 hold the data. Every 50th x is
// empty and every 71st reads "NA"; some sizes are not positive, so that
// the size scale skips them.
std::string points_render_csv() {
    static constexpr std::string_view kKinds[] = {"alpha", "beta", "gamma", "delta"};
    static constexpr std::string_view kShades[] = {"#aa3300", "#0033aa", "#33aa00"};
    std::string csv = "x,y,size,kind,grp,day,shade\n";
    for (int i = 1; i <= kPointsRenderRows; ++i) {
        const std::string x = i % 50 == 0 ? "" : i % 71 == 0 ? "NA" : std::to_string(i % 97 - 5);
        char line[128];
        std::snprintf(line, sizeof line, "%s,%d.%d,%d,%s,%s,2024-%02d-%02d,%s\n", x.c_str(), (i * 37) % 1000 - 20,
                      (i % 4) * 25, (i * 13) % 60 - 3, kKinds[i % 4].data(), i % 2 == 0 ? "p" : "q", 1 + i % 12,
                      1 + i % 28, kShades[i % 3].data());
        csv += line;
    }
    return csv;
}

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

struct RenderCase {
    const char* name;
    const char* layers;       // the plot text after its [plot] table
    const char* facet;        // a facet variable, or null
    std::size_t svg_size;     // the SVG as each row's own group wrote it
    std::uint64_t svg_fnv;
    std::size_t drawn;        // hit regions and data marks
    std::size_t held_as_rows; // layers held as marker rows
};

const RenderCase kPointsRenderCases[] = {
    {"hover_and_tooltip",
     "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3001\", y = \"B2:B3001\" }\n"
     "tooltip = \"{x}, {y}\"\nhover_color = \"#ff0000\"\nhover_size = 9\n",
     nullptr, 352136, 0x3a8f6b28870d869ull, 2898, 1},
    {"size_fill_alpha_outline",
     "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3001\", y = \"B2:B3001\", size = \"C2:C3001\", "
     "fill = \"D2:D3001\" }\nalpha = 0.6\nstroke = \"#222222\"\nstroke_width = 0.5\n",
     nullptr, 478197, 0xffe034a249f2218bull, 2898, 1},
    {"row_colours",
     "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3001\", y = \"B2:B3001\", fill = \"G2:G3001\", "
     "stroke = \"G2:G3001\" }\nsize = 5\n",
     nullptr, 360830, 0x478477e21e5a007ull, 2898, 1},
    // x runs up the side over its limits: the 1288 rows whose x lies in
    // -1 ... 41 (the limits and the cull margin of a point) are drawn.
    {"flipped_with_limits",
     "coord_flip = true\n[scale.x]\nlimits = [0, 40]\n[[layer]]\nmark = \"points\"\n"
     "aes = { x = \"A2:A3001\", y = \"B2:B3001\" }\n",
     nullptr, 154567, 0xfc4ce8de721f2808ull, 1288, 1},
    {"dates_over_a_line",
     "[[layer]]\nmark = \"line\"\naes = { x = \"F2:F3001\", y = \"B2:B3001\" }\n"
     "[[layer]]\nmark = \"points\"\naes = { x = \"F2:F3001\", y = \"B2:B3001\" }\ntooltip = \"{y}\"\n",
     nullptr, 411419, 0x9b1699d69548cac6ull, 3000, 1},
    // Each panel's half of the rows stays below the marker rows' size.
    {"faceted", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3001\", y = \"B2:B3001\", grp = \"E2:E3001\", "
                "fill = \"D2:D3001\" }\n",
     "grp", 361710, 0x7241af1db3c10157ull, 2898, 0},
    // Only circles are held as rows.
    {"triangles", "[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3001\", y = \"B2:B3001\" }\nshape = \"triangle\"\n",
     nullptr, 412713, 0xfb49ac1ced33c3fbull, 0, 0},
};

// Marker rows anywhere in the tree.
std::size_t marker_rows_in(const std::vector<Primitive>& list) {
    std::size_t n = 0;
    for (const Primitive& p : list) {
        if (std::holds_alternative<prim::MarkerRows>(p)) ++n;
        if (const auto* g = std::get_if<prim::Group>(&p)) n += marker_rows_in(g->children);
    }
    return n;
}

TEST(PointsRender, LargeLayersKeepTheirSvgBytesAndHitRegions) {
    const CsvSource source = CsvSource::parse(points_render_csv());
    for (const RenderCase& c : kPointsRenderCases) {
        SCOPED_TRACE(c.name);
        auto spec = plot_parse(std::string(c.layers) + "[plot]\nwidth = 480\nheight = 320\n");
        ASSERT_TRUE(spec) << spec.message();
        if (c.facet) spec->facet = FacetWrap{2, std::nullopt, {c.facet}, false};
        auto built = plot_build(*spec, source);
        ASSERT_TRUE(built) << built.message();
        const std::string svg = plot_to_svg(*built);
        EXPECT_EQ(svg.size(), c.svg_size);
        EXPECT_EQ(fnv1a(svg), c.svg_fnv) << "size " << svg.size() << " fnv 0x" << std::hex << fnv1a(svg) << std::dec
                                         << " hits " << built->hit_regions.size() << " marks " << built->data_marks;
        EXPECT_EQ(built->hit_regions.size(), c.drawn);
        EXPECT_EQ(marker_rows_in(built->primitives), c.held_as_rows);
        if (c.held_as_rows) EXPECT_EQ(built->hover_data.size(), c.drawn);
        EXPECT_EQ(built->data_marks, c.drawn + (std::string_view(c.name) == "dates_over_a_line" ? 1 : 0));
    }
}

}  // namespace
}  // namespace plotdsl
