// Cost of the statistical formula functions on the general path.
// - Distributions: one call through the distribution family's entry (the
//   arguments as formula text, the result as text) against the same
//   Boost.Math call on doubles, in the same run: counters family_ns,
//   boost_ns and ratio (family / Boost).
// - POWER.T2.N and POWER.ANOVA.N: one call through the power family's entry.
// - MEDIAN over a 1,000,000-row in-memory column on the general path
//   (every cell read as text and parsed) against std::nth_element on a
//   copy of the same doubles: counters general_ms, nth_element_ms, ratio.
// - SURV.HR and SURV.LOGRANK.P over 100,000-row in-memory columns (1,000
//   distinct times, two groups) on the general path against
//   cox_two_group and logrank_test on the same vectors: counters
//   general_ms, procedure_ms, ratio (the cost of reading the texts).
// - logrank_test and cox_two_group on 1,000,000 subjects.
#include "analytics/math_policy.h"
#include "biostat/cox.h"
#include "biostat/logrank.h"
#include "formula-vm/functions/distributions.h"
#include "formula-vm/functions/eval.h"
#include "formula-vm/functions/power_effect.h"
#include "formula/parser.h"

#include <benchmark/benchmark.h>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

namespace bm = boost::math;
using Pol = analytics::MathPolicy;
using Clock = std::chrono::steady_clock;

// Stops the whole program on a text that does not parse, so no benchmark can go on to time an
// error result. The tree is moved out of the parse result, not copied.
formula::Expr parse(std::string_view text) {
    auto parsed = formula::parse(text);
    if (!parsed.ok()) std::abort();
    return std::move(parsed.value());
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One function written twice: as formula text with literal arguments, and as a Boost call on the
// volatile globals below. The two are kept in step by hand, so a changed literal needs the same
// change in its global, or the ratio compares different work.
struct DistributionCase {
    const char* formula;
    std::function<double()> boost_call;
};

// Times the family's entry inside the benchmark loop, then replays the Boost call the same number
// of times after it. The time column that the library prints therefore covers the family side
// only; the Boost side appears only in the counters.
void family_against_boost(benchmark::State& state, const DistributionCase& c) {
    const formula::Expr call = parse(c.formula);
    const auto& node = call.get<formula::Expr::Call>();
    const functions::EvalContext ctx;
    // Parsing and the name lookup are done once before the clock starts, so family_ns is the cost
    // of the entry alone, not of parsing or evaluating a whole formula.
    const std::string name = functions::dispatch_name(node.name);
    std::int64_t calls = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        auto outcome = functions::distribution::entry(name, node.args, ctx);
        benchmark::DoNotOptimize(outcome);
        ++calls;
    }
    const double family = seconds_since(start);
    const auto boost_start = Clock::now();
    for (std::int64_t i = 0; i < calls; ++i) {
        // The call goes through std::function, so boost_ns includes one indirect call per
        // evaluation.
        double x = c.boost_call();
        benchmark::DoNotOptimize(x);
    }
    const double boost = seconds_since(boost_start);
    // Seconds for all calls become nanoseconds per call: 0.002 s over 1,000 calls gives 2,000 ns.
    // The ratio needs no such division, because both loops ran the same number of calls.
    state.counters["family_ns"] = family / static_cast<double>(calls) * 1e9;
    state.counters["boost_ns"] = boost / static_cast<double>(calls) * 1e9;
    state.counters["ratio"] = family / boost;
}

// Parameters read through volatile doubles, so the Boost calls are not
// folded at compile time.
volatile double g_x = 1.3, g_mean = 0.5, g_sd = 2, g_t = 1.2, g_df = 7, g_p = 0.95, g_k = 3, g_n = 10, g_prob = 0.3;
// Kept unsigned, apart from the doubles above, because Boost's hypergeometric distribution takes
// unsigned parameters.
volatile unsigned g_hk = 2, g_hr = 10, g_hn = 5, g_hN = 30;

void BM_NormDist(benchmark::State& state) {
    family_against_boost(state, {"NORM.DIST(1.3, 0.5, 2, TRUE)", [] {
                                     return bm::cdf(bm::normal_distribution<double, Pol>(g_mean, g_sd), g_x);
                                 }});
}
void BM_TDist(benchmark::State& state) {
    family_against_boost(state, {"T.DIST(1.2, 7, TRUE)", [] {
                                     return bm::cdf(bm::students_t_distribution<double, Pol>(g_df), g_t);
                                 }});
}
void BM_ChisqInv(benchmark::State& state) {
    family_against_boost(state, {"CHISQ.INV(0.95, 7)", [] {
                                     return bm::quantile(bm::chi_squared_distribution<double, Pol>(g_df), g_p);
                                 }});
}
void BM_BinomDist(benchmark::State& state) {
    family_against_boost(state, {"BINOM.DIST(3, 10, 0.3, FALSE)", [] {
                                     // The last argument FALSE asks for the probability of exactly
                                     // 3 successes, so the peer is pdf. The cases with TRUE use
                                     // cdf.
                                     return bm::pdf(bm::binomial_distribution<double, Pol>(g_n, g_prob), g_k);
                                 }});
}
void BM_HypgeomDist(benchmark::State& state) {
    family_against_boost(state, {"HYPGEOM.DIST(2, 5, 10, 30, FALSE)", [] {
                                     // Boost takes the successes in the population (10) before the
                                     // sample size (5), while the formula lists the sample size
                                     // first. The swapped order here is what makes both sides
                                     // describe the same draw.
                                     return bm::pdf(bm::hypergeometric_distribution<double, Pol>(g_hr, g_hn, g_hN),
                                                    g_hk);
                                 }});
}
BENCHMARK(BM_NormDist);
BENCHMARK(BM_TDist);
BENCHMARK(BM_ChisqInv);
BENCHMARK(BM_BinomDist);
BENCHMARK(BM_HypgeomDist);

