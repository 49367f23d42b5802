// Random edits of a sheet of 10,000 formula cells arriving while background
// jobs run and land in random order, compared after every step with a
// from-scratch evaluation of the same texts (an evaluator of its own that
// knows only the forms generated here); and the full refresh, which must
// give the values the incremental path gave.
#include "datatable/data_table.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace datatable {
namespace {

using sheetcore::CellError;
using sheetcore::Value;

// Row 0 holds the inputs, the 10,000 cells below it formulas.
constexpr uint64_t kRows = 501;
// With row 0 left out, 500 rows of 20 columns make the 10,000 formulas the first test asserts.
constexpr uint64_t kCols = 20;
// Must stay at or above kCols: generated references and whole columns stay below kCols, so an edit
// here has no dependents.
constexpr uint64_t kOutsideCol = 25;  // Z: texts nobody reads

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro and Clang through __has_feature. The second test
// is nested because a preprocessor without __has_feature could not parse it in one condition.
// Fewer steps make up for the slower instrumented run.
constexpr int kSteps = 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kSteps = 40;
#else
constexpr int kSteps = 150;
#endif
#else
constexpr int kSteps = 150;
#endif

// VX_RECALC_STRESS_STEPS runs the test longer (or shorter) than its default.
int steps() {
    // atoi gives 0 for a text that is no number, so such a value, like zero or a negative one,
    // leaves the default in force.
    if (const char* env = std::getenv("VX_RECALC_STRESS_STEPS")) {
        const int n = std::atoi(env);
        if (n > 0) return n;
    }
    return kSteps;
}

// What a generated cell holds.
struct Spec {
    // k is the value of a Number, is subtracted in an Offset and added in a MaxOf; the range and
    // column forms do not use it.
    enum Kind { Blank, Number, Offset, MaxOf, MinRange, MaxColumn } kind = Blank;
    double k = 0;
    Cell a, b;          // Offset: a; MaxOf: a, b; MinRange: a..b
    uint64_t column = 0;  // MaxColumn
};

std::string ref(Cell c) { return testing::name_of(c); }

// This and Reference::compute describe the same forms and must be changed together. An Offset on
// A3 with k 4 becomes "=A3-4". The cast drops fractions, so k has to be a whole number or the
// sheet and the reference would work with different values.
std::string text_of(const Spec& s) {
    auto num = [](double k) { return std::to_string(static_cast<long long>(k)); };
    switch (s.kind) {
    case Spec::Blank: return "";
    case Spec::Number: return num(s.k);
    case Spec::Offset: return "=" + ref(s.a) + "-" + num(s.k);
    case Spec::MaxOf: return "=MAX(" + ref(s.a) + "," + ref(s.b) + ")+" + num(s.k);
    case Spec::MinRange: return "=MIN(" + ref(s.a) + ":" + ref(s.b) + ")";
    case Spec::MaxColumn: {
        std::string col = column_label(s.column);
        return "=MAX(" + col + ":" + col + ")";
    }
    }
    return "";
}

// A number, an error or nothing.
struct Ref {
    // num stays 0 for a blank, so arithmetic on a blank needs no case of its own. code has a
    // meaning only while error is set.
    bool blank = true;
    bool error = false;
    CellError code;
    double num = 0;
};

// Evaluates by recursion and remembers each finished cell. It refers to the caller's specs and
// never drops a remembered result, so a new object is needed after each edit.
class Reference {
public:
    explicit Reference(const std::map<std::pair<uint64_t, uint64_t>, Spec>& specs) : specs_(specs) {}

    Ref eval(Cell c) {
        auto key = std::make_pair(c.row, c.col);
        auto it = specs_.find(key);
        if (it == specs_.end()) return Ref{};
        if (auto done = memo_.find(key); done != memo_.end()) return done->second;
        // Reached again while being evaluated: the cell is on a cycle, and
        // every cell on the way depends on it.
        if (active_.count(key)) return circular();
        // Circular is the only error these forms can produce and each of them passes it on. It
        // therefore makes no difference at which cell of a cycle the evaluation starts, and
        // results remembered on the way out are final.
        active_[key] = true;
        Ref r = compute(c, it->second);
        active_.erase(key);
        memo_[key] = r;
        return r;
    }

private:
    static Ref circular() { return Ref{false, true, CellError::Circular, 0}; }
    static Ref number(double x) { return Ref{false, false, CellError{}, x}; }

