/*
 * Checks how expression trees print, compare, copy and are walked, and what two passes that change
 * a tree in place leave behind. Trees come from parse or from the builders in tree_builders.h; a
 * tree built by hand gives an expected value that does not depend on the parser. The printing
 * tests go from text to tree to text, and two of them parse the printed text again, so printer and
 * parser have to agree. The pass tests run the pass on a parsed tree and compare the whole result
 * with the tree wanted, which also shows what the pass must leave alone.
 */
#include "formula/expr.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "formula/parser.h"
#include "formula/tests/tree_builders.h"
#include "formula/text_writer.h"

namespace formula {
namespace {

using namespace formula::testing;

// Parentheses show the tree's shape, so 1+2*3 printing as (1 + (2 * 3)) also proves the
// precedence. Single cells keep their "$" but ranges lose it, as $A$1:B2 does. Function names keep
// their letter case, while column letters and TRUE come out in capitals. Sheet names are quoted by
// need and not as typed: 'T_2' loses its quotes and 'A1B' keeps them. The doubled parentheses of
// SUM((A1:B2)) stay because a range in parentheses is an expression argument, a different tree
// from a plain range argument.
TEST(ToFormulaText, ParenthesisesEveryOperator) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"1+2*3", "(1 + (2 * 3))"},
        {"-A1%", "(-(A1%))"},
        {"SUM($A$1:B2)", "SUM(A1:B2)"},
        {"SUM(A1:B2, 3, A:A, Sheet2!C3:D4)", "SUM(A1:B2, 3, A:A, Sheet2!C3:D4)"},
        {"0.1", "0.1"},
        {"1e16", "10000000000000000"},
        {"123.456", "123.456"},
        {"1e-7", "0.0000001"},
        {"$B$3+B$3+$B3", "(($B$3 + B$3) + $B3)"},
        {"a:A", "A:A"},
        {"'My Sheet'!$A$1", "'My Sheet'!$A$1"},
        {"'Bob''s'!A1:B2", "'Bob''s'!A1:B2"},
        {"''!A1", "''!A1"},
        {"Sheet1!A1", "Sheet1!A1"},
        {"'T_2'!A1", "T_2!A1"},
        {"'LOG10'!A1", "LOG10!A1"},
        {"'A1B'!A1", "'A1B'!A1"},
        {"'1abc'!A1", "'1abc'!A1"},
        {"'_x'!A1", "'_x'!A1"},
        {"'a.b'!A1", "'a.b'!A1"},
        {"\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"1<>2", "(1 <> 2)"},
        {"1&\"x\"", "(1 & \"x\")"},
        {"2^-1", "(2 ^ (-1))"},
        {"true", "TRUE"},
        {"sum(1,2)", "sum(1, 2)"},
        {"SUM()", "SUM()"},
        {"SUM((A1:B2))", "SUM((A1:B2))"},
        {"SUM((A:A), (Sheet2!A1:B2))", "SUM((A:A), (Sheet2!A1:B2))"},
        {"SUM(Sheet2!a:A, 'My Data'!B:B)", "SUM(Sheet2!A:A, 'My Data'!B:B)"},
        {"SUM((Sheet2!A:A))", "SUM((Sheet2!A:A))"},
        {"Sheet2!A:A", "Sheet2!A:A"},
        {"LAMBDA(x, y, x*y)", "LAMBDA(x, y, (x * y))"},
        {"LAMBDA(1)", "LAMBDA(1)"},
        {"10%", "(10%)"},
    };
    for (const auto& c : cases) {
        auto tree = parse(c.text);
        ASSERT_TRUE(tree.ok()) << c.text << ": " << tree.message();
        EXPECT_EQ(tree->to_formula_text(), c.want) << c.text;
    }
    EXPECT_EQ(lambda({"x"}, name("x")).to_formula_text(), "LAMBDA(x, x)");
    // NaN has no number literal, so it prints as an error literal. The infinity below prints as 1
    // and 309 zeros, that is 1e309, which is past the largest double of about 1.8e308 and
    // therefore overflows to infinity again when read.
    EXPECT_EQ(num(std::numeric_limits<double>::quiet_NaN()).to_formula_text(), "#NUM!");
    // An infinity (an over-long literal) comes out as a literal that reads
    // back as infinity, not as text the tokenizer rejects.
    EXPECT_EQ(num(std::numeric_limits<double>::infinity()).to_formula_text(), "1" + std::string(309, '0'));
}