// Has no peer to compare with: parsing and the name lookup stay outside the loop, and the result
// is the library's own time per call.
void power_call(benchmark::State& state, const char* text) {
    const formula::Expr call = parse(text);
    const auto& node = call.get<formula::Expr::Call>();
    const functions::EvalContext ctx;
    const std::string name = functions::dispatch_name(node.name);
    for (auto _ : state) {
        auto outcome = functions::power_effect::entry(name, node.args, ctx);
        benchmark::DoNotOptimize(outcome);
    }
}
void BM_PowerT2N(benchmark::State& state) { power_call(state, "POWER.T2.N(0.5, 0.8)"); }
void BM_PowerAnovaN(benchmark::State& state) { power_call(state, "POWER.ANOVA.N(0.25, 4, 0.8)"); }
BENCHMARK(BM_PowerT2N)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PowerAnovaN)->Unit(benchmark::kMillisecond);

constexpr std::uint64_t kRows = 1000000;

struct Column {
    std::vector<std::string> texts;
    std::vector<double> values;
    // Fills the column from a fixed seed, so every run measures the same data. The generator
    // relies on unsigned arithmetic wrapping at 64 bits.
    Column() {
        texts.reserve(kRows);
        values.reserve(kRows);
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (std::uint64_t r = 0; r < kRows; ++r) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // The shift leaves 53 bits, which a double holds exactly. Dividing by 2 to the power
            // 53 gives a value from 0 up to but not including 1, scaled here to below 1000.
            const double v = static_cast<double>(state >> 11) / 9007199254740992.0 * 1000.0;
            texts.push_back(std::to_string(v));
            // The double is read back from the text, because to_string keeps only six decimals.
            // Both medians then work on identical numbers and can be compared exactly.
            values.push_back(std::strtod(texts.back().c_str(), nullptr));
        }
    }
};

const Column& column() {
    static const Column c;
    return c;
}

// Takes the vector by value because nth_element reorders it; the copy is part of the measured
// cost. The vector must not be empty.
double nth_element_median(std::vector<double> v) {
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2 == 1) return upper;
    // With an even count, the lower middle value is the largest of the part left of mid. For {4,
    // 1, 3, 2}, mid is 2, upper is 3, the left part holds 1 and 2, and the median is 2.5.
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) * 0.5;
}

void BM_MedianMillionRows(benchmark::State& state) {
    const Column& c = column();
    functions::EvalContext ctx;
    ctx.reader = [&c](std::optional<std::string_view>, std::uint64_t row, std::uint64_t col) -> std::string {
        return col == 0 && row < c.texts.size() ? c.texts[row] : std::string();
    };
    // A:A names no last row, so the row count is given here.
    ctx.data_rows = kRows;
    const formula::Expr median = parse("MEDIAN(A:A)");
    std::int64_t runs = 0;
    std::string answer;
    const auto start = Clock::now();
    for (auto _ : state) {
        answer = functions::eval(median, ctx).text;
        ++runs;
    }
    const double general = seconds_since(start);
    const auto nth_start = Clock::now();
    double expected = 0;
    for (std::int64_t i = 0; i < runs; ++i) expected = nth_element_median(c.values);
    const double nth = seconds_since(nth_start);
    // An exact comparison, with no tolerance: it holds only while the result text carries enough
    // digits to read back as the same double.
    if (std::strtod(answer.c_str(), nullptr) != expected) state.SkipWithError("the two medians differ");
    state.counters["general_ms"] = general / static_cast<double>(runs) * 1e3;
    state.counters["nth_element_ms"] = nth / static_cast<double>(runs) * 1e3;
    state.counters["ratio"] = general / nth;
}
BENCHMARK(BM_MedianMillionRows)->Unit(benchmark::kMillisecond);

// Survival data: times 1 to 1000, about 70% events, two groups of which the
// second fails a little later.
struct SurvivalData {
    std::vector<double> times;
    // A plain bool array, because vector<bool> packs its elements into bits and cannot be viewed
    // as a span of bool.
    std::unique_ptr<bool[]> events;
    std::vector<std::uint64_t> groups;
    std::vector<std::string> time_texts, event_texts, group_texts;

