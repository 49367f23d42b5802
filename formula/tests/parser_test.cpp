/*
 * Checks the parser from three sides: the tree each form of formula gives, the exact message for
 * each kind of bad input, and the limits on depth and length. Expected trees are made with the
 * builders, so a failure points at the parser and not at the printer, which is used only in
 * failure messages. The depth tests go right up to the limit and one past it, and the length test
 * shows that a long formula is not taken for a deep one.
 */
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "formula/tests/tree_builders.h"
#include "sheetcore/color.h"

namespace formula {
namespace {

using namespace formula::testing;

// Wraps inner in that many pairs of parentheses, each of which costs the parser one nesting level.
std::string nested(int levels, const std::string& inner) {
    return std::string(static_cast<std::size_t>(levels), '(') + inner + std::string(static_cast<std::size_t>(levels), ')');
}

struct TreeCase {
    std::string text;
    Expr want;
};

// Rows and columns count from zero, so B3 is cell(2, 1), and the two flags are the column's
// anchor, then the row's. BC is 2*26+3 = 55, hence column 54. Range corners are sorted and lose
// their anchors. A range alone in an argument becomes a range argument; with an operator after it,
// or in parentheses, it becomes an expression. One trailing separator adds no argument. Lambda
// parameters match in any letter case, yet the tree keeps each name as written.
TEST(Parse, BuildsTheTreeOfEachForm) {
    const TreeCase cases[] = {
        // precedence and associativity
        {"1+2*3", bin('+', num(1), bin('*', num(2), num(3)))},
        {"1-2-3", bin('-', bin('-', num(1), num(2)), num(3))},
        {"8/4/2", bin('/', bin('/', num(8), num(4)), num(2))},
        {"1+2&3", bin('&', bin('+', num(1), num(2)), num(3))},
        {"1&2=\"x\"", cmp("=", bin('&', num(1), num(2)), str("x"))},
        {"1<>2", cmp("<>", num(1), num(2))},
        {"1>=2+3", cmp(">=", num(1), bin('+', num(2), num(3)))},
        {"-2^2", neg(bin('^', num(2), num(2)))},
        {"2^-1", bin('^', num(2), neg(num(1)))},
        {"2^3^2", bin('^', num(2), bin('^', num(3), num(2)))},
        {"+5", num(5)},
        {"--5", neg(neg(num(5)))},
        {"10%", pct(num(10))},
        {"-5%", neg(pct(num(5)))},
        {"50%^2", bin('^', pct(num(50)), num(2))},
        {"(1+2)*3", bin('*', bin('+', num(1), num(2)), num(3))},
        {"2*-3", bin('*', num(2), neg(num(3)))},
        {nested(255, "7"), num(7)},
        {std::string(255, '-') + "1", [] {
             // Wraps from the inside out; the move hands the tree built so far to the new node
             // instead of copying it at each step.
             Expr e = num(1);
             for (int i = 0; i < 255; ++i) e = neg(std::move(e));
             return e;
         }()},
        // literals
        {"1e5", num(100000)},
        {"2.5E-3", num(0.0025)},
        {"\"a\"\"b\"", str("a\"b")},
        {"\"unclosed", str("unclosed")},
        {"true", boolean(true)},
        {"FALSE", boolean(false)},
        // references
        {"B3", cell(2, 1)},
        {"$B$3", cell(2, 1, true, true)},
        {"B2:A1", range(0, 0, 1, 1)},
        {"$A$1:B2", range(0, 0, 1, 1)},
        {"Sheet1!A1", sheet_cell("Sheet1", 0, 0)},
        {"Sheet1!$A1", sheet_cell("Sheet1", 0, 0, true, false)},
        {"'My Sheet'!$B$2:C3", sheet_range("My Sheet", 1, 1, 2, 2)},
        {"'Bob''s'!A1", sheet_cell("Bob's", 0, 0)},
        {"''!A1", sheet_cell("", 0, 0)},
        {"A:A", column(0)},
        {"a:A", column(0)},
        {"bc:BC", column(54)},
        {"TRUE:TRUE", column(*sheetcore::column_index_from_letters("TRUE"))},
        // calls
        {"SUM(A1:B2)", call("SUM", arg_range(0, 0, 1, 1))},
        {"SUM(A1:B2, 3)", call("SUM", arg_range(0, 0, 1, 1), num(3))},
        {"SUM(A:A)", call("SUM", arg_column(0))},
        {"SUM(Sheet2!A1:A9)", call("SUM", arg_sheet_range("Sheet2", 0, 0, 8, 0))},
        {"SUM('Q 1'!B2:A1)", call("SUM", arg_sheet_range("Q 1", 0, 0, 1, 1))},
        // Sheet names that start like a cell reference but are none.
        {"SUM(rows100k!E2:E11)", call("SUM", arg_sheet_range("rows100k", 1, 4, 10, 4))},
        {"data2024_q1!B3", sheet_cell("data2024_q1", 2, 1)},
        {"AB12C!A1", sheet_cell("AB12C", 0, 0)},
        {"SUM(A1:B2+1)", call("SUM", bin('+', range(0, 0, 1, 1), num(1)))},
        {"SUM(A:A+1)", call("SUM", bin('+', column(0), num(1)))},
        {"SUM((A1:B2))", call("SUM", range(0, 0, 1, 1))},
        {"SUM(Sheet2!A1)", call("SUM", sheet_cell("Sheet2", 0, 0))},
        // Another sheet's whole column: rows 0 to the last a column can have.
        {"SUM(Sheet2!A:A)", call("SUM", arg_sheet_range("Sheet2", 0, 0, kSheetColumnLastRow, 0))},
        {"SUM('My Data'!b:B)", call("SUM", arg_sheet_range("My Data", 0, 1, kSheetColumnLastRow, 1))},
        {"Sheet1!A:A", sheet_range("Sheet1", 0, 0, kSheetColumnLastRow, 0)},
        {"SUM(Sheet2!C:C*2)", call("SUM", bin('*', sheet_range("Sheet2", 0, 2, kSheetColumnLastRow, 2), num(2)))},
        {"SUMIF(Data!A:A, \">5\", Data!B:B)",
         call("SUMIF", arg_sheet_range("Data", 0, 0, kSheetColumnLastRow, 0), str(">5"),
              arg_sheet_range("Data", 0, 1, kSheetColumnLastRow, 1))},
        {"sum(1)", call("sum", num(1))},
        {"SUM()", call("SUM")},
        {"SUM(1,)", call("SUM", num(1))},
        {"SUM(1;2)", call("SUM", num(1), num(2))},
        {"foo(1)", call("foo", num(1))},
        {"LOG10(100)", call("LOG10", num(100))},
        {"IF(A1>0, \"pos\", \"neg\")", call("IF", cmp(">", cell(0, 0), num(0)), str("pos"), str("neg"))},
        {"STR.CONTAINS(A1, \"x\")", call("STR.CONTAINS", cell(0, 0), str("x"))},
        // LAMBDA
        {"LAMBDA(x, y, x*y)", lambda({"x", "y"}, bin('*', name("x"), name("y")))},
        {"LAMBDA(X, x+1)", lambda({"X"}, bin('+', name("x"), num(1)))},
        {"LAMBDA(x, LAMBDA(y, x+y))", lambda({"x"}, lambda({"y"}, bin('+', name("x"), name("y"))))},
        {"lambda(rate, rate*2)", lambda({"rate"}, bin('*', name("rate"), num(2)))},
        {"LAMBDA(1)", lambda({}, num(1))},
        {"LAMBDA(f, f(1))", lambda({"f"}, call("f", num(1)))},
        {"LAMBDA(x, LAMBDA(x))", lambda({"x"}, lambda({}, name("x")))},
    };
    for (const TreeCase& c : cases) {
        auto got = parse(c.text);
        // Texts and trees are cut short in the messages because some rows are hundreds of
        // characters long.
        ASSERT_TRUE(got.ok()) << c.text.substr(0, 80) << ": " << got.message();
        EXPECT_EQ(*got, c.want) << c.text.substr(0, 80) << " gave " << got->to_formula_text().substr(0, 200);
    }
}

// A missing token is reported as None and a present one as Some(...), with numbers as 2.0. Several
// rows mark where the grammar stops: comparisons do not chain, a second "%" is left over, and only
// a trailing comma may lack an argument. x1 is a cell, so it cannot be a lambda parameter, and a
// parameter is unknown again once its LAMBDA has closed. A leading "=" is not stripped but read as
// a comparison.
TEST(Parse, ReportsTheFirstError) {
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Empty formula"},
        {"   ", "Empty formula"},
        {"1+", "Unexpected token: None"},
        {")", "Unexpected token: Some(RParen)"},
        {"(1", "Expected ')', got None"},
        {"SUM(1 2)", "Expected ')', got Some(Number(2.0))"},
        {"SUM(1,,2)", "Unexpected token: Some(Comma)"},
        {"SUM(,1)", "Unexpected token: Some(Comma)"},
        {"=1", "Unexpected token: Some(Cmp(\"=\"))"},
        {"*2", "Unexpected token: Some(Star)"},
        {nested(256, "7"), "Formula nesting too deep"},
        {std::string(256, '-') + "1", "Formula nesting too deep"},
        {"A:C", "Unknown identifier 'A' (not a function)"},
        {"Sheet1!A:C", "Expected cell reference after 'Sheet1!'"},
        {"'My Sheet'!B:", "Expected cell reference after 'My Sheet'!"},
        {"Sheet1!", "Expected cell reference after 'Sheet1!'"},
        {"'My Sheet'!1", "Expected cell reference after 'My Sheet'!"},
        {"'My Sheet'", "Quoted identifier 'My Sheet' must be followed by '!'"},
        {"'My Sheet'(1)", "Quoted identifier 'My Sheet' must be followed by '!'"},
        {"foo", "Unknown identifier 'foo' (not a function)"},
        {"LAMBDA(x1, x1)", "Expected ')', got Some(Comma)"},
        {"LAMBDA(x)", "Unknown identifier 'x' (not a function)"},
        {"LAMBDA(x, y)", "Unknown identifier 'y' (not a function)"},
        {"LAMBDA(x, x) + x", "Unknown identifier 'x' (not a function)"},
        {"SUM(Sheet2!A1:B2*2)", "Expected ')', got Some(Star)"},
        {"$1", "Bare '$1' style reference is invalid"},
        {"1+#FOO", "Unexpected character '#'"},
        // tokens left over after the expression
        {"1 2", "Unexpected token: Some(Number(2.0))"},
        {"A1+B1)*2", "Unexpected token: Some(RParen)"},
        {"SUM(A1))", "Unexpected token: Some(RParen)"},
        {"1<2<3", "Unexpected token: Some(Cmp(\"<\"))"},
        {"5%%", "Unexpected token: Some(Percent)"},
        {"True()", "Unexpected token: Some(LParen)"},
        {"\"a\" \"b\"", "Unexpected token: Some(Str(\"b\"))"},
        {"A1 B1", "Unexpected token: Some(CellRef(0, 1, false, false))"},
        {"Sheet1!A1:Sheet1!B2", "Unexpected token: Some(Colon)"},
        {"1e", "Unexpected token: Some(Ident(\"e\"))"},
    };
    for (const auto& c : cases) {
        auto got = parse(c.text);
        ASSERT_FALSE(got.ok()) << c.text.substr(0, 80) << " gave " << got->to_formula_text();
        // Messages are compared in full, so any change of wording has to be made here too.
        EXPECT_EQ(got.message(), c.message) << c.text.substr(0, 80);
        // These errors carry no position, not even for a character the tokenizer rejects.
        EXPECT_FALSE(got.error().position.has_value());
    }
}

// The limit is 256 levels counting the outermost operand. 127 parentheses, a sign and 127 more add
// 255 and just fit; one more parenthesis outside makes 257 and fails.
TEST(Parse, NestingCountsOperandsOfProductsSignsAndExponents) {
    // The outermost product operand is level 1; each parenthesis, sign and
    // exponent adds one.
    EXPECT_TRUE(parse(nested(127, "-" + nested(127, "1"))).ok());
    EXPECT_FALSE(parse(nested(128, "-" + nested(127, "1"))).ok());
    std::string exponents = "2";
    // Exponents group to the right, so each one lies inside the one before it and the 255 add up.
    for (int i = 0; i < 255; ++i) exponents += "^2";
    EXPECT_TRUE(parse(exponents).ok());
    EXPECT_EQ(parse(exponents + "^2").message(), "Formula nesting too deep");
    std::string calls;
    // A call costs one level like a parenthesis: 255 nested calls fit and the one wrapped around
    // them below does not.
    for (int i = 0; i < 255; ++i) calls += "F(";
    calls += "1" + std::string(255, ')');
    EXPECT_TRUE(parse(calls).ok());
    EXPECT_EQ(parse("F(" + calls + ")").message(), "Formula nesting too deep");
}

// Additions group to the left without adding nesting, so 200000 of them pass where 256 parentheses
// fail. Recursing once per operator in any step on such a tree could exhaust the stack.
TEST(Parse, LongFlatFormulasAreNotNesting) {
    std::string sum = "A1";
    for (int i = 0; i < 200000; ++i) sum += "+A1";
    auto tree = parse(sum);
    ASSERT_TRUE(tree.ok()) << tree.message();
    // A left-leaning chain as deep as the formula is long: copying,
    // comparing, printing and freeing it must not recurse.
    Expr copy = *tree;
    // Copy and comparison each walk the full chain; the printing and parsing below do so again,
    // and leaving the test frees the trees.
    EXPECT_EQ(copy, *tree);
    std::string text = copy.to_formula_text();
    auto back = parse(text);
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, *tree);

    std::string args = "SUM(1";
    for (int i = 0; i < 100000; ++i) args += ",1";
    args += ")";
    auto wide = parse(args);
    ASSERT_TRUE(wide.ok());
    // The first 1 and the 100000 added by the loop make 100001 arguments: width is not limited as
    // depth is.
    EXPECT_EQ(wide->get<Expr::Call>().args.size(), 100001u);
}

// A caller that already holds the tokens must get the same tree as one that passes the text. The
// sample has a range, a quoted sheet and an operator after the call.
TEST(Parse, ParseTokensAgreesWithParse) {
    auto tokens = tokenize("SUM(A1:B2, 'x'!C3) * 2");
    ASSERT_TRUE(tokens.ok());
    auto a = parse_tokens(*tokens);
    auto b = parse("SUM(A1:B2, 'x'!C3) * 2");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(*a, *b);
    // An empty token list gives the same error as an empty or blank text.
    EXPECT_EQ(parse_tokens({}).message(), "Empty formula");
}

}  // namespace
}  // namespace formula
