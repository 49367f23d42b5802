// Sequences and samples typed into a sheet through the commit path: their
// blocks, their error texts, seeded repeats and redraws after edits.
#include "datatable/editing/commit.h"
#include "datatable/editing/grid_samples.h"
#include "datatable/recalc/sampling_rng.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::at;
using testing::TypedSheet;

// Runs formulas end to end: a test commits text into the anchor cell, drains the queue so that
// background work lands, then reads the block below the anchor as numbers, texts or a row count.
// Inputs are typed first, because the commit reads them as they stand. Cases build their own
// sheets, so nothing carries over except the random source, which a test that replaces it must put
// back. The two ChaCha tests call the generator directly, without a sheet.
struct SampleSheet : TypedSheet {
    // H1 is row 0, column 7. The helpers below read from this cell, so a test that commits
    // elsewhere has to move it first, as the Data View tests do with Cell{0, 6}.
    Cell anchor = at("H1");

    void commit(const std::string& formula) {
        // A true result fails the test, but ASSERT_FALSE returns only from this helper: the drain
        // is skipped and the calling test goes on.
        ASSERT_FALSE(enter_cell_text(table, anchor.row, anchor.col, formula));
        // Results computed in the background are absent until the queue has run; a Data View
        // sample still has no block right after its commit.
        testing::drain(*queue, table);
    }
    // The values of the anchor's column block, as numbers' bits or texts.
    std::vector<double> numbers(uint64_t n) const {
        std::vector<double> out;
        for (uint64_t r = 0; r < n; ++r) {
            auto it = table.content.cell_values->find(Cell{anchor.row + r, anchor.col});
            // A missing or non-numeric cell becomes NaN rather than being skipped, so element i is
            // still row i. Two such cells have equal bits, so block_rows is what shows that a
            // block is there at all.
            out.push_back(it != table.content.cell_values->end() && it->second.is_number() ? it->second.as_number()
                                                                                            : std::nan(""));
        }
        return out;
    }
    std::vector<std::string> texts(uint64_t n) const {
        std::vector<std::string> out;
        for (uint64_t r = 0; r < n; ++r) out.push_back(table.stored_value_text(anchor.row + r, anchor.col));
        return out;
    }
    // end_row is exclusive: five values anchored in row 0 end at row 5. Zero means that no block
    // is cached for the anchor, as after a failed draw.
    uint64_t block_rows() const {
        auto it = table.spill.formula_cache.find(anchor);
        return it == table.spill.formula_cache.end() ? 0 : it->second.end_row - anchor.row;
    }
    std::string shown(const std::string& formula) {
        commit(formula);
        return table.stored_value_text(anchor.row, anchor.col);
    }
};

// Bit patterns make the comparison exact: unlike ==, they tell -0.0 from 0.0 and let a NaN equal
// itself.
std::vector<uint64_t> bits(const std::vector<double>& xs) {
    std::vector<uint64_t> out;
    for (double x : xs) out.push_back(std::bit_cast<uint64_t>(x));
    return out;
}