    explicit SurvivalData(std::uint64_t n, bool with_texts) : events(std::make_unique<bool[]>(n)) {
        std::uint64_t state = 0x2545F4914F6CDD1Dull;
        auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Keeps the upper 31 bits. The low bits of such a generator repeat after short
            // periods, and the lowest one merely alternates, which would spoil the small
            // remainders taken below.
            return state >> 33;
        };
        for (std::uint64_t i = 0; i < n; ++i) {
            // The first row is in group 0, so that the group seen first (the
            // formula's reference) is the procedure's smaller label too.
            const std::uint64_t g = i == 0 ? 0 : next() % 2;
            // Group 1 gets up to 99 added, and the cap keeps times within 1 to 1000. In group 1,
            // draws of 950 and 80 sum to 1030, are cut to 999 and give time 1000.
            const std::uint64_t t = 1 + std::min<std::uint64_t>(999, next() % 1000 + g * (next() % 100));
            times.push_back(static_cast<double>(t));
            events[i] = next() % 10 < 7;
            groups.push_back(g);
            // The texts serve only the formula benchmarks; the direct ones skip them and save
            // three strings per subject.
            if (with_texts) {
                time_texts.push_back(std::to_string(t));
                event_texts.push_back(events[i] ? "1" : "0");
                group_texts.push_back(g == 0 ? "a" : "b");
            }
        }
    }
    // The view borrows the array, so it must not outlive this object. Its length comes from times,
    // which matches the array once the constructor has finished.
    std::span<const bool> flags() const { return {events.get(), times.size()}; }
};

const SurvivalData& survival_columns() {
    static const SurvivalData d(100000, true);
    return d;
}

// A formula over columns A (times), B (events), C (groups) on the general
// path against the procedure called on the same vectors.
template <class Procedure>
void survival_formula(benchmark::State& state, const char* text, Procedure procedure) {
    const SurvivalData& d = survival_columns();
    functions::EvalContext ctx;
    ctx.reader = [&d](std::optional<std::string_view>, std::uint64_t row, std::uint64_t col) -> std::string {
        if (row >= d.times.size()) return std::string();
        if (col == 0) return d.time_texts[row];
        if (col == 1) return d.event_texts[row];
        if (col == 2) return d.group_texts[row];
        return std::string();
    };
    ctx.data_rows = d.times.size();
    const formula::Expr call = parse(text);
    std::int64_t runs = 0;
    std::string answer;
    const auto start = Clock::now();
    for (auto _ : state) {
        answer = functions::eval(call, ctx).text;
        ++runs;
    }
    const double general = seconds_since(start);
    double value = 0;
    const auto procedure_start = Clock::now();
    for (std::int64_t i = 0; i < runs; ++i) value = procedure(d);
    const double direct = seconds_since(procedure_start);
    // The tolerance is relative, since a p-value can be so small that a fixed one would accept a
    // wrong answer. For a value of 0.5 the allowed difference is 5e-13.
    if (std::fabs(std::strtod(answer.c_str(), nullptr) - value) > 1e-12 * std::fabs(value)) {
        state.SkipWithError("the formula and the procedure differ");
    }
    state.counters["general_ms"] = general / static_cast<double>(runs) * 1e3;
    state.counters["procedure_ms"] = direct / static_cast<double>(runs) * 1e3;
    state.counters["ratio"] = general / direct;
}

void BM_SurvHr100k(benchmark::State& state) {
    survival_formula(state, "SURV.HR(A:A, B:B, C:C)", [](const SurvivalData& d) {
        // Swapping the reference group turns a hazard ratio into its reciprocal, so this check
        // depends on both sides taking group 0, text "a", as the reference.
        return biostat::cox_two_group(d.times, d.flags(), d.groups)->hazard_ratio;
    });
}
void BM_SurvLogrankP100k(benchmark::State& state) {
    survival_formula(state, "SURV.LOGRANK.P(A:A, B:B, C:C)", [](const SurvivalData& d) {
        return biostat::logrank_test(d.times, d.flags(), d.groups)->p_value;
    });
}
BENCHMARK(BM_SurvHr100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurvLogrankP100k)->Unit(benchmark::kMillisecond);

// Built once, at the first call, and shared by both benchmarks below. Each fetches it before its
// loop, so building it is not timed.
const SurvivalData& million_subjects() {
    static const SurvivalData d(1000000, false);
    return d;
}

void BM_LogrankMillion(benchmark::State& state) {
    const SurvivalData& d = million_subjects();
    for (auto _ : state) {
        auto r = biostat::logrank_test(d.times, d.flags(), d.groups);
        benchmark::DoNotOptimize(r);
    }
}
void BM_CoxMillion(benchmark::State& state) {
    const SurvivalData& d = million_subjects();
    for (auto _ : state) {
        auto r = biostat::cox_two_group(d.times, d.flags(), d.groups);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LogrankMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoxMillion)->Unit(benchmark::kMillisecond);

}  // namespace
