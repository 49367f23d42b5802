// The Bayesian estimate functions and the logical and information functions
// typed into a sheet and recalculated: posterior summaries held to values
// worked out apart (the regularized incomplete beta and gamma functions
// inverted by bisection in 40-digit arithmetic, the levels taken as the
// doubles typed), priors at the ends of the doubles' range, and AND, OR and
// ISTEXT over ranges, blanks, texts and errors, on the stack machine and by
// name (COS has no bytecode, so a formula holding it runs by name).
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace datatable {
namespace {

using Sheet = testing::TypedSheet;
using testing::number;

// The sheet "Data": A1 7, A2 abc, A3 empty.
std::shared_ptr<const OtherSheetReader> data_sheet() {
    return std::make_shared<const OtherSheetReader>([](std::string_view sheet, uint32_t row, uint32_t col) {
        static const char* cells[] = {"7", "abc", ""};
        if (sheet != "Data" || col > 0 || row > 2) return std::string();
        return std::string(cells[row]);
    });
}

std::string by_name(const std::string& formula) { return "IF(COS(0)=1," + formula + ")"; }

TEST(BayesFormulas, PosteriorSummariesHoldTheirDigits) {
    Sheet s;
    s.column('A', {"1", "2", "3"});
    s.column('B', {"1", "3"});
    s.column('C', {"0", "0", "0"});
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"BAYES.BETA.MEAN(1,1,3,10)", 1.0 / 3},
        {"BAYES.BETA.LO(1,1,3,10)", 0.10926344381909813078},
        {"BAYES.BETA.HI(1,1,3,10)", 0.6097425595724211844},
        // Jeffreys' prior and no success: the lower bound far in the tail.
        {"BAYES.BETA.LO(0.5,0.5,0,10)", 0.000047890433157581975009},
        {"BAYES.BETA.HI(0.5,0.5,0,10)", 0.21719626750921051559},
        {"BAYES.BETA.LO(1,1,0,10,0.99)", 0.00045558181139860031855},
        {"BAYES.BETA.HI(1,1,0,10,0.99)", 0.38224615821767660393},
        {"BAYES.BETA.LO(2,3,50,100,0.5)", 0.46226888717461291228},
        {"BAYES.BETA.HI(2,3,50,100,0.5)", 0.52817442094386600154},
        {"BAYES.BETA.LO(1,1,5,5,0.9999999)", 0.060696223094967087895},
        {"BAYES.BETA.HI(1,1,5,5,0.9999999)", 0.99999999166666649744},
        // No trials: the prior itself.
        {"BAYES.BETA.LO(3,4,0,0)", 0.11811724875702524362},
        {"BAYES.BETA.HI(3,4,0,0)", 0.77722190449648782931},
        {"BAYES.BETA.MODE(2,2,3,10)", 4.0 / 12},
        {"BAYES.POISSON.MEAN(2,1,A1:A3)", 2},
        {"BAYES.POISSON.LO(2,1,A1:A3)", 0.86345804418712532185},
        {"BAYES.POISSON.HI(2,1,A1:A3)", 3.6056688404255948531},
        // Shape 1/2: the quantile is erfinv(p)^2 / rate.
        {"BAYES.POISSON.LO(0.5,1e-6,C1)", 0.00049103406755356040261},
        {"BAYES.POISSON.HI(0.5,1e-6,C1)", 2.5119405817168627612},
        {"BAYES.NORMAL.MEAN(0,1,B1:B2,1)", 4.0 / 3},
        {"BAYES.NORMAL.LO(0,1,B1:B2,1)", 0.2017475992571615102},
        {"BAYES.NORMAL.HI(0,1,B1:B2,1)", 2.4649190674095051565},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(number(s.eval(c.formula)), c.value, 1e-13 * c.value) << c.formula;
        EXPECT_NEAR(number(s.eval(by_name(c.formula))), c.value, 1e-13 * c.value) << by_name(c.formula);
    }
}