TEST(ChaCha, Rfc8439BlockTestVector) {
    // The input is a whole state of sixteen words: four constants, eight key words, the block
    // counter and three nonce words.
    std::array<uint32_t, 16> in{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504,
                                0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                                0x00000001, 0x09000000, 0x4a000000, 0x00000000};
    const std::array<uint32_t, 16> expected{0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                            0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                            0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    // The expected words include the closing addition of the input state, so a block function that
    // stopped after its 20 rounds would not match.
    EXPECT_EQ(sampling::chacha_block(in, 20), expected);
}

TEST(ChaCha, SeededGeneratorReadsWordsLowFirst) {
    sampling::ChaChaRng a(sampling::pcg32_key(42));
    sampling::ChaChaRng b(sampling::pcg32_key(42));
    // Both generators start from the same key, so reading one by 32-bit words shows which words
    // the other joins into a 64-bit output, and in what order.
    const uint64_t low = b.next_u32();
    const uint64_t high = b.next_u32();
    EXPECT_EQ(a.next_u64(), (high << 32) | low);
    // Across the four-block buffer's end a 64-bit output still takes two
    // consecutive words.
    for (int i = 0; i < 31; ++i) a.next_u64();
    for (int i = 0; i < 62; ++i) b.next_u32();
    // Both have now used 64 words, four blocks of sixteen: 1 + 31 outputs of two words on one
    // side, 2 + 62 single words on the other. The next pair is the first after a refill.
    const uint64_t l2 = b.next_u32();
    const uint64_t h2 = b.next_u32();
    EXPECT_EQ(a.next_u64(), (h2 << 32) | l2);
}

TEST(GridSamples, Sequences) {
    // SEQ.LINEAR takes a count and includes both ends: 0 to 1 in 5 values steps by 1 / (5 - 1) =
    // 0.25. Without a count it gives only the start. SEQ.STEPS takes the step itself and includes
    // the end when it is hit, as 1 + 4 * 0.25 = 2; equal bounds give one value whatever the sign
    // of the step.
    const struct {
        std::string formula;
        std::vector<std::string> texts;
    } cases[] = {
        {"=SEQ.LINEAR(0, 1, 5)", {"0", "0.25", "0.5", "0.75", "1"}},
        {"=SEQ.LINEAR(3, 9)", {"3"}},
        {"=SEQ.LOG(1, 100, 3)", {"1", "10", "100"}},
        {"=SEQ.STEPS(1, 2, 0.25)", {"1", "1.25", "1.5", "1.75", "2"}},
        {"=SEQ.STEPS(2, 2, -1)", {"2"}},
        {"=seq.linear(10, 0, 3)", {"10", "5", "0"}},
    };
    for (const auto& c : cases) {
        SampleSheet s;
        s.commit(c.formula);
        EXPECT_EQ(s.texts(c.texts.size()), c.texts) << c.formula;
        // The texts cover only the expected rows, so a block that ran too long would show up here
        // alone.
        EXPECT_EQ(s.block_rows(), c.texts.size()) << c.formula;
    }
}

// A logarithmic sequence over whole decades holds its powers of ten exactly,
// so the sheet's comparisons and lookups find them: =H2=10 is TRUE.
TEST(GridSamples, LogSequenceHitsItsDecadesExactly) {
    const struct {
        std::string formula;
        std::vector<double> values;
    } cases[] = {
        {"=SEQ.LOG(1, 1000, 4)", {1, 10, 100, 1000}},
        {"=SEQ.LOG(0.001, 1000, 7)", {0.001, 0.01, 0.1, 1, 10, 100, 1000}},
        {"=SEQ.LOG(5, 5000, 4)", {5, 50, 500, 5000}},
        {"=SEQ.LOG(1000, 1, 4)", {1000, 100, 10, 1}},
        {"=SEQ.LOG(1, 1e6, 7)", {1, 10, 100, 1000, 10000, 100000, 1000000}},
        // Bounds whose ratio is past the largest double.
        {"=SEQ.LOG(1e-300, 1e300, 3)", {1e-300, 1, 1e300}},
        {"=SEQ.LOG(1e300, 1e-300, 3)", {1e300, 1, 1e-300}},
    };
    for (const auto& c : cases) {
        SampleSheet s;
        s.commit(c.formula);
        // No tolerance is allowed: a power of ten that is off in its last bit can print the same
        // and still fail an equality test or an exact lookup.
        EXPECT_EQ(bits(s.numbers(c.values.size())), bits(c.values)) << c.formula;
    }
    SampleSheet s;
    s.commit("=SEQ.LOG(1, 1000, 4)");
    // MATCH with type 0 accepts only an equal value, and its result counts from one within H1:H4,
    // so 10 in H2 is position 2.
    s.type("A1", "=AND(H2=10, H3=100, MATCH(10, H1:H4, 0)=2)");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.table.stored_value_text(0, 0), "TRUE");
    // Between the decades the values stay on the geometric grid.
    s.commit("=SEQ.LOG(1, 100, 5)");
    // Five values from 1 to 100 grow by 100^(1/4) = sqrt(10), so index 2 lands on the decade 10
    // and must be exact, while indexes 1 and 3 need only be within a few rounding steps.
    const std::vector<double> got = s.numbers(5);
    EXPECT_DOUBLE_EQ(got[1], std::sqrt(10.0));
    EXPECT_EQ(got[2], 10.0);
    EXPECT_DOUBLE_EQ(got[3], 10.0 * std::sqrt(10.0));
}

