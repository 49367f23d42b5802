// Throughput of the formula front end on a corpus of 100,000 generated
// formulas shaped like real sheets: references and ranges (relative,
// anchored, other sheets, whole columns), nested calls, strings, arithmetic.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formula/parser.h"
#include "formula/references.h"
#include "formula/tokenizer.h"
#include "sheetcore/color.h"

namespace {

// A small deterministic generator so that every run sees the same corpus.
class Rng {
public:
    // Xorshift step: the three shifts are invertible, so a nonzero state never becomes zero; a
    // zero state would return 0 forever. The result is the low 32 bits of the state after dropping
    // its lowest 11.
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 11);
    }
    // Gives 0 to n - 1; n must not be 0, as it is the divisor.
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

class Generator {
public:
    // Picks one of ten shapes with about equal chance; a draw of 9 lands in default. The text
    // carries no leading "=", which BM_ShiftFormula adds for itself.
    std::string formula() {
        switch (rng_.below(10)) {
            case 0: return "SUM(" + range() + ")";
            case 1: return "IF(" + cell() + ">" + number() + ", " + text() + ", " + arith(2) + ")";
            case 2: return "VLOOKUP($A" + row() + ", " + sheet() + "!$A$1:$D$" + row() + ", " +
                           std::to_string(1 + rng_.below(4)) + ", FALSE)";
            case 3: return arith(3);
            case 4: return "ROUND(" + call(2) + ", 2)";
            case 5: return cell() + "&\" \"&" + cell();
            // Appending last_col_ reads it after col() has stored its new letters there, so both
            // sides of the colon match and form a whole-column reference such as C:C.
            case 6: return "SUMIF(" + col() + ":" + last_col_ + ", \">=" + number() + "\", " + range() + ")";
            case 7: return "IFERROR(INDEX(" + sheet() + "!B1:B500, MATCH(" + cell() + ", " + sheet() +
                           "!A1:A500, 0)), \"n/a\")";
            case 8: return "AVERAGE(" + range() + ")*" + number() + "-" + cell() + "%";
            default: return "AND(" + cell() + "<>\"\", OR(" + cell() + "=1, " + cell() + ">=" + number() + "))";
        }
    }

private:
    std::string row() { return std::to_string(1 + rng_.below(5000)); }
    std::string col() {
        last_col_ = sheetcore::column_letters(rng_.below(40));
        return last_col_;
    }
    std::string cell() {
        // Three of the six entries leave the reference relative. "r" is only a marker for an
        // anchored row and is never printed: column C and row 7 give C$7.
        static const char* anchors[] = {"", "", "", "$", "$$", "r"};
        const char* a = anchors[rng_.below(6)];
        // Separate locals fix the order of the draws, column before row; inside one + expression
        // the compiler could choose either.
        std::string c = col();
        std::string r = row();
        // "$$" has to be tested before "$", since both start with the same character.
        if (a[0] == '$' && a[1] == '$') return "$" + c + "$" + r;
        if (a[0] == '$') return "$" + c + r;
        if (a[0] == 'r') return c + "$" + r;
        return c + r;
    }
    // The two corners are drawn independently, so the second may lie above or left of the first,
    // as in D40:B7. One range in eight gets a sheet prefix.
    std::string range() {
        if (rng_.below(8) == 0) return sheet() + "!" + cell() + ":" + cell();
        return cell() + ":" + cell();
    }
    std::string sheet() {
        // Names containing a space already carry the single quotes that a reference needs.
        static const char* sheets[] = {"Sheet2", "Data", "'Price List'", "'Q1 2024'", "Inputs"};
        return sheets[rng_.below(5)];
    }
    std::string number() {
        switch (rng_.below(3)) {
            case 0: return std::to_string(rng_.below(1000));
            case 1: return std::to_string(rng_.below(100)) + "." + std::to_string(rng_.below(100));
            default: return "0." + std::to_string(rng_.below(1000));
        }
    }
    std::string text() {
        static const char* texts[] = {"\"yes\"", "\"no\"", "\"Total: \"", "\"over budget\"", "\"\""};
        return texts[rng_.below(5)];
    }
    std::string call(int depth) {
        static const char* fns[] = {"SUM", "MAX", "MIN", "AVERAGE", "ABS"};
        std::string out = fns[rng_.below(5)];
        out += "(";
        int args = 1 + static_cast<int>(rng_.below(3));
        for (int i = 0; i < args; ++i) {
            if (i) out += ", ";
            // At depth 0 the first test fails without a draw, which ends the recursion: call(2)
            // can nest call(1) and call(0), no deeper. Above 0, a nested call, a range and
            // arithmetic each get about a third.
            out += depth > 0 && rng_.below(3) == 0 ? call(depth - 1) : (rng_.below(2) ? range() : arith(1));
        }
        return out + ")";
    }
    // Joins one to four operands with no added spaces or parentheses, so grouping is left to
    // operator precedence. A negated operand after a minus gives text like A1--B2.
    std::string arith(int depth) {
        std::string out = operand(depth);
        int terms = static_cast<int>(rng_.below(4));
        static const char* ops[] = {"+", "-", "*", "/", "^"};
        for (int i = 0; i < terms; ++i) out += std::string(ops[rng_.below(5)]) + operand(depth);
        return out;
    }
    std::string operand(int depth) {
        // The parenthesised case can be drawn only while depth is above 0, so depth - 1 never goes
        // negative and arith() and operand() stop calling each other.
        switch (rng_.below(depth > 0 ? 4 : 3)) {
            case 0: return cell();
            case 1: return number();
            case 2: return rng_.below(2) ? "-" + cell() : cell();
            default: return "(" + arith(depth - 1) + ")";
        }
    }