    Ref compute(Cell self, const Spec& s) {
        switch (s.kind) {
        case Spec::Blank: return Ref{};
        case Spec::Number: return number(s.k);
        // A blank operand counts as 0, so the result is then -k.
        case Spec::Offset: {
            Ref a = eval(s.a);
            if (a.error) return a;
            return number(a.num - s.k);
        }
        case Spec::MaxOf: {
            Ref a = eval(s.a);
            if (a.error) return a;
            Ref b = eval(s.b);
            if (b.error) return b;
            // MAX skips empty cells it is given by reference.
            double top = a.blank ? (b.blank ? 0 : b.num) : (b.blank ? a.num : std::max(a.num, b.num));
            return number(top + s.k);
        }
        // One error anywhere in the rectangle outweighs its numbers. A rectangle of blanks gives
        // 0.
        case Spec::MinRange: {
            std::optional<double> best;
            std::optional<Ref> err;
            for (uint64_t r = s.a.row; r <= s.b.row; ++r)
                for (uint64_t c = s.a.col; c <= s.b.col; ++c) {
                    Ref v = Cell{r, c} == self ? circular() : eval(Cell{r, c});
                    if (v.error && !err) err = v;
                    if (!v.blank && !v.error) best = best ? std::min(*best, v.num) : v.num;
                }
            if (err) return *err;
            return number(best.value_or(0));
        }
        case Spec::MaxColumn: {
            std::optional<double> best;
            std::optional<Ref> err;
            // kRows bounds the column because neither build() nor edit() writes below it. The
            // cell's own column reads as circular at its own row.
            for (uint64_t r = 0; r < kRows; ++r) {
                Cell c{r, s.column};
                Ref v = c == self ? circular() : eval(c);
                if (v.error && !err) err = v;
                if (!v.blank && !v.error) best = best ? std::max(*best, v.num) : v.num;
            }
            if (err) return *err;
            return number(best.value_or(0));
        }
        }
        return Ref{};
    }

    const std::map<std::pair<uint64_t, uint64_t>, Spec>& specs_;
    std::map<std::pair<uint64_t, uint64_t>, Ref> memo_;
    std::map<std::pair<uint64_t, uint64_t>, bool> active_;
};

// The seed fixes the whole run, edits and job order alike, so two objects with one seed that get
// the same calls go through the same states. FullRefresh relies on this.
class Fixture {
public:
    explicit Fixture(uint32_t seed) : rng_(seed) {}

    std::shared_ptr<testing::HostQueue> q = std::make_shared<testing::HostQueue>();
    // Built from q, which must stay declared above it, as members are initialised in that order.
    DataTable sheet{std::make_unique<testing::QueueHost>(q)};
    std::map<std::pair<uint64_t, uint64_t>, Spec> specs;

    // Uniform over 0 to n - 1. n must not be 0, or the upper bound would wrap around to the
    // largest uint64_t.
    uint64_t pick(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_); }

    // Picks from up to 30 rows above. Without forward references row 100 gets rows 70 to 99, so no
    // cycle can arise; with them it gets 70 to 103, which takes in the cell itself and lets cycles
    // form.
    Cell near_cell(Cell at, bool forward_allowed) {
        uint64_t lo = at.row > 30 ? at.row - 30 : 0;
        uint64_t hi = forward_allowed ? std::min(kRows - 1, at.row + 3) : (at.row == 0 ? 0 : at.row - 1);
        if (!forward_allowed && at.row == 0) return Cell{0, (at.col + 1) % kCols};
        return Cell{lo + pick(hi - lo + 1), pick(kCols)};
    }

    Spec formula_for(Cell at, bool forward_allowed) {
        Spec s;
        uint64_t roll = pick(100);
        s.k = static_cast<double>(pick(7));
        // The first sheet has plain numbers from 0 to 49 in row 0, which gives the formulas below
        // something to read. Later edits allow forward references and may put formulas here too.
        if (at.row == 0 && !forward_allowed) {
            s.kind = Spec::Number;
            s.k = static_cast<double>(pick(50));
            return s;
        }
        if (roll < 45) {
            s.kind = Spec::Offset;
            s.a = near_cell(at, forward_allowed);
        } else if (roll < 85) {
            s.kind = Spec::MaxOf;
            s.a = near_cell(at, forward_allowed);
            s.b = near_cell(at, forward_allowed);
        } else if (roll < 99) {
            s.kind = Spec::MinRange;
            Cell a = near_cell(at, forward_allowed);
            s.a = a;
            // At most 3 rows by 2 columns, cut at the edges of the grid. From row 10 a start in
            // row 9 can reach row 11; a backward formula then falls back to an Offset on the start
            // cell, which lies above.
            s.b = Cell{std::min(kRows - 1, a.row + pick(3)), std::min(kCols - 1, a.col + pick(2))};
            // Backward only: the whole rectangle above the cell.
            if (!forward_allowed && s.b.row >= at.row) s.kind = Spec::Offset;
        } else {
            s.kind = Spec::MaxColumn;
            // The added 1 to 19, modulo 20, cannot come back to the cell's own column. A cycle
            // through other cells remains possible.
            s.column = (at.col + 1 + pick(kCols - 1)) % kCols;
            // A whole column also holds the rows below, so a backward formula becomes an Offset.
            if (!forward_allowed) s.kind = Spec::Offset, s.a = near_cell(at, false);
        }
        return s;
    }

