// The array-valued functions typed into a sheet through the commit path and
// recalculated: the block each formula spills, or the anchor's error text.
#include "datatable/editing/array_functions.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/settled_sheet.h"
#include "datatable/tests/typed_sheet.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace datatable {
namespace {

using testing::at;
using testing::TypedSheet;
using Rows = std::vector<std::vector<std::string>>;

// A sheet with texts typed column by column, a formula typed into the
// anchor, and the block read back.
struct ArraySheet : TypedSheet {
    Cell anchor = at("H1");

    // Types the formula into the anchor and reads `rows` × `cols` texts.
    Rows spill(const std::string& formula, uint64_t rows, uint64_t cols) {
        EXPECT_FALSE(enter_cell_text(table, anchor.row, anchor.col, formula));
        testing::drain(*queue, table);
        return block(rows, cols);
    }
    Rows block(uint64_t rows, uint64_t cols) const {
        Rows out(rows);
        for (uint64_t r = 0; r < rows; ++r)
            for (uint64_t c = 0; c < cols; ++c)
                out[r].push_back(table.stored_value_text(anchor.row + r, anchor.col + c));
        return out;
    }
    // The anchor's shown text after typing the formula.
    std::string anchor_text(const std::string& formula) {
        EXPECT_FALSE(enter_cell_text(table, anchor.row, anchor.col, formula));
        testing::drain(*queue, table);
        return table.stored_value_text(anchor.row, anchor.col);
    }
    // "cell>anchor" for every spilled cell, the key set, and the cells the
    // anchor lists as its own, each sorted.
    std::vector<std::string> owners() const {
        std::vector<std::string> out;
        for (const auto& [cell, owner] : *table.spill.spill_anchors)
            out.push_back(testing::name_of(cell) + ">" + testing::name_of(owner));
        return testing::sorted(out);
    }
    std::vector<std::string> keys() const { return testing::names(*table.spill.spill_keys); }
    std::vector<std::string> listed() const {
        auto it = table.spill.spill_cells_by_anchor.find(anchor);
        return it == table.spill.spill_cells_by_anchor.end() ? std::vector<std::string>{}
                                                             : testing::names(it->second);
    }
    // The block's extent: rows of the anchor's column holding a text.
    uint64_t block_rows() const {
        auto it = table.spill.formula_cache.find(anchor);
        return it == table.spill.formula_cache.end() ? 0 : it->second.end_row - anchor.row;
    }
};

struct ArrayFunctionsSpillCase {
    std::vector<std::pair<char, std::vector<std::string>>> columns;
    std::string formula;
    Rows expected;
};

void run_cases(const std::vector<ArrayFunctionsSpillCase>& cases) {
    for (const ArrayFunctionsSpillCase& c : cases) {
        ArraySheet s;
        for (const auto& [col, texts] : c.columns) s.column(col, texts);
        uint64_t width = 0;
        for (const auto& row : c.expected) width = std::max<uint64_t>(width, row.size());
        EXPECT_EQ(s.spill(c.formula, c.expected.size(), width), c.expected) << c.formula;
        EXPECT_EQ(s.block_rows(), c.expected.size()) << c.formula;
    }
}

struct ErrorCase {
    std::vector<std::pair<char, std::vector<std::string>>> columns;
    std::string formula;
    std::string shown;
};

// The anchor shows the error and spills nothing, also after a full
// recalculation (the Recalculate key, a sort, an undo).
void run_error_cases(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        ArraySheet s;
        for (const auto& [col, texts] : c.columns) s.column(col, texts);
        EXPECT_EQ(s.anchor_text(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.owners(), std::vector<std::string>{}) << c.formula;
        s.table.refresh_formula_cache();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.table.stored_value_text(s.anchor.row, s.anchor.col), c.shown) << c.formula << " recalculated";
    }
}

TEST(ArrayFunctions, Reshaping) {
    run_cases({
        {{{'A', {"a", "A", "a", "", ""}}}, "=UNIQUE(A1:A5)", {{"a"}, {"A"}, {""}}},
        {{{'A', {"a", "A", "a", "", ""}}}, "=UNIQUE(A1:A5, FALSE, TRUE)", {{"A"}}},
        {{{'A', {"x", "y", "x"}}}, "=UNIQUE(A:A)", {{"x"}, {"y"}}},
        {{{'A', {"1", "2", "1"}}, {'B', {"1", "2", "1"}}}, "=UNIQUE(A1:C1, TRUE)", {{"1", ""}}},
        {{{'A', {"10", "9", "b", "B"}}}, "=SORT(A1:A4)", {{"9"}, {"10"}, {"B"}, {"b"}}},
        {{{'A', {"10", "9", "b", "B"}}}, "=SORT(A1:A4, 1, -1)", {{"b"}, {"B"}, {"10"}, {"9"}}},
        {{{'A', {"x", "y", "z"}}, {'B', {"2", "1", "2"}}}, "=SORT(A1:B3, 2, 0)", {{"y", "1"}, {"x", "2"}, {"z", "2"}}},
        {{{'A', {"b", "2"}}, {'B', {"a", "1"}}}, "=SORT(A1:B2, 2, 1, TRUE)", {{"a", "b"}, {"1", "2"}}},
        {{{'A', {"x", "y", "z"}}, {'B', {"2", "1", "2"}}, {'C', {"c", "b", "a"}}},
         "=SORTBY(A1:A3, B1:B3, -1, C1:C3)",
         {{"z"}, {"x"}, {"y"}}},
        {{{'A', {"a", "b", "c"}}, {'B', {"1", "0", "2"}}}, "=FILTER(A1:A3, B1:B3)", {{"a"}, {"c"}}},
        {{{'A', {"a", "b", "c"}}, {'B', {"1", "0", "2"}}}, "=FILTER(A1:A3, B1:B3>1)", {{"c"}}},
        {{{'A', {"a", "b", "c"}}}, "=FILTER(A1:A3, TRUE)", {{"a"}, {"b"}, {"c"}}},
        {{{'A', {"a", "b", "c"}}}, R"(=FILTER(A1:A3, 0, "none"))", {{"none"}}},
        {{{'A', {"a", "b", "c"}}}, R"(=FILTER(A1:A3, 0, "say ""no"""))", {{"say \"no\""}}},
        {{{'A', {"1", "2"}}}, R"(=EXPAND(A1:A2, 3, 1, "-"))", {{"1"}, {"2"}, {"-"}}},
        {{{'A', {"1"}}}, R"(=EXPAND(A1, 2, 2, ""))", {{"1", ""}, {"", ""}}},
        {{{'A', {"1"}}}, R"(=EXPAND(A1, 2, 1, "a ""b"""))", {{"1"}, {"a \"b\""}}},
        {{{'A', {"1", "2", "3", "4", "5"}}, {'B', {"a,b", "x", "a,b", "a", "b"}}},
         R"(=FILTER(A1:A5, B1:B5="a,b"))",
         {{"1"}, {"3"}}},
        {{{'A', {"1", "2"}}, {'B', {"3", "4"}}}, "=EXPAND(A1:B2, 3, 3, 0)", {{"1", "3", "0"}, {"2", "4", "0"}, {"0", "0", "0"}}},
        {{{'A', {"1"}}}, "=EXPAND(A1, 2)", {{"1"}, {"#N/A"}}},
        {{{'A', {"1", "2", "3", "4", "5"}}}, "=TAKE(A1:A5, -2)", {{"4"}, {"5"}}},
        {{{'A', {"1", "2"}}, {'B', {"3", "4"}}, {'C', {"5", "6"}}}, "=DROP(A1:C2, 0, -1)", {{"1", "3"}, {"2", "4"}}},
        {{{'A', {"1", "2"}}, {'B', {"3", "4"}}, {'C', {"5", "6"}}}, "=TAKE(A1:C2, 1, -2)", {{"3", "5"}}},
        {{{'A', {"1", "2", "3"}}}, "=DROP(A1:A3, 1)", {{"2"}, {"3"}}},
        {{{'A', {"a"}}, {'C', {"x"}}, {'D', {"y"}}, {'E', {"z"}}},
         "=VSTACK(A1, C1:E1)",
         {{"a", "#N/A", "#N/A"}, {"x", "y", "z"}}},
        {{{'A', {"1", "2"}}, {'B', {"a", "b", "c", "d"}}},
         "=HSTACK(A1:A2, B1:B4)",
         {{"1", "a"}, {"2", "b"}, {"#N/A", "c"}, {"#N/A", "d"}}},
    });
}

// Each formula with "$" in its ranges spills the same block as the same
// formula written without them, over a sheet of numbers, texts and keys.
TEST(ArrayFunctions, AbsoluteReferencesSpillAsRelativeOnes) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"=SORT($B1:$B3)", "=SORT(B1:B3)"},
        {"=SORT($B$1:$B$3, 1, -1)", "=SORT(B1:B3, 1, -1)"},
        {"=SORT($B$1:B3)", "=SORT(B1:B3)"},
        {"=SORT(B$1:$B3)", "=SORT(B1:B3)"},
        {"=SORT($A$1:$B$3, 2)", "=SORT(A1:B3, 2)"},
        {"=UNIQUE($C$1:$C$3)", "=UNIQUE(C1:C3)"},
        {"=SORTBY($A$1:$A$3, $B$1:$B$3, -1)", "=SORTBY(A1:A3, B1:B3, -1)"},
        {"=FILTER($A$1:$A$3, $B$1:$B$3>1)", "=FILTER(A1:A3, B1:B3>1)"},
        {"=FILTER($A1:A$3, B1:B3>1)", "=FILTER(A1:A3, B1:B3>1)"},
        {"=TAKE($A$1:$B$3, -2)", "=TAKE(A1:B3, -2)"},
        {"=VSTACK($A$1, $C1:$C$2)", "=VSTACK(A1, C1:C2)"},
        {"=$B$1:$B$3*2", "=B1:B3*2"},
        {"=$B1:B$3+$B$1", "=B1:B3+B1"},
        {"=SUM($B1:$B3)", "=SUM(B1:B3)"},
        {"=SORT( $b$1 : B$3 )", "=SORT(B1:B3)"},
    };
    for (const auto& [absolute, relative] : pairs) {
        ArraySheet with, without;
        for (ArraySheet* s : {&with, &without}) {
            s->column('A', {"x", "y", "z"});
            s->column('B', {"10", "9", "30"});
            s->column('C', {"k", "j", "k"});
        }
        const Rows expected = without.spill(relative, 4, 2);
        EXPECT_EQ(with.spill(absolute, 4, 2), expected) << absolute;
        EXPECT_EQ(with.block_rows(), without.block_rows()) << absolute;
        EXPECT_NE(expected.front().front().substr(0, 1), "#") << relative;
        EXPECT_NE(expected.front().front(), "") << relative;
        // A change to a cell the range covers draws the block again.
        for (ArraySheet* s : {&with, &without}) {
            s->type("B2", "40");
            testing::drain(*s->queue, s->table);
        }
        EXPECT_EQ(with.block(4, 2), without.block(4, 2)) << absolute;
    }
    // A whole column names no row, so "$" before it is no reference: the
    // anchor shows an error and spills nothing, as without the array call.
    for (const std::string f : {"=SORT($B:$B)", "=SORT(B:$B)", "=UNIQUE($C:C)", "=SORT($B$:B3)", "=SORT(B$$1:B3)"}) {
        ArraySheet s;
        s.column('B', {"10", "9", "30"});
        EXPECT_EQ(s.anchor_text(f).substr(0, 1), "#") << f;
        EXPECT_EQ(s.owners(), std::vector<std::string>{}) << f;
    }
}

TEST(ArrayFunctions, ReshapingErrors) {
    run_error_cases({
        {{}, "=UNIQUE(A:A)", "#ERROR!"},
        {{{'A', {"1"}}, {'B', {"2"}}, {'C', {"3"}}}, "=SORT(A1:C5, 4)", "#VALUE!"},
        {{{'A', {"1"}}}, "=SORT(A1:C5, 0)", "#VALUE!"},
        {{{'A', {"1", "2"}}, {'B', {"1", "2", "3"}}}, "=SORTBY(A1:A2, B1:B3)", "#VALUE!"},
        {{{'A', {"1", "2", "3", "4", "5"}}, {'B', {"1", "1", "1", "1"}}}, "=FILTER(A1:A5, B1:B4)", "#VALUE!"},
        {{{'A', {"1", "2"}}}, "=FILTER(A1:A2, 0)", "#ERROR!"},
        {{{'A', {"1", "2"}}}, "=FILTER(A1:A2, 1/0)", "#DIV/0!"},
        {{{'A', {"1", "2"}}, {'B', {"3", "4"}}}, "=EXPAND(A1:B2, 1, 3)", "#VALUE!"},
        {{{'A', {"1", "2", "3", "4", "5"}}}, "=TAKE(A1:A5, 0)", "#ERROR!"},
        {{{'A', {"1", "2", "3", "4", "5"}}}, "=DROP(A1:A5, 5)", "#ERROR!"},
        {{{'A', {"1"}}, {'B', {"2"}}, {'C', {"3"}}}, "=DROP(A1:C1, 0, 3)", "#ERROR!"},
        {{}, "=VSTACK(Sheet2!A1:A3, Sheet3!B:B)", "#ERROR!"},
        {{}, "=EXPAND(A1, 1000001, 1)", "#VALUE!"},
    });
}

