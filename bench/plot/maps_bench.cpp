// Maps on the user's path.
// BM_ChoroplethCounties: a country:USA choropleth of 3,000 rows keyed by
//   county FIPS codes (every third one written as a number would be, without
//   its leading zero), from region resolution through the domains, the layer
//   dispatch and the SVG text; budget 100 ms, at most 66 paths.
// BM_WorldMap: the world base map with its continent borders, resolved,
//   fitted, drawn and written as SVG; budget 30 ms.
// BM_LoadUserGeo: a generated 20 MB .geojson.gz through geojson_load, set
//   against zlib inflating the same file in the same run (the ratio).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fmt/format.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/scale_engine.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/geo/region.h"
#include "plotdsl/geo/user_geo.h"
#include "plotdsl/parse/toml_parser.h"

namespace {

using namespace plotdsl;
namespace fs = std::filesystem;

template <class F>
double seconds_for(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

PlotSpec parse(const std::string& text) { return std::move(*plot_parse(text)); }

// What a map plot's build does before its layers: resolve the region, fit
// it into a 960 x 600 canvas's panel.
struct FittedMap {
    geo::GeoContext region;
    PanelFrame panel;
    BuiltPlot plot;
};

FittedMap fit(const PlotSpec& spec) {
    FittedMap m{*geo::resolve_region(spec), {}, {}};
    const ScaleDomains d = scale_engine::compute_domains(spec, {}, &m.region);
    m.panel = scale_engine::finalize_domains(spec, d, {40, 20, 880, 560});
    m.plot.width = 960;
    m.plot.height = 600;
    return m;
}

void BM_ChoroplethCounties(benchmark::State& state) {
    const PlotSpec spec = parse("[geo]\nregion = \"country:USA\"\n[[layer]]\nmark = \"geo_choropleth\"\n");
    const geo::BoundaryTable& counties = geo::us_county_table();
    DataColumn::Texts keys;
    std::vector<double> values;
    for (std::size_t i = 0; i < 3000; ++i) {
        std::string id(*geo::table_string(counties, geo::table_record(counties, i % counties.feature_count).id));
        if (i % 3 == 0) id = fmt::format("{}", std::stoll(id));
        keys.emplace_back(std::move(id));
        values.push_back(static_cast<double>((i * 7919) % 1000));
    }
    DataFrame data;
    data.insert("feature_id", text_column(keys));
    data.insert("value", number_column(values));
    const PlotStyle style;
    std::size_t paths = 0, bytes = 0;
    for (auto _ : state) {
        FittedMap m = fit(spec);
        m.plot.primitives = layers_build(spec.layers[0], data, m.panel, style, 0, &m.region, false);
        const std::string svg = plot_to_svg(m.plot);
        paths = m.plot.primitives.size();
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["paths"] = static_cast<double>(paths);
    state.counters["svg_bytes"] = static_cast<double>(bytes);
    state.counters["budget_ms"] = 100;
}
BENCHMARK(BM_ChoroplethCounties)->Unit(benchmark::kMillisecond);

void BM_WorldMap(benchmark::State& state) {
    const PlotSpec spec = parse("[geo]\nregion = \"world\"\n");
    std::size_t bytes = 0;
    for (auto _ : state) {
        FittedMap m = fit(spec);
        m.plot.primitives = geo::geo_region_outlines(geo::MapStyle::defaults(), m.panel, m.region);
        const std::string svg = plot_to_svg(m.plot);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["svg_bytes"] = static_cast<double>(bytes);
    state.counters["budget_ms"] = 30;
}
BENCHMARK(BM_WorldMap)->Unit(benchmark::kMillisecond);

// About 20 MB compressed: polygons of pseudo-random points, which deflate
// poorly, as real coordinates do.
fs::path generated_geojson_gz() {
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / fmt::format("vx-bench-geo-{}.geojson.gz", ::getpid());
        gzFile f = gzopen(p.c_str(), "wb6");
        gzputs(f, "{\"type\":\"FeatureCollection\",\"features\":[");
        std::uint64_t seed = 88172645463325252ull;
        const auto next = [&] {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return static_cast<double>(seed % 1000000000ull) / 1e9;
        };
        std::string feature;
        for (int i = 0; gzoffset(f) < 20 * 1000 * 1000; ++i) {
            const double cx = -170 + 340 * next(), cy = -80 + 160 * next();
            feature = fmt::format("{}{{\"type\":\"Feature\",\"id\":\"f{}\",\"properties\":{{\"name\":\"Region {}\"}},"
                                  "\"geometry\":{{\"type\":\"Polygon\",\"coordinates\":[[",
                                  i ? "," : "", i, i);
            std::string first;
            for (int k = 0; k < 200; ++k) {
                const std::string point = fmt::format("[{:.6f},{:.6f}]", cx + 5 * next(), cy + 5 * next());
                if (k == 0) first = point;
                feature += point;
                feature += ',';
            }
            feature += first + "]]}}";
            gzwrite(f, feature.data(), static_cast<unsigned>(feature.size()));
        }
        gzputs(f, "]}");
        gzclose(f);
        return p;
    }();
    return path;
}

void BM_LoadUserGeo(benchmark::State& state) {
    const fs::path file = generated_geojson_gz();
    std::size_t features = 0;
    double load_s = 0, inflate_s = 0;
    for (auto _ : state) {
        load_s += seconds_for([&] {
            const geo::UserGeoSet set = geo::geojson_load(file.parent_path(), file, true);
            features = set.features.size();
            benchmark::DoNotOptimize(set.features.data());
        });
        inflate_s += seconds_for([&] {
            gzFile f = gzopen(file.c_str(), "rb");
            std::vector<char> buffer(1 << 15);
            std::size_t total = 0;
            for (int n; (n = gzread(f, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;) total += n;
            gzclose(f);
            benchmark::DoNotOptimize(total);
        });
    }
    state.counters["compressed_mb"] = static_cast<double>(fs::file_size(file)) / 1e6;
    state.counters["features"] = static_cast<double>(features);
    state.counters["load_ms"] = 1000 * load_s / static_cast<double>(state.iterations());
    state.counters["inflate_ms"] = 1000 * inflate_s / static_cast<double>(state.iterations());
    state.counters["ratio_vs_inflate"] = load_s / inflate_s;
}
BENCHMARK(BM_LoadUserGeo)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