// Printing may change the text but not the tree. 2^(-2)^2, for example, groups to the right and
// prints as (2 ^ ((-2) ^ 2)), which must parse to the same nodes. The rows mix forms where a lost
// parenthesis, quote or digit would change the meaning.
TEST(ToFormulaText, EveryParsedFormulaReadsBackAsTheSameTree) {
    const std::string formulas[] = {
        "SUM(A1:B10)/COUNT(A1:B10)",
        "IF(AND(A1>0, B1<10), \"ok\", \"out of range\")",
        "VLOOKUP($A2, 'Price List'!$A$1:$D$500, 3, FALSE)",
        "-2^2+50%^2-5%",
        "2^3^2",
        "1-(2-3)",
        "(1-2)-3",
        "A1&\" \"&B1",
        "LAMBDA(x, y, LAMBDA(z, x*y+z))",
        "SUM(A:A)+SUM(B:B*2)",
        "SUM(Sheet2!A:A)+SUM('My Data'!B:B*2)+Sheet2!C:C",
        "SUM((A1:B2), A1:B2)",
        "'Bob''s'!A1+'it''s here'!B2:C3",
        "\"quote \"\" inside\"&\"\"",
        "1e300*1e-300",
        "1" + std::string(400, '0'),
        "-(-(-1))",
        "(5%)%",
        "(-2)^2",
        "2^(-2)^2",
        "-2^-2",
        "((1<2))=(3>4)",
        "(1&2)&(3&4)",
        "1*(2/3)",
        "SUM(1,)",
        "STR.CONTAINS(A1;\"x\")",
        "LOG10(B7)*LOG10",
        "A1B",  // not a formula: the parser stops at B
    };
    for (const std::string& f : formulas) {
        auto tree = parse(f);
        // The round trip is a rule about trees, so a text that gives none, such as A1B, is passed
        // over.
        if (!tree.ok()) continue;
        std::string text = tree->to_formula_text();
        auto back = parse(text);
        ASSERT_TRUE(back.ok()) << f << " printed " << text << ": " << back.message();
        EXPECT_EQ(*back, *tree) << f << " printed " << text;
        // Printing has to settle after one round: the printed text, parsed and printed once more,
        // is the same text.
        EXPECT_EQ(back->to_formula_text(), text) << f;
    }
}