TEST(ArrayFunctions, Generated) {
    run_cases({
        {{}, "=SEQUENCE(2, 3)", {{"1", "2", "3"}, {"4", "5", "6"}}},
        {{}, "=SEQUENCE(3, 1, 0.1, 0.1)", {{"0.1"}, {"0.2"}, {"0.3"}}},
        {{}, "=SEQUENCE(1, 1, 1e15)", {{"1000000000000000"}}},
        {{}, "=SEQUENCE(1, 1, 2.25e-11)", {{"0"}}},
        {{}, "=SEQUENCE(2, 0, 5, -2)", {{"5"}, {"3"}}},
        {{{'A', {"1", "", "2", "3"}}},
         "=SOFTMAX(A1:A4)",
         {{"0.09003057317"}, {"0.24472847105479764"}, {"0.6652409557748218"}}},
    });
    run_error_cases({
        {{}, "=SEQUENCE(0)", "#ERROR!"},
        {{}, "=SEQUENCE(4294967296,4294967296)", "#VALUE!"},
        {{}, "=SEQUENCE(1001, 1000)", "#VALUE!"},
        {{}, "=SEQUENCE(2, 1, 1, inf)", "#VALUE!"},
        {{}, "=RANDARRAY(2, 2, 0, inf)", "#VALUE!"},
        {{}, "=RANDARRAY(1000000, 2)", "#VALUE!"},
        {{{'A', {"1", "abc"}}}, "=SOFTMAX(A1:A2)", "#VALUE!"},
        {{{'A', {"1", "inf"}}}, "=SOFTMAX(A1:A2)", "#NUM!"},
        {{}, "=SOFTMAX(A1:A2)", "#ERROR!"},
    });
}

// RANDARRAY on a sheet as the window has it, with no connection of its own
// installed: the numbers are drawn on the formula functions' connection.
TEST(ArrayFunctions, RandomArraysDrawTheirNumbers) {
    const struct {
        const char* formula;
        uint64_t rows, cols;
        double lo, hi;
        bool whole;
    } cases[] = {
        {"=RANDARRAY(4, 1, 1, 6, TRUE)", 4, 1, 1, 6, true},
        {"=RANDARRAY(2, 3)", 2, 3, 0, 1, false},
        {"=RANDARRAY(3, 2, -5, 5)", 3, 2, -5, 5, false},
    };
    for (const auto& c : cases) {
        ArraySheet s;
        const Rows block = s.spill(c.formula, c.rows + 1, c.cols + 1);
        for (uint64_t r = 0; r <= c.rows; ++r) {
            for (uint64_t k = 0; k <= c.cols; ++k) {
                const std::string& t = block[r][k];
                if (r == c.rows || k == c.cols) {
                    EXPECT_EQ(t, "") << c.formula << " spills " << c.rows << " x " << c.cols;
                    continue;
                }
                char* end = nullptr;
                const double x = std::strtod(t.c_str(), &end);
                ASSERT_TRUE(!t.empty() && *end == '\0') << c.formula << ": '" << t << "'";
                EXPECT_GE(x, c.lo) << c.formula;
                EXPECT_LE(x, c.hi) << c.formula;
                if (c.whole) EXPECT_EQ(x, std::floor(x)) << c.formula;
            }
        }
    }
}

// SEQUENCE, RANDARRAY, TAKE, DROP, SORT and EXPAND with sizes, counts, orders and
// numbers written as formulas: each is evaluated against the sheet, and the block follows
// its cells' edits.
TEST(ArrayFunctions, SizesAndNumbersFromCells) {
    const std::vector<std::pair<char, std::vector<std::string>>> inputs{{'A', {"5", "10", "2", "abc"}}};
    run_cases({
        {inputs, "=SEQUENCE(A1)", {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}},
        {inputs, "=SEQUENCE(3, 1, A2)", {{"10"}, {"11"}, {"12"}}},
        {inputs, "=SEQUENCE(A3, A3, A2, -A3)", {{"10", "8"}, {"6", "4"}}},
        {inputs, "=SEQUENCE(COUNT(A1:A4))", {{"1"}, {"2"}, {"3"}}},
        {inputs, "=SEQUENCE(A3/0.8)", {{"1"}, {"2"}}},
        {inputs, "=RANDARRAY(A3, 1, A2, A2, TRUE)", {{"10"}, {"10"}}},
    });
    const std::vector<std::pair<char, std::vector<std::string>>> ranked{
        {'A', {"5", "10", "2", "abc"}}, {'B', {"2", "-1", "x", "y"}}};
    run_cases({
        {ranked, "=TAKE(A1:A4, B1)", {{"5"}, {"10"}}},
        {ranked, "=TAKE(A1:A4, B2)", {{"abc"}}},
        {ranked, "=DROP(A1:A4, B1)", {{"2"}, {"abc"}}},
        {ranked, "=TAKE(A1:B4, 1, B2)", {{"2"}}},
        {ranked, "=TAKE(SORT(A1:A3, 1, -1), B1)", {{"10"}, {"5"}}},
        {ranked, "=SORT(A1:A3, 1, B2)", {{"10"}, {"5"}, {"2"}}},
        {ranked, "=SORT(A1:B3, B1)", {{"10", "-1"}, {"5", "2"}, {"2", "x"}}},
        {ranked, "=EXPAND(A1:A2, B1+1, B1, 0)", {{"5", "0"}, {"10", "0"}, {"0", "0"}}},
    });
    run_error_cases({
        {ranked, "=TAKE(A1:A4, A4)", "#VALUE!"},
        {ranked, "=EXPAND(A1:A2, B2)", "#VALUE!"},
        {inputs, "=SEQUENCE(A4)", "#VALUE!"},
        {inputs, "=SEQUENCE(-A1)", "#VALUE!"},
        {inputs, "=SEQUENCE(2, 1, NOSUCH(1))", "#NAME?"},
        {inputs, "=SEQUENCE(B9)", "#ERROR!"},
    });
    ArraySheet s;
    s.column('A', {"3"});
    EXPECT_EQ(s.spill("=SEQUENCE(A1, 1, 7)", 4, 1), (Rows{{"7"}, {"8"}, {"9"}, {""}}));
    s.type("A1", "2");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.block(4, 1), (Rows{{"7"}, {"8"}, {""}, {""}}));
}

// A block that has nothing to show when it is typed, or is kept from
// spilling, is drawn once what it reads (or what is in its way) changes,
// and keeps its error through a full recalculation meanwhile.
TEST(ArrayFunctions, ABlockThatFailedWhenTypedIsDrawnOnceItsCellsChange) {
    struct Case {
        std::string formula;
        std::string in_way;  // a text typed at H2 first, then cleared
        std::string shown;
        std::pair<std::string, std::string> edit;  // typed after the full recalculation
        Rows expected;
    };
    const Case cases[] = {
        {"=FILTER(A1:A3, A1:A3>5)", "", "#ERROR!", {"A2", "10"}, {{"10"}}},
        {"=FILTER(A1:A3, B1:B3)", "", "#ERROR!", {"B2", "1"}, {{"2"}}},
        {"=TAKE(A1:A3, 0)", "", "#ERROR!", {"A1", "7"}, {{"#ERROR!"}}},
        {"=SORT(A1:A3)", "x", "#SPILL!", {"H2", ""}, {{"1"}, {"2"}, {"3"}}},
        {"=A1:A3*2", "x", "#SPILL!", {"H2", ""}, {{"2"}, {"4"}, {"6"}}},
    };
    for (const Case& c : cases) {
        ArraySheet s;
        s.column('A', {"1", "2", "3"});
        if (!c.in_way.empty()) s.type("H2", c.in_way);
        EXPECT_EQ(s.anchor_text(c.formula), c.shown) << c.formula;
        s.table.refresh_formula_cache();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.table.stored_value_text(s.anchor.row, s.anchor.col), c.shown) << c.formula << " recalculated";
        s.type(c.edit.first, c.edit.second);
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.block(c.expected.size(), 1), c.expected) << c.formula;
    }
}

TEST(ArrayFunctions, SoftmaxSumsToOne) {
    ArraySheet s;
    s.column('A', {"1", "2", "3"});
    const Rows block = s.spill("=SOFTMAX(A1:A3)", 3, 1);
    double sum = 0;
    for (const auto& row : block) sum += std::stod(row[0]);
    EXPECT_NEAR(sum, 1.0, 1e-11);
}

TEST(ArrayFunctions, Survival) {
    // A negative time and a text are skipped; Death, YES, TRUE and 2 are
    // events, 0 is not.
    const std::vector<std::pair<char, std::vector<std::string>>> data{
        {'A', {"5", "-1", "3", "x", "8", "3", "10"}},
        {'B', {"Death", "1", "YES", "1", "TRUE", "2", "0"}},
    };
    ArraySheet s;
    for (const auto& [col, texts] : data) s.column(col, texts);
    const Rows km = s.spill("=SURV.CURVE(A1:A7, B1:B7)", 2, 6);
    EXPECT_EQ(km[0], (std::vector<std::string>{"time", "n_risk", "n_event", "survival", "ci_lower", "ci_upper"}));
    EXPECT_EQ(km[1], (std::vector<std::string>{"0", "5", "0", "1", "1", "1"}));
    // Events at 3 (two), 5 and 8; 10 censored.
    EXPECT_EQ(s.block_rows(), 5u);
    EXPECT_EQ(s.table.stored_value_text(2, at("H1").col + 3), "0.6");
    EXPECT_EQ(s.table.stored_value_text(4, at("H1").col + 3), "0.2");

    const Rows na = s.spill("=SURV.CUMHAZ(A1:A7, B1:B7)", 3, 3);
    EXPECT_EQ(na[0], (std::vector<std::string>{"time", "cum_hazard", "std_err"}));
    EXPECT_EQ(na[2][0], "3");
    EXPECT_EQ(na[2][1], "0.4");

    ArraySheet empty;
    EXPECT_EQ(empty.anchor_text("=KM.CURVE(A1:A3, B1:B3)"), "#ERROR!");
}

// A whole column is read down to its last filled row; a subject censored by
// a blank event cell in the last row is still a subject of the table.
TEST(ArrayFunctions, SurvivalTablesOverWholeColumnsKeepABlankLastEvent) {
    ArraySheet s;
    s.column('A', {"1", "2", "3", "4", "5"});
    s.column('B', {"1", "2", "0", "1", ""});
    const struct {
        const char* whole;
        const char* ranged;
        uint64_t rows, cols;
    } cases[] = {
        {"=SURV.CURVE(A:A, B:B)", "=SURV.CURVE(A1:A5, B1:B5)", 5, 6},
        {"=SURV.CUMHAZ(A:A, B:B)", "=SURV.CUMHAZ(A1:A5, B1:B5)", 5, 3},
        {"=SURV.CIF(A:A, B:B, 1)", "=SURV.CIF(A1:A5, B1:B5, 1)", 5, 4},
    };
    for (const auto& c : cases) {
        const Rows whole = s.spill(c.whole, c.rows, c.cols);
        EXPECT_EQ(whole, s.spill(c.ranged, c.rows, c.cols)) << c.whole;
        EXPECT_EQ(s.block_rows(), c.rows) << c.whole;
    }
    // Five at risk from the start; events at 1, 2 and 4 leave 0.8 x 0.75 x 0.5.
    const Rows km = s.spill("=SURV.CURVE(A:A, B:B)", 5, 6);
    EXPECT_EQ(km[1][1], "5");
    EXPECT_EQ(km[4][1], "2");
    EXPECT_NEAR(std::stod(km[4][3]), 0.3, 1e-15);
    // Cause 1 at 1 (1 of 5) and at 4 (1 of 2 after survival 0.6): 0.2 + 0.3.
    const Rows cif = s.spill("=SURV.CIF(A:A, B:B, 1)", 5, 4);
    EXPECT_NEAR(std::stod(cif[4][1]), 0.5, 1e-15);
}

TEST(ArrayFunctions, CumulativeIncidenceStatuses) {
    // 1.5 counts as cause 2, -3 and a word as censored.
    ArraySheet s;
    s.column('A', {"1", "2", "3", "4"});
    s.column('B', {"1", "1.5", "-3", "no"});
    const Rows cause2 = s.spill("=SURV.CIF(A1:A4, B1:B4, 2)", 4, 4);
    EXPECT_EQ(cause2[0], (std::vector<std::string>{"time", "cif", "ci_lower", "ci_upper"}));
    // Failures of any cause at 1 and 2: the start point, then one per time.
    EXPECT_EQ(s.block_rows(), 4u);
    EXPECT_EQ(cause2[1][0], "0");
    EXPECT_EQ(cause2[2][1], "0");
    EXPECT_EQ(cause2[3][0], "2");
    EXPECT_EQ(cause2[3][1], "0.25");
}

// The two subjects left at time 5 both fail of cause 1: the incidence is 1
// for certain, and so are both bounds (they were 0.9999999853971304 and 1).
TEST(ArrayFunctions, CertainIncidenceHasAClosedInterval) {
    ArraySheet s;
    s.column('A', {"3", "1", "5", "1", "5", "0.5"});
    s.column('B', {"0", "1", "1", "0", "1", "0"});
    const Rows cif = s.spill("=SURV.CIF(A1:A6, B1:B6, 1)", 4, 4);
    EXPECT_EQ(cif[3], (std::vector<std::string>{"5", "1", "1", "1"}));
}

