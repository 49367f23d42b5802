// plot-render: draws a plot document over the cells of a CSV file and writes
// <out>.svg and <out>.png, so that a plot can be seen without the
// application. Usage: plot-render plot.toml data.csv out
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/builder/plot_build.h"
#include "plotdsl/data/csv_source.h"
#include "plotdsl/draw/rasterize.h"
#include "plotdsl/draw/svg_writer.h"

namespace {

// Runs one plot from files to files: it reads the document and the CSV, builds the plot, writes it
// as SVG and rasterises that same SVG text into the PNG. Each step needs the result of the one
// before, and the first failure ends the run through fail with a message on stderr and exit code
// 1.
std::optional<std::string> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty string; nullopt means only that the file could not be opened.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const void* data, std::size_t size) {
    // If the open fails, the stream is already in a failed state, the write does nothing and the
    // result is false.
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "plot-render: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is the program itself, so three arguments make a count of 4.
    if (argc != 4) return fail("usage: plot-render plot.toml data.csv out");
    const auto document = read_file(argv[1]);
    if (!document) return fail(std::string("cannot read ") + argv[1]);
    const auto csv = read_file(argv[2]);
    if (!csv) return fail(std::string("cannot read ") + argv[2]);
    const plotdsl::CsvSource source = plotdsl::CsvSource::parse(*csv);
    auto built = plotdsl::build_plot_document(*document, source);
    if (!built) return fail(std::string(plotdsl::kPlotBuildErrorPrefix) + built.message());
    const std::string svg = plotdsl::plot_to_svg(*built);
    const std::string stem = argv[3];
    // Written before the rasterising, so the SVG remains on disk when the PNG step fails.
    if (!write_file(stem + ".svg", svg.data(), svg.size())) return fail("cannot write " + stem + ".svg");
    // The plot's size is rounded to whole pixels for the raster: 400.5 becomes 401.
    const auto width = static_cast<std::uint32_t>(std::lround(built->width));
    const auto height = static_cast<std::uint32_t>(std::lround(built->height));
    const plotdsl::RasterResult png = plotdsl::svg_rasterize(svg, width, height);
    if (const auto* ok = std::get_if<plotdsl::raster::Png>(&png)) {
        if (!write_file(stem + ".png", ok->bytes.data(), ok->bytes.size())) {
            return fail("cannot write " + stem + ".png");
        }
        // The names go to stdout only once both files are written.
        std::printf("%s.svg\n%s.png\n", stem.c_str(), stem.c_str());
        return 0;
    }
    if (const auto* e = std::get_if<plotdsl::raster::ParseError>(&png)) return fail("rasterising: " + e->message);
    return fail("rasterising failed");
}
