// Completion in the macro editor on a long script: `complete_at` after
// `vantor.runSql("sel` at the end of a 5,000-line script with 200 catalogue
// tables, the answer to one keystroke (the editor's budget is 8 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "javascript/macros/complete.h"

namespace {

using javascript::macros::CompletionCatalogue;

std::string long_script(int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 0) s += "function step_" + std::to_string(i) + "(a, b) {\n";
        else if (i % 10 == 9) s += "}\n";
        else s += "    const v" + std::to_string(i) + " = vantor.get(\"Sheet1\", \"A" + std::to_string(i) + "\"); // note\n";
    }
    return s + "vantor.runSql(\"sel";
}

CompletionCatalogue big_catalogue(int tables) {
    CompletionCatalogue c;
    for (int t = 0; t < tables; ++t) {
        const std::string name = "Table " + std::to_string(t);
        c.sheet_names.push_back(name);
        std::vector<std::string> cols;
        for (int k = 0; k < 12; ++k) cols.push_back((k % 3 == 0 ? "sel_" : "col_") + std::to_string(k));
        c.tables.push_back({name, std::move(cols)});
    }
    return c;
}

void BM_MacroCompleteAt(benchmark::State& state) {
    const std::string text = long_script(5000);
    const CompletionCatalogue catalogue = big_catalogue(200);
    size_t items = 0;
    for (auto _ : state) {
        auto answer = javascript::macros::complete_at(text, text.size(), catalogue);
        items = answer.size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_MacroCompleteAt)->Unit(benchmark::kMicrosecond);

}  // namespace