    // Keeps the specs and the sheet's texts in step but recalculates nothing; the caller has to
    // follow with a rebuild or recalc_after_change.
    void put(Cell c, Spec s) {
        specs[{c.row, c.col}] = s;
        sheet.set_cell_text(c.row, c.col, text_of(s));
    }

    void build() {
        // Fills all texts first and then builds the formulas once, not cell by cell. The drain
        // leaves no job behind before the first comparison.
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) put(Cell{r, c}, formula_for(Cell{r, c}, false));
        sheet.rebuild_formulas();
        testing::drain(*q, sheet);
    }

    // One edit as the commit makes it.
    void edit() {
        uint64_t roll = pick(100);
        if (roll < 8) {
            // Not entered in specs, since the reference has no use for it. The recalculation is
            // still requested, for a change that no formula reads.
            Cell z{pick(kRows), kOutsideCol};
            sheet.set_cell_text(z.row, z.col, "x");
            sheet.recalc_after_change({z}, false);
            return;
        }
        Cell c{pick(kRows), pick(kCols)};
        Spec s;
        // Out of 100 rolls 52 give a formula, 32 a number from 0 to 99 and the last 8 leave the
        // spec Blank, which clears the cell.
        if (roll < 60) {
            s = formula_for(c, true);
        } else if (roll < 92) {
            s.kind = Spec::Number;
            s.k = static_cast<double>(pick(100));
        }
        put(c, s);
        sheet.recalc_after_change({c}, false);
    }

    // Runs or lands some of the outstanding work, in random order.
    void shuffle_some() {
        // Makes 0 to 3 moves, so jobs are often still outstanding when the next edit arrives and
        // their results can land on a sheet that has changed since.
        size_t moves = pick(4);
        for (size_t i = 0; i < moves; ++i) {
            // Picks any entry, not the oldest. The coin is drawn only if both lists have entries,
            // so the random sequence depends on the state of the queue.
            if (!q->work.empty() && (q->finished.empty() || pick(2) == 0)) {
                testing::run_work(*q, pick(q->work.size()));
            } else if (!q->finished.empty()) {
                testing::deliver(*q, sheet, pick(q->finished.size()));
            }
        }
    }

    // Both lists are looked at again in each round, so work that a delivery might add is run as
    // well. Holding back about half of the deliveries lets finished results pile up and land out
    // of order.
    void settle() {
        while (!q->work.empty() || !q->finished.empty()) {
            if (!q->work.empty()) testing::run_work(*q, pick(q->work.size()));
            if (!q->finished.empty() && pick(2) == 0) testing::deliver(*q, sheet, pick(q->finished.size()));
        }
    }

    // Cells whose stored value differs from the reference, by name.
    std::vector<std::string> differences() {
        Reference ref(specs);
        std::vector<std::string> out;
        for (const auto& [key, spec] : specs) {
            Cell c{key.first, key.second};
            // Only formula cells are compared; blanks and plain numbers are inputs here.
            if (spec.kind == Spec::Blank || spec.kind == Spec::Number) continue;
            Ref want = ref.eval(c);
            auto it = sheet.content.cell_values->find(c);
            std::string got = it == sheet.content.cell_values->end()
                                  ? "none"
                                  : it->second.display(*sheet.content.formula_result_strings);
            // A cell without a stored value counts as different. Numbers are compared exactly,
            // which works because the forms do nothing but add, subtract and choose among small
            // whole numbers, all exact in a double. Errors are compared by kind.
            bool same = false;
            if (it != sheet.content.cell_values->end()) {
                const Value& v = it->second;
                same = want.error ? v.is_error() && v.as_error().kind == want.code.kind
                                  : v.is_number() && v.as_number() == want.num;
            }
            if (!same) {
                std::string expected = want.error ? std::string(want.code.literal()) : std::to_string(want.num);
                std::string detail;
                for (Cell p : {spec.a, spec.b}) {
                    auto t = sheet.content.cell_texts->find(p);
                    auto v = sheet.content.cell_values->find(p);
                    detail += " [" + testing::name_of(p) +
                              " text=" + (t == sheet.content.cell_texts->end() ? "none" : t->second) + " value=" +
                              (v == sheet.content.cell_values->end()
                                   ? "none"
                                   : v->second.display(*sheet.content.formula_result_strings)) +
                              "]";
                }
                out.push_back(testing::name_of(c) + " " + text_of(spec) + ": got " + got + " want " + expected + detail);
            }
            // Caps the report at 11 cells, enough to show a pattern.
            if (out.size() > 10) break;
        }
        return out;
    }