TEST(GridSamples, ErrorTexts) {
    // Each case holds the cells to type first, the formula and the anchor's text. Huge sizes such
    // as 1e15 values are refused with #VALUE!. Blank cells do not count towards a list: with A1,
    // A2 and only B1 filled, two values face one weight and the lengths differ, while blank A1:A2
    // is an empty range.
    const struct {
        std::vector<std::pair<std::string, std::string>> cells;
        std::string formula;
        std::string shown;
    } cases[] = {
        {{}, "=SEQ.LINEAR(0, 1, 0)", "#VALUE!"},
        {{}, "=SEQ.LOG(0, 10, 3)", "#VALUE!"},
        {{}, "=SEQ.STEPS(5, 1, 1)", "#VALUE!"},
        {{}, "=SEQ.STEPS(1, 5, 0)", "#VALUE!"},
        {{}, "=SEQ.STEPS(0, 1e300, 1)", "#VALUE!"},
        {{}, "=SEQ.FOO(1, 2)", "#NAME?"},
        {{}, "=SEQ.LINEAR(0,1,1e15)", "#VALUE!"},
        {{}, "=SEQ.LINEAR(0, inf, 3)", "#VALUE!"},
        {{}, "=SAMPLE.NORMAL(0, 1, 0)", "#VALUE!: sample count must be at least 1"},
        {{}, "=SAMPLE.NORMAL(0, 1)", "#NAME?"},
        {{}, "=SAMPLE.NORMAL(0, 1, 3, seed=abc)", "#NAME?"},
        {{}, "=SAMPLE.EXP(-1, 3)", "#VALUE!"},
        {{}, "=SAMPLE.NBINOM(1e18, 0.5, 2)", "#VALUE!"},
        {{}, "=SAMPLE.WEIGHTED", "#NAME?"},
        {{}, "=SAMPLE.WEIGHTED(1, A1:A3)", "#NAME?: SAMPLE.WEIGHTED formula could not be parsed"},
        {{}, "=SAMPLE()", "#NAME?: SAMPLE formula could not be parsed"},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}}, "=SAMPLE(A1:A3, 4, FALSE)",
         "#N/A: cannot sample 4 without replacement from 3 values"},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}}, "=SAMPLE(A1:A3,1e18)", "#VALUE!"},
        {{}, "=SAMPLE(A1:A3)", "#N/A: range 'A1:A3' is empty or could not be resolved"},
        {{{"H1", "x"}}, "=SAMPLE(H1:H10, 2)", "#CIRCULAR: formula references its own spill range"},
        {{{"A1", "a"}, {"B1", "0"}}, "=SAMPLE.WEIGHTED(3, A1:A1, B1:B1)", "#VALUE!: all weights are zero"},
        {{{"B1", "1"}}, "=SAMPLE.WEIGHTED(3, A1:A2, B1:B2)", "#VALUE!: cannot sample empty range"},
        {{{"A1", "a"}, {"A2", "b"}, {"B1", "1"}}, "=SAMPLE.WEIGHTED(3, A1:A2, B1:B2)",
         "#VALUE!: values and weights must be the same length"},
        {{{"A1", "a"}, {"B1", "-1"}}, "=SAMPLE.WEIGHTED(3, A1, B1)", "#VALUE!: weights must be non-negative"},
    };
    for (const auto& c : cases) {
        SampleSheet s;
        // In the circular case the "x" typed into H1 is then replaced by the formula, whose range
        // H1:H10 includes its own cell.
        for (const auto& [cell, text] : c.cells) s.type(cell, text);
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        // The error is only the cell's value. Its text stays the formula, so it can be edited or
        // computed again.
        EXPECT_EQ(s.table.content.cell_texts->at(s.anchor), c.formula) << "the formula text stays";
    }
}

TEST(GridSamples, SeededNormalRepeatsBitForBit) {
    SampleSheet s;
    s.commit("=SAMPLE.NORMAL(0,1,3,seed=42)");
    const std::vector<double> first = s.numbers(3);
    EXPECT_EQ(s.block_rows(), 3u);
    // Spacing and the case of the seed's name differ from the first commit, yet the draw depends
    // only on the parameters and the seed.
    s.commit("=SAMPLE.NORMAL(0, 1, 3, SEED = 42)");
    EXPECT_EQ(bits(s.numbers(3)), bits(first));
    // Pinned: the same bits in every process and build, the anchor's draw
    // (-1.1790856012774076) whole like the others, not the -1.17908560128
    // the grid shows of it.
    const std::vector<uint64_t> golden{13831360985501973570ull, 13831370091325390740ull, 13820737327828739842ull};
    EXPECT_EQ(bits(first), golden);

    // A seeded draw never asks the operating system for randomness; an
    // unseeded one shows the source's failure in its anchor.
    sampling::set_random_source([](void*, unsigned long) -> long {
        errno = EIO;
        return -1;
    });
    s.commit("=SAMPLE.NORMAL(0,1,3,seed=42)");
    EXPECT_EQ(bits(s.numbers(3)), golden);
    EXPECT_EQ(s.shown("=SAMPLE.NORMAL(0,1,3)"), "#VALUE!: random source unavailable");
    // The inputs are checked before randomness is requested: with the source still failing, the
    // blank ranges are what gets reported.
    EXPECT_EQ(s.shown("=SAMPLE.WEIGHTED(2, B1, C1)"), "#VALUE!: cannot sample empty range");
    sampling::set_random_source(nullptr);
    // The last error left no block, so the three rows of the earlier seeded draw are gone as well.
    EXPECT_EQ(s.block_rows(), 0u);
    s.commit("=SAMPLE.NORMAL(0,1,3)");
    EXPECT_EQ(s.block_rows(), 3u);
}

TEST(GridSamples, SampleWithoutReplacementIsAPermutation) {
    SampleSheet s;
    s.column('A', {"x", "y", "z"});
    s.commit("=SAMPLE(A1:A3, 3, FALSE, seed=5)");
    std::vector<std::string> got = s.texts(3);
    // Drawing three of three without replacement must give each value once in some order; sorting
    // removes the order, so the check does not depend on the seed.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"x", "y", "z"}));
}