// Credible intervals at high levels: Halley's method from the classic
// starting guess ran out of steps on the way to some bounds (the upper
// 99.999999% bound of Beta(1, 1001) showed 0.0243 for 0.0189), and the
// upper bound taken at 1 - tail rounded to a double was up to 4e-10 of
// itself off. The references invert the regularized incomplete beta
// function by bisection in 60-digit arithmetic, at the tail (1 - level) / 2
// of the level typed.
TEST(BayesFormulas, BetaIntervalsAtHighLevelsFindTheirBounds) {
    Sheet s;
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"BAYES.BETA.HI(1,1,0,1000,0.99999999)", 0.018913583601914760585},
        {"BAYES.BETA.HI(0.5,0.5,3,100,0.99999999)", 0.23287640308588215195},
        {"BAYES.BETA.HI(2,2,500,1000,0.99999999)", 0.58971752694490568862},
        {"BAYES.BETA.HI(1,1,0,1000,0.999999)", 0.01438962884331564722},
        {"BAYES.BETA.HI(3,0.5,0,50,0.99999999)", 0.38404419735723233699},
        {"BAYES.BETA.LO(1,1,1000,1000,0.99999999)", 0.98108641639808523942},
    };
    for (const auto& c : cases) EXPECT_NEAR(number(s.eval(c.formula)), c.value, 1e-14 * c.value) << c.formula;
}

// The gamma and normal upper bounds at a high level come from their upper
// tails as well (from 1 - tail rounded they were 4e-10 and 2e-10 of
// themselves off). References: the upper tails inverted in 50-digit
// arithmetic; the counts 1, 2, 3 give Gamma(8, 4), and with prior 0, 1 and
// known variance 1 the normal posterior has mean 1.5 and variance 0.25.
TEST(BayesFormulas, GammaAndNormalUpperBoundsAtHighLevels) {
    Sheet s;
    s.column('A', {"1", "2", "3"});
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"BAYES.POISSON.HI(2,1,A1:A3,0.99999999)", 8.9635977285256454344},
        {"BAYES.POISSON.HI(0.5,1,A1,0.99999999)", 10.387366176659354311},
        {"BAYES.NORMAL.HI(0,1,A1:A3,1,0.99999999)", 4.3653644336920240001},
    };
    for (const auto& c : cases) EXPECT_NEAR(number(s.eval(c.formula)), c.value, 1e-14 * c.value) << c.formula;
}

// Priors of 1e308 each: α + β passes the largest double, yet the posterior
// mean and mode are 1/2 (they showed 0); with a near-maximal count of trials
// the mean still is (1 + 1e308) / (2 + 1.7e308).
TEST(BayesFormulas, HugePriorsKeepTheirMeanAndMode) {
    Sheet s;
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"BAYES.BETA.MEAN(1e308,1e308,0,0)", "0.5"},
        {"BAYES.BETA.MODE(1e308,1e308,0,0)", "0.5"},
        {"BAYES.BETA.MODE(1,1,0,10)", "#NUM!"},
        {"BAYES.BETA.MEAN(1,1,11,10)", "#NUM!"},
        {"BAYES.BETA.LO(1,1,3,10,1)", "#NUM!"},
        {"BAYES.BETA.LO(1,1,3,10,\"x\")", "#VALUE!"},
        {"BAYES.BETA.LO(1,1,3)", "#ARG!"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
    EXPECT_NEAR(number(s.eval("BAYES.BETA.MEAN(1e308,3e307,0,0)")), 10.0 / 13, 1e-15);
    EXPECT_NEAR(number(s.eval("BAYES.BETA.MODE(1e308,3e307,0,0)")), 10.0 / 13, 1e-15);
    EXPECT_NEAR(number(s.eval("BAYES.BETA.MEAN(1,1,1e308,1.7e308)")), 1e308 / 1.7e308, 1e-15);
}

// Data and counts near the largest double: their sum passes it, their
// posterior mean does not (it showed #NUM!). Two values of 1e308 with a
// standard normal prior and known variance 1 give 2e308 / 3; its bounds lie
// within about 1.13 of it, the same double. The gamma posterior of such
// counts has an infinite shape, so its bounds stay #NUM!.
TEST(BayesFormulas, DataNearTheLargestDoubleKeepTheirMean) {
    Sheet s;
    s.column('D', {"1e308", "1e308"});
    s.column('E', {"0.1", "0.2", "0.3"});
    const double two_thirds = 2e308 / 3;
    EXPECT_NEAR(number(s.eval("BAYES.NORMAL.MEAN(0,1,D1:D2,1)")), two_thirds, 1e-15 * two_thirds);
    EXPECT_NEAR(number(s.eval("BAYES.NORMAL.LO(0,1,D1:D2,1)")), two_thirds, 1e-15 * two_thirds);
    EXPECT_NEAR(number(s.eval("BAYES.NORMAL.HI(0,1,D1:D2,1)")), two_thirds, 1e-15 * two_thirds);
    EXPECT_NEAR(number(s.eval("BAYES.POISSON.MEAN(2,1,D1:D2)")), (2 + 2e308) / 3, 1e-15 * two_thirds);
    EXPECT_EQ(s.shown("BAYES.POISSON.HI(2,1,D1:D2)"), "#NUM!");
    // A vague prior over 0.1, 0.2, 0.3: the mean of the data, to the last digit.
    EXPECT_EQ(number(s.eval("BAYES.NORMAL.MEAN(0,1e300,E1:E3,1)")), 0.2);
}

