/*
 * Compiles short formulas and compares the resulting programs with expected ones: the instruction
 * list as text, the flag for the general path, and the tables of sheets and strings. Most tests go
 * through compiled(), which reports a parse failure and carries on, and many then pass the program
 * to listing() to get a comparable string. One test also runs its program on a small sheet to
 * check the value. Rows and columns in the listings count from zero, so B5 appears as 4 1.
 */
#include "formula-vm/compiler.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vm::Instr;
using vm::Opcode;
using vm::Program;

// Returns a value, so it cannot use the fatal ASSERT macros. A formula that fails to compile is
// recorded as a failure and yields an empty program, which lets the remaining rows of a table
// still run.
Program compiled(std::string_view text) {
    auto r = formula::compile(text);
    EXPECT_TRUE(r.ok()) << text;
    if (!r.ok()) return Program{};
    return std::move(r).value();
}

// A compact listing of a program's code: "num 7", "cell 0 0", "native 1 75".
std::string listing(const Program& p) {
    std::string out;
    for (const Instr& in : p.code) {
        // The separator is written before the instruction, so an opcode without a case below would
        // show as an empty entry between separators.
        if (!out.empty()) out += "; ";
        switch (in.op) {
        case Opcode::PushNumber: out += "num " + vm::number_to_text(in.number); break;
        case Opcode::PushBool: out += in.flag ? "true" : "false"; break;
        case Opcode::PushBlank: out += "blank"; break;
        case Opcode::PushString: out += "str " + std::to_string(in.index); break;
        case Opcode::LoadCell: out += "cell " + std::to_string(in.row) + " " + std::to_string(in.col); break;
        case Opcode::PushRange:
            out += "range " + std::to_string(in.row) + " " + std::to_string(in.col) + " " + std::to_string(in.row1) +
                   " " + std::to_string(in.col1);
            break;
        case Opcode::PushColumn: out += "column " + std::to_string(in.col); break;
        // Only the sheet's index is listed, not the row and column, so Sheet2!A1 and Sheet2!B3
        // would give the same listing.
        case Opcode::LoadSheetCell: out += "sheetcell " + std::to_string(in.sheet()); break;
        case Opcode::PushSheetRange: out += "sheetrange " + std::to_string(in.sheet()); break;
        case Opcode::Add: out += "add"; break;
        case Opcode::Sub: out += "sub"; break;
        case Opcode::Mul: out += "mul"; break;
        case Opcode::Div: out += "div"; break;
        case Opcode::Pow: out += "pow"; break;
        case Opcode::Concat: out += "concat"; break;
        case Opcode::BinaryOp: out += "binop"; break;
        case Opcode::Compare: out += "cmp " + std::string(in.compare_op()); break;
        case Opcode::Neg: out += "neg"; break;
        case Opcode::Percent: out += "pct"; break;
        case Opcode::CallByName: out += "byname " + std::to_string(in.argc()); break;
        // Argument count first, then the function's index: "native 2 75" calls native 75, which is
        // SUM in the cases below, with two arguments.
        case Opcode::CallNative: out += "native " + std::to_string(in.argc()) + " " + std::to_string(in.index); break;
        // Offsets count from the following instruction. In "cell 0 0; jif 2; cell 0 1; jump 1;
        // blank" the jif at index 1 goes to 1 + 1 + 2 = 4, the blank, and the jump at index 3 goes
        // to 5, the end.
        case Opcode::JumpIfFalse: out += "jif " + std::to_string(in.offset); break;
        case Opcode::Jump: out += "jump " + std::to_string(in.offset); break;
        }
    }
    return out;
}

// Constant parts fold to one push, so 2*3+1 is just "num 7", and a constant condition can drop the
// unused branch. Division by zero and the overflowing 2^2000 stay as instructions.
TEST(Compiler, FoldsAndEmits) {
    struct Case {
        const char* formula;
        const char* code;
        bool general;
    } cases[] = {
        {"2*3+1", "num 7", false},
        {"1/0", "num 1; num 0; div", false},
        {"2^2000", "num 2; num 2000; pow", false},
        {"\"a\"&1&TRUE", "str 0", false},
        {"IF(1,A1,B1)", "cell 0 0", false},
        {"IF(0,A1)", "false", false},
        {"IF(0,A1,B1)", "cell 0 1", false},
        {"IF(TRUE,A1:B2,0)", "true; jif 2; range 0 0 1 1; jump 1; num 0", false},
        {"SUM(1,2,TRUE)", "num 4", false},
        {"SUM(1,A1)", "num 1; cell 0 0; native 2 75", false},
        {"MAX()", "num 0", false},
        {"PRODUCT()", "num 0", false},
        {"AVERAGE()", "native 0 1", false},
        {"AVERAGE(1,2)", "num 1.5", false},
        {"MIN(3,-2,TRUE)", "num -2", false},
        {"AND()", "true", false},
        {"OR()", "false", false},
        {"AND(1,0)", "false", false},
        {"OR(0,2)", "true", false},
        {"AND(TRUE,A1)", "true; jif 4; cell 0 0; jif 2; true; jump 1; false", false},
        {"OR(A1,B1)", "cell 0 0; jif 1; jump 5; cell 0 1; jif 1; jump 2; false; jump 1; true", false},
        {"IF(A1,B1)", "cell 0 0; jif 2; cell 0 1; jump 1; blank", false},
        {"IF(A1)", "cell 0 0; byname 1", true},
        {"sum(A1:A3)", "range 0 0 2 0; native 1 75", false},
        {"Str.Lower(A1)", "cell 0 0; native 1 62", false},
        {"SUM(A:A)", "column 0; native 1 75", false},
        {"SUM(Sheet2!A1:A10)", "sheetrange 0; native 1 75", false},
        {"SUM(Sheet2!B3:B3)", "sheetcell 0; native 1 75", false},
        {"1<2", "num 1", false},
        {"A1<2", "cell 0 0; num 2; cmp <", false},
        {"0.1+0.2=0.3", "num 1", false},
        {"-0", "num 0", false},
        {"50%", "num 0.5", false},
        {"-A1", "cell 0 0; neg", false},
        {"A1%", "cell 0 0; pct", false},
        {"FOO(1)", "num 1; byname 1", true},
        {"LAMBDA(x, x+1)", "blank", true},
        {"1+Sheet2!A1:B2", "num 1; sheetrange 0; add", false},
        {"1+Sheet2!B3:B3", "num 1; sheetcell 0; add", false},
        {"Sheet2!B3:B3", "sheetcell 0", false},
        {"A:A+1", "column 0; num 1; add", false},
    };
    for (const Case& c : cases) {
        const Program p = compiled(c.formula);
        EXPECT_EQ(listing(p), c.code) << c.formula;
        EXPECT_EQ(p.general, c.general) << c.formula;
        // The source stays as typed even when the code is folded or a name was written in lower
        // case.
        EXPECT_EQ(p.source, c.formula);
    }
}