// A range written with "$" marks samples the same cells as without them;
// the block still may not cover the range it reads.
TEST(GridSamples, AbsoluteRangesSampleTheirCells) {
    // The third formula writes 0 for FALSE. The draws are unseeded, but taking all three values
    // makes the sorted result certain.
    for (const char* formula : {"=SAMPLE($A$1:$A$3, 3, FALSE)", "=SAMPLE(A$1:$A3, 3, FALSE)", "=SAMPLE($A1:A$3, 3, 0)"}) {
        SampleSheet s;
        s.column('A', {"x", "y", "z"});
        s.commit(formula);
        std::vector<std::string> got = s.texts(3);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::string>{"x", "y", "z"})) << formula;
    }
    SampleSheet w;
    w.column('A', {"a", "b", "c"});
    w.column('B', {"0", "1", "0"});
    w.commit("=SAMPLE.WEIGHTED(4, $A$1:$A$3, $B$1:$B$3)");
    // Only "b" has a weight above zero, so four unseeded draws can give nothing else.
    EXPECT_EQ(w.texts(4), (std::vector<std::string>{"b", "b", "b", "b"}));
    SampleSheet own;
    // The anchor H1 lies outside H2:H3, but a block of two rows covers H1:H2 and would overwrite
    // H2, which it reads.
    own.column('H', {"", "1", "2"});
    EXPECT_EQ(own.shown("=SAMPLE($H$2:$H$3, 2)"), "#CIRCULAR: formula references its own spill range");
}

TEST(GridSamples, CountFromACellIsRounded) {
    SampleSheet s;
    s.column('A', {"1", "2", "3"});
    s.type("B1", "2.5");
    s.commit("=SAMPLE(A1:A3, B1)");
    // 2.5 rounds up to 3; rounding halves to even would give 2.
    EXPECT_EQ(s.block_rows(), 3u);
    s.type("B2", "abc");
    s.commit("=SAMPLE(A1:A3, B2)");
    // A count cell holding text leaves a block of one row, and the three rows from before do not
    // linger.
    EXPECT_EQ(s.block_rows(), 1u);
}

TEST(GridSamples, ZeroWeightIsNeverPicked) {
    SampleSheet s;
    s.column('A', {"a", "b", "c"});
    s.column('B', {"1", "0", "1"});
    s.commit("=SAMPLE.WEIGHTED(500, A1:A3, B1:B3)");
    const std::vector<std::string> got = s.texts(500);
    // The zero weight is an exact rule. The lower limits on the others are statistical: "a" and
    // "c" expect 250 of 500 each with a deviation of about 11, so 150 is some nine deviations
    // below and the unseeded test stays stable.
    EXPECT_EQ(std::count(got.begin(), got.end(), "b"), 0);
    EXPECT_GT(std::count(got.begin(), got.end(), "a"), 150);
    EXPECT_GT(std::count(got.begin(), got.end(), "c"), 150);
}

// The weights are read beside their values: a blank among the values and
// one among the weights in other rows leave two lists of one length, which
// would hand the blank row's weight to a value of another row.
TEST(GridSamples, WeightsPairWithTheValuesBesideThem) {
    // The row that is blank in both columns is skipped. "a" keeps its weight 0 and "c" its weight
    // 1, so all fifty draws are "c".
    SampleSheet aligned;
    aligned.column('A', {"a", "", "c"});
    aligned.column('B', {"0", "", "1"});
    aligned.commit("=SAMPLE.WEIGHTED(50, A1:A3, B1:B3, seed=3)");
    EXPECT_EQ(aligned.texts(50), std::vector<std::string>(50, "c"));

    // With blanks dropped from each column separately, {a, c} would meet {1, 0} and "a" would be
    // drawn every time. Paired by row, "a" has no weight beside it, which is an error.
    SampleSheet shifted;
    shifted.column('A', {"a", "", "c"});
    shifted.column('B', {"", "1", "0"});
    EXPECT_EQ(shifted.shown("=SAMPLE.WEIGHTED(50, A1:A3, B1:B3, seed=3)"),
              "#VALUE!: every value needs a number beside it in the weights");
    EXPECT_EQ(shifted.block_rows(), 0u);
    // A text among the weights is no weight either.
    SampleSheet worded;
    worded.column('A', {"a", "", "c"});
    // Here too the count of numbers alone would match, two weights for two values, but the row of
    // "a" holds a text.
    worded.column('B', {"n/a", "1", "1"});
    EXPECT_EQ(worded.shown("=SAMPLE.WEIGHTED(5, A1:A3, B1:B3)"),
              "#VALUE!: every value needs a number beside it in the weights");
}

TEST(GridSamples, BlockedByAUserText) {
    SampleSheet s;
    // H3 lies inside both blocks tried below, H1:H5 and H1:H4. Neither may overwrite it, and
    // clearing the anchor must not clear it either.
    s.type("H3", "mine");
    EXPECT_EQ(s.shown("=SEQ.LINEAR(0, 1, 5)"), "#SPILL!");
    EXPECT_EQ(s.table.stored_value_text(2, s.anchor.col), "mine");
    s.column('A', {"1", "2", "3"});
    EXPECT_EQ(s.shown("=SAMPLE(A1:A3, 4)"), "#SPILL!");
    s.type("H1", "");
    EXPECT_EQ(s.table.stored_value_text(2, s.anchor.col), "mine");
}