// AND and OR over a range read its cells on both paths: the machine answered
// #VALUE! for every range, even one of three 5s.
TEST(LogicalFormulas, AndAndOrOverARangeReadItsCells) {
    Sheet s;
    s.table.recalc.sheet_reader = data_sheet();
    s.column('A', {"1", "x", "", "TRUE", "", "", "", "", "FALSE"});
    s.column('B', {"5", "5", "5"});
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"AND(B1:B3)", "1"},
        {"AND((B1:B3))", "1"},
        {"AND(B1:B3,A1)", "1"},
        {"AND(A1:A4)", "1"},  // the blank is not read; x is a true text
        {"AND(A1:A9)", "0"},
        {"AND(B1:B3,A9)", "0"},
        {"OR(A9:A9)", "0"},
        {"OR(A5:A8)", "0"},  // nothing to read
        {"OR(A5:A9,B1)", "1"},
        {"OR(A:A)", "1"},
        {"AND(A:A)", "0"},
        {"AND(Data!A1:A3)", "1"},
        {"OR(Data!A3:A3)", "0"},
        {"IF(AND(B1:B3),\"all\",\"not all\")", "all"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.shown) << c.formula;
        EXPECT_EQ(s.shown(by_name(c.formula)), c.shown) << by_name(c.formula);
    }
    // Cells one by one stay on the machine and show logical values.
    EXPECT_EQ(s.shown("AND(B1,A1)"), "TRUE");
    EXPECT_EQ(s.shown("OR(A9,A3)"), "FALSE");
}

// ISTEXT of an error value or of a typed date is FALSE on both paths; by
// name it was TRUE, the error's or the date's text not reading as a number.
TEST(LogicalFormulas, IstextOfAnErrorIsFalse) {
    Sheet s;
    s.table.recalc.sheet_reader = data_sheet();
    s.column('A', {"=NA()", "=1/0", "x", "'5", "=\"\"", "2024-01-05", "2024-01-05 13:00:00", "'2024-01-05",
                   "=\"2024-01-05\"", "=DATE(2024,1,5)", "TRUE", "12"});
    const struct {
        const char* formula;
        const char* machine;
        const char* named;
    } cases[] = {
        {"ISTEXT(A1)", "FALSE", "0"},
        {"ISTEXT(A2)", "FALSE", "0"},
        {"ISTEXT(1/0)", "FALSE", "0"},
        {"ISTEXT(NA())", "FALSE", "0"},
        {"ISTEXT(SQRT(-1))", "FALSE", "0"},
        {"ISTEXT(A3)", "TRUE", "1"},
        {"ISTEXT(A4)", "TRUE", "1"},
        {"ISTEXT(A5)", "TRUE", "1"},
        {"ISTEXT(Data!A2)", "TRUE", "1"},
        {"ISTEXT(\"#hashtag\")", "TRUE", "1"},
        // A typed date is a date, quoted it is a text.
        {"ISTEXT(A6)", "FALSE", "0"},
        {"ISTEXT(A7)", "FALSE", "0"},
        {"ISTEXT(A8)", "TRUE", "1"},
        {"ISTEXT(A9)", "TRUE", "1"},
        {"ISTEXT(A10)", "FALSE", "0"},
        {"ISTEXT(A11)", "TRUE", "1"},
        {"ISTEXT(A12)", "FALSE", "0"},
        {"ISNUMBER(A1)", "FALSE", "0"},
        {"ISERROR(A1)", "TRUE", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.shown(c.formula), c.machine) << c.formula;
        EXPECT_EQ(s.shown(by_name(c.formula)), c.named) << by_name(c.formula);
    }
    // Functions that exist only by name: an error they answer is no text.
    EXPECT_EQ(s.shown("ISTEXT(BAYES.BETA.LO(1,1,3))"), "0");
    EXPECT_EQ(s.shown("ISTEXT(ISODD(\"x\"))"), "0");
}