// The parser takes at most 255 added levels of nesting, so a tree it accepted must not print as a
// text it would refuse. With a pair of parentheses for each of the 200 signs the text would need
// 400 levels.
TEST(ToFormulaText, DeepTreesUseOnlyTheParenthesesTheyNeed) {
    // 200 nested signs parse (depth 201) but their fully parenthesised form
    // would nest twice as deep: it comes out as a plain chain instead.
    std::string signs = std::string(200, '-') + "1";
    auto tree = parse(signs);
    ASSERT_TRUE(tree.ok());
    std::string text = tree->to_formula_text();
    EXPECT_EQ(text, signs);
    auto back = parse(text);
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, *tree);

    struct Case {
        std::string text;
    } cases[] = {
        {[] {
             // Gives 1+4/5^6-2*3+4/5^6 and so on, 300 additions and subtractions that lean left.
             // One pair of parentheses for each would open 300 at the start of the text, more than
             // the parser takes.
             std::string s = "1";
             for (int i = 0; i < 300; ++i) s += i % 2 ? "-2*3" : "+4/5^6";
             return s;
         }()},
        {[] {
             // Each turn opens two parentheses, which the 200 after the loop close; the last one
             // closes the first. Those around each 2-... are redundant because "-" binds tighter
             // than "&", but those around each 3&... must survive printing or the tree changes.
             std::string s = "(1";
             for (int i = 0; i < 100; ++i) s += "&(2-(3";
             s += std::string(200, ')');
             return s + ")";
         }()},
        {[] {
             // Each turn adds four levels, a call, a sign, an exponent and the sign in it, so 60
             // turns reach 240. That is just inside the limit and leaves little room for added
             // parentheses.
             std::string s;
             for (int i = 0; i < 60; ++i) s += "F(-(2)%^-";
             s += "1";
             for (int i = 0; i < 60; ++i) s += ")";
             return s;
         }()},
        {"2" + [] {
             // A chain of signed exponents grouping to the right: each ^-2 takes two levels, so
             // 120 of them come to 240.
             std::string s;
             for (int i = 0; i < 120; ++i) s += "^-2";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        auto t = parse(c.text);
        ASSERT_TRUE(t.ok()) << t.message();
        std::string printed = t->to_formula_text();
        auto b = parse(printed);
        ASSERT_TRUE(b.ok()) << printed.substr(0, 200) << ": " << b.message();
        // Only the trees are compared, since the printed text may leave out parentheses the input
        // had, such as those in (2)%.
        EXPECT_EQ(*b, *t);
    }
}

// Letters followed by digits are bare (LOG10, though it also reads as a cell), but one more letter
// after the digits (A1B) needs quotes. An underscore ahead of the digits (A_1B) keeps the name
// bare. The last name is an é in UTF-8: a letter outside ASCII is not bare.
TEST(IsBareSheetName, MatchesWhatTheTokenizerReadsAsOneName) {
    struct Case {
        const char* name;
        bool bare;
    } cases[] = {
        {"Sheet1", true}, {"A", true},      {"T_2", true},     {"A_1B", true},  {"LOG10", true},
        {"Data", true},   {"A1B", false},   {"1abc", false},   {"_x", false},   {"", false},
        {"a b", false},   {"Bob's", false}, {"a.b", false},    {"\xc3\xa9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_bare_sheet_name(c.name), c.bare) << c.name;
}

// The tree nests a comparison, a sign, a percent, a range argument and a lambda, so the copy has
// to go through several kinds of owned children.
TEST(Expr, CopiesAreDeepAndEqual) {
    Expr tree = call("IF", cmp(">", cell(0, 0), num(0)), neg(pct(num(5))), arg_range(0, 0, 1, 1),
                     lambda({"x"}, bin('+', name("x"), num(1))));
    Expr copy = tree;
    EXPECT_EQ(copy, tree);
    // Changing the copy leaves the original alone.
    auto& args = copy.get<Expr::Call>().args;
    // The change goes through the comparison's own child. If the copy shared that child with the
    // original, the row would change in both and the next two checks would fail.
    args[0].expr()->get<Expr::Compare>().lhs->get<Expr::CellRef>().row = 9;
    EXPECT_NE(copy, tree);
    EXPECT_EQ(tree.get<Expr::Call>().args[0].expr()->get<Expr::Compare>().lhs->get<Expr::CellRef>().row, 0u);

    Expr assigned = num(1);
    assigned = tree;
    EXPECT_EQ(assigned, tree);
    // Assigning a subtree of itself keeps the subtree alive.
    Expr whole = bin('+', bin('*', num(2), num(3)), num(4));
    // The source is owned by the target, so its value has to be secured before the old tree is
    // freed. The same holds for the move below, where the source node itself is emptied.
    whole = *whole.get<Expr::Binary>().lhs;
    EXPECT_EQ(whole, bin('*', num(2), num(3)));
    Expr moved_into = bin('+', neg(num(1)), num(2));
    moved_into = std::move(*moved_into.get<Expr::Binary>().lhs);
    EXPECT_EQ(moved_into, neg(num(1)));
}

// Each pair differs in one respect, such as one anchor, one operator, one argument more or the
// kind of node. Letter case counts too: SUM and sum are different trees, as are the sheets a and
// A, although formulas treat function names alike in either case.
TEST(Expr, EqualityLooksAtEveryField) {
    struct Case {
        Expr a;
        Expr b;
    } different[] = {
        {num(1), num(2)},
        {cell(0, 0), cell(0, 0, true, false)},
        {bin('+', num(1), num(2)), bin('-', num(1), num(2))},
        {bin('+', num(1), num(2)), bin('+', num(1), num(3))},
        {call("SUM", arg_range(0, 0, 1, 1)), call("SUM", range(0, 0, 1, 1))},
        {call("SUM", num(1)), call("SUM", num(1), num(1))},
        {call("SUM"), call("sum")},
        {sheet_cell("a", 0, 0), sheet_cell("A", 0, 0)},
        {lambda({"x"}, num(1)), lambda({"y"}, num(1))},
        {str("a"), name("a")},
        {column(1), column(2)},
    };
    for (const Case& c : different) {
        EXPECT_NE(c.a, c.b) << c.a.to_formula_text() << " vs " << c.b.to_formula_text();
        // A tree must also equal its own copy; an equality that answered false for everything
        // would otherwise pass.
        EXPECT_EQ(c.a, Expr(c.a));
    }
}

// Only direct children are visited: the A1 and 0 inside the comparison do not appear in the list.
TEST(Expr, ForEachChildVisitsSubExpressionsInTextOrder) {
    auto tree = parse("IF(A1>0, SUM(B1:B9), -C1%)");
    ASSERT_TRUE(tree.ok());
    std::vector<ExprKind> kinds;
    for_each_child(*tree, [&](const Box<Expr>& child) { kinds.push_back(child->kind()); });
    // SUM's range argument is an expression argument holding a call.
    EXPECT_EQ(kinds, (std::vector<ExprKind>{ExprKind::Compare, ExprKind::Call, ExprKind::Neg}));
    int ranges = 0;
    const Expr& sum = *tree->get<Expr::Call>().args[1].expr();
    for_each_child(sum, [&](const Box<Expr>&) { ++ranges; });
    EXPECT_EQ(ranges, 0);  // range arguments hold no expression
}

// The number 13 pins the order of the enumerators: adding or removing one ahead of Lambda changes
// it. A call argument has kinds of its own, where a whole column is told apart from an expression.
TEST(Expr, KindsFollowTheVariantOrder) {
    EXPECT_EQ(num(1).kind(), ExprKind::Number);
    EXPECT_EQ(name("x").kind(), ExprKind::Name);
    EXPECT_EQ(static_cast<int>(ExprKind::Lambda), 13);
    EXPECT_EQ(CallArg(arg_column(2)).kind(), CallArgKind::Column);
    EXPECT_EQ(CallArg(num(1)).kind(), CallArgKind::Expr);
    EXPECT_STREQ(expr_kind_name(ExprKind::SheetRange), "SheetRange");
}

// The callback gives a sheet's used row count, and the range ends at that count less one: 10 rows
// make rows 0 to 9. A count of 0 still leaves row 0, so the range is never inverted. Sheet2!C1:C4
// already has an end and stays, as does the own sheet's A:A.
TEST(BoundSheetColumns, EndsOtherSheetsWholeColumnsAtTheirUsedRows) {
    auto tree = parse("SUM(Sheet2!A:A)+COUNT(Empty!B:B*2)+SUM(Sheet2!C1:C4)+SUM(A:A)");
    ASSERT_TRUE(tree.ok());
    bound_sheet_columns(*tree, [](std::string_view sheet) -> std::uint64_t { return sheet == "Sheet2" ? 10 : 0; });
    const Expr want = bin('+',
                          bin('+',
                              bin('+', call("SUM", arg_sheet_range("Sheet2", 0, 0, 9, 0)),
                                  call("COUNT", bin('*', sheet_range("Empty", 0, 1, 0, 1), num(2)))),
                              call("SUM", arg_sheet_range("Sheet2", 0, 2, 3, 2))),
                          call("SUM", arg_column(0)));
    EXPECT_EQ(*tree, want) << tree->to_formula_text();
}

// Both places a range can stand are covered, directly as an argument and inside an expression. The
// callback alone decides which sheets exist, so Gone and gone are both missing here.
TEST(BreakMissingSheetRanges, RangesOnMissingSheetsBecomeBrokenReferencesAndTheRestStays) {
    auto tree = parse("COUNTIF(Gone!A1:A3,\">0\")+SUM(Here!A1:A3)+SUMPRODUCT((gone!B1:B2>0)*1)+Gone!C1+SUM(A1:A2)");
    ASSERT_TRUE(tree.ok());
    break_missing_sheet_ranges(*tree, [](std::string_view sheet) { return sheet == "Here"; });
    // A cell of a missing sheet reads as a broken cell where it is read.
    auto want = parse("COUNTIF(#REF!,\">0\")+SUM(Here!A1:A3)+SUMPRODUCT((#REF!>0)*1)+Gone!C1+SUM(A1:A2)");
    ASSERT_TRUE(want.ok());
    EXPECT_EQ(*tree, *want) << tree->to_formula_text();
}

}  // namespace
}  // namespace formula