    Rng rng_;
    std::string last_col_ = "A";
};

struct Corpus {
    std::vector<std::string> formulas;
    // Total length of the formulas, the basis of the bytes-per-second figure.
    std::size_t bytes = 0;

    Corpus() {
        Generator gen;
        formulas.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            formulas.push_back(gen.formula());
            bytes += formulas.back().size();
        }
    }
};

// Built once, on the first call, and shared by the benchmarks. Each calls it before its timing
// loop, so generation is not measured.
const Corpus& corpus() {
    static const Corpus c;
    return c;
}

// Call after the timing loop, when iterations() holds the final count. One iteration is a pass
// over the whole corpus, so 10 iterations count as 1,000,000 formulas.
void report(benchmark::State& state, const Corpus& c) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.formulas.size()));
    state.counters["formulas/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * c.formulas.size()), benchmark::Counter::kIsRate);
}

void BM_TokenizeParse(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        std::size_t failures = 0;
        for (const std::string& f : c.formulas) {
            auto tree = formula::parse(f);
            failures += !tree.ok();
            benchmark::DoNotOptimize(tree);
        }
        // A single failure turns the result into an error, so a throughput that includes rejected
        // formulas is not taken for a valid one.
        if (failures) state.SkipWithError("a generated formula failed to parse");
    }
    report(state, c);
}
BENCHMARK(BM_TokenizeParse)->Unit(benchmark::kMillisecond);

void BM_Tokenize(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        for (const std::string& f : c.formulas) {
            auto tokens = formula::tokenize(f);
            benchmark::DoNotOptimize(tokens);
        }
    }
    report(state, c);
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_PrintTree(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<formula::Expr> trees;
    trees.reserve(c.formulas.size());
    // Parsing ahead of the loop leaves only the printing timed. The dereference relies on every
    // generated formula parsing, the condition BM_TokenizeParse checks.
    for (const std::string& f : c.formulas) trees.push_back(*formula::parse(f));
    for (auto _ : state) {
        for (const formula::Expr& e : trees) {
            std::string text = e.to_formula_text();
            benchmark::DoNotOptimize(text);
        }
    }
    // Bytes here are those of the source formulas, not of the printed text.
    report(state, c);
}
BENCHMARK(BM_PrintTree)->Unit(benchmark::kMillisecond);

void BM_ShiftFormula(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<std::string> with_equals;
    with_equals.reserve(c.formulas.size());
    // The prefixed copies are made outside the timing; the added "=" is not included in the
    // reported bytes.
    for (const std::string& f : c.formulas) with_equals.push_back("=" + f);
    for (auto _ : state) {
        for (const std::string& f : with_equals) {
            std::string out = formula::shift_formula(f, 1, 0);
            benchmark::DoNotOptimize(out);
        }
    }
    report(state, c);
}
BENCHMARK(BM_ShiftFormula)->Unit(benchmark::kMillisecond);

}  // namespace