TEST(GridSamples, SeededSampleKeepsItsBitsUntilAParameterChanges) {
    SampleSheet s;
    s.type("B1", "1");
    s.commit("=SAMPLE.NORMAL(0, B1, 3, seed=7)");
    const std::vector<double> first = s.numbers(3);
    ASSERT_EQ(s.block_rows(), 3u);
    s.type("C9", "unrelated");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(bits(s.numbers(3)), bits(first));
    // Counted after the unrelated edit, so the step expected below belongs to the change of B1
    // alone.
    const size_t undo = s.table.history.undo_stack.size();
    // Row 0, column 1 is B1, the spread of the distribution. There is no drain after it, so the
    // new values must be in place when the call returns.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 1, "2"));
    // Redrawn in the same turn with the same draws: twice the values.
    const std::vector<double> second = s.numbers(3);
    // Exact equality holds because the mean is 0 and doubling a binary floating-point number does
    // not round.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(second[i], 2 * first[i]);
    EXPECT_EQ(s.table.history.undo_stack.size(), undo + 1);
}

TEST(GridSamples, UnseededSampleDrawsAnew) {
    SampleSheet s;
    s.type("B1", "1");
    s.commit("=SAMPLE.NORMAL(0, B1, 4)");
    const std::vector<double> first = s.numbers(4);
    ASSERT_FALSE(enter_cell_text(s.table, 0, 1, "2"));
    const std::vector<double> second = s.numbers(4);
    bool any_other = false;
    // Reusing the old draws would make each value exactly twice its predecessor, as in the seeded
    // test; one value that differs proves a new draw.
    for (size_t i = 0; i < 4; ++i) any_other |= second[i] != 2 * first[i];
    EXPECT_TRUE(any_other);
}

TEST(GridSamples, EveryCommitIsOneUndoStep) {
    SampleSheet s;
    s.column('A', {"1", "2", "3"});
    // The formulas share one anchor, so each commit also replaces the result before it, and those
    // ending in an error must cost one undo step like the others.
    for (const std::string f : {"=SEQ.LINEAR(0, 1, 5)", "=SAMPLE(A1:A3, 2)", "=SAMPLE.NORMAL(0, 1, 0)",
                                "=SAMPLE.UNIFORM(0, 1, 3, seed=1)", "=SEQ.FOO(1)"}) {
        const size_t before = s.table.history.undo_stack.size();
        s.commit(f);
        EXPECT_EQ(s.table.history.undo_stack.size(), before + 1) << f;
    }
    // The error replaced the old block.
    EXPECT_EQ(s.texts(3), (std::vector<std::string>{"#NAME?", "", ""}));
}

TEST(GridSamples, DistributionsStayInTheirRanges) {
    // Some limits are hard, such as 0 to 1 for BETA; others are wide margins that the fixed seed
    // keeps repeatable. BINOMIAL(1000, 0.5) has mean 500 and deviation about 16, so 350 to 650 is
    // over nine deviations each way. GEOMETRIC counts failures before the first success, so a
    // probability of 1 gives 0.
    const struct {
        std::string formula;
        double lo, hi;
    } cases[] = {
        {"=SAMPLE.UNIFORM(2, 3, 200, seed=1)", 2, 3},       {"=SAMPLE.BETA(2, 5, 200, seed=1)", 0, 1},
        {"=SAMPLE.GAMMA(0.5, 2, 200, seed=1)", 0, 1e9},     {"=SAMPLE.CHI2(3, 200, seed=1)", 0, 1e9},
        {"=SAMPLE.EXP(2, 200, seed=1)", 0, 1e9},            {"=SAMPLE.BINOMIAL(10, 0.3, 200, seed=1)", 0, 10},
        {"=SAMPLE.BINOMIAL(1000, 0.5, 200, seed=1)", 350, 650}, {"=SAMPLE.POISSON(4, 200, seed=1)", 0, 100},
        {"=SAMPLE.POISSON(1000, 200, seed=1)", 800, 1200},  {"=SAMPLE.GEOMETRIC(1, 200, seed=1)", 0, 0},
        {"=SAMPLE.NBINOM(100, 0.5, 200, seed=1)", 30, 200}, {"=SAMPLE.WEIBULL(2, 1, 200, seed=1)", 0, 10},
        {"=SAMPLE.F(5, 7, 200, seed=1)", 0, 1e9},            {"=SAMPLE.LOGNORMAL(0, 1, 200, seed=1)", 0, 1e9},
    };
    for (const auto& c : cases) {
        SampleSheet s;
        s.commit(c.formula);
        ASSERT_EQ(s.block_rows(), 200u) << c.formula;
        for (double v : s.numbers(200)) {
            // NaN fails both comparisons, so this also proves that each of the 200 cells holds a
            // number.
            EXPECT_GE(v, c.lo) << c.formula;
            EXPECT_LE(v, c.hi) << c.formula;
        }
    }
}