TEST(ArrayFunctions, BayesBetaCurve) {
    ArraySheet s;
    const Rows curve = s.spill("=BAYES.BETA.CURVE(1, 1, 3, 10, 3)", 4, 3);
    EXPECT_EQ(curve[0], (std::vector<std::string>{"x", "prior", "posterior"}));
    EXPECT_EQ(curve[1][0], "0.000000001");
    EXPECT_EQ(curve[1][1], "1");
    EXPECT_EQ(curve[2][0], "0.5");
    EXPECT_EQ(curve[3][0], "0.999999999");
    EXPECT_NEAR(std::stod(curve[2][2]), 1320.0 * std::pow(0.5, 10), 1e-12);
    s.spill("=BAYES.BETA.CURVE(1, 1, 3, 10, 5000)", 1, 1);
    EXPECT_EQ(s.block_rows(), 1001u);
    // One point is raised to the curve's least, both ends.
    const Rows ends = s.spill("=BAYES.BETA.CURVE(1, 1, 3, 10, 1)", 3, 3);
    EXPECT_EQ(ends[1][0], "0.000000001");
    EXPECT_EQ(ends[2][0], "0.999999999");
    // More successes than trials: the curve's failure at the anchor.
    EXPECT_EQ(s.anchor_text("=BAYES.BETA.CURVE(1, 1, 12, 10, 50)"), "#NUM!");

    // Evaluated directly, a count below 2 still draws both ends.
    ArrayFunctionCall call{grid_spec::BayesBetaCurve{1, 1, 3, 10, 1}, "=f"};
    const GridOutcome grid = array_function_grid(s.table, 0, call);
    ASSERT_TRUE(std::holds_alternative<TextGrid>(grid));
    EXPECT_EQ(std::get<TextGrid>(grid).size(), 3u);
    call.spec = grid_spec::BayesBetaCurve{1, 1, 12, 10, 5};
    EXPECT_EQ(std::get<std::string>(array_function_grid(s.table, 0, call)), "#NUM!");
}

TEST(ArrayFunctions, Lambdas) {
    const std::vector<std::pair<char, std::vector<std::string>>> grid3{
        {'A', {"1", "2", "3"}}, {'B', {"4", "5", "6"}}, {'C', {"7", "8", "9"}}};
    run_cases({
        {grid3, "=BYROW(A1:C3, LAMBDA(r, SUM(r)))", {{"12"}, {"15"}, {"18"}}},
        {grid3, "=BYCOL(A1:C3, LAMBDA(c, SUM(c)))", {{"6"}, {"15"}, {"24"}}},
        {grid3, "=MAP(A1:B2, LAMBDA(x, x*10))", {{"10"}, {"40"}, {"20"}, {"50"}}},
        {{{'A', {"1", "2", "3"}}, {'B', {"10", "20", "30", "40", "50"}}},
         "=MAP(A1:A3, B1:B5, LAMBDA(a, b, a+b))",
         {{"11"}, {"22"}, {"33"}}},
        {grid3, "=SCAN(0, A1:A3, LAMBDA(acc, v, acc+v))", {{"1"}, {"3"}, {"6"}}},
        {grid3, "=SCAN(10, A1:A3, LAMBDA(acc, v, acc*v))", {{"10"}, {"20"}, {"60"}}},
        {{{'A', {"1", "0", "4"}}}, "=MAP(A1:A3, LAMBDA(x, 1/x))", {{"1"}, {"#DIV/0!"}, {"0.25"}}},
    });
    run_error_cases({
        {grid3, "=BYROW(A1:C3, LAMBDA(a, b, a+b))", "#CALC!: BYROW/BYCOL lambda must take one parameter"},
        {grid3, "=BYCOL(Sheet2!A1:C3, LAMBDA(c, SUM(c)))", "#REF!: could not parse range"},
        {grid3, "=MAP(A1:A3, B1:B3, LAMBDA(x, x))",
         "#CALC!: MAP lambda takes 1 parameter(s) but 2 array(s) were given"},
        {{}, "=MAP(D:D, LAMBDA(x, x))", "#CALC!: MAP source range is empty"},
        {grid3, "=SCAN(0, A1:A3, LAMBDA(v, v))", "#CALC!: SCAN lambda must take two parameters (accumulator, value)"},
        {{}, "=SCAN(0, D:D, LAMBDA(a, v, a+v))", "#CALC!: SCAN source range is empty"},
    });
}

// BYROW over one column and BYCOL over one row hand the lambda one cell at
// a time: the parameter reads as that cell, as a reference to it would;
// over a wider row it stays a range, which no operator takes.
TEST(ArrayFunctions, ALambdaParameterOfOneCellReadsAsThatCell) {
    const std::vector<std::pair<char, std::vector<std::string>>> column{{'A', {"1", "2", "", "x"}}, {'B', {"5"}}};
    run_cases({
        {column, "=BYROW(A1:A3, LAMBDA(r, r*10))", {{"10"}, {"20"}, {"0"}}},
        {column, "=BYROW(A1:A4, LAMBDA(r, IF(r>1, \"big\", \"small\")))", {{"small"}, {"big"}, {"small"}, {"big"}}},
        {column, "=BYROW(A1:A4, LAMBDA(r, r&\"!\"))", {{"1!"}, {"2!"}, {"!"}, {"x!"}}},
        {column, "=BYCOL(A1:B1, LAMBDA(c, -c))", {{"-1"}, {"-5"}}},
        {column, "=BYROW(A2:A3, LAMBDA(r, -r))", {{"-2"}, {"0"}}},
        {column, "=BYROW(A1:A2, LAMBDA(r, r*B1))", {{"5"}, {"10"}}},
        {column, "=BYROW(A1:B2, LAMBDA(r, r*10))", {{"#VALUE!"}, {"#VALUE!"}}},
        // A body's aggregate takes arithmetic over its range element by
        // element.
        {column, "=BYROW(A1:B2, LAMBDA(r, SUM(r*2)))", {{"12"}, {"4"}}},
        {column, "=BYCOL(A1:B2, LAMBDA(c, MAX(c*c)))", {{"4"}, {"25"}}},
        {column, "=MAP(A1:A2, LAMBDA(x, SUM(SEQUENCE(x))))", {{"1"}, {"3"}}},
        {column, "=SCAN(0, A1:A2, LAMBDA(a, v, a+SUM(SEQUENCE(v, 1, v))))", {{"1"}, {"6"}}},
    });
}

// ISBLANK of a BYROW or BYCOL parameter bound to one cell asks about that
// cell as ISBLANK(A2) does: an empty cell is blank, a formula showing an
// empty text is not; a wider row is never one blank cell.
TEST(ArrayFunctions, IsblankOfALambdaParameterAsksAboutItsCell) {
    const std::vector<std::pair<char, std::vector<std::string>>> column{{'A', {"5", "", "abc", "=1/0", "=\"\""}},
                                                                         {'B', {"", "x"}}};
    run_cases({
        {column, "=BYROW(A1:A5, LAMBDA(x, ISBLANK(x)))", {{"0"}, {"1"}, {"0"}, {"0"}, {"0"}}},
        {column, "=BYCOL(A2:B2, LAMBDA(c, ISBLANK(c)))", {{"1"}, {"0"}}},
        {column, "=BYROW(A1:A5, LAMBDA(x, IF(ISBLANK(x), \"none\", x)))",
         {{"5"}, {"none"}, {"abc"}, {"#DIV/0!"}, {""}}},
        {column, "=BYROW(A1:B2, LAMBDA(r, ISBLANK(r)))", {{"0"}, {"0"}}},
    });
}

// A lambda parameter that holds an error value is that error in the body's
// arithmetic and comparisons, as =A2+1 reads a cell holding one: MAP and
// BYROW show it in its row, SCAN and REDUCE carry it on. A text typed as
// '#N/A stays a text.
TEST(ArrayFunctions, ErrorsReachingALambdaParameterCarryOn) {
    const std::vector<std::pair<char, std::vector<std::string>>> column{{'A', {"1", "#N/A", "=1/0", "4", "'#N/A"}}};
    run_cases({
        {column, "=MAP(A1:A4, LAMBDA(x, x+1))", {{"2"}, {"#N/A"}, {"#DIV/0!"}, {"5"}}},
        {column, "=BYROW(A1:A4, LAMBDA(x, -x))", {{"-1"}, {"#N/A"}, {"#DIV/0!"}, {"-4"}}},
        {column, "=MAP(A1:A4, LAMBDA(x, x>2))", {{"0"}, {"#N/A"}, {"#DIV/0!"}, {"1"}}},
        {column, "=MAP(A1:A4, LAMBDA(x, IFERROR(x*2, 0)))", {{"2"}, {"0"}, {"0"}, {"8"}}},
        {column, "=SCAN(0, A1:A4, LAMBDA(a, v, a+v))", {{"1"}, {"#N/A"}, {"#N/A"}, {"#N/A"}}},
        {column, "=SCAN(0, A3:A4, LAMBDA(a, v, a+v))", {{"#DIV/0!"}, {"#DIV/0!"}}},
        {column, "=MAP(A4:A5, LAMBDA(x, x+1))", {{"5"}, {"#VALUE!"}}},
        {column, "=MAP(A4:A5, LAMBDA(x, x&\"!\"))", {{"4!"}, {"#N/A!"}}},
    });
    ArraySheet s;
    s.column('A', {"1", "#N/A", "=1/0", "4"});
    EXPECT_EQ(s.anchor_text("=REDUCE(0, A1:A4, LAMBDA(a, v, a+v))"), "#N/A");
    EXPECT_EQ(s.anchor_text("=REDUCE(0, A3:A4, LAMBDA(a, v, a*v))"), "#DIV/0!");
}

// Date-times in arithmetic over ranges, typed ("2024-01-05T10:00:00Z") or
// computed (=A1+60), read as the machine reads them in =HOUR(A1) and
// =A1+60: the date and time functions take them as date-times, arithmetic
// as seconds, and a header above a typed column is left out.
TEST(ArrayArith, DateTimesTypedOrComputedReadAsDateTimes) {
    const std::vector<std::pair<char, std::vector<std::string>>> cells{
        {'A', {"2024-01-05T10:00:00Z", "2024-03-01 23:59:59"}},
        {'B', {"=A1+60", "=A2+0"}},
        {'C', {"When", "2024-01-05T10:00:00Z", "2024-01-06T23:00:00Z"}}};
    run_cases({
        {cells, "=YEAR(B1:B2)", {{"2024"}, {"2024"}}},
        {cells, "=HOUR(B1:B2)", {{"10"}, {"23"}}},
        {cells, "=MINUTE(A1:A2)", {{"0"}, {"59"}}},
        {cells, "=DAY(A1:A2)", {{"5"}, {"1"}}},
        {cells, "=WEEKDAY(B1:B2)", {{"6"}, {"6"}}},
        {cells, "=EDATE(B1:B2, 1)", {{"2024-02-05"}, {"2024-04-01"}}},
        {cells, "=A1:A2+60", {{"2024-01-05T10:01:00Z"}, {"2024-03-02T00:00:59Z"}}},
        {cells, "=B1:B2-A1:A2", {{"PT1M"}, {"PT0S"}}},
        {cells, "=ROUND(B1:B2, 0)", {{"1704448860"}, {"1709337599"}}},
        {cells, "=C:C+3600", {{"2024-01-05T11:00:00Z"}, {"2024-01-07T00:00:00Z"}}},
    });
}

// HOUR, MINUTE and SECOND in a lambda's body read a computed date-time's
// time of day as =HOUR(B1) does, whether the parameter is a BYROW cell, a
// MAP element or the cell named in the body.
TEST(ArrayFunctions, TimeOfDayInALambdaReadsComputedDateTimes) {
    const std::vector<std::pair<char, std::vector<std::string>>> cells{
        {'A', {"2024-01-05T10:00:00Z", "2024-03-01T23:59:59Z"}}, {'B', {"=A1+90", "=A2+1"}}};
    run_cases({
        {cells, "=BYROW(B1:B2, LAMBDA(t, HOUR(t)))", {{"10"}, {"0"}}},
        {cells, "=MAP(B1:B2, LAMBDA(t, HOUR(t)))", {{"10"}, {"0"}}},
        {cells, "=BYROW(B1:B2, LAMBDA(t, HOUR(t)&\":\"&MINUTE(t)&\":\"&SECOND(t)))", {{"10:1:30"}, {"0:0:0"}}},
        {cells, "=BYCOL(B1:B1, LAMBDA(t, MINUTE(t)*100+SECOND(t)))", {{"130"}}},
        {cells, "=MAP(A1:A2, LAMBDA(t, HOUR(B1)))", {{"10"}, {"10"}}},
        {cells, "=BYROW(B1:B2, LAMBDA(t, DAY(t)))", {{"5"}, {"2"}}},
    });
}

