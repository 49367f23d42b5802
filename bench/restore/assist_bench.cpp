// Two budgets of the formula editor and the assistant: the completion list
// for a typed prefix over the 360 catalogue entries and 100 macro functions
// (20 µs a keystroke), and the profile of 5,000 rows × 50 columns (30 ms).
#include "datatable/editing/signature_help.h"
#include "datatable/profile/table_profile.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace datatable {
namespace {

void BM_CompletionItems(benchmark::State& state) {
    std::vector<MacroFunctionDoc> macros;
    for (int i = 0; i < 100; ++i)
        macros.push_back({"macro_fn" + std::to_string(i), "macro_fn" + std::to_string(i) + "(a, b)", "A macro"});
    const char* prefixes[] = {"", "S", "SU", "VL", "MAC", "X", "co"};
    size_t k = 0;
    // Successive iterations take the next prefix and wrap after the seventh, so the reported time
    // is an average over short, longer, lower-case and empty input rather than the cost of one
    // prefix.
    for (auto _ : state) {
        auto items = autocomplete::completion_items(prefixes[k++ % std::size(prefixes)], &macros);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_CompletionItems)->Unit(benchmark::kMicrosecond);

void BM_ProfileColumns(benchmark::State& state) {
    // The fixed seed gives the same table on every run, which keeps timings comparable.
    std::mt19937_64 gen(11);
    std::vector<std::string> names;
    for (int c = 0; c < 50; ++c) names.push_back("col" + std::to_string(c));
    std::vector<std::vector<std::string>> rows(5'000, std::vector<std::string>(50));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 50; ++c) {
            const uint64_t x = gen();
            // The column index modulo 5 picks the kind of text, so the 50 columns split into ten
            // each of integers, decimals, dates, labels and booleans.
            switch (c % 5) {
            case 0: rows[r][c] = std::to_string(x % 100000); break;
            case 1: rows[r][c] = std::to_string(static_cast<double>(x % 1000000) / 1000.0); break;
            // The month is not padded, and the day stays within 10 to 27, so it exists in every
            // month: x = 24 gives 2024-1-16.
            case 2: rows[r][c] = "2024-" + std::to_string(1 + x % 12) + "-" + std::to_string(10 + x % 18); break;
            case 3: rows[r][c] = "label" + std::to_string(x % 200); break;
            // Multiples of 7 become blanks before odd and even are looked at: 14 is blank, 15 is
            // true and 16 is false.
            default: rows[r][c] = x % 7 == 0 ? "" : (x % 2 ? "true" : "false"); break;
            }
        }
    }
    for (auto _ : state) {
        auto profile = profile::profile_columns(names, rows, 5'000, 3);
        benchmark::DoNotOptimize(profile.columns.data());
    }
}
BENCHMARK(BM_ProfileColumns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace datatable
