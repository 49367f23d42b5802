// Error values and their display: the text form of every engine error kind
// and its cell error, compile failures with the parser's messages, and
// by-name failures as the recalculation turns them into cell values (bare
// literals into error values, literals with a message and other failure
// texts into texts).
#include "formula-vm/compiler.h"
#include "formula-vm/functions/errors.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace {

using Kind = vm::FormulaError::Kind;
using sheetcore::CellError;

TEST(ErrorDisplay, EveryKindHasItsTextAndCellError) {
    const struct {
        Kind kind;
        const char* message;
        const char* display;
        CellError cell;
    } cases[] = {
        {Kind::Div0, "", "#DIV/0!", CellError::Div0},
        {Kind::Ref, "", "#REF!", CellError::Ref},
        {Kind::Name, "no such function", "#NAME?: no such function", CellError::Name},
        {Kind::Value, "all weights are zero", "#VALUE!: all weights are zero", CellError::Value},
        {Kind::Value, "", "#VALUE!: ", CellError::Value},  // the trailing blank stays
        {Kind::Num, "did not converge", "#NUM!: did not converge", CellError::Num},
        {Kind::Na, "", "#N/A", CellError::Na},
        {Kind::Parse, "Empty formula", "#PARSE!: Empty formula", CellError::Parse},
        {Kind::Circular, "", "#CIRCULAR", CellError::Circular},
        {Kind::DataSource, "", "#DATASOURCE!", CellError::DataSource},
        {Kind::Spill, "", "#SPILL!", CellError::Spill},
        {Kind::Null, "", "#NULL!", CellError::Null},
        {Kind::Other, "boom", "boom", CellError::Other},
    };
    for (const auto& c : cases) {
        const vm::FormulaError e{c.kind, c.message};
        EXPECT_EQ(functions::error_display(e), c.display) << c.display;
        EXPECT_EQ(e.cell_error(), c.cell) << c.display;
    }
    EXPECT_EQ(vm::FormulaError({Kind::Other, "boom"}).cell_error().literal(), "#ERROR!");
}

TEST(ErrorDisplay, CompileFailuresCarryTheParsersMessage) {
    const auto empty = formula::compile("");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(functions::error_display(empty.error()), "#PARSE!: Empty formula");
    EXPECT_EQ(empty.error().cell_error(), CellError::Parse);

    const std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
    const auto nested = formula::compile(deep);
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(functions::error_display(nested.error()), "#PARSE!: Formula nesting too deep");
    EXPECT_EQ(nested.error().cell_error(), CellError::Parse);
}

TEST(ErrorDisplay, ByNameFailuresBecomeCellValues) {
    vmtest::Sheet sheet;
    sheet.value("A1", vm::Value::error(CellError::Na));
    sheet.set("A2", "abc");
    // Every formula here holds a function the stack machine does not have,
    // so it runs on the general path and its result text is read back.
    const struct {
        const char* formula;
        const char* value;
    } cases[] = {
        {"REPT(A2, \"x\")", "E:#VALUE!"},
        {"REPT(A2)", "E:#ARG!"},
        {"REPLACE(A2, 1, 1)", "E:#ARG!"},
        {"LOOKUP(1, A1)", "E:#ARG!"},
        {"LOOKUP(\"a\", A2:A3)", "E:#N/A"},
        {"DATEDIF(1e300, 1, \"d\")", "E:#VALUE!"},
        {"DATEDIF(\"2021-01-01\", \"2020-01-01\", \"d\")", "E:#NUM!"},
        {"UNKNOWNFN(1)", "E:#NAME?"},
        // A failure text without a leading "#" gets one and stays a text.
        {"DATEDIF(\"2020-01-01\", \"2021-01-01\", \"w\")", "T:#Unknown DATEDIFF unit 'W'"},
        // An error cell reaches a text function as its literal, and a
        // function that needs a number from it fails.
        {"CODE(A1)", "E:#N/A"},
        {"REPT(\"x\", A1)", "E:#N/A"},
        {"HOUR(A1)", "E:#N/A"},
        // Result texts: exactly a literal is that error value, "#ARG!" and
        // "#ERROR!" included; a literal with a message is a text.
        {"TEXTJOIN(\"\", TRUE, \"#VALUE!\", \": all weights are zero\")", "T:#VALUE!: all weights are zero"},
        {"TEXTJOIN(\"\", TRUE, \"#VALUE\", \"!\")", "E:#VALUE!"},
        {"TEXTJOIN(\"\", TRUE, \"#ARG\", \"!\")", "E:#ARG!"},
        {"TEXTJOIN(\"\", TRUE, \"#ERROR\", \"!\")", "E:#ERROR!"},
    };
    for (const auto& c : cases) EXPECT_EQ(sheet.show(c.formula), c.value) << c.formula;
}

}  // namespace