// Whole columns read side by side hold the same rows: a table whose last
// key, last sorted cell or last MAP element is blank keeps that row, empty,
// instead of failing, losing it or showing it as missing.
TEST(ArrayFunctions, WholeColumnsSideBySideReadTheSameRows) {
    const std::vector<std::pair<char, std::vector<std::string>>> table{{'A', {"a", "b", "c", "d"}},
                                                                        {'B', {"3", "1", "2"}}};
    run_cases({
        {table, "=SORTBY(A:A, B:B)", {{"b"}, {"c"}, {"a"}, {"d"}}},
        {table, "=SORTBY(A:A, B:B, -1)", {{"d"}, {"a"}, {"c"}, {"b"}}},
        {table, "=SORTBY(B:B, A:A, -1)", {{""}, {"2"}, {"1"}, {"3"}}},
        {table, "=SORTBY(A:B, B:B)", {{"b", "1"}, {"c", "2"}, {"a", "3"}, {"d", ""}}},
        {table, "=MAP(A:A, B:B, LAMBDA(x, y, x&y))", {{"a3"}, {"b1"}, {"c2"}, {"d"}}},
        {table, "=MAP(B:B, A:A, LAMBDA(x, y, y&x))", {{"a3"}, {"b1"}, {"c2"}, {"d"}}},
        {table, "=HSTACK(A:A, B:B)", {{"a", "3"}, {"b", "1"}, {"c", "2"}, {"d", ""}}},
        {table, "=HSTACK(B:B, A1:A2)", {{"3", "a"}, {"1", "b"}, {"2", "#N/A"}}},
    });
    // A bounded range beside a whole column keeps its own rows.
    run_error_cases({{table, "=SORTBY(A1:A4, B:B)", "#VALUE!"}});
}

// Arithmetic over ranges that reads a cell of its own block (typed at H1,
// anything over H1:H3, or all of column H) would feed its results back into
// itself: the anchor says so and nothing spills. A cell just below the
// block is no part of it.
TEST(ArrayArith, ReadingItsOwnBlockIsCircular) {
    const std::vector<std::pair<char, std::vector<std::string>>> column{{'A', {"3", "1", "2"}}};
    const std::string circular = "#CIRCULAR: formula references its own spill range";
    run_error_cases({
        {column, "=H1:H3*2", circular},
        {column, "=H:H*2", circular},
        {column, "=H2:H3+A1:A2", circular},
        {column, "=A1:A3+H3", circular},
        {column, "=ROUND(H1:H3, 1)", circular},
        {column, "=SUM(H:H)*A1:A3", circular},
    });
    run_cases({{column, "=A1:A3+H4", {{"3"}, {"1"}, {"2"}}}});
}

// An array function or lambda typed at H1 whose range covers a cell of the
// block it would fill reads its own results back: the anchor says so and
// nothing spills. A range just beside the block is no part of it.
TEST(ArrayFunctions, ReadingItsOwnBlockIsCircular) {
    const std::vector<std::pair<char, std::vector<std::string>>> column{{'A', {"3", "1", "2"}}};
    const std::string circular = "#CIRCULAR: formula references its own spill range";
    run_error_cases({
        {column, "=SORT(H1:H3)", circular},
        {column, "=MAP(H1:H3, LAMBDA(x, x+1))", circular},
        {column, "=BYROW(H1:H3, LAMBDA(x, x+1))", circular},
        {column, "=HSTACK(A1:A3, I2:I3)", circular},
        {column, "=SORTBY(A1:A3, H1:H3)", circular},
        {column, "=TAKE(H1:H5, 2)", circular},
    });
    run_cases({{column, "=HSTACK(A1:A3, J1:J3)", {{"3", ""}, {"1", ""}, {"2", ""}}},
               {column, "=MAP(A1:A3, LAMBDA(x, x+1))", {{"4"}, {"2"}, {"3"}}}});
}

// A block whose cells are read by a formula that feeds the block's own
// range (A2 holding =H3+1 under =SORT(A1:A3) at H1) would be drawn from its
// own results, one redraw after another: the anchor says it is circular and
// nothing spills, whichever was typed first, also when the way back passes
// another block, for array functions and array arithmetic alike. A formula
// reading the block outside its range is no cycle.
TEST(ArrayFunctions, ABlockFeedingItsOwnRangeIsCircular) {
    const std::string circular = "#CIRCULAR: formula references its own spill range";
    const struct {
        std::vector<std::pair<const char*, const char*>> typed;  // in order; H1 is the anchor
        const char* shown;                                       // H1 at the end
        std::vector<std::string> readers;                        // A2 and B2 at the end
    } cases[] = {
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"H1", "=SORT(A1:A3)"}, {"A2", "=H3+1"}}, "#CIRCULAR", {"1", ""}},
        {{{"A1", "1"}, {"A2", "=H3+1"}, {"A3", "3"}, {"H1", "=SORT(A1:A3)"}}, "#CIRCULAR", {"1", ""}},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"H1", "=MAP(A1:A3, LAMBDA(x, x*2))"}, {"A2", "=H3-1"}},
         "#CIRCULAR",
         {"-1", ""}},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"H1", "=SORT(A1:A3)"}, {"J1", "=UNIQUE(H1:H3)"}, {"A2", "=J3*2"}},
         "#CIRCULAR",
         {"0", ""}},
        // Through FILTER's condition.
        {{{"A1", "a"}, {"A2", "b"}, {"A3", "c"}, {"B1", "1"}, {"B3", "1"}, {"H1", "=FILTER(A1:A3, B1:B3>0)"},
          {"B2", "=COUNTA(H2:H3)-2"}},
         "#CIRCULAR",
         {"b", "-2"}},
        // Array arithmetic alike: the sum moves with A2, and A2 with the block.
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"H1", "=A1:A3-SUM(A1:A3)"}, {"A2", "=H3+1"}}, "#CIRCULAR", {"1", ""}},
        {{{"A1", "1"}, {"A2", "=H3+1"}, {"A3", "3"}, {"H1", "=A1:A3*10"}}, "#CIRCULAR", {"1", ""}},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"H1", "=A1:A3*10"}, {"B2", "=H3+1"}}, "10", {"2", "31"}},
        // Read from outside the range, or beside the block: no cycle.
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"H1", "=SORT(A1:A3)"}, {"B2", "=H3+1"}}, "1", {"2", "4"}},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"H1", "=SORT(A1:A3)"}, {"A2", "=H4+5"}}, "1", {"5", ""}},
    };
    for (const auto& c : cases) {
        testing::SettledSheet s;
        std::string steps;
        for (const auto& [a1, text] : c.typed) {
            s.type(a1, text);
            steps += std::string(a1) + " " + text + "; ";
        }
        const std::string shown = s.shown("H1");
        if (std::string_view(c.shown) == "#CIRCULAR") {
            EXPECT_EQ(shown, circular) << steps;
            EXPECT_EQ(s.shown("H2"), "") << steps;
            EXPECT_EQ(s.shown("H3"), "") << steps;
        } else {
            EXPECT_EQ(shown, c.shown) << steps;
        }
        EXPECT_EQ((std::vector<std::string>{s.shown("A2"), s.shown("B2")}), c.readers) << steps;
    }
}

// An array function over another one's result (=SORT(UNIQUE(A1:A4))) or
// over array arithmetic (=SORT(A1:A4*2)) reads the block the inner formula
// would spill, and follows its cells' edits; an inner call with nothing to
// show leaves the outer one nothing to read.
TEST(ArrayFunctions, NestedCallsReadTheInnerBlock) {
    const std::vector<std::pair<char, std::vector<std::string>>> column{{'A', {"3", "1", "3", "2"}}};
    run_cases({
        {column, "=SORT(UNIQUE(A1:A4))", {{"1"}, {"2"}, {"3"}}},
        {column, "=UNIQUE(SORT(A1:A4))", {{"1"}, {"2"}, {"3"}}},
        {column, "=SORT(FILTER(A1:A4, A1:A4>1), 1, -1)", {{"3"}, {"3"}, {"2"}}},
        {column, "=TAKE(SORT(A:A), 2)", {{"1"}, {"2"}}},
        {column, "=sort(unique($A$1:$A$4))", {{"1"}, {"2"}, {"3"}}},
        {column, "=VSTACK(UNIQUE(A1:A4), SEQUENCE(2))", {{"3"}, {"1"}, {"2"}, {"1"}, {"2"}}},
        {column, "=SORT(A1:A4*2)", {{"2"}, {"4"}, {"6"}, {"6"}}},
        {column, "=UNIQUE(A:A/2)", {{"1.5"}, {"0.5"}, {"1"}}},
        {column, "=FILTER(A1:A4*10, A1:A4>1)", {{"30"}, {"30"}, {"20"}}},
    });
    run_error_cases({
        {column, "=SORT(FILTER(A1:A4, A1:A4>9))", "#ERROR!"},
        {column, "=SORT(NOSUCH(A1:A4))", "#ERROR!"},
    });
    ArraySheet s;
    s.column('A', {"3", "1", "3", "2"});
    EXPECT_EQ(s.spill("=SORT(UNIQUE(A1:A4))", 4, 1), (Rows{{"1"}, {"2"}, {"3"}, {""}}));
    s.type("A2", "0");
    testing::drain(*s.queue, s.table);
    s.type("A4", "5");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.block(4, 1), (Rows{{"0"}, {"3"}, {"5"}, {""}}));
}

// A formula typed into a sheet and the text its cell shows.
struct TypedAnswer {
    const char* formula;
    const char* shown;
};

// Each formula typed alone into a sheet holding `columns` shows its answer
// in its own cell and spills nothing.
void expect_unspilled_answers(const std::vector<std::pair<char, std::vector<std::string>>>& columns,
                              std::span<const TypedAnswer> cases) {
    for (const TypedAnswer& c : cases) {
        ArraySheet s;
        for (const auto& [col, texts] : columns) s.column(col, texts);
        EXPECT_EQ(s.anchor_text(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.owners(), std::vector<std::string>{}) << c.formula << " spills nothing";
    }
}

// `formula` over column A shows `before`; an edit of a cell it reads
// reaches its answer, `after`.
void expect_answer_follows_edit(const std::vector<std::string>& column_a, const char* formula, const char* before,
                                const char* cell, const char* text, const char* after) {
    ArraySheet s;
    s.column('A', column_a);
    EXPECT_EQ(s.anchor_text(formula), before);
    s.type(cell, text);
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.table.stored_value_text(s.anchor.row, s.anchor.col), after) << formula;
}

// An array call as another function's argument reads as the block it
// would spill: the outer aggregate takes its texts as a range's.
TEST(ArrayFunctions, AggregatesReadANestedArrayCallAsItsBlock) {
    const std::vector<std::pair<char, std::vector<std::string>>> columns{{'A', {"3", "1", "3", "2", "5"}},
                                                                        {'B', {"x", "y", "x", "z", "x"}}};
    const TypedAnswer cases[] = {
        {"=SUM(UNIQUE(A1:A5))", "11"},
        {"=COUNTA(UNIQUE(A1:A5))", "4"},
        {"=COUNTA(UNIQUE(B1:B5))", "3"},
        {"=MAX(UNIQUE(A1:A5))", "5"},
        {"=SUM(SORT(A1:A5))", "14"},
        {"=AVERAGE(FILTER(A1:A5, A1:A5>1))", "3.25"},
        {"=SUM(FILTER(A1:A5, B1:B5=\"x\"))", "11"},
        {"=SUM(UNIQUE(A:A))", "11"},
        {"=sum(unique($A$1:$A$5))", "11"},
        {"=SUM(TAKE(SORT(A1:A5, 1, -1), 2))", "8"},
        {"=SUM(VSTACK(A1:A2, A4:A5))", "11"},
        {"=SUM(UNIQUE(A1:A5))*2", "22"},
        {"=SUM(FILTER(A1:A5, A1:A5>9))", "#CALC!"},
        {"=SUM(SEQUENCE(4))", "10"},
        {"=SUM(SEQUENCE(A2, 1, A5))", "5"},
        {"=MAX(UNIQUE(VSTACK(A1:A5, SEQUENCE(2, 1, 6))))", "7"},
        {"=TEXTJOIN(\",\", TRUE, UNIQUE(B1:B5))", "x,y,z"},
        {"=TEXTJOIN(\"-\", FALSE, SORT(A1:A5))", "1-2-3-3-5"},
        {"=TEXTJOIN(\",\", TRUE, FILTER(A1:A5, A1:A5>9))", "#CALC!"},  // as SUM's
        {"=SUMPRODUCT(UNIQUE(A1:A5), UNIQUE(A1:A5))", "39"},
        {"=SUMPRODUCT(SORT(A1:A5), A1:A5)", "45"},
        {"=SUMPRODUCT(UNIQUE(A1:A5), A1:A5)", "#VALUE!"},
        {"=SUMPRODUCT(FILTER(A1:A5, A1:A5>9))", "#CALC!"},
    };
    expect_unspilled_answers(columns, cases);
    // An edit of a cell the inner call reads reaches the outer result.
    expect_answer_follows_edit({"3", "1", "3", "2", "5"}, "=SUM(UNIQUE(A1:A5))", "11", "A2", "10", "20");
}

