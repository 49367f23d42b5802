// The by-name functions on their users' path (a formula cell's program
// evaluated against a snapshot, parsed again on the general path), each
// with its peer in the same run: COUNTIFS with two criteria over
// 100,000-row rectangles against the machine's native COUNTIFS, REGEXREPLACE
// against RE2::GlobalReplace on the same text and pattern (both compiling
// the pattern per call), WORKDAY over 10,000 working days with 20 holidays,
// TEXTJOIN over a 1,000,000-row column with its peak memory, and RSQ over
// two 1,000,000-row columns with 10 % blanks against a bare loop that reads
// the same cell texts, pairs them by row and sums the pairs.
#include "formula-vm/compiler.h"
#include "formula-vm/snapshot.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <re2/re2.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>

namespace {

constexpr std::uint32_t kRows = 100000;

vm::Program program_of(const std::string& text, bool general) {
    auto compiled = formula::compile(text);
    if (!compiled.ok()) std::abort();
    vm::Program p = std::move(compiled).value();
    if (general) {
        p.general = true;
        p.source = text;
    }
    return p;
}

// Column A: numbers with quarters; B: texts of ten kinds; H: 20 holidays.
// The texts live in this thread's VM string table, which is never reset
// here (a result text is interned once and found again).
vm::Snapshot& snapshot() {
    static vm::Snapshot* s = [] {
        auto* snap = new vm::Snapshot();
        for (std::uint32_t r = 0; r < kRows; ++r) {
            snap->set_value(r, 0, vm::Value::number(static_cast<double>(r % 1000) * 0.25 - 50.0));
            snap->set_input(r, 1, fmt::format("kind {}", r % 10));
        }
        for (std::uint32_t i = 0; i < 20; ++i) snap->set_input(i, 7, fmt::format("2024-{:02}-{:02}", 1 + i % 12, 10 + i));
        snap->set_row_count(kRows);
        return snap;
    }();
    return *s;
}

double seconds_of(const vm::Snapshot& snap, const vm::Program& program) {
    const auto start = std::chrono::steady_clock::now();
    auto v = vm::evaluate_snapshot(snap, program);
    benchmark::DoNotOptimize(v);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Manual time is the general path's; the counters carry both and their
// ratio over the whole run.
void BM_CountifsGeneralVsNative(benchmark::State& state) {
    const vm::Snapshot& snap = snapshot();
    const std::string text = "COUNTIFS(A1:A100000,\">5\",B1:B100000,\"kind 3\")";
    const vm::Program general = program_of(text, true);
    const vm::Program native = program_of(text, false);
    if (vm::value_to_text(*vm::evaluate_snapshot(snap, general)) !=
        vm::value_to_text(*vm::evaluate_snapshot(snap, native))) {
        state.SkipWithError("the two paths disagree");
        return;
    }
    double general_s = 0;
    double native_s = 0;
    for (auto _ : state) {
        const double g = seconds_of(snap, general);
        native_s += seconds_of(snap, native);
        general_s += g;
        state.SetIterationTime(g);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["general_ms"] = general_s / n * 1e3;
    state.counters["native_ms"] = native_s / n * 1e3;
    state.counters["ratio"] = general_s / native_s;
}

void BM_RegexReplaceVsRe2(benchmark::State& state) {
    const vm::Snapshot& snap = snapshot();
    const std::string subject = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
    const vm::Program ours = program_of(
        fmt::format("REGEXREPLACE(\"{}\",\"(\\w+) (\\w+)\",\"$2, $1\")", subject), false);
    double ours_s = 0;
    double re2_s = 0;
    for (auto _ : state) {
        const double o = seconds_of(snap, ours);
        const auto start = std::chrono::steady_clock::now();
        std::string s = subject;
        const re2::RE2 re("(\\w+) (\\w+)");
        re2::RE2::GlobalReplace(&s, re, "\\2, \\1");
        benchmark::DoNotOptimize(s);
        re2_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ours_s += o;
        state.SetIterationTime(o);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours_s / n * 1e6;
    state.counters["re2_us"] = re2_s / n * 1e6;
    state.counters["ratio"] = ours_s / re2_s;
}

void BM_Workday10000Days20Holidays(benchmark::State& state) {
    const vm::Snapshot& snap = snapshot();
    const vm::Program p = program_of("WORKDAY(\"2024-01-01\",10000,H1:H20)", false);
    for (auto _ : state) {
        auto v = vm::evaluate_snapshot(snap, p);
        benchmark::DoNotOptimize(v);
    }
}

// Resident and peak resident set of the process, in MiB.
double status_mib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
    }
    return 0;
}

void BM_TextjoinMillionRows(benchmark::State& state) {
    constexpr std::uint32_t kMillion = 1000000;
    vm::Snapshot snap;
    for (std::uint32_t r = 0; r < kMillion; ++r) snap.set_value(r, 0, vm::Value::number(static_cast<double>(r % 100000)));
    snap.set_row_count(kMillion);
    const vm::Program p = program_of("TEXTJOIN(\",\",TRUE,A:A)", false);
    double peak_growth = 0;
    std::size_t length = 0;
    for (auto _ : state) {
        // Writing 5 to clear_refs resets the peak to the current size.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = status_mib("VmRSS:");
        auto v = vm::evaluate_snapshot(snap, p);
        peak_growth = std::max(peak_growth, status_mib("VmHWM:") - before);
        if (v.ok() && v->is_text()) length = vm::string_of(v->text_id()).size();
        benchmark::DoNotOptimize(v);
    }
    state.counters["peak_rss_growth_MiB"] = peak_growth;
    state.counters["result_MiB"] = static_cast<double>(length) / (1024.0 * 1024.0);
}

// Columns A and B of a million rows, every tenth cell of each blank (at
// different rows, so a fifth of the rows lose their pair).
vm::Snapshot& paired_snapshot() {
    static vm::Snapshot* s = [] {
        constexpr std::uint32_t kMillion = 1000000;
        auto* snap = new vm::Snapshot();
        for (std::uint32_t r = 0; r < kMillion; ++r) {
            if (r % 10 != 3) snap->set_value(r, 0, vm::Value::number(static_cast<double>(r % 977) * 0.5));
            if (r % 10 != 7) snap->set_value(r, 1, vm::Value::number(static_cast<double>(r % 631) - 100.0));
        }
        snap->set_row_count(kMillion);
        return snap;
    }();
    return *s;
}

// The peer: each row's two texts read as the general path reads them,
// kept when both are numbers, and the sums of a correlation taken.
double bare_paired_rsq(const vm::Snapshot& snap) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::uint32_t r = 0; r < snap.row_count(); ++r) {
        const std::string a = vm::value_to_text(snap.load_cell(std::nullopt, r, 0));
        const std::string b = vm::value_to_text(snap.load_cell(std::nullopt, r, 1));
        const auto x = vm::parse_decimal(a);
        const auto y = vm::parse_decimal(b);
        if (!x || !y) continue;
        n += 1;
        sx += *x;
        sy += *y;
        sxx += *x * *x;
        syy += *y * *y;
        sxy += *x * *y;
    }
    const double cov = sxy - sx * sy / n;
    return cov * cov / ((sxx - sx * sx / n) * (syy - sy * sy / n));
}

void BM_PairedRsqVsBareLoop(benchmark::State& state) {
    const vm::Snapshot& snap = paired_snapshot();
    const vm::Program rsq = program_of("RSQ(A1:A1000000,B1:B1000000)", true);
    const auto answer = vm::evaluate_snapshot(snap, rsq);
    const double bare = bare_paired_rsq(snap);
    if (!answer.ok() || !answer->is_number() || std::fabs(answer->as_number() - bare) > 1e-9 * std::fabs(bare)) {
        state.SkipWithError("RSQ and the bare loop disagree");
        return;
    }
    double ours_s = 0;
    double bare_s = 0;
    for (auto _ : state) {
        const double o = seconds_of(snap, rsq);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bare_paired_rsq(snap));
        bare_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ours_s += o;
        state.SetIterationTime(o);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["rsq_ms"] = ours_s / n * 1e3;
    state.counters["bare_ms"] = bare_s / n * 1e3;
    state.counters["ratio"] = ours_s / bare_s;
}

}  // namespace

BENCHMARK(BM_CountifsGeneralVsNative)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexReplaceVsRe2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Workday10000Days20Holidays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextjoinMillionRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PairedRsqVsBareLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