// Arithmetic over a range inside a call's argument goes by name, where the
// list readers take it element by element; a range given whole, to any
// function, stays on the machine.
TEST(Compiler, ArithmeticOverARangeInsideACallGoesByName) {
    // Only the flag is compared here. A nested call can set it without any operator, as in
    // MAX(ABS(A1:A3)), while extra brackets round a range do not, and neither does a lookup that
    // takes the range whole.
    const struct {
        const char* formula;
        bool general;
    } cases[] = {
        {"SUM(A1:A3*2)", true},
        {"AVERAGE(A1:A3/B1:B3)", true},
        {"SUM((A:A>2)*1)", true},
        {"MAX(ABS(A1:A3))", true},
        {"SUM(-Sheet2!A1:A3)", true},
        {"SUM(A1:A3)", false},
        {"SUM((A1:A3))", false},
        {"ABS(A1)*2", false},
        {"A:A+1", false},
        {"IFERROR(VLOOKUP(A1, B1:C9, 2, 0), 0)", false},
        {"IFERROR(INDEX(B:B, MATCH(A1, C:C, 0)), \"\")", false},
        {"SUM(ROUND(A1, 2), B1:B3)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(compiled(c.formula).general, c.general) << c.formula;
}

TEST(Compiler, SheetsAndStrings) {
    const Program p = compiled("Sheet2!A1+Sheet2!B2+'My Sheet'!A1&\"x\"&\"x\"");
    // Three references give two entries: a repeated sheet is stored once, in order of first use,
    // and a quoted name loses its quotes.
    ASSERT_EQ(p.sheets.size(), 2u);
    EXPECT_EQ(p.sheets[0], "Sheet2");
    EXPECT_EQ(p.sheets[1], "My Sheet");
    EXPECT_EQ(p.strings.size(), 2u);  // every text literal its own entry
    // FOO appears twice and shares one entry, while foo differs in case and gets its own, which
    // makes two.
    const Program named = compiled("FOO(1)+FOO(2)+foo(3)");
    EXPECT_EQ(named.strings.size(), 2u);  // names reused byte for byte
}

TEST(Compiler, ParseFailureIsAParseError) {
    auto r = formula::compile("1+");
    // Fatal because the error is read below, and there is one only if compiling failed.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, vm::FormulaError::Kind::Parse);
    EXPECT_FALSE(r.error().message.empty());
}

// The position decides, not the way the cell is written: B5 as the third argument of SUMIF becomes
// the range 4 1 4 1, but A1 as the value sought by VLOOKUP, or as an argument of SUM, stays a
// cell.
TEST(Compiler, SingleCellsInRangePositionsAreOneCellRanges) {
    EXPECT_EQ(listing(compiled("SUMIF(A5:A7,\"x\",B5)")), "range 4 0 6 0; str 0; range 4 1 4 1; native 3 76");
    EXPECT_EQ(listing(compiled("COUNTIF(A1,1)")), "range 0 0 0 0; num 1; native 2 10");
    EXPECT_EQ(listing(compiled("VLOOKUP(A1,B1,1)")), "cell 0 0; range 0 1 0 1; num 1; native 3 82");
    EXPECT_EQ(listing(compiled("SUM(A1)")), "cell 0 0; native 1 75");
    EXPECT_EQ(listing(compiled("SUMIF(Sheet2!A1,1)")), "sheetrange 0; num 1; native 2 76");
}

// The sum nests 200000 levels deep to the left, so handling it with one call per level could
// exhaust the stack.
TEST(Compiler, DeepFlatSumsCompileWithoutDeepRecursion) {
    std::string text = "A1";
    for (int i = 0; i < 200000; ++i) text += "+1";
    const Program p = compiled(text);
    // One load for A1, then a push and an add for each of the 200000 terms: 1 + 2 * 200000.
    // Nothing folds, because the leftmost operand is a cell.
    EXPECT_EQ(p.code.size(), 400001u);
    vmtest::Sheet sheet;
    sheet.set("A1", "1");
    EXPECT_EQ(vmtest::describe(vm::run(p, sheet.snapshot)), "N:200001");
}

TEST(Compiler, TooManyArgumentsGoToTheGeneralPath) {
    std::string text = "SUM(1";
    // Together with the leading 1 this makes 301 arguments. The test shows that 301 is too many,
    // not where the limit lies.
    for (int i = 0; i < 300; ++i) text += ",A1";
    text += ")";
    const Program p = compiled(text);
    EXPECT_TRUE(p.general);
}

}  // namespace