// Large seeded draws against their laws: the mean within five standard
// errors and the variance within 10 % of the law's (the laws' moments
// derived by hand: Weibull mean 3·Γ(1.5), variance 9·(1 − Γ(1.5)²); F(5, 20)
// mean 20/18, variance 2·20²·23 / (5·18²·16); log-normal(0, 0.5) mean e^0.125,
// variance (e^0.25 − 1)·e^0.25). The Cauchy law has no moments: half of its
// draws lie within one scale of the location.
TEST(GridSamples, LargeDrawsFollowTheirLaws) {
    // Has to equal the count written in the formulas below, since it is both the block size
    // expected and the divisor of the moments.
    constexpr uint64_t kDraws = 20000;
    // The moments fix what the parameters mean. GAMMA and EXP take a rate: GAMMA(3, 2) has mean 3
    // / 2 and EXP(2) mean 0.5. NBINOM counts failures: 3 * 0.6 / 0.4 = 4.5. A negative spread in
    // NORMAL leaves the variance at 4. Fractional counts differ by law: BINOMIAL cuts 20.9 to 20,
    // giving mean 10, while NBINOM rounds 2.5 to 3, giving mean 3.
    const struct {
        std::string formula;
        double mean, variance;
    } cases[] = {
        {"=SAMPLE.NORMAL(3, 2, 20000, seed=11)", 3, 4},
        {"=SAMPLE.NORMAL(3, -2, 20000, seed=11)", 3, 4},
        {"=SAMPLE.T(5, 20000, seed=11)", 0, 5.0 / 3.0},
        {"=SAMPLE.CHI2(4, 20000, seed=11)", 4, 8},
        {"=SAMPLE.CHI2(0.5, 20000, seed=11)", 0.5, 1},
        {"=SAMPLE.F(5, 20, 20000, seed=11)", 20.0 / 18.0, 0.7098765432098766},
        {"=SAMPLE.BETA(2, 5, 20000, seed=11)", 2.0 / 7.0, 10.0 / 392.0},
        {"=SAMPLE.BETA(0.5, 0.5, 20000, seed=11)", 0.5, 0.125},
        {"=SAMPLE.GAMMA(3, 2, 20000, seed=11)", 1.5, 0.75},
        {"=SAMPLE.GAMMA(0.4, 0.5, 20000, seed=11)", 0.8, 1.6},
        {"=SAMPLE.LOGNORMAL(0, 0.5, 20000, seed=11)", 1.1331484530668263, 0.3646958540123865},
        {"=SAMPLE.EXP(2, 20000, seed=11)", 0.5, 0.25},
        {"=SAMPLE.UNIFORM(2, 5, 20000, seed=11)", 3.5, 0.75},
        {"=SAMPLE.WEIBULL(2, 3, 20000, seed=11)", 2.658680776358274, 1.9314165294229646},
        {"=SAMPLE.BINOMIAL(20, 0.3, 20000, seed=11)", 6, 4.2},
        {"=SAMPLE.BINOMIAL(1000, 0.02, 20000, seed=11)", 20, 19.6},
        {"=SAMPLE.BINOMIAL(100000, 0.7, 20000, seed=11)", 70000, 21000},
        {"=SAMPLE.BINOMIAL(20.9, 0.5, 20000, seed=11)", 10, 5},
        {"=SAMPLE.POISSON(3.5, 20000, seed=11)", 3.5, 3.5},
        {"=SAMPLE.POISSON(200, 20000, seed=11)", 200, 200},
        {"=SAMPLE.NBINOM(3, 0.4, 20000, seed=11)", 4.5, 11.25},
        {"=SAMPLE.NBINOM(100, 0.5, 20000, seed=11)", 100, 200},
        {"=SAMPLE.NBINOM(2.5, 0.5, 20000, seed=11)", 3, 6},
        {"=SAMPLE.GEOMETRIC(0.25, 20000, seed=11)", 3, 12},
    };
    for (const auto& c : cases) {
        SampleSheet s;
        s.commit(c.formula);
        ASSERT_EQ(s.block_rows(), kDraws) << c.formula;
        const std::vector<double> xs = s.numbers(kDraws);
        double sum = 0;
        for (double x : xs) sum += x;
        const double mean = sum / kDraws;
        // A second pass is needed because the squares are taken about the sample's own mean;
        // dividing by one less than the count makes up for that.
        double squares = 0;
        for (double x : xs) squares += (x - mean) * (x - mean);
        const double variance = squares / (kDraws - 1);
        // For NORMAL(3, 2) the allowance is 5 * sqrt(4 / 20000), about 0.07.
        EXPECT_NEAR(mean, c.mean, 5 * std::sqrt(c.variance / kDraws)) << c.formula;
        EXPECT_NEAR(variance, c.variance, 0.1 * c.variance) << c.formula;
    }
    SampleSheet cauchy;
    cauchy.commit("=SAMPLE.CAUCHY(4, 0.5, 20000, seed=11)");
    const std::vector<double> xs = cauchy.numbers(kDraws);
    const auto within = std::count_if(xs.begin(), xs.end(), [](double x) { return std::fabs(x - 4) <= 0.5; });
    // Binomial(20000, 0.5): standard deviation about 71.
    EXPECT_NEAR(static_cast<double>(within), kDraws / 2.0, 5 * 71.0);
}