// Arithmetic over ranges, whole columns and array calls as an aggregate's
// argument is taken element by element, as the same arithmetic typed alone
// spills it: =SUM(A1:A5*2) adds the doubled cells, an element that fails
// fails the sum as an error cell of a range does, and COUNT passes over it.
TEST(ArrayFunctions, AggregatesReadArrayArithmeticElementByElement) {
    const std::vector<std::pair<char, std::vector<std::string>>> columns{
        {'A', {"1", "-2", "3", "4", "5"}},   {'B', {"1", "2", "0.5", "4", "5"}},
        {'C', {"1", "x", "3", "4", "5"}},    {'D', {"Price", "2", "3"}},
        {'E', {"1", "=1/0", "3"}}};
    const TypedAnswer cases[] = {
        {"=SUM(A1:A5*2)", "22"},
        {"=SUM(A1:A5*2)+1", "23"},
        {"=SUMPRODUCT((A1:A5>2)*B1:B5)", "9.5"},
        {"=AVERAGE(A1:A5/B1:B5)", "1.6"},
        {"=MAX(ABS(A1:A5))", "5"},
        {"=MIN(-A1:A5)", "-5"},
        {"=MEDIAN(A1:A5*2)", "6"},
        {"=SUM(A1:A5%)", "0.11"},
        {"=SUM(ROUND(A1:A5/3, 1))", "3.6"},
        {"=SUM((A1:A5>2)*1)", "3"},
        {"=SUM(IF(A1:A5>2, A1:A5, 0))", "12"},
        {"=SUM(A:A*2)", "22"},
        {"=SUM(D:D*2)", "10"},
        {"=SUM(A:A/SUM(A:A))", "1"},
        {"=sum(a1:a5*b1:b5)", "39.5"},
        {"=SUM(SEQUENCE(5)*2)", "30"},
        {"=LARGE(SEQUENCE(5)*2, 1)", "10"},
        {"=SUM(SORT(A1:A5*2))", "22"},
        {"=SUM(FILTER(A1:A5*2, A1:A5>2))", "24"},
        {"=TEXTJOIN(\",\", TRUE, A1:A5*2)", "2,-4,6,8,10"},
        {"=CONCAT(A1:A5*2)", "2-46810"},
        {"=SUM(A1:A5*B1:B3)", "#VALUE!"},
        {"=SUM(C1:C5*2)", "#VALUE!"},
        {"=COUNT(C1:C5*2)", "4"},
        {"=SUM(E1:E3)", "#DIV/0!"},
        {"=SUM(UNIQUE(E1:E3))", "#DIV/0!"},
        {"=SUM(E1:E3*2)", "#DIV/0!"},
        {"=SUM(IFERROR(E1:E3*2, 0))", "8"},
        {"=SUM(ISERROR(E1:E3)*1)", "1"},
    };
    expect_unspilled_answers(columns, cases);
    // An edit of a cell the arithmetic reads reaches the sum.
    expect_answer_follows_edit({"1", "-2", "3", "4", "5"}, "=SUM(A1:A5*2)", "22", "A2", "10", "46");
}

// The generated and statistical tables and the lambda functions as an
// aggregate's argument read as the block they would spill, their errors
// included.
TEST(ArrayFunctions, AggregatesReadNestedGeneratedAndLambdaBlocks) {
    const std::vector<std::pair<char, std::vector<std::string>>> columns{
        {'A', {"1", "2", "3", "4", "5"}}, {'B', {"1", "0", "1", "1", "0"}}, {'C', {"1", "abc"}}};
    const TypedAnswer cases[] = {
        {"=SUM(MAP(A1:A5, LAMBDA(x, x*2)))", "30"},
        {"=SUM(MAP(A1:A5, B1:B5, LAMBDA(x, y, x*y)))", "8"},
        {"=SUM(MAP(SEQUENCE(3), LAMBDA(x, x*x)))", "14"},
        {"=SUM(MAP(A1:A5, LAMBDA(x, x*2))*2)", "60"},
        {"=SUM(BYROW(A1:B5, LAMBDA(r, SUM(r))))", "18"},
        {"=MAX(BYCOL(A1:B5, LAMBDA(c, SUM(c))))", "15"},
        {"=SUM(SCAN(0, A1:A5, LAMBDA(a, v, a+v)))", "35"},
        {"=MAX(SCAN(10, A1:A5, LAMBDA(a, v, a+v)))", "25"},
        {"=SUM(SOFTMAX(A1:A5))", "1"},
        {"=COUNT(RANDARRAY(2, 3))", "6"},
        {"=(MIN(RANDARRAY(50)) >= 0)*(MAX(RANDARRAY(50)) < 1)", "1"},
        {"=COUNT(BAYES.BETA.CURVE(1, 1, 3, 10, 5))", "15"},
        // The start row and one row per event time (1, 3, 4), under the
        // header.
        {"=COUNTA(SURV.CURVE(A1:A5, B1:B5))", "30"},
        {"=COUNTA(KM.CURVE(A1:A5, B1:B5))", "30"},
        {"=COUNTA(SURV.CUMHAZ(A1:A5, B1:B5))", "15"},
        {"=COUNTA(SURV.CIF(A1:A5, B1:B5, 1))", "20"},
        {"=SUM(SOFTMAX(C1:C2))", "#VALUE!"},
        {"=SUM(MAP(A1:A2, LAMBDA(x, y, x)))", "#CALC!: MAP lambda takes 2 parameter(s) but 1 array(s) were given"},
    };
    expect_unspilled_answers(columns, cases);
    expect_answer_follows_edit({"1", "2", "3", "4", "5"}, "=SUM(MAP(A1:A5, LAMBDA(x, x*2)))", "30", "A5", "10", "40");
}

// A lambda inside another lambda's body reads the outer lambda's
// parameters, whichever of MAP, BYROW, BYCOL, SCAN and REDUCE holds it; a
// parameter of the same name hides the outer one.
TEST(ArrayFunctions, NestedLambdasReadTheOuterParameters) {
    const std::vector<std::pair<char, std::vector<std::string>>> columns{{'A', {"1", "2", "3"}},
                                                                         {'B', {"10", "20", "30"}}};
    run_cases({
        {columns, "=MAP(A1:A3, LAMBDA(x, SUM(MAP(A1:A3, LAMBDA(y, x*y)))))", {{"6"}, {"12"}, {"18"}}},
        {columns, "=MAP(A1:A3, LAMBDA(x, SUM(BYROW(B1:B3, LAMBDA(r, r+x)))))", {{"63"}, {"66"}, {"69"}}},
        {columns, "=MAP(A1:A3, LAMBDA(x, SUM(BYCOL(A1:B1, LAMBDA(c, c*x)))))", {{"11"}, {"22"}, {"33"}}},
        {columns, "=MAP(A1:A3, LAMBDA(x, MAX(SCAN(x, B1:B3, LAMBDA(a, v, a+v)))))", {{"61"}, {"62"}, {"63"}}},
        {columns, "=MAP(A1:A3, LAMBDA(x, MAX(SCAN(0, B1:B3, LAMBDA(a, v, a+v*x)))))", {{"60"}, {"120"}, {"180"}}},
        {columns, "=MAP(A1:A3, LAMBDA(x, REDUCE(0, B1:B3, LAMBDA(a, b, a+b*x))))", {{"60"}, {"120"}, {"180"}}},
        {columns, "=MAP(A1:A3, LAMBDA(x, SUM(MAP(B1:B3, LAMBDA(x, x)))))", {{"60"}, {"60"}, {"60"}}},
        {columns, "=BYROW(A1:B3, LAMBDA(r, SUM(MAP(A1:A3, LAMBDA(y, y*SUM(r))))))", {{"66"}, {"132"}, {"198"}}},
        // The outer parameter as the inner call's array.
        {columns, "=BYROW(A1:B3, LAMBDA(r, SUM(MAP(r, LAMBDA(v, v*2)))))", {{"22"}, {"44"}, {"66"}}},
        {columns, "=BYROW(A1:B3, LAMBDA(r, MAX(SCAN(0, r, LAMBDA(a, v, a+v)))))", {{"11"}, {"22"}, {"33"}}},
    });
}

TEST(ArrayFunctions, BlockedByAUserText) {
    ArraySheet s;
    s.column('A', {"1", "2", "3"});
    s.type("H2", "mine");
    EXPECT_EQ(s.anchor_text("=UNIQUE(A1:A3)"), "#SPILL!");
    EXPECT_EQ(s.table.stored_value_text(1, s.anchor.col), "mine");
    s.type("H1", "");
    EXPECT_EQ(s.table.stored_value_text(1, s.anchor.col), "mine");
}


// A text beginning with "=" that lands in a spilled cell (a formula's text
// result read from the range, a lambda's result) is that text: formulas on
// both paths read it as the text, and registering the sheet's formulas
// again (a sort, an inserted row, the Recalculate key) never makes it a
// formula of its own.
TEST(ArrayFunctions, SpilledTextsBeginningWithAnEqualsSignStayTexts) {
    const struct {
        const char* formula;
        const char* second;  // the text the block's second cell holds
    } cases[] = {
        {"=UNIQUE(A1:A2)", "=2+3"},
        {"=SORT(A1:A2, 1, -1)", "=2+3"},
        {R"(=MAP(A1:A2, LAMBDA(x, "="&x)))", "==2+3"},
    };
    for (const auto& c : cases) {
        ArraySheet s;
        s.type("A1", "a");
        s.type("A2", R"(="=2+3")");
        s.type("J1", R"(=H2&"|")");
        s.type("J2", R"(=H2&"|"&PROPER(""))");
        s.type("J3", "=ISTEXT(H2)");
        s.type("J4", "=LEN(H2)");
        s.spill(c.formula, 2, 1);
        const std::string len = std::to_string(std::string_view(c.second).size());
        const std::vector<std::string> want = {std::string(c.second) + "|", std::string(c.second) + "|", "TRUE", len};
        const auto readers = [&] {
            std::vector<std::string> out;
            for (const char* a1 : {"J1", "J2", "J3", "J4"}) out.push_back(testing::value_in(s.table, a1));
            return out;
        };
        EXPECT_EQ(readers(), want) << c.formula;
        EXPECT_FALSE(s.table.graph.precedents.count(at("H2"))) << c.formula;
        s.table.refresh_formula_cache();
        testing::drain(*s.queue, s.table);
        EXPECT_FALSE(s.table.graph.precedents.count(at("H2"))) << c.formula << " registered again";
        EXPECT_EQ(readers(), want) << c.formula << " registered again";
        EXPECT_EQ(s.owners(), (std::vector<std::string>{"H2>H1"})) << c.formula;
    }
}
TEST(ArrayFunctions, EditsReachingAnAnchorRedrawInTheSameTurn) {
    ArraySheet s;
    s.column('A', {"b", "a", "b"});
    EXPECT_EQ(s.spill("=UNIQUE(A1:A9)", 2, 1), (Rows{{"b"}, {"a"}}));
    const size_t undo_after_commit = s.table.history.undo_stack.size();
    ASSERT_FALSE(enter_cell_text(s.table, 3, 0, "c"));
    // No background work has run yet.
    EXPECT_EQ(s.block(3, 1), (Rows{{"b"}, {"a"}, {"c"}}));
    // The edit is one undo step; the redraw adds none.
    EXPECT_EQ(s.table.history.undo_stack.size(), undo_after_commit + 1);
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.block(3, 1), (Rows{{"b"}, {"a"}, {"c"}}));

    // A redraw that fails shows its error and leaves no stale block.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "a"));
    ASSERT_FALSE(enter_cell_text(s.table, 1, 0, "x"));
    EXPECT_EQ(s.block(3, 1), (Rows{{"a"}, {"x"}, {"b"}}));
    s.type("J1", "=SORT(A1:A9, 2)");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.table.stored_value_text(0, at("J1").col), "#VALUE!");
}

TEST(ArrayFunctions, FailedRedrawClearsTheBlock) {
    ArraySheet s;
    s.column('A', {"1", "2"});
    EXPECT_EQ(s.spill("=UNIQUE(A1:A9)", 2, 1), (Rows{{"1"}, {"2"}}));
    s.type("H3", "mine");
    ASSERT_FALSE(enter_cell_text(s.table, 2, 0, "3"));
    EXPECT_EQ(s.block(3, 1), (Rows{{"#SPILL!"}, {""}, {"mine"}}));
    EXPECT_EQ(s.block_rows(), 1u);
    // Once the way is free again the next change draws the block.
    s.type("H3", "");
    ASSERT_FALSE(enter_cell_text(s.table, 3, 0, "4"));
    EXPECT_EQ(s.block(4, 1), (Rows{{"1"}, {"2"}, {"3"}, {"4"}}));
}

// A block whose redraw fails (an error, nothing left to show, a cell in its
// way) leaves its cells empty, and a formula reading one of them reads it
// empty at once instead of keeping the value it had.
TEST(ArrayFunctions, ReadersOfABlockThatFailsToRedrawReadItsCellsEmpty) {
    const struct {
        std::vector<std::pair<char, std::vector<std::string>>> columns;
        const char* formula;  // at H1
        const char* reader;   // at J1
        const char* reads;    // J1 before the change
        const char* cell;     // the change
        const char* text;
        const char* anchor;   // H1 after it
        const char* after;    // J1 after it
    } cases[] = {
        {{{'A', {"3"}}}, "=SEQUENCE(A1)", "=H3*10", "30", "A1", "x", "#VALUE!", "0"},
        {{{'A', {"1", "5", "7"}}, {'B', {"0"}}}, "=FILTER(A1:A3, A1:A3>B1)", "=H3*10", "70", "B1", "9", "#ERROR!", "0"},
        // UNIQUE's third row is the empty text of A3:A9.
        {{{'A', {"1", "2"}}}, "=UNIQUE(A1:A9)", "=H2*10", "20", "H3", "mine", "#SPILL!", "0"},
        {{{'A', {"1", "2", "3"}}}, "=A1:A3*10", "=H3+1", "31", "H2", "x", "#SPILL!", "1"},
        {{{'A', {"1", "2", "3"}}}, "=MAP(A1:A3, LAMBDA(v, v*10))", "=H3+1", "31", "H2", "x", "#SPILL!", "1"},
    };
    for (const auto& c : cases) {
        ArraySheet s;
        for (const auto& [col, texts] : c.columns) s.column(col, texts);
        s.spill(c.formula, 1, 1);
        s.type("J1", c.reader);
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "J1"), c.reads) << c.formula;
        s.type(c.cell, c.text);
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "H1"), c.anchor) << c.formula;
        EXPECT_EQ(testing::value_in(s.table, "J1"), c.after) << c.formula;
    }
}