private:
    std::mt19937 rng_;
};

TEST(RecalcStress, RandomEditsWhileJobsRunMatchAFromScratchEvaluation) {
    Fixture f(20261219);
    f.build();
    ASSERT_EQ(f.sheet.graph.precedents.size(), 10'000u);
    // Checks the starting point, so that a later difference can be put down to the edits.
    ASSERT_EQ(f.differences(), std::vector<std::string>{});

    for (int step = 0; step < steps(); ++step) {
        // One to three edits go in before anything is settled, with jobs run or landed in between.
        size_t edits = 1 + f.pick(3);
        for (size_t e = 0; e < edits; ++e) {
            f.edit();
            f.shuffle_some();
        }
        f.settle();
        ASSERT_FALSE(f.sheet.recalc.recalculating) << "step " << step;
        // Stops at the first step that differs; its number and the fixed seed are enough to reach
        // that state again.
        ASSERT_EQ(f.differences(), std::vector<std::string>{}) << "step " << step;
    }
}

// Both full refreshes: in the background, and on this thread.
class FullRefresh : public ::testing::TestWithParam<bool> {};

TEST_P(FullRefresh, GivesTheIncrementalValues) {
    const bool synchronous = GetParam();
    Fixture f(7);
    f.build();
    for (int step = 0; step < steps() / 3; ++step) {
        f.edit();
        f.shuffle_some();
    }
    // The background case takes its incremental values from f itself and so has to finish the
    // outstanding jobs first.
    if (!synchronous) f.settle();
    // The synchronous refresh runs with jobs still queued; settling them
    // afterwards must change nothing.
    std::map<std::pair<uint64_t, uint64_t>, std::string> incremental;
    if (synchronous) {
        // f must keep its queued jobs, so its final incremental values come from a twin with the
        // same seed, edits and shuffles that is then settled. A change to one loop has to be made
        // in the other, or the two drift apart.
        Fixture g(7);
        g.build();
        for (int step = 0; step < steps() / 3; ++step) {
            g.edit();
            g.shuffle_some();
        }
        g.settle();
        ASSERT_EQ(g.differences(), std::vector<std::string>{});
        for (const auto& [cell, v] : *g.sheet.content.cell_values)
            incremental[{cell.row, cell.col}] = v.display(*g.sheet.content.formula_result_strings);
    } else {
        ASSERT_EQ(f.differences(), std::vector<std::string>{});
        for (const auto& [cell, v] : *f.sheet.content.cell_values)
            incremental[{cell.row, cell.col}] = v.display(*f.sheet.content.formula_result_strings);
    }

    if (synchronous) {
        // The values must be right as soon as this returns, which is why they are compared before
        // the old jobs are settled.
        f.sheet.refresh_formula_cache();
        EXPECT_EQ(f.differences(), std::vector<std::string>{});
        EXPECT_FALSE(f.sheet.recalc.recalculating);
    } else {
        f.sheet.rebuild_formulas();
    }
    // In the background case this runs the refresh; in the synchronous one it lands the jobs left
    // over from before.
    f.settle();
    std::map<std::pair<uint64_t, uint64_t>, std::string> refreshed;
    for (const auto& [cell, v] : *f.sheet.content.cell_values)
        refreshed[{cell.row, cell.col}] = v.display(*f.sheet.content.formula_result_strings);
    // Compares the sets of cells as well as the texts, so a value left over or lost in a refresh
    // fails here too. The next check goes back to the reference, which does not depend on either
    // path.
    EXPECT_EQ(refreshed, incremental);
    EXPECT_EQ(f.differences(), std::vector<std::string>{});
}

// Bool() runs the test with false, the background refresh, and with true, the synchronous one.
INSTANTIATE_TEST_SUITE_P(BackgroundAndSynchronous, FullRefresh, ::testing::Bool());

}  // namespace
}  // namespace datatable