TEST(GridSamples, DataViewSampleDrawsInTheBackground) {
    SampleSheet s;
    s.table.load_dataset(testing::dataset_over(testing::make_source(true), true));
    // Must be set before the lookups by anchor below, which would otherwise search for H1.
    s.anchor = Cell{0, 6};
    const size_t undo = s.table.history.undo_stack.size();
    ASSERT_FALSE(enter_cell_text(s.table, 0, 6, "=SAMPLE(D2:D9, 4, FALSE, seed=3)"));
    // Until the queue runs, the commit has only stored the formula and shown a status; the block
    // is still missing.
    EXPECT_EQ(s.table.recalc.status_text, std::optional<std::string>("Sampling\u2026"));
    EXPECT_EQ(s.table.content.cell_texts->at(s.anchor), "=SAMPLE(D2:D9, 4, FALSE, seed=3)");
    EXPECT_EQ(s.block_rows(), 0u);
    testing::drain(*s.queue, s.table);
    EXPECT_FALSE(s.table.recalc.status_text);
    EXPECT_EQ(s.block_rows(), 4u);
    // The result arriving later adds no undo step of its own: formula and block are undone
    // together.
    EXPECT_EQ(s.table.history.undo_stack.size(), undo + 1);
    for (uint64_t r = 0; r < 4; ++r) {
        const double v = std::stod(s.table.stored_value_text(r, 6));
        EXPECT_TRUE(v >= 1 && v <= 8 && v == std::floor(v)) << v;
    }

    // Retyped while a draw is under way: the draw is cancelled and its
    // late result dropped.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 6, "=SAMPLE(A2:A9, 3)"));
    ASSERT_TRUE(s.table.recalc.cell_tasks.count(s.anchor));
    // The flag is taken before the retype, so it can still be read once the cell no longer awaits
    // a result.
    const auto flag = s.table.recalc.cell_tasks.at(s.anchor);
    EXPECT_TRUE(s.table.recalc.cells_awaiting_result.count(s.anchor));
    ASSERT_FALSE(enter_cell_text(s.table, 0, 6, "plain"));
    EXPECT_TRUE(flag->load());
    EXPECT_FALSE(s.table.recalc.cells_awaiting_result.count(s.anchor));
    // Lets the cancelled draw run to its end, so the checks below see whether a late result would
    // overwrite "plain" or spill into the row beneath.
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.table.stored_value_text(0, 6), "plain");
    EXPECT_TRUE(s.table.stored_value_text(1, 6).empty());

    ASSERT_FALSE(enter_cell_text(s.table, 0, 6, "=SAMPLE(D2:D9, 1e18)"));
    // An impossible count is refused before any work is queued, so the error shows without a
    // drain.
    EXPECT_TRUE(s.queue->work.empty());
    EXPECT_EQ(s.table.stored_value_text(0, 6), "#VALUE!");

    ASSERT_FALSE(enter_cell_text(s.table, 0, 6, "=SAMPLE(B2:, 4)"));
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.table.stored_value_text(0, 6), "#REF!: could not parse range 'B2:'");
}

// Five values sampled from a Data View of a million rows come from all of
// its rows, as typed into the sheet: under twenty seeds about one in ten
// lies in the first tenth (10 of 100, deviation 3), not all of them.
TEST(GridSamples, ADataViewSampleOfAFewRowsSpansTheWholeView) {
    SampleSheet s;
    auto source = testing::make_source(true);
    // Replaces the fixture's rows with a million whose n and t both carry the row's own number, so
    // a sampled value tells which row it came from.
    ASSERT_TRUE(source
                    ->execute_batch("SET threads = 4; DROP VIEW data; DROP TABLE data_rw; CREATE TABLE data_rw AS "
                                    "SELECT CAST(range AS DOUBLE) AS n, CAST(range AS VARCHAR) AS t, 'x' AS s, "
                                    "range AS \"q\"\"uote\" FROM range(1000000); "
                                    "CREATE VIEW data AS SELECT * FROM data_rw")
                    .ok());
    // The dataset is created only after the batch, over the new view.
    s.table.load_dataset(testing::dataset_over(source, true));
    s.anchor = Cell{0, 6};
    int first_tenth = 0;
    int drawn = 0;
    for (int seed = 1; seed <= 20; ++seed) {
        s.commit("=SAMPLE(B:B, 5, FALSE, seed=" + std::to_string(seed * 104729) + ")");
        ASSERT_EQ(s.block_rows(), 5u) << s.table.stored_value_text(0, 6);
        for (uint64_t r = 0; r < 5; ++r) {
            // The comparison adds 1 for a value below 100000, the first tenth of the million rows,
            // and 0 otherwise.
            first_tenth += std::stod(s.table.stored_value_text(r, 6)) < 100000;
            ++drawn;
        }
    }
    EXPECT_EQ(drawn, 100);
    // The limit lies more than six deviations above the expected 10, while a sample taken from the
    // leading rows alone would reach 100.
    EXPECT_LT(first_tenth, 30);
}