TEST(ArrayFunctions, EveryCommitIsOneUndoStep) {
    ArraySheet s;
    s.column('A', {"3", "1", "2"});
    for (const std::string f : {"=SORT(A1:A3)", "=SEQUENCE(2)", "=SORT(A1:A3, 5)", "=UNIQUE(A1:A3)"}) {
        const size_t before = s.table.history.undo_stack.size();
        s.anchor_text(f);
        EXPECT_EQ(s.table.history.undo_stack.size(), before + 1) << f;
    }
    // An error in place of a block removes the old block with it.
    s.anchor_text("=SORT(A1:A3, 5)");
    EXPECT_EQ(s.block(3, 1), (Rows{{"#VALUE!"}, {""}, {""}}));
}

// The block drawn again at the same anchor, narrower and shorter, then
// larger, then the same again: each draw leaves texts only where it
// reaches, the sheet's spill records name exactly those cells, and each
// commit is one step.
TEST(ArrayFunctions, RedrawOverItsOwnBlockLeavesOnlyWhatItCovers) {
    ArraySheet s;
    s.column('A', {"3", "1", "2", "4"});
    s.column('B', {"c", "a", "b", "d"});
    const Rows wide{{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}};
    const Rows narrow{{"1", ""}, {"2", ""}, {"3", ""}, {"", ""}};
    const Rows down{{"4", "d"}, {"3", "c"}, {"2", "b"}, {"1", "a"}};
    const auto owners = [&] { return s.owners(); };
    const auto keys = [&] { return s.keys(); };
    const auto listed = [&] { return s.listed(); };
    // The cell store holds what the text map holds over the whole block.
    const auto store_follows = [&] {
        for (uint64_t r = 0; r < 4; ++r) {
            for (uint64_t c = 7; c < 9; ++c) {
                const auto text = s.table.content.cell_texts->find(Cell{r, c});
                const std::string want = text == s.table.content.cell_texts->end() ? "" : text->second;
                EXPECT_EQ(s.table.content.cell_store->text_at(static_cast<uint32_t>(r), c), want)
                    << testing::name_of(Cell{r, c});
            }
        }
    };
    struct Draw {
        const char* formula;
        Rows shown;
        std::vector<std::string> spilled;  // sorted
    };
    const std::vector<std::string> all{"H2", "H3", "H4", "I1", "I2", "I3", "I4"};
    const Draw draws[] = {
        {"=SORT(A1:B4)", wide, all},
        {"=SORT(A1:A3)", narrow, {"H2", "H3"}},
        {"=SORT(A1:B4, 1, -1)", down, all},
        {"=SORT(A1:B4, 1, -1)", down, all},
    };
    std::vector<size_t> steps;
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.formula);
        EXPECT_EQ(s.spill(d.formula, 4, 2), d.shown);
        steps.push_back(s.table.history.undo_stack.size());
        std::vector<std::string> want;
        for (const std::string& c : d.spilled) want.push_back(c + ">H1");
        EXPECT_EQ(owners(), want);
        EXPECT_EQ(keys(), d.spilled);
        EXPECT_EQ(listed(), d.spilled);
        store_follows();
        // A cell the draw does not reach holds no text at all.
        for (const char* c : {"H4", "I1", "I2", "I3", "I4"}) {
            if (std::find(d.spilled.begin(), d.spilled.end(), c) == d.spilled.end())
                EXPECT_FALSE(testing::text_in(s.table, c)) << c;
        }
    }
    EXPECT_EQ(steps, (std::vector<size_t>{steps[0], steps[0] + 1, steps[0] + 2, steps[0] + 3}));
    // An input change draws the block again in place.
    s.type("A2", "5");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.block(4, 2), (Rows{{"5", "a"}, {"4", "d"}, {"3", "c"}, {"2", "b"}}));
    EXPECT_EQ(keys(), all);
    store_follows();
    // A one-cell draw keeps no spilled cell at all.
    EXPECT_EQ(s.spill("=SORT(A1:A1)", 4, 2), (Rows{{"3", ""}, {"", ""}, {"", ""}, {"", ""}}));
    EXPECT_TRUE(owners().empty());
    EXPECT_TRUE(keys().empty());
    EXPECT_TRUE(listed().empty());
}

// Undoing a draw takes its cells out one by one; the key set follows each
// of them, and redo brings the block back whole.
TEST(ArrayFunctions, UndoAndRedoOfADrawKeepTheSpillRecordsExact) {
    ArraySheet s;
    s.column('A', {"3", "1", "2"});
    s.column('B', {"c", "a", "b"});
    // Another block stays through both.
    s.type("K1", "=UNIQUE(A1:A2)");
    testing::drain(*s.queue, s.table);
    const Rows sorted{{"1", "a"}, {"2", "b"}, {"3", "c"}};
    EXPECT_EQ(s.spill("=SORT(A1:B3)", 3, 2), sorted);
    const auto keys = [&] { return testing::names(*s.table.spill.spill_keys); };
    const auto anchored = [&] {
        std::vector<Cell> cells;
        for (const auto& [cell, owner] : *s.table.spill.spill_anchors) cells.push_back(cell);
        return testing::names(cells);
    };
    EXPECT_EQ(keys(), (std::vector<std::string>{"H2", "H3", "I1", "I2", "I3", "K2"}));
    s.table.undo();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.block(3, 2), (Rows{{"", ""}, {"", ""}, {"", ""}}));
    EXPECT_EQ(keys(), (std::vector<std::string>{"K2"}));
    EXPECT_EQ(keys(), anchored());
    s.table.redo();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.block(3, 2), sorted);
    EXPECT_EQ(keys(), (std::vector<std::string>{"H2", "H3", "I1", "I2", "I3", "K2"}));
    EXPECT_EQ(keys(), anchored());
    EXPECT_EQ(testing::value_in(s.table, "K2"), "1");
}

// A formula typed again over its own block is one step: undoing it brings
// back the earlier formula with its block, redoing it the new one.
TEST(ArrayFunctions, UndoingAFormulaTypedOverItsOwnBlockBringsBackTheEarlierOne) {
    ArraySheet s;
    s.column('A', {"3", "1", "2"});
    s.column('B', {"c", "a", "b"});
    const Rows wide{{"1", "a"}, {"2", "b"}, {"3", "c"}};
    const Rows narrow{{"1", ""}, {"2", ""}, {"3", ""}};
    EXPECT_EQ(s.spill("=SORT(A1:B3)", 3, 2), wide);
    EXPECT_EQ(s.spill("=SORT(A1:A3)", 3, 2), narrow);
    s.table.undo();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::text_in(s.table, "H1").value_or(""), "=SORT(A1:B3)");
    EXPECT_EQ(s.block(3, 2), wide);
    s.table.redo();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::text_in(s.table, "H1").value_or(""), "=SORT(A1:A3)");
    EXPECT_EQ(s.block(3, 2), narrow);
    s.table.undo();
    s.table.undo();
    testing::drain(*s.queue, s.table);
    EXPECT_FALSE(testing::text_in(s.table, "H1"));
    EXPECT_EQ(s.block(3, 2), (Rows{{"", ""}, {"", ""}, {"", ""}}));
}

TEST(SortTexts, TotalOrder) {
    EXPECT_LT(compare_sort_texts("9", "10"), 0);
    EXPECT_LT(compare_sort_texts("10", "B"), 0);
    EXPECT_LT(compare_sort_texts("B", "b"), 0);
    EXPECT_LT(compare_sort_texts("1e9", "nan"), 0);
    EXPECT_LT(compare_sort_texts("NaN", ""), 0);
    EXPECT_LT(compare_sort_texts("", "1a"), 0);
    EXPECT_EQ(compare_sort_texts("1", "1.0"), 0);
    EXPECT_EQ(compare_sort_texts("nan", "NAN"), 0);
    // Consistent where the bytewise rule alone was not: 2 < 10 < 1a, 2 < 1a.
    EXPECT_LT(compare_sort_texts("2", "10"), 0);
    EXPECT_LT(compare_sort_texts("10", "1a"), 0);
    EXPECT_LT(compare_sort_texts("2", "1a"), 0);
}

TEST(SortTexts, RandomMixedSortIsAStablePermutationInOrder) {
    std::mt19937_64 gen(12345);
    const std::vector<std::string> pool{"", "nan", "NaN", "-inf", "inf", "1", "1.0", "2", "10", "-3.5",
                                        "1e3", "a", "B", "b", "1a", " 1", "abc", "Z"};
    TextGrid rows;
    for (int i = 0; i < 10000; ++i) {
        std::string key = pool[gen() % pool.size()];
        if (gen() % 4 == 0) key = std::to_string(static_cast<int>(gen() % 2000) - 1000);
        rows.push_back({key, std::to_string(i)});
    }
    for (int32_t order : {1, -1}) {
        const TextGrid sorted = sort_rows(rows, 1, order);
        ASSERT_EQ(sorted.size(), rows.size());
        std::vector<bool> seen(rows.size(), false);
        for (size_t i = 0; i < sorted.size(); ++i) {
            const size_t id = std::stoul(sorted[i][1]);
            ASSERT_FALSE(seen[id]);
            seen[id] = true;
            EXPECT_EQ(sorted[i][0], rows[id][0]);
            if (i == 0) continue;
            int c = compare_sort_texts(sorted[i - 1][0], sorted[i][0]);
            if (order < 0) c = -c;
            ASSERT_LE(c, 0) << i;
            if (c == 0) {
                ASSERT_LT(std::stoul(sorted[i - 1][1]), id) << "not stable at " << i;
            }
        }
    }
}

// A value block (a sample) typed again over its anchor, over a text block
// of the same anchor and back: the spilled-cell maps name exactly the cells
// of the newest draw, the cells it no longer reaches hold nothing, and each
// draw is one step that undo takes back to the draw before it.
TEST(ArrayFunctions, ValueBlockDrawnAgainKeepsTheSpillRecordsExact) {
    ArraySheet s;
    s.column('A', {"3", "1", "2", "4"});
    s.column('B', {"c", "a", "b", "d"});
    testing::drain(*s.queue, s.table);
    const auto owners = [&] { return s.owners(); };
    const auto keys = [&] { return s.keys(); };
    const auto listed = [&] { return s.listed(); };
    struct Draw {
        const char* formula;
        Rows shown;  // H1:I5
        std::vector<std::string> spilled;  // sorted
    };
    const Draw draws[] = {
        {"=SAMPLE(A1:A4, 4, FALSE, seed=5)", {}, {"H2", "H3", "H4"}},
        {"=SAMPLE(A1:A4, 2, FALSE, seed=5)", {}, {"H2"}},
        {"=SAMPLE(A1:A4, 5, TRUE, seed=9)", {}, {"H2", "H3", "H4", "H5"}},
        {"=SORT(A1:B4)", {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"", ""}},
         {"H2", "H3", "H4", "I1", "I2", "I3", "I4"}},
        {"=SAMPLE(A1:A4, 3, FALSE, seed=5)", {}, {"H2", "H3"}},
        {"=SAMPLE(A1:A4, 1, FALSE, seed=5)", {}, {}},
    };
    std::vector<Rows> shown;
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.formula);
        const Rows block = s.spill(d.formula, 5, 2);
        if (!d.shown.empty()) EXPECT_EQ(block, d.shown);
        shown.push_back(block);
        std::vector<std::string> want;
        for (const std::string& c : d.spilled) want.push_back(c + ">H1");
        EXPECT_EQ(owners(), want);
        EXPECT_EQ(keys(), d.spilled);
        EXPECT_EQ(listed(), d.spilled);
        for (const char* c : {"H2", "H3", "H4", "H5", "I1", "I2", "I3", "I4"}) {
            const bool in_block = std::find(d.spilled.begin(), d.spilled.end(), c) != d.spilled.end();
            if (!in_block) EXPECT_EQ(testing::value_in(s.table, c), "") << c;
            // Value blocks carry values only; a text block's cells hold texts.
            if (!in_block || std::string_view(d.formula).starts_with("=SAMPLE"))
                EXPECT_FALSE(testing::text_in(s.table, c)) << c;
        }
    }
    // Every sample draws from the four inputs, without repeats when asked.
    for (size_t i : {0u, 1u, 4u}) {
        std::vector<std::string> drawn;
        for (const auto& row : shown[i])
            if (!row[0].empty()) drawn.push_back(row[0]);
        EXPECT_EQ(testing::sorted(drawn).size(), drawn.size());
        for (const std::string& v : drawn) EXPECT_TRUE(v == "1" || v == "2" || v == "3" || v == "4") << v;
    }
    // Undo walks back through the draws, each block whole again.
    for (size_t i = std::size(draws) - 1; i-- > 0;) {
        SCOPED_TRACE(draws[i].formula);
        s.table.undo();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.block(5, 2), shown[i]);
        EXPECT_EQ(keys(), draws[i].spilled);
        EXPECT_EQ(listed(), draws[i].spilled);
    }
}

