// Evaluation speed of compiled formulas on the stack machine over a
// 100,000-row snapshot: each formula kind alone, and 1,000,000 evaluations of
// a mix of them. Reported as seconds per evaluation (the ns_per_eval counter, e.g. 52.3n).
#include "formula-vm/compiler.h"
#include "formula-vm/snapshot.h"
#include "formula-vm/vm.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Bounds the cells written and the rows formulas refer to. `programs_of` picks rows below kRows -
// 100, so the 100-cell SUM that starts there still ends inside the data.
constexpr std::uint32_t kRows = 100000;
constexpr std::uint32_t kTableRows = 1000;

// Column A: numbers with quarters, negatives included; B: integers; C:D a
// lookup table of keys 1..1000 with texts; E: keys that are all found.
vm::Snapshot& snapshot() {
    // Built on first use and shared by every benchmark in the process; the pointer is never
    // deleted. The texts in column D are interned, so the cells depend on the VM string table
    // staying as it is.
    static vm::Snapshot* s = [] {
        auto* snap = new vm::Snapshot();
        for (std::uint32_t r = 0; r < kRows; ++r) {
            // Runs from -50 to 199.75 and repeats every 1,000 rows, so both IF branches get taken:
            // rows 0 to 200 of each cycle are not above zero, the other 799 are.
            snap->set_value(r, 0, vm::Value::number(static_cast<double>(r % 1000) * 0.25 - 50.0));
            snap->set_value(r, 1, vm::Value::number(static_cast<double>(r % 97)));
            // The remainder is 0 to 999, so the key is 1 to 1000 and always in column C: row 3
            // gives 22, found in table row 22.
            snap->set_value(r, 4, vm::Value::number(static_cast<double>((r * 7) % kTableRows + 1)));
        }
        for (std::uint32_t r = 0; r < kTableRows; ++r) {
            snap->set_value(r, 2, vm::Value::number(static_cast<double>(r + 1)));
            snap->set_value(r, 3, vm::Value::text(vm::intern(fmt::format("item {}", r + 1))));
        }
        snap->set_row_count(kRows);
        return snap;
    }();
    return *s;
}

// The order is the benchmark argument: `BM_Single` casts 0 to 4 to a Kind and indexes its pool
// with the same number.
enum class Kind { Arithmetic, If, Sum, Vlookup, Countif };

std::string formula_of(Kind kind, std::uint32_t row) {
    const std::uint32_t r = row + 1;  // A1 notation
    switch (kind) {
    case Kind::Arithmetic: return fmt::format("A{}*2+B{}", r, r);
    case Kind::If: return fmt::format("IF(A{}>0,A{},-A{})", r, r, r);
    case Kind::Sum: return fmt::format("SUM(A{}:A{})", r, r + 99);
    case Kind::Vlookup: return fmt::format("VLOOKUP(E{},C1:D{},2,FALSE)", r, kTableRows);
    case Kind::Countif: return "COUNTIF(A:A,\">5\")";
    }
    return "0";
}

std::vector<vm::Program> programs_of(Kind kind, std::size_t n) {
    std::vector<vm::Program> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Steps 37 rows per program so that neighbours in the pool read cells apart: i = 2 gives
        // row 74 and the formula A75*2+B75.
        const auto row = static_cast<std::uint32_t>((i * 37) % (kRows - 100));
        auto compiled = formula::compile(formula_of(kind, row));
        if (!compiled.ok()) std::abort();
        out.push_back(std::move(compiled).value());
    }
    return out;
}

// Compilation is already done when the loop starts, so only evaluation is timed. `order` holds
// borrowed pointers, whose programs must stay alive and unmoved throughout the run.
void evaluate_all(benchmark::State& state, const std::vector<const vm::Program*>& order) {
    const vm::Snapshot& snap = snapshot();
    std::size_t evaluations = 0;
    double sink = 0.0;
    for (auto _ : state) {
        for (const vm::Program* p : order) {
            const auto v = vm::evaluate_snapshot(snap, *p);
            // Adding up the numbers keeps the results in use. VLOOKUP yields text and is left out
            // of the sum, yet still counts as an evaluation.
            if (v.ok() && v->is_number()) sink += v->as_number();
        }
        evaluations += order.size();
    }
    benchmark::DoNotOptimize(sink);
    // A rate turned upside down is seconds per evaluation: 1,000,000 evaluations in 52.3 ms show
    // as 52.3n.
    state.counters["ns_per_eval"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Single(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    static std::vector<vm::Program> pool[5];
    // The library may call this function several times while it settles the iteration count, so
    // each pool is compiled once and kept. COUNTIF gets 16 programs because each one goes through
    // the whole column.
    if (pool[state.range(0)].empty()) pool[state.range(0)] = programs_of(kind, kind == Kind::Countif ? 16 : 2000);
    std::vector<const vm::Program*> order;
    for (const vm::Program& p : pool[state.range(0)]) order.push_back(&p);
    (void)snapshot();
    evaluate_all(state, order);
}

// 1,000,000 evaluations per iteration. Per 1,000: 400 arithmetic, 300 IF,
// 200 SUM over 100 cells, 99 exact VLOOKUPs in a 1,000-row table and one
// COUNTIF over the whole 100,000-row column.
void BM_Mix(benchmark::State& state) {
    // Pool sizes are ten times the per-1,000 shares used below; changing one without the other
    // makes the block index past the end or leave programs out.
    static std::vector<vm::Program> arith = programs_of(Kind::Arithmetic, 4000);
    static std::vector<vm::Program> ifs = programs_of(Kind::If, 3000);
    static std::vector<vm::Program> sums = programs_of(Kind::Sum, 2000);
    static std::vector<vm::Program> lookups = programs_of(Kind::Vlookup, 990);
    static std::vector<vm::Program> counts = programs_of(Kind::Countif, 10);
    std::vector<const vm::Program*> block;  // 10,000 evaluations in an interleaved order
    for (std::size_t i = 0; i < 10; ++i) {
        for (std::size_t k = 0; k < 400; ++k) block.push_back(&arith[i * 400 + k]);
        for (std::size_t k = 0; k < 300; ++k) block.push_back(&ifs[i * 300 + k]);
        for (std::size_t k = 0; k < 200; ++k) block.push_back(&sums[i * 200 + k]);
        for (std::size_t k = 0; k < 99; ++k) block.push_back(&lookups[i * 99 + k]);
        block.push_back(&counts[i]);
    }
    std::vector<const vm::Program*> order;
    order.reserve(1000000);
    // Repeats the same 10,000 pointers, so each program runs 100 times per iteration.
    for (int rep = 0; rep < 100; ++rep) order.insert(order.end(), block.begin(), block.end());
    (void)snapshot();
    evaluate_all(state, order);
}

}  // namespace

// The range must cover exactly the values of Kind, as the pool array has five entries.
BENCHMARK(BM_Single)->ArgName("kind")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix)->Unit(benchmark::kMillisecond)->Iterations(3);
