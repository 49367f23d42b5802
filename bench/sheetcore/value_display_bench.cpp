// Throughput of format_number and Value::display over a mix of numbers and
// of every kind of value.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "sheetcore/format_value.h"
#include "sheetcore/numfmt_ast.h"
#include "sheetcore/value.h"

namespace {

// The generator has a fixed seed, so each call yields the same 4096 values and runs stay
// comparable.
std::vector<double> numbers() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> frac(-1e6, 1e6);
    std::uniform_int_distribution<int> ints(-100000, 100000);
    std::vector<double> v;
    for (int i = 0; i < 4096; ++i) {
        switch (i % 4) {
            case 0: v.push_back(ints(rng)); break;                    // integers
            case 1: v.push_back(frac(rng)); break;                    // 12 significant digits
            case 2: v.push_back(frac(rng) * 1e-9); break;             // below 1
            // Mostly repeating decimals, such as 3 / 7 = 0.428571..., which fill all the digits
            // asked for; where i is a multiple of 7 the quotient is whole, as 7 / 7 = 1.
            default: v.push_back(static_cast<double>(i) / 7.0); break;
        }
    }
    return v;
}

void BM_FormatNumber(benchmark::State& state) {
    const auto xs = numbers();
    std::size_t i = 0;
    for (auto _ : state) {
        auto text = sheetcore::format_number(xs[i++ % xs.size()], 12);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumber);

void BM_FormatNumberIntegers(benchmark::State& state) {
    double x = 1;
    for (auto _ : state) {
        auto text = sheetcore::format_number(x, 12);
        benchmark::DoNotOptimize(text);
        // Runs 1, 4, 13, 40 and so on up to 1743392200, the first value not below 1e9, then starts
        // again at 1. That gives 20 whole numbers of 1 to 10 digits, which fit the 12 digits
        // requested.
        x = x < 1e9 ? x * 3 + 1 : 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberIntegers);

void BM_ValueDisplay(benchmark::State& state) {
    using sheetcore::Value;
    sheetcore::StringTable strings;
    const std::uint32_t id = strings.intern("some cell text");
    const auto xs = numbers();
    std::vector<Value> values;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        switch (i % 8) {
            case 0:
            case 1:
            // numbers() repeats its kinds every 4 entries, so these three cases take an integer, a
            // fraction and a tiny value; the sevenths are not used here.
            case 2: values.push_back(Value::number(xs[i])); break;
            case 3: values.push_back(Value::text(id)); break;
            case 4: values.push_back(Value::date(static_cast<std::int32_t>(i) * 7)); break;
            case 5: values.push_back(Value::timestamp(static_cast<std::int64_t>(i) * 86413)); break;
            case 6: values.push_back(Value::time(static_cast<std::uint32_t>(i) * 21011)); break;
            default: values.push_back(Value::duration(static_cast<std::int64_t>(i) * 3671)); break;
        }
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // A text value carries an id, so display gets the same table that interned it.
        auto text = values[i++ % values.size()].display(strings);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValueDisplay);

// Serial numbers through a date-time code whose tokens are parsed once, as
// a style's cached code would be.
void BM_FormatValueDateTime(benchmark::State& state) {
    const auto tokens = sheetcore::numfmt_ast::parse("yyyy-mm-dd hh:mm");
    const sheetcore::StringTable strings;
    const auto& names = sheetcore::DateNames::english();
    double serial = 45292.0;
    for (auto _ : state) {
        auto text = sheetcore::format_value(sheetcore::Value::number(serial), tokens, names, strings);
        benchmark::DoNotOptimize(text);
        // Adding 0.377 changes the time of day at each step and the date at more than a third of
        // them, so the formatted text keeps changing; at 50000 or above it returns to the start.
        serial = serial < 50000 ? serial + 0.377 : 45292.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatValueDateTime);

void BM_ParseFormatCode(benchmark::State& state) {
    for (auto _ : state) {
        // Parsing is repeated inside the loop here, a cost that BM_FormatValueDateTime pays once
        // before its loop.
        auto tokens = sheetcore::numfmt_ast::parse("[Red]dddd, mmmm d, yyyy h:mm:ss AM/PM");
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseFormatCode);

}  // namespace