// Blocks over mixed inputs (numbers, number texts, words in both cases,
// blanks, an error, booleans, ties), drawn at commit and drawn again after
// an input below them changes. The answers are those the sheet has always
// given: the order of ties, where errors, blanks and booleans sort, and
// which rows count as repeats.
TEST(ArrayFunctions, MixedBlocksRedrawAfterAnInputEdit) {
    const std::vector<std::pair<char, std::vector<std::string>>> inputs{
        {'A', {"10", "9", "b", "B", "", "TRUE", "=1/0", "9", "nan", "-1e1", "a b", "9"}},
        {'B', {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12"}},
        {'C', {"x", "y", "x", "", "FALSE", "y", "x", "2", "2.0", "", "X", "z"}},
    };
    struct Case {
        std::string formula;
        uint64_t rows, cols;
        Rows before;  // as committed
        Rows after;   // after A2 becomes "b" and C3 becomes "w"
    };
    const std::vector<Case> cases{
        {"=SORT(A1:B12)", 12, 2,
         {{"-10", "r10"}, {"9", "r2"}, {"9", "r8"}, {"9", "r12"}, {"10", "r1"}, {"nan", "r9"}, {"", "r5"}, {"#DIV/0!", "r7"}, {"B", "r4"}, {"TRUE", "r6"}, {"a b", "r11"}, {"b", "r3"}},
         {{"-10", "r10"}, {"9", "r8"}, {"9", "r12"}, {"10", "r1"}, {"nan", "r9"}, {"", "r5"}, {"#DIV/0!", "r7"}, {"B", "r4"}, {"TRUE", "r6"}, {"a b", "r11"}, {"b", "r2"}, {"b", "r3"}}},
        {"=SORT(A1:B12, 1, -1)", 12, 2,
         {{"b", "r3"}, {"a b", "r11"}, {"TRUE", "r6"}, {"B", "r4"}, {"#DIV/0!", "r7"}, {"", "r5"}, {"nan", "r9"}, {"10", "r1"}, {"9", "r2"}, {"9", "r8"}, {"9", "r12"}, {"-1e1", "r10"}},
         {{"b", "r2"}, {"b", "r3"}, {"a b", "r11"}, {"TRUE", "r6"}, {"B", "r4"}, {"#DIV/0!", "r7"}, {"", "r5"}, {"nan", "r9"}, {"10", "r1"}, {"9", "r8"}, {"9", "r12"}, {"-1e1", "r10"}}},
        {"=SORT(A1:C12, 3, 1)", 12, 3,
         {{"9", "r8", "2"}, {"nan", "r9", "2.0"}, {"B", "r4", ""}, {"-1e1", "r10", ""}, {"", "r5", "FALSE"}, {"a b", "r11", "X"}, {"10", "r1", "x"}, {"b", "r3", "x"}, {"#DIV/0!", "r7", "x"}, {"9", "r2", "y"}, {"TRUE", "r6", "y"}, {"9", "r12", "z"}},
         {{"9", "r8", "2"}, {"nan", "r9", "2.0"}, {"B", "r4", ""}, {"-1e1", "r10", ""}, {"", "r5", "FALSE"}, {"a b", "r11", "X"}, {"b", "r3", "w"}, {"10", "r1", "x"}, {"#DIV/0!", "r7", "x"}, {"b", "r2", "y"}, {"TRUE", "r6", "y"}, {"9", "r12", "z"}}},
        {"=SORT(A1:C12, 3, -1)", 12, 3,
         {{"9", "r12", "z"}, {"9", "r2", "y"}, {"TRUE", "r6", "y"}, {"10", "r1", "x"}, {"b", "r3", "x"}, {"#DIV/0!", "r7", "x"}, {"a b", "r11", "X"}, {"", "r5", "FALSE"}, {"B", "r4", ""}, {"-1e1", "r10", ""}, {"9", "r8", "2"}, {"nan", "r9", "2.0"}},
         {{"9", "r12", "z"}, {"b", "r2", "y"}, {"TRUE", "r6", "y"}, {"10", "r1", "x"}, {"#DIV/0!", "r7", "x"}, {"b", "r3", "w"}, {"a b", "r11", "X"}, {"", "r5", "FALSE"}, {"B", "r4", ""}, {"-1e1", "r10", ""}, {"9", "r8", "2"}, {"nan", "r9", "2.0"}}},
        {"=SORT(A1:C3, 2, 1, TRUE)", 3, 3,
         {{"10", "r1", "x"}, {"9", "r2", "y"}, {"b", "r3", "x"}},
         {{"10", "r1", "x"}, {"b", "r2", "y"}, {"b", "r3", "w"}}},
        {"=SORT(A1:C3, 1, -1, TRUE)", 3, 3,
         {{"x", "r1", "10"}, {"y", "r2", "9"}, {"x", "r3", "b"}},
         {{"x", "r1", "10"}, {"y", "r2", "b"}, {"w", "r3", "b"}}},
        {"=SORTBY(B1:B12, C1:C12, 1, A1:A12, -1)", 12, 1,
         {{"r9"}, {"r8"}, {"r4"}, {"r10"}, {"r5"}, {"r11"}, {"r3"}, {"r7"}, {"r1"}, {"r6"}, {"r2"}, {"r12"}},
         {{"r9"}, {"r8"}, {"r4"}, {"r10"}, {"r5"}, {"r11"}, {"r3"}, {"r7"}, {"r1"}, {"r2"}, {"r6"}, {"r12"}}},
        {"=UNIQUE(C1:C12)", 12, 1,
         {{"x"}, {"y"}, {""}, {"FALSE"}, {"2"}, {"2.0"}, {"X"}, {"z"}, {""}, {""}, {""}, {""}},
         {{"x"}, {"y"}, {"w"}, {""}, {"FALSE"}, {"2"}, {"2.0"}, {"X"}, {"z"}, {""}, {""}, {""}}},
        {"=UNIQUE(C1:C12, FALSE, TRUE)", 12, 1,
         {{"FALSE"}, {"2"}, {"2.0"}, {"X"}, {"z"}, {""}, {""}, {""}, {""}, {""}, {""}, {""}},
         {{"w"}, {"FALSE"}, {"2"}, {"2.0"}, {"X"}, {"z"}, {""}, {""}, {""}, {""}, {""}, {""}}},
        {"=UNIQUE(A1:C12)", 12, 3,
         {{"10", "r1", "x"}, {"9", "r2", "y"}, {"b", "r3", "x"}, {"B", "r4", ""}, {"", "r5", "FALSE"}, {"TRUE", "r6", "y"}, {"#DIV/0!", "r7", "x"}, {"9", "r8", "2"}, {"nan", "r9", "2.0"}, {"-1e1", "r10", ""}, {"a b", "r11", "X"}, {"9", "r12", "z"}},
         {{"10", "r1", "x"}, {"b", "r2", "y"}, {"b", "r3", "w"}, {"B", "r4", ""}, {"", "r5", "FALSE"}, {"TRUE", "r6", "y"}, {"#DIV/0!", "r7", "x"}, {"9", "r8", "2"}, {"nan", "r9", "2.0"}, {"-1e1", "r10", ""}, {"a b", "r11", "X"}, {"9", "r12", "z"}}},
        {"=UNIQUE(A8:C9, TRUE)", 2, 3,
         {{"9", "r8", "2"}, {"nan", "r9", "2.0"}},
         {{"9", "r8", "2"}, {"nan", "r9", "2.0"}}},
        {"=UNIQUE(A2:C3, TRUE, TRUE)", 2, 3,
         {{"9", "r2", "y"}, {"b", "r3", "x"}},
         {{"b", "r2", "y"}, {"b", "r3", "w"}}},
        {"=SAMPLE(A1:A12, 6, TRUE, seed=3)", 6, 1,
         {{"B"}, {"9"}, {"-10"}, {"a b"}, {"#DIV/0!"}, {"9"}},
         {{"B"}, {"9"}, {"-10"}, {"a b"}, {"#DIV/0!"}, {"b"}}},
        {"=SAMPLE(C1:C12, 5, FALSE, seed=11)", 5, 1,
         {{"2"}, {"z"}, {"FALSE"}, {"X"}, {"y"}},
         {{"2"}, {"z"}, {"FALSE"}, {"X"}, {"y"}}},
        {"=SAMPLE.NORMAL(0, 1, 4, seed=7)", 4, 1,
         {{"-0.087107149034"}, {"-0.535117817148"}, {"0.760360786524"}, {"-0.026399386729"}},
         {{"-0.087107149034"}, {"-0.535117817148"}, {"0.760360786524"}, {"-0.026399386729"}}},
    };
    for (const Case& c : cases) {
        ArraySheet s;
        for (const auto& [col, texts] : inputs) s.column(col, texts);
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.spill(c.formula, c.rows, c.cols), c.before) << c.formula;
        s.type("A2", "b");
        s.type("C3", "w");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.block(c.rows, c.cols), c.after) << c.formula;
    }
}

// UNIQUE over tens of thousands of rows (read, hashed and grouped side by
// side) keeps each distinct row at its first appearance, or with the third
// argument only the rows met once, as a plain set of the rows' texts does:
// equal only when every text is the same, letter case, "1" and "1.0" and
// blanks included.
TEST(ArrayFunctions, UniqueOverManyRowsKeepsFirstAppearancesAsASetDoes) {
    constexpr uint64_t kRows = 40000;
    ArraySheet s;
    std::vector<std::pair<std::string, std::string>> rows;
    for (uint64_t r = 0; r < kRows; ++r) {
        std::string a;
        switch (r % 6) {
            case 0: a = std::to_string((r * 7919) % 3001); break;
            case 1: a = std::to_string((r * 13) % 500) + ".0"; break;
            case 2: a = (r % 4 == 0 ? "Word" : "word") + std::to_string(r % 211); break;
            case 3: a = r % 5 == 0 ? "" : std::to_string(r); break;
            case 4: a = "nan"; break;
            default: a = std::to_string((r * 31) % 500); break;
        }
        const std::string b = std::to_string(r % 7);
        if (!a.empty()) s.table.set_cell_text(r, 0, a);
        s.table.set_cell_text(r, 1, b);
        rows.emplace_back(a, b);
    }
    s.table.view.used_rows = kRows;
    // Formula results are read as their values.
    for (const auto& [cell, formula, value] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"A5", "=2*7", "14"}, {"A100", "=\"Word\"&3", "Word3"}, {"A30001", "=A5", "14"}}) {
        s.type(cell, formula);
        rows[at(cell).row].first = value;
    }
    testing::drain(*s.queue, s.table);
    const std::string n = std::to_string(kRows);
    const auto expect = [&](bool pairs, bool exactly_once) {
        std::unordered_map<std::string, size_t> seen;
        std::vector<std::string> order;
        for (const auto& [a, b] : rows) {
            const std::string key = pairs ? a + '\x1f' + b : a;
            if (seen[key]++ == 0) order.push_back(key);
        }
        Rows out;
        for (const std::string& key : order) {
            if (exactly_once && seen[key] != 1) continue;
            if (!pairs) {
                out.push_back({key});
            } else {
                const size_t cut = key.find('\x1f');
                out.push_back({key.substr(0, cut), key.substr(cut + 1)});
            }
        }
        return out;
    };
    struct Case {
        std::string formula;
        bool pairs;
        bool exactly_once;
    } cases[] = {
        {"=UNIQUE(A1:A" + n + ")", false, false},
        {"=UNIQUE(A1:A" + n + ", FALSE, TRUE)", false, true},
        {"=UNIQUE(A1:B" + n + ")", true, false},
        {"=UNIQUE(A1:B" + n + ", FALSE, TRUE)", true, true},
    };
    for (const Case& c : cases) {
        const Rows want = expect(c.pairs, c.exactly_once);
        ASSERT_GT(want.size(), 100u);
        const uint64_t cols = c.pairs ? 2 : 1;
        EXPECT_EQ(s.spill(c.formula, want.size() + 1, cols), [&] {
            Rows with_end = want;
            with_end.push_back(Rows::value_type(cols, ""));
            return with_end;
        }()) << c.formula;
    }
}

// Undoing a block of tens of thousands of spilled texts takes every cell
// out of the spill records at once: no cell keeps an owner, the anchor
// lists none, the key set is empty and the cells read empty; redoing it
// brings the block and its records back.
TEST(ArrayFunctions, UndoingALargeBlockLeavesNoSpillRecordsAndRedoBringsThemBack) {
    constexpr uint64_t kRows = 20000;
    ArraySheet s;
    for (uint64_t r = 0; r < kRows; ++r) {
        s.table.set_cell_text(r, 0, std::to_string((r * 7919) % 10007));
        s.table.set_cell_text(r, 1, "r" + std::to_string(r));
    }
    s.table.view.used_rows = kRows;
    const Rows drawn = s.spill("=SORT(A1:B" + std::to_string(kRows) + ")", 3, 2);
    ASSERT_EQ(drawn[0], (std::vector<std::string>{"0", "r0"}));
    const size_t spilled = kRows * 2 - 1;
    ASSERT_EQ(s.owners().size(), spilled);
    ASSERT_EQ(s.listed().size(), spilled);
    ASSERT_EQ(s.keys().size(), spilled);

    s.table.undo();
    testing::drain(*s.queue, s.table);
    EXPECT_TRUE(s.owners().empty());
    EXPECT_TRUE(s.listed().empty());
    EXPECT_FALSE(s.table.spill.spill_cells_by_anchor.count(s.anchor));
    EXPECT_TRUE(s.keys().empty());
    EXPECT_EQ(s.block(3, 2), (Rows{{"", ""}, {"", ""}, {"", ""}}));

    s.table.redo();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.block(3, 2), drawn);
    EXPECT_EQ(s.owners().size(), spilled);
    EXPECT_EQ(s.listed().size(), spilled);
    EXPECT_EQ(s.keys().size(), spilled);
}

