// Reading plot documents: 10,000 generated documents of about 40 lines
// (three layers with flat keys and a [layer.aes] table, [scale.x],
// [scale.fill] and a theme table). The plot editor re-reads its text on
// every change, so the figure that matters is the time per document against
// a 16.7 ms frame, and against toml++'s parse alone of the same texts, which
// is measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "plotdsl/parse/toml_parser.h"

namespace {

constexpr int kDocuments = 10000;
constexpr double kFrameMicros = 16700.0;

const char* const kMarks[] = {"point", "line", "bars", "area", "smooth", "boxplot", "text"};
const char* const kPalettes[] = {"Set1", "Dark2", "Blues", "Paired", "Spectral"};

// Even documents name their theme, odd ones give a theme table with a base
// and two overrides.
std::string make_document(int i) {
    const std::string n = std::to_string(100 + i % 900);
    std::string doc;
    if (i % 2 == 0) doc += "theme = \"vantor_light\"\n\n";
    doc += "[plot]\ntitle = \"Document " + std::to_string(i) + "\"\nwidth = " +
           std::to_string(600 + i % 200) + "\nheight = 400\nx = \"Data!A2:A" + n + "\"\n\n";
    for (int l = 0; l < 3; ++l) {
        const std::string col(1, static_cast<char>('B' + l));
        doc += "[[layer]]\nmark = \"";
        doc += kMarks[(i + l) % 7];
        doc += "\"\ny = \"Data!" + col + "2:" + col + n + "\"\n";
        doc += "alpha = 0." + std::to_string(3 + l) + "\n";
        doc += "[layer.aes]\nfill = \"Data!E2:E" + n + "\"\nlabel = \"Data!F2:F" + n + "\"\n\n";
    }
    doc += "[scale.x]\nlimits = [0, " + std::to_string(i % 1000) + "]\nn_breaks = 6\nlabels_format = \"comma\"\n\n";
    doc += "[scale.fill]\ntype = \"brewer\"\npalette = \"";
    doc += kPalettes[i % 5];
    doc += "\"\ndirection = -1\n";
    if (i % 2 == 1) doc += "\n[theme]\nbase = \"vantor_dark\"\ngrid_color = \"#dddddd\"\nfont_size = 11\n";
    return doc;
}

const std::vector<std::string>& documents() {
    static const std::vector<std::string> docs = [] {
        std::vector<std::string> out;
        out.reserve(kDocuments);
        for (int i = 0; i < kDocuments; ++i) out.push_back(make_document(i));
        return out;
    }();
    return docs;
}

template <class F>
double seconds_for(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PlotParse(benchmark::State& state) {
    const auto& docs = documents();
    double plot_seconds = 0;
    double toml_seconds = 0;
    std::size_t lines = 0;
    for (const std::string& doc : docs) {
        for (char c : doc) lines += c == '\n';
    }
    for (auto _ : state) {
        const double s = seconds_for([&] {
            for (const std::string& doc : docs) {
                auto parsed = plotdsl::plot_parse(doc);
                if (!parsed || parsed->layers.size() != 3) state.SkipWithError("document did not read");
                benchmark::DoNotOptimize(parsed);
            }
        });
        state.SetIterationTime(s);
        plot_seconds += s;
        toml_seconds += seconds_for([&] {
            for (const std::string& doc : docs) {
                auto table = toml::parse(doc);
                benchmark::DoNotOptimize(table);
            }
        });
    }
    const double n = static_cast<double>(state.iterations()) * kDocuments;
    const double us_per_doc = plot_seconds * 1e6 / n;
    const double toml_us_per_doc = toml_seconds * 1e6 / n;
    state.counters["lines_per_doc"] = static_cast<double>(lines) / kDocuments;
    state.counters["us_per_doc"] = us_per_doc;
    state.counters["toml_us_per_doc"] = toml_us_per_doc;
    state.counters["ratio_vs_toml"] = us_per_doc / toml_us_per_doc;
    state.counters["frame_share_pct"] = us_per_doc / kFrameMicros * 100.0;
}
BENCHMARK(BM_PlotParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