TEST(RandomArray, StaticNumbersThroughTheCellStoreAndListener) {
    SampleSheet s;
    std::vector<std::pair<uint64_t, uint64_t>> reported;
    s.table.collab.collab_sheet_id = std::array<uint8_t, 16>{};
    s.table.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t row, uint64_t col,
                                         const std::optional<std::string>&) { reported.emplace_back(row, col); };
    const size_t undo = s.table.history.undo_stack.size();
    s.commit("=RANDOMARRAY(3,2)");
    EXPECT_EQ(s.table.history.undo_stack.size(), undo + 1);
    // Each written cell is reported, 3 * 2 = 6, although the commit is a single undo step.
    EXPECT_EQ(reported.size(), 6u);
    for (uint64_t r = 0; r < 3; ++r) {
        for (uint64_t c = 0; c < 2; ++c) {
            const Cell cell{s.anchor.row + r, s.anchor.col + c};
            const std::string text = s.table.content.cell_texts->at(cell);
            const double x = std::stod(text);
            EXPECT_GE(x, 0.0);
            EXPECT_LT(x, 1.0);
            // The number is the cell's own text, so the text map, the input text and the cell
            // store must all agree on it.
            EXPECT_EQ(s.table.cell_input_text(cell.row, cell.col), text);
            EXPECT_EQ(s.table.content.cell_store->text_at(static_cast<uint32_t>(cell.row), cell.col), text);
        }
    }
    // No formula is registered at the anchor, unlike with the SAMPLE functions, so later edits
    // have nothing here to draw again.
    EXPECT_EQ(s.table.graph.formulas.get(static_cast<uint32_t>(s.anchor.row), static_cast<uint32_t>(s.anchor.col)), nullptr);
    // Typed again, the block is drawn over its own cells.
    s.commit("=randomarray(2)");
    EXPECT_NE(s.table.stored_value_text(0, s.anchor.col), "#SPILL!");
}

TEST(RandomArray, Sizes) {
    // Zero and a blank cell both count as one row, arithmetic is evaluated first, 5000 rows are
    // capped at 1000, and an empty second argument means one column.
    const struct {
        std::string formula;
        uint64_t rows, cols;
    } cases[] = {
        {"=RANDOMARRAY(0)", 1, 1},   {"=RANDOMARRAY(2*3)", 6, 1}, {"=RANDOMARRAY(A1)", 1, 1},
        {"=RANDOMARRAY(5000, 2)", 1000, 2}, {"=RANDOMARRAY(2, )", 2, 1},
    };
    for (const auto& c : cases) {
        SampleSheet s;
        s.commit(c.formula);
        for (uint64_t r = 0; r < c.rows; ++r)
            for (uint64_t k = 0; k < c.cols; ++k)
                EXPECT_FALSE(s.table.stored_value_text(r, s.anchor.col + k).empty()) << c.formula << " " << r;
        // The first row below and the first column to the right must be empty; with the filled
        // cells above, this pins the size from both sides.
        EXPECT_TRUE(s.table.stored_value_text(c.rows, s.anchor.col).empty()) << c.formula;
        EXPECT_TRUE(s.table.stored_value_text(0, s.anchor.col + c.cols).empty()) << c.formula;
    }
}

TEST(RandomArray, BlockedBlockTurnsTheAnchorIntoSpill) {
    SampleSheet s;
    // The block of three rows and two columns covers H1:I3, so I2 lies inside it.
    s.type("I2", "mine");
    s.commit("=RANDOMARRAY(3,2)");
    // Here the error replaces the cell's text itself, whereas a blocked sequence or sample keeps
    // its formula.
    EXPECT_EQ(s.table.content.cell_texts->at(s.anchor), "#SPILL!");
    EXPECT_EQ(s.table.stored_value_text(1, s.anchor.col + 1), "mine");
    // H2 was free but stays empty: a blocked array writes none of its numbers, not even where
    // there is room.
    EXPECT_TRUE(s.table.stored_value_text(1, s.anchor.col).empty());
    // Without its closing parenthesis it is an ordinary formula.
    s.commit("=RANDOMARRAY(2");
    // The missing parenthesis is added and the text stays a formula instead of turning into
    // numbers.
    EXPECT_EQ(s.table.content.cell_texts->at(s.anchor), "=RANDOMARRAY(2)");
}

}  // namespace
}  // namespace datatable