// Blocks of tens of thousands of cells, drawn one over the other at the
// same anchor, then undone step by step: after every draw and every undo
// the block reads, owns and stores exactly what the same formula typed
// into a fresh sheet gives. With and without a large value block elsewhere,
// so that the sheet holds fewer or more values than the block has cells.
TEST(ArrayFunctions, LargeBlocksDrawnOverEarlierBlocksMatchAFreshSheet) {
    constexpr uint64_t kRows = 17000;
    const std::string n = std::to_string(kRows);
    const std::vector<std::string> formulas{
        "=C1:C" + n + "*2",                 // a value block
        "=SORT(A1:B" + n + ")",             // a text block over it
        "=SORT(A1:B" + n + ", 1, -1)",      // drawn again over its own cells
        "=UNIQUE(A1:A" + n + ")",           // a shorter, narrower block
        "=SORT(A1:B" + n + ", 2, 1)",       // wide and long again
    };
    const auto fill = [&](ArraySheet& s, bool other_values) {
        for (uint64_t r = 0; r < kRows; ++r) {
            std::string key;
            switch (r % 5) {
                case 0: key = std::to_string((r * 7919) % 5003); break;
                case 1: key = "w" + std::to_string((r * 31) % 997); break;
                case 2: key = std::to_string((r % 400) * 0.25); break;
                case 3: key = r % 3 == 0 ? "" : "Label " + std::to_string(r % 61); break;
                default: key = std::to_string(r % 50) + "e2"; break;
            }
            if (!key.empty()) s.table.set_cell_text(r, 0, key);
            s.table.set_cell_text(r, 1, "r" + std::to_string(r));
            s.table.set_cell_text(r, 2, std::to_string(r % 97));
        }
        s.table.view.used_rows = kRows;
        if (other_values) s.type("K1", "=C1:C" + n + "*3");
        testing::drain(*s.queue, s.table);
    };
    // Every cell of H:I over the rows: shown text, own text, value, owner
    // and the cell store's text; then the sizes of the spill records.
    const auto picture = [&](const ArraySheet& s) {
        std::vector<std::string> out;
        const DataTable& t = s.table;
        for (uint64_t r = 0; r < kRows + 1; ++r) {
            for (uint64_t c = 7; c < 9; ++c) {
                const Cell cell{r, c};
                std::string line = testing::name_of(cell) + " " + t.stored_value_text(r, c);
                auto text = t.content.cell_texts->find(cell);
                line += text == t.content.cell_texts->end() ? " |-" : " |" + text->second;
                line += t.content.cell_values->count(cell) ? " v" : " -";
                auto owner = t.spill.spill_anchors->find(cell);
                line += owner == t.spill.spill_anchors->end() ? " -" : " >" + testing::name_of(owner->second);
                line += " s" + std::string(t.content.cell_store->text_at(static_cast<uint32_t>(r), c));
                out.push_back(std::move(line));
            }
        }
        out.push_back("anchors " + std::to_string(t.spill.spill_anchors->size()) + " keys " +
                      std::to_string(t.spill.spill_keys->size()) + " listed " + std::to_string(s.listed().size()));
        return out;
    };
    const auto same = [](const std::vector<std::string>& got, const std::vector<std::string>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "at line " << i;
    };
    for (const bool other_values : {false, true}) {
        SCOPED_TRACE(other_values ? "with a value block at K1" : "alone");
        std::vector<std::vector<std::string>> fresh;
        for (const std::string& f : formulas) {
            ArraySheet s;
            fill(s, other_values);
            s.spill(f, 1, 1);
            fresh.push_back(picture(s));
        }
        ArraySheet s;
        fill(s, other_values);
        for (size_t i = 0; i < formulas.size(); ++i) {
            SCOPED_TRACE(formulas[i]);
            s.spill(formulas[i], 1, 1);
            same(picture(s), fresh[i]);
        }
        for (size_t i = formulas.size() - 1; i-- > 0;) {
            SCOPED_TRACE("undo back to " + formulas[i]);
            s.table.undo();
            testing::drain(*s.queue, s.table);
            same(picture(s), fresh[i]);
        }
    }
}

// A large block's cells are written side by side into the text map and the
// cell store: after a first draw, after a draw again over its own cells with
// a changed input, and after undoing that, every cell of the block holds in
// both what a plain stable sort of the rows gives, and the map's count is
// its entries'.
TEST(ArrayFunctions, ALargeSortHoldsItsRowsInTheTextsAndTheCellStoreAlike) {
    constexpr uint64_t kRows = 30000;
    ArraySheet s;
    std::vector<std::pair<double, std::string>> rows;
    for (uint64_t r = 0; r < kRows; ++r) {
        const uint64_t key = (r * 7919) % 10007;
        s.table.set_cell_text(r, 0, std::to_string(key));
        s.table.set_cell_text(r, 1, "row " + std::to_string(r));
        rows.emplace_back(static_cast<double>(key), "row " + std::to_string(r));
    }
    s.table.view.used_rows = kRows;
    const std::string formula = "=SORT(A1:B" + std::to_string(kRows) + ")";
    const auto expect_sorted = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<std::pair<double, std::string>> want = rows;
        std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const DataTable& t = s.table;
        for (uint64_t r = 0; r < kRows; ++r) {
            const std::string key = fmt::format("{}", want[r].first);
            for (uint64_t c = 0; c < 2; ++c) {
                const Cell cell{s.anchor.row + r, s.anchor.col + c};
                const std::string& text = c == 0 ? key : want[r].second;
                if (r == 0 && c == 0) continue;  // the anchor holds the formula
                auto held = t.content.cell_texts->find(cell);
                ASSERT_TRUE(held != t.content.cell_texts->end()) << testing::name_of(cell);
                ASSERT_EQ(held->second, text) << testing::name_of(cell);
                ASSERT_EQ(t.content.cell_store->text_at(static_cast<uint32_t>(cell.row), cell.col), text)
                    << testing::name_of(cell);
            }
        }
        EXPECT_EQ(static_cast<size_t>(std::distance(t.content.cell_texts->begin(), t.content.cell_texts->end())),
                  t.content.cell_texts->size());
    };
    s.spill(formula, 1, 1);
    expect_sorted("first draw");
    // Row 3's key moves to the end: the rows between shift up one.
    s.type("A3", "20000");
    testing::drain(*s.queue, s.table);
    const auto before = rows[2];
    rows[2].first = 20000;
    expect_sorted("drawn again");
    s.table.undo();
    testing::drain(*s.queue, s.table);
    rows[2] = before;
    expect_sorted("undone");
}

// A text that an element-wise call answers, or that a range hands on, is a
// text in every cell of the block, the anchor too, also after a full
// recalculation: "001" is no number 1 and "1E3" no 1000.
TEST(ArrayFunctions, TextAnswersThatLookLikeNumbersStayTexts) {
    const ArrayFunctionsSpillCase cases[] = {
        {{{'A', {"00123-X", "00456-Y"}}}, "=LEFT(A1:A2, 3)", {{"001"}, {"004"}}},
        {{{'A', {"'1e3", "x", "'007"}}}, "=UPPER(A1:A3)", {{"1E3"}, {"X"}, {"007"}}},
        {{{'A', {"'1e3", "'007"}}}, "=A1:A2", {{"1e3"}, {"007"}}},
        {{{'A', {"'2024-01-15", "x"}}}, "=TRIM(A1:A2)", {{"2024-01-15"}, {"x"}}},
    };
    for (const ArrayFunctionsSpillCase& c : cases) {
        ArraySheet s;
        for (const auto& [col, texts] : c.columns) s.column(col, texts);
        EXPECT_EQ(s.spill(c.formula, c.expected.size(), 1), c.expected) << c.formula;
        s.table.refresh_formula_cache();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.block(c.expected.size(), 1), c.expected) << c.formula << " recalculated";
        for (size_t r = 0; r < c.expected.size(); ++r) {
            const std::string probe = "=ISTEXT(H" + std::to_string(r + 1) + ")";
            EXPECT_FALSE(enter_cell_text(s.table, r, 9, probe));
        }
        testing::drain(*s.queue, s.table);
        for (size_t r = 0; r < c.expected.size(); ++r)
            EXPECT_EQ(s.table.stored_value_text(r, 9), "TRUE") << c.formula << " row " << r + 1;
    }
}

// A text a block hands on (a typed '007 sorted, a formula's text result, a
// lambda's TEXT, FILTER's if_empty written in quotes) reads as that text in
// the formulas reading the block, its anchor and its spilled cells alike,
// also after a full recalculation: "007" is three characters long, no
// number 7 and no "'007" of four.
TEST(ArrayFunctions, TextsOfABlockReadAsTextsInItsReaders) {
    struct Case {
        std::vector<std::pair<char, std::vector<std::string>>> columns;
        std::string formula;
        // What =LEN(cell)&"|"&ISTEXT(cell)&"|"&cell&"|" shows for the
        // anchor and for the block's second cell.
        std::string first;
        std::string second;
    };
    const Case cases[] = {
        {{{'A', {"'007", "'1e3", "x"}}}, "=SORT(A1:A3)", "3|TRUE|007|", "3|TRUE|1e3|"},
        {{{'A', {"'0042", "'7"}}}, "=UNIQUE(A1:A2)", "4|TRUE|0042|", "1|TRUE|7|"},
        {{{'A', {"=LEFT(\"0012\", 3)", "=TEXT(5, \"00\")", "10"}}}, "=SORT(A1:A3, 1, -1)", "2|TRUE|05|",
         "3|TRUE|001|"},
        {{{'A', {"=TEXT(5, \"00\")", "=LEFT(\"0012\", 3)"}}}, "=VSTACK(A1:A2, A1)", "2|TRUE|05|", "3|TRUE|001|"},
        {{{'A', {"0", "7"}}}, "=MAP(A1:A2, LAMBDA(x, TEXT(x, \"000\")))", "3|TRUE|000|", "3|TRUE|007|"},
        {{{'A', {"0", "7"}}}, "=BYROW(A1:A2, LAMBDA(r, TEXT(SUM(r), \"00\")))", "2|TRUE|00|", "2|TRUE|07|"},
        {{{'A', {"1", "2"}}}, "=FILTER(A1:A2, A1:A2>5, \"007\")", "3|TRUE|007|", "0|FALSE||"},
        {{{'A', {"1", "2"}}}, "=EXPAND(A1:A2, 3, 1, \"01\")", "1|FALSE|1|", "1|FALSE|2|"},
        {{{'A', {"00123-X", "00456-Y"}}}, "=LEFT(A1:A2, 3)", "3|TRUE|001|", "3|TRUE|004|"},
    };
    const auto reader = [](const char* cell) {
        return fmt::format("=LEN({0})&\"|\"&ISTEXT({0})&\"|\"&{0}&\"|\"", cell);
    };
    for (const Case& c : cases) {
        ArraySheet s;
        for (const auto& [col, texts] : c.columns) s.column(col, texts);
        testing::drain(*s.queue, s.table);
        EXPECT_FALSE(enter_cell_text(s.table, 0, 7, c.formula));
        testing::drain(*s.queue, s.table);
        s.type("J1", reader("H1"));
        s.type("J2", reader("H2"));
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "J1"), c.first) << c.formula;
        EXPECT_EQ(testing::value_in(s.table, "J2"), c.second) << c.formula;
        s.table.refresh_formula_cache();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "J1"), c.first) << c.formula << " recalculated";
        EXPECT_EQ(testing::value_in(s.table, "J2"), c.second) << c.formula << " recalculated";
    }
    // EXPAND's pad written in quotes is a text in the block's new cells.
    ArraySheet pad;
    pad.column('A', {"1", "2"});
    pad.spill("=EXPAND(A1:A2, 3, 1, \"01\")", 3, 1);
    pad.type("J3", reader("H3"));
    testing::drain(*pad.queue, pad.table);
    EXPECT_EQ(testing::value_in(pad.table, "J3"), "2|TRUE|01|");
}

// SCAN's accumulator stays the text it was joined into: "0" & "0" is "00",
// so the third step joins "00" & "7", not the number 0 & "7".
TEST(ArrayFunctions, ScanAccumulatesTexts) {
    run_cases({
        {{{'A', {"0", "0", "7"}}}, "=SCAN(\"\", A1:A3, LAMBDA(a, v, a&v))", {{"0"}, {"00"}, {"007"}}},
        {{{'A', {"1", "0", "0"}}}, "=SCAN(\"x\", A1:A3, LAMBDA(a, v, a&v))", {{"x1"}, {"x10"}, {"x100"}}},
        {{{'A', {"0", "5"}}}, "=SCAN(\"\", A1:A2, LAMBDA(a, v, v&a))", {{"0"}, {"50"}}},
    });
}

// RANDARRAY asked for no rows or no columns draws nothing: its empty block
// is "#CALC!" as SEQUENCE's is, never one row or column of numbers.
TEST(ArrayFunctions, RandomArrayOfNoRowsOrColumnsIsEmpty) {
    run_error_cases({
        {{}, "=RANDARRAY(0, 2)", "#ERROR!"},
        {{}, "=RANDARRAY(2, 0)", "#ERROR!"},
        {{}, "=RANDARRAY(0)", "#ERROR!"},
        {{{'A', {"0"}}}, "=RANDARRAY(A1, 2)", "#ERROR!"},
        {{{'A', {"0"}}}, "=RANDARRAY(2, A1)", "#ERROR!"},
    });
}

}  // namespace
}  // namespace datatable

