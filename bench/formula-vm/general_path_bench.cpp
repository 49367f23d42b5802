// Speed of the general evaluation path and of the text natives: a REDUCE
// fold over a 100,000-row whole column (every element bound and evaluated as
// text), a short LAMBDA formula evaluated many times, and the text and
// regular-expression natives on the machine (patterns compiled per call).
#include "formula-vm/compiler.h"
#include "formula-vm/snapshot.h"
#include "formula-vm/vm.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::uint32_t kRows = 100000;

vm::Snapshot& snapshot() {
    static vm::Snapshot* s = [] {
        auto* snap = new vm::Snapshot();
        for (std::uint32_t r = 0; r < kRows; ++r) {
            snap->set_value(r, 0, vm::Value::number(static_cast<double>(r % 1000) * 0.25));
        }
        snap->set_row_count(kRows);
        return snap;
    }();
    return *s;
}

void run(benchmark::State& state, const char* text) {
    const vm::Snapshot& snap = snapshot();
    auto program = formula::compile(text);
    if (!program.ok()) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state) {
        vm::reset_strings();
        auto v = vm::evaluate_snapshot(snap, *program);
        benchmark::DoNotOptimize(v);
    }
}

void BM_ReduceWholeColumn(benchmark::State& state) {
    run(state, "REDUCE(0,A:A,LAMBDA(acc,v,acc+v))");
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate |
                                                                               benchmark::Counter::kInvert);
}

void BM_ShortGeneralFormula(benchmark::State& state) { run(state, "REDUCE(1,A1:A3,LAMBDA(a,v,a*2+v))"); }

void BM_TextNatives(benchmark::State& state) {
    run(state, "UPPER(MID(TRIM(\"  order  2024-03-05  number 66 \"),3,10))&LEN(\"stra\xC3\x9F" "e\")");
}

void BM_RegexReplace(benchmark::State& state) {
    run(state, "STR.REPLACE_REGEX(\"order 2024-03-05 number 66\",\"(\\d+)-(\\d+)-(\\d+)\",\"$3/$2/$1\")");
}

}  // namespace

BENCHMARK(BM_ReduceWholeColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortGeneralFormula)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextNatives)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegexReplace)->Unit(benchmark::kMicrosecond);
