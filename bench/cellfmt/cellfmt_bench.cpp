// Cost of showing one cell through a number-format code: a million display
// texts per iteration through the per-thread cached path (code text in),
// through a NumberFormat compiled once as a style would hold it, and, for
// comparison, compiling the code again for every cell.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "datatable/render/format.h"
#include "sheetcore/value.h"

namespace {

using datatable::render::NumberFormat;
using datatable::render::format_with_number_format;

constexpr std::size_t kValues = 1'000'000;

const char* const kCodes[] = {"#,##0.00", "0.00%", "yyyy-mm-dd hh:mm", "# ?/?"};

// Display texts (12 significant digits, as cells show them) of values that
// suit each code: amounts, ratios, date-time serials, small quantities.
const std::vector<std::string>& texts(int code) {
    static std::vector<std::string> sets[4];
    std::vector<std::string>& set = sets[code];
    if (!set.empty()) return set;
    std::mt19937_64 rng(7 + code);
    std::uniform_real_distribution<double> amounts(-1e7, 1e7);
    std::uniform_real_distribution<double> ratios(0, 1);
    std::uniform_real_distribution<double> serials(36526, 54789);  // 2000 to 2049
    std::uniform_real_distribution<double> quantities(0, 100);
    set.reserve(kValues);
    for (std::size_t i = 0; i < kValues; ++i) {
        double x = 0;
        switch (code) {
            case 0: x = amounts(rng); break;
            case 1: x = ratios(rng); break;
            case 2: x = serials(rng); break;
            default: x = quantities(rng); break;
        }
        set.push_back(sheetcore::format_number(x, 12));
    }
    return set;
}

void per_value(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
    state.SetLabel(kCodes[state.range(0)]);
    // Seconds per value (printed with an SI prefix: "52n" is 52 ns).
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(kValues),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CellFormatCached(benchmark::State& state) {
    const char* code = kCodes[state.range(0)];
    const auto& in = texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& t : in) {
            std::string shown = format_with_number_format(t, code);
            benchmark::DoNotOptimize(shown);
        }
    }
    per_value(state);
}
BENCHMARK(BM_CellFormatCached)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_CellFormatCompiled(benchmark::State& state) {
    const NumberFormat format = NumberFormat::compile(kCodes[state.range(0)]);
    const auto& in = texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& t : in) {
            std::string shown = format_with_number_format(t, format);
            benchmark::DoNotOptimize(shown);
        }
    }
    per_value(state);
}
BENCHMARK(BM_CellFormatCompiled)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_CellFormatRecompiled(benchmark::State& state) {
    const char* code = kCodes[state.range(0)];
    const auto& in = texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& t : in) {
            std::string shown = format_with_number_format(t, NumberFormat::compile(code));
            benchmark::DoNotOptimize(shown);
        }
    }
    per_value(state);
}
BENCHMARK(BM_CellFormatRecompiled)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
