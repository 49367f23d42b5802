// The formula language as a user meets it: formulas typed into a sheet
// through the commit path and recalculated. A formula that calls a function
// the stack machine lacks is evaluated by name, over texts; its operators
// must answer as the machine's do for the same operands.
#include "datatable/tests/settled_sheet.h"

#include "formula-vm/compiler.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable {
namespace {

using testing::SettledSheet;

// The expression alone (run on the stack machine) and inside a call the
// machine lacks (run by name): both show `shown`.
void expect_both_paths(SettledSheet& s, const std::string& expr, const std::string& shown) {
    SCOPED_TRACE(expr);
    const std::string by_name = "IF(ISEVEN(2)," + expr + ",\"x\")";
    auto program = formula::compile(by_name);
    ASSERT_TRUE(program.ok());
    ASSERT_TRUE(program.value().general) << "ISEVEN no longer runs by name; pick another function";
    s.type("D1", "=" + expr);
    s.type("D2", "=" + by_name);
    EXPECT_EQ(s.shown("D1"), shown) << "stack machine";
    EXPECT_EQ(s.shown("D2"), shown) << "by name";
}

TEST(FormulaLanguage, ABlankCellComparesAsZeroWithANumberOnBothPaths) {
    SettledSheet s;
    s.type("A1", "5").type("A2", "abc");
    // B9 and B10 stay blank. Against a number a blank cell is 0; against a
    // text, the one written in quotes too, it is the empty text.
    const struct {
        const char* expr;
        const char* shown;
    } cases[] = {
        {"B9=0", "1"},    {"0=B9", "1"},     {"B9<>0", "0"},  {"B9>-1", "1"},   {"B9<-1", "0"},
        {"-1<B9", "1"},   {"B9<1", "1"},     {"B9>=0", "1"},  {"B9=A1", "0"},   {"B9<A1", "1"},
        {"B9=\"\"", "1"}, {"B9=\"0\"", "0"}, {"B9=A2", "0"},  {"B9<A2", "1"},   {"B9=B10", "1"},
        {"B9=FALSE", "0"}, {"B9=0.5-0.5", "1"},
    };
    for (const auto& c : cases) expect_both_paths(s, c.expr, c.shown);
}

TEST(FormulaLanguage, AnOverflowByNameIsNoNumberNotADivisionByZero) {
    SettledSheet s;
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"=IF(ISEVEN(2),2^1024)", "#NUM!"},
        {"=IF(ISEVEN(2),1E308*10)", "#NUM!"},
        {"=IF(ISEVEN(2),-1E308-1E308)", "#NUM!"},
        {"=IF(ISEVEN(2),1/1E-310)", "#NUM!"},
        {"=2^1024", "#NUM!"},
        // Division by zero keeps its own error, 0 to a negative power too.
        {"=IF(ISEVEN(2),1/0)", "#DIV/0!"},
        {"=IF(ISEVEN(2),0^-1)", "#DIV/0!"},
        {"=IF(ISEVEN(2),2^1023/2^1022)", "2"},
    };
    for (const auto& c : cases) {
        s.type("C1", c.formula);
        EXPECT_EQ(s.shown("C1"), c.shown) << c.formula;
    }
}

}  // namespace
}  // namespace datatable
