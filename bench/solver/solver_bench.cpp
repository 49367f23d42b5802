// Cost of a solve on the user's path: SOLVE, MINIMIZE and MAXIMIZE called
// through the general-path dispatcher on a small sheet of typed texts, each
// timed per solve with the trial evaluations it made (the objective text is
// parsed again for every trial point). And XIRR over 1,000 dated cash flows
// read from cells, against the same rate solver run on plain doubles.
#include "formula-vm/functions/eval.h"
#include "formula-vm/functions/financial.h"
#include "formula-vm/functions/solve/model.h"
#include "formula/parser.h"
#include "sheetcore/dates.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace solve = functions::solve;

// A sheet of raw cell texts keyed by (row, column).
struct Cells {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> texts;

    Cells& set(std::uint64_t row, std::uint64_t col, std::string text) {
        texts[{row, col}] = std::move(text);
        return *this;
    }
    functions::EvalContext context() const {
        functions::EvalContext ctx;
        ctx.reader = [this](std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) {
            if (sheet) return std::string();
            const auto it = texts.find({row, col});
            return it == texts.end() ? std::string() : it->second;
        };
        return ctx;
    }
};

formula::Expr parsed(const char* text) {
    auto tree = formula::parse(text);
    return tree.ok() ? std::move(tree).value() : formula::Expr();
}

// Times one solver formula per iteration; reports the trial evaluations of
// one solve and whether its result was a success.
void run_solve(benchmark::State& state, const Cells& cells, const char* text) {
    const functions::EvalContext ctx = cells.context();
    const formula::Expr expr = parsed(text);
    const solve::TrialCounts before = solve::trial_counts();
    functions::EvalResult last;
    for (auto _ : state) {
        last = functions::eval(expr, ctx);
        benchmark::DoNotOptimize(last);
    }
    const solve::TrialCounts after = solve::trial_counts();
    const double runs = static_cast<double>(state.iterations());
    state.counters["formula_evals"] = static_cast<double>(after.formulas - before.formulas) / runs;
    state.counters["side_evals"] = static_cast<double>(after.sides - before.sides) / runs;
    state.counters["ok"] = last.is_ok() ? 1 : 0;
    state.SetLabel(last.text.substr(0, 60));
}

void BM_SolveDoubling(benchmark::State& state) {
    Cells cells;
    cells.set(0, 0, "0").set(0, 1, "=A1*2");
    run_solve(state, cells, "SOLVE(B1, 10)");
}

void BM_MinimizeNelderMead(benchmark::State& state) {
    Cells cells;
    cells.set(0, 0, "0").set(0, 1, "=(A1-3)^2");
    run_solve(state, cells, "MINIMIZE(B1, A1, Z1, \"nlp\")");
}

void BM_MaximizeLinearProgram(benchmark::State& state) {
    Cells cells;
    cells.set(0, 0, "1").set(1, 0, "1").set(0, 1, "=3*A1+2*A2");
    cells.set(0, 2, "=A1+A2<=4").set(1, 2, "=A1+3*A2<=6").set(2, 2, "=A1>=0").set(3, 2, "=A2>=0");
    run_solve(state, cells, "MAXIMIZE(B1, A1:A2, C1:C4, \"lp\")");
}

void BM_MinimizeEvolution(benchmark::State& state) {
    Cells cells;
    cells.set(0, 0, "0").set(0, 1, "=ABS(A1-7)");
    // Without a general-path ABS the same function is written as a power.
    if (functions::eval(parsed("ABS(-1)"), cells.context()).is_err()) cells.set(0, 1, "=((A1-7)^2)^0.5");
    run_solve(state, cells, "MINIMIZE(B1, A1, Z1, \"evo\")");
}

constexpr int kFlows = 1000;

// Cash flows: one outlay, then weekly receipts.
struct Flows {
    std::vector<double> values;
    std::vector<double> days;
    Cells cells;

    Flows() {
        const std::int32_t start = *sheetcore::parse_iso_date("2020-01-01");
        for (int i = 0; i < kFlows; ++i) {
            const double v = i == 0 ? -50000.0 : 60.0 + (i % 7);
            const std::int32_t day = start + 7 * i;
            values.push_back(v);
            days.push_back(day);
            cells.set(static_cast<std::uint64_t>(i), 0, std::to_string(static_cast<int>(v)));
            cells.set(static_cast<std::uint64_t>(i), 1, sheetcore::format_date(day));
        }
    }
};

const Flows& flows() {
    static const Flows f;
    return f;
}

void BM_XirrFromCells(benchmark::State& state) {
    const Flows& f = flows();
    const functions::EvalContext ctx = f.cells.context();
    const formula::Expr expr = parsed("XIRR(A1:A1000, B1:B1000)");
    functions::EvalResult last;
    for (auto _ : state) {
        last = functions::eval(expr, ctx);
        benchmark::DoNotOptimize(last);
    }
    state.SetLabel(last.text);
}

void BM_XirrOnDoubles(benchmark::State& state) {
    const Flows& f = flows();
    std::optional<double> last;
    for (auto _ : state) {
        last = functions::financial::xirr_solve(f.values, f.days, 0.1);
        benchmark::DoNotOptimize(last);
    }
    state.SetLabel(last ? std::to_string(*last) : "none");
}

}  // namespace

BENCHMARK(BM_SolveDoubling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinimizeNelderMead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaximizeLinearProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinimizeEvolution)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XirrFromCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XirrOnDoubles)->Unit(benchmark::kMicrosecond);