// ISLOGICAL answers by name as on the stack machine: TRUE for a truth value
// (a literal, a logical function's answer, a cell holding a formula's truth
// value), FALSE for numbers (a comparison's 1 and 0 too), texts (the word
// TRUE typed after an apostrophe), blanks, errors and ranges. By name it was an unknown function,
// "#NAME?" in any formula that also called a function without bytecode.
TEST(LogicalFormulas, IslogicalAnswersByName) {
    Sheet s;
    s.table.recalc.sheet_reader = data_sheet();
    s.column('A', {"=1>0", "=AND(B1,B2)", "5", "'TRUE", "", "=NA()", "=NOT(B1)", "=B1+0"});
    s.column('B', {"1", "0"});
    const struct {
        const char* arg;
        bool logical;
    } cases[] = {
        {"TRUE", true},       {"FALSE", true},          {"NOT(B2)", true},     {"AND(B1,B2)", true},
        {"OR(B1,B2)", true},  {"EXACT(\"a\",\"a\")", true}, {"ISNUMBER(B1)", true}, {"ISBLANK(A5)", true},
        {"STR.CONTAINS(\"ab\",\"b\")", true}, {"A2", true}, {"A7", true},      {"1", false},
        {"0", false},         {"\"TRUE\"", false},       {"1>0", false},        {"B1=B2", false},
        {"A1", false},
        {"A3", false},        {"A4", false},            {"A5", false},         {"A6", false},
        {"A8", false},        {"B1", false},            {"1/0", false},        {"1/0>1", false},
        {"A1:A2", false},     {"Data!A1", false},       {"Missing!A1", false}, {"NA()", false},
    };
    for (const auto& c : cases) {
        const std::string call = std::string("ISLOGICAL(") + c.arg + ")";
        EXPECT_EQ(s.shown(call), c.logical ? "TRUE" : "FALSE") << call;
        EXPECT_EQ(s.shown(by_name(call)), c.logical ? "1" : "0") << by_name(call);
        // The same test in a formula's condition.
        EXPECT_EQ(s.shown("IF(" + call + ",\"yes\",PROPER(\"no\"))"), c.logical ? "yes" : "No") << call;
    }
    EXPECT_EQ(s.shown(by_name("ISLOGICAL()")), "#ARG!");
}

// A formula evaluated by name that answers the truth value TRUE or FALSE (the
// literal, STR.CONTAINS) holds that truth value, as the same formula on the
// stack machine does: it counts as 1 or 0 in arithmetic and is logical. It
// held the word "TRUE", and =A1+1 over it showed #VALUE!. A text spelling
// TRUE (in quotes, typed after an apostrophe, UPPER's answer) stays a text.
TEST(LogicalFormulas, ATruthValueAnsweredByNameIsATruthValue) {
    Sheet s;
    s.type("B1", "'TRUE");
    const struct {
        const char* formula;
        const char* shown;
        const char* plus_one;
        const char* logical;
    } cases[] = {
        {"TRUE", "TRUE", "2", "TRUE"},
        {"FALSE", "FALSE", "1", "TRUE"},
        {"STR.CONTAINS(\"ab\",\"b\")", "TRUE", "2", "TRUE"},
        {"STR.STARTS_WITH(\"ab\",\"b\")", "FALSE", "1", "TRUE"},
        {"\"TRUE\"", "TRUE", "#VALUE!", "FALSE"},
        {"B1", "TRUE", "#VALUE!", "FALSE"},
        {"UPPER(\"true\")", "TRUE", "#VALUE!", "FALSE"},
    };
    for (const auto& c : cases) {
        for (const std::string& formula : {std::string(c.formula), by_name(c.formula)}) {
            s.type("A1", "=" + formula);
            EXPECT_EQ(s.shown("A1"), c.shown) << formula;
            EXPECT_EQ(s.shown("A1+1"), c.plus_one) << formula;
            EXPECT_EQ(s.shown("ISLOGICAL(A1)"), c.logical) << formula;
        }
    }
}

}  // namespace
}  // namespace datatable
