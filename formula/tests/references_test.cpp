#include "formula/references.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "formula/tokenizer.h"

namespace formula {
namespace {

constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();

FormulaRef own(std::uint64_t r0, std::uint64_t c0, std::uint64_t r1, std::uint64_t c1) {
    return FormulaRef{std::nullopt, r0, c0, r1, c1};
}
FormulaRef on(std::string sheet, std::uint64_t r0, std::uint64_t c0, std::uint64_t r1, std::uint64_t c1) {
    return FormulaRef{std::move(sheet), r0, c0, r1, c1};
}

TEST(References, ListsCellsRangesAndColumnsInTextOrder) {
    struct Case {
        const char* text;
        std::vector<FormulaRef> want;
    } cases[] = {
        {"SUM(B5:A1, C3)", {own(0, 0, 4, 1), own(2, 2, 2, 2)}},
        {"Sheet2!A1 + 'My Data'!B2:C3", {on("Sheet2", 0, 0, 0, 0), on("My Data", 1, 1, 2, 2)}},
        {"A:A", {own(0, 0, kAll, 0)}},
        {"SUM(c:C)", {own(0, 2, kAll, 2)}},
        {"A:C", {}},
        {"'unterminated", {}},
        {"$A$1+A1", {own(0, 0, 0, 0), own(0, 0, 0, 0)}},
        {"=A1", {own(0, 0, 0, 0)}},
        // A qualified whole column reads the named sheet, never the own one.
        {"Sheet1!A:A", {on("Sheet1", 0, 0, kAll, 0)}},
        {"SUM(Sheet2!B:B)+A:A", {on("Sheet2", 0, 1, kAll, 1), own(0, 0, kAll, 0)}},
        {"Sheet1!+B2", {own(1, 1, 1, 1)}},
        {"'Bob''s'!$C$3", {on("Bob's", 2, 2, 2, 2)}},
        {"'odd':B2", {on("odd", 1, 1, 1, 1)}},
        {"'x' B2", {own(1, 1, 1, 1)}},
        {"LOG10(2)+Sheet1!A1:B2", {on("Sheet1", 0, 0, 1, 1)}},
        {"\"A1\"&B1", {own(0, 1, 0, 1)}},
        {"#REF!+A1", {own(0, 0, 0, 0)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(references(c.text), c.want) << c.text;
    }
}

// The references whose values the formula reads: ROW, COLUMN, ROWS and
// COLUMNS of a reference, and OFFSET's base, read where it points only.
TEST(ValueReferences, LeaveOutWhatOnlyAPositionIsTakenFrom) {
    struct Case {
        const char* text;
        std::vector<FormulaRef> want;
    } cases[] = {
        {"ROW(A3)", {}},
        {"row(A3)+A1", {own(0, 0, 0, 0)}},
        {"COLUMN(B2:C9)*COLUMNS(D1)", {}},
        {"ROWS(B2:D9)", {}},
        {"ROWS(A:A)", {own(0, 0, kAll, 0)}},  // the sheet's row count
        {"ROW(A:A)+COLUMN(A:A)", {}},
        {"OFFSET(C2,-1,0)+B2", {own(1, 1, 1, 1)}},
        {"OFFSET(A1:B2,1,A5)", {own(4, 0, 4, 0)}},
        {"ROW(A1+1)", {own(0, 0, 0, 0)}},      // a value the call is handed
        {"SUM(A1,ROW(A2))", {own(0, 0, 0, 0)}},
        {"INDEX(A1:A3,ROW(A2))", {own(0, 0, 2, 0)}},
        {"ROW(Sheet2!A1)", {on("Sheet2", 0, 0, 0, 0)}},
        {"Sheet2!ROW(A1)", {own(0, 0, 0, 0)}},
        {"MYROW(A1)", {own(0, 0, 0, 0)}},
        {"IF(A1,ROW(A2),A3)", {own(0, 0, 0, 0), own(2, 0, 2, 0)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_references(c.text), c.want) << c.text;
    }
}

struct RewriteCase {
    const char* text;
    const char* want;
};

TEST(ShiftFormula, MovesRelativePartsByTheOffset) {
    struct Case {
        const char* text;
        std::int64_t rows;
        std::int64_t cols;
        const char* want;
    } cases[] = {
        {"=A1+$B$2+C$3", 1, 1, "=B2+$B$2+D$3"},
        {"=A1", -1, 0, "=#REF!"},
        {"=$A1", 0, -1, "=$A1"},
        {"=A$1", -1, 0, "=A$1"},
        {"=B2", -1, -1, "=A1"},
        {"=SUM( A1 ; 2.50 )", 0, 0, "=SUM(A1,2.5)"},
        {"=SUM(A:A)", 0, 1, "=SUM(A:A)"},
        {"=SUM(Sheet2!A:A)+SUM('My Data'!B:B)", 3, 1, "=SUM(Sheet2!A:A)+SUM('My Data'!B:B)"},
        {"=SUM(A1:B2)", 2, 0, "=SUM(A3:B4)"},
        {"=SUM($A$1:B2)", 2, 2, "=SUM($A$1:D4)"},
        {"=SUM(A1:B2)", 0, -1, "=SUM(#REF!:A2)"},
        {"=Sheet2!A1*2", 3, 0, "=Sheet2!A4*2"},
        {"='My Sheet'!$A1+'Bob''s'!B$2", 1, 1, "='My Sheet'!$A2+'Bob''s'!C$2"},
        {"=\"A1\"&A1", 1, 0, "=\"A1\"&A2"},
        {"=\"say \"\"hi\"\"\"", 0, 0, "=\"say \"\"hi\"\"\""},
        {"=Z1", 0, 1, "=AA1"},
        {"=A1", 0, 0, "=A1"},
        {"A1", 1, 1, "A1"},
        {"", 1, 1, ""},
        {"=$1+A1", 1, 1, "=$1+A1"},
        {"=1e5+A1", 1, 0, "=100000+A2"},
        {"=LOG10(A1)", 1, 0, "=LOG10(A2)"},
        {"=A1", std::numeric_limits<std::int64_t>::min(), 0, "=#REF!"},
        {"=A18446744073709551615", 1, 0, "=#REF!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shift_formula(c.text, c.rows, c.cols), c.want) << c.text;
    }
}

TEST(ShiftFormula, KeepsNeighbouringTokensApart) {
    // Written without blanks these would read back as other tokens.
    const RewriteCase cases[] = {
        {"=1 E5", "=1 E5"},
        {"=LOG10 (2)", "=LOG10 (2)"},
        {"=Sheet1 !A1", "=SHEET1 !A1"},
        {"=\"a\" \"b\"", "=\"a\" \"b\""},
        {"='a' 'b'", "='a' 'b'"},
        {"=1 < = 2", "=1< =2"},
        {"=SUM (A1 , B1)", "=SUM(A1,B1)"},
    };
    for (const auto& c : cases) {
        std::string got = shift_formula(c.text, 0, 0);
        EXPECT_EQ(got, c.want) << c.text;
        auto before = tokenize(std::string_view(c.text).substr(1));
        auto after = tokenize(std::string_view(got).substr(1));
        ASSERT_TRUE(before.ok() && after.ok()) << c.text;
        EXPECT_EQ(*after, *before) << c.text;
    }
}

TEST(MoveFormulaRefs, ReferencesIntoTheBlockFollowIt) {
    // The block is rows 0-1, columns 0-1 (A1:B2).
    struct Case {
        const char* text;
        std::int64_t rows;
        std::int64_t cols;
        const char* want;
    } cases[] = {
        {"=A1", 5, 0, "=A6"},
        {"=$A$1", 5, 0, "=$A$6"},
        {"=$A1+B$2", 0, 3, "=$D1+E$2"},
        {"=C1", 5, 0, "=C1"},
        {"=A1:B2", 5, 0, "=A6:B7"},
        {"=SUM($A$1:B2)", 1, 1, "=SUM($B$2:C3)"},
        {"=A1:C3", 5, 0, "=A1:C3"},
        {"=D4:E5", 5, 0, "=D4:E5"},
        {"=A1:B2", -1, 0, "=#REF!"},
        {"=A1+B2", -1, 0, "=#REF!+B1"},
        // The block is on the formula's own sheet.
        {"=Sheet2!A1", 5, 0, "=Sheet2!A1"},
        {"=Sheet2!A1:B2+A1:B2", 5, 0, "=Sheet2!A1:B2+A6:B7"},
        {"='My Data'!$A$1*A1", 5, 0, "='My Data'!$A$1*A6"},
        {"=A:A+A1", 1, 0, "=A:A+A2"},
        {"=SUM(Sheet2!A:A)+A1", 1, 0, "=SUM(Sheet2!A:A)+A2"},
        {"=A1:", 1, 0, "=A2:"},
        {"x", 1, 0, "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(move_formula_refs(c.text, 0, 0, 1, 1, c.rows, c.cols), c.want) << c.text;
    }
}

TEST(AdjustFormulaRefs, ColumnDeletion) {
    // Column B (1) is deleted.
    const RewriteCase cases[] = {
        {"=A1+B1+C1", "=A1+#REF!+B1"},
        {"=$C$1", "=$B$1"},
        {"=$B$1", "=#REF!"},
        {"=C$5*$D2", "=B$5*$C2"},
        {"=SUM(A1:C1)", "=SUM(A1:B1)"},
        {"=SUM(B1:C1)", "=SUM(#REF!:B1)"},
        // Whole columns follow too.
        {"=SUM(C:C)", "=SUM(B:B)"},
        {"=SUM(B:B)", "=SUM(#REF!:#REF!)"},
        // An error literal already in the formula no longer stops the rewrite.
        {"=#REF!+C1", "=#REF!+B1"},
        // The column belongs to the formula's own sheet.
        {"=Sheet2!C3+'My Data'!B2+C3", "=Sheet2!C3+'My Data'!B2+B3"},
        {"=SUM(Sheet2!B1:C1)+SUM(B1:C1)", "=SUM(Sheet2!B1:C1)+SUM(#REF!:B1)"},
        {"=SUM(Sheet2!C:C)+SUM('My Data'!B:B)+SUM(C:C)", "=SUM(Sheet2!C:C)+SUM('My Data'!B:B)+SUM(B:B)"},
        {"=bad$", "=bad$"},
    };
    for (const auto& c : cases) EXPECT_EQ(adjust_formula_refs(c.text, 1), c.want) << c.text;
    EXPECT_EQ(adjust_formula_refs("=A1:C1", 0), "=#REF!:B1");
}

TEST(AdjustFormulaRefsForInsert, ColumnInsertion) {
    // A column is inserted at B (1).
    const RewriteCase cases[] = {
        {"=A1+B1+C1", "=A1+C1+D1"},
        // "$" references move like relative ones.
        {"=A1+B1+$B$1+C1", "=A1+C1+$C$1+D1"},
        {"=$B$1", "=$C$1"},
        {"=B$1", "=C$1"},
        {"=$A1+A$1", "=$A1+A$1"},
        {"=SUM(A1:B2)", "=SUM(A1:C2)"},
        {"=SUM($B$1:C9)", "=SUM($C$1:D9)"},
        {"=SUM(B:B)", "=SUM(C:C)"},
        {"=SUM(A:A)", "=SUM(A:A)"},
        {"='Q 1'!B2&Sheet2!Z9&Z9", "='Q 1'!B2&Sheet2!Z9&AA9"},
        {"=SUM(Sheet2!B1:C1)+SUM(B1:C1)", "=SUM(Sheet2!B1:C1)+SUM(C1:D1)"},
        {"B1", "B1"},
    };
    for (const auto& c : cases) EXPECT_EQ(adjust_formula_refs_for_insert(c.text, 1), c.want) << c.text;
}

TEST(RewriteForAxisEdit, RowDeletionByTheNetRule) {
    struct Case {
        std::vector<std::uint64_t> rows;
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        // Rows 2 and 3 (A3, A4) deleted, as seen from a cell below them.
        {{2, 3}, "=A4+A3+A5", "=#REF!+#REF!+A3"},
        // Anchors do not matter.
        {{3}, "=$B$10", "=$B$9"},
        {{3}, "=$B$2+B$3", "=$B$2+B$3"},
        // The range keeps its ends apart and is not shrunk.
        {{0}, "=SUM(A1:A10)", "=SUM(#REF!:A9)"},
        {{4, 6}, "=SUM(A1:A10)", "=SUM(A1:A8)"},
        // An error literal is carried along; the rest still moves.
        {{0}, "=#REF!+A10", "=#REF!+A9"},
        {{0}, "=IF(ISERROR(A2),#N/A,\"#REF! stays\")", "=IF(ISERROR(A1),#N/A,\"#REF! stays\")"},
        // Whole columns and other sheets stay on a row edit.
        {{0}, "=SUM(B:B)+Sheet2!A5", "=SUM(B:B)+Sheet2!A5"},
        // Scattered rows: each reference loses the deleted rows below it.
        {{1, 5, 6, 9}, "=A1+A3+A8+A11", "=A1+A2+A5+A7"},
        // A text that does not tokenize is left alone.
        {{0}, "=A2+#bad", "=A2+#bad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rewrite_for_axis_edit(c.text, AxisEdit{true, false, c.rows}), c.want) << c.text;
    }
}

TEST(RewriteForAxisEdit, InsertsAndOtherSheets) {
    // A row inserted at 4 (row 5 in A1 terms): rows at or after it move.
    EXPECT_EQ(rewrite_for_axis_edit("=A4+A5+$A$9+SUM(A1:A10)", AxisEdit{true, true, {4}}),
              "=A4+A6+$A$10+SUM(A1:A11)");
    // Two insert points at once.
    EXPECT_EQ(rewrite_for_axis_edit("=A1+A2+A3", AxisEdit{true, true, {1, 2}}), "=A1+A3+A5");
    // An insert point listed twice gets two blank rows before it.
    EXPECT_EQ(rewrite_for_axis_edit("=A1+A2+A3", AxisEdit{true, true, {1, 1, 2}}), "=A1+A4+A6");
    // A formula on another sheet follows edits of the sheet it names, and
    // only those references.
    EXPECT_EQ(rewrite_for_axis_edit("=data!A5+A5+'Data'!B1:B9", AxisEdit{true, false, {0}}, "Data"),
              "=data!A4+A5+'Data'!#REF!:B8");
    EXPECT_EQ(rewrite_for_axis_edit("=SUM(Data!C:C)+C1", AxisEdit{false, false, {1}}, "Data"),
              "=SUM(Data!B:B)+C1");
    EXPECT_EQ(rewrite_for_axis_edit("=SUM('My Data'!B:B)+SUM(data!C:C)", AxisEdit{false, true, {1}}, "My Data"),
              "=SUM('My Data'!C:C)+SUM(data!C:C)");
    EXPECT_EQ(rewrite_for_axis_edit("=COUNT('My Data'!B:B)", AxisEdit{false, false, {1}}, "my data"),
              "=COUNT('My Data'!#REF!:#REF!)");
    // A row edit leaves another sheet's whole column whole.
    EXPECT_EQ(rewrite_for_axis_edit("=SUM(Data!C:C)", AxisEdit{true, false, {0}}, "Data"), "=SUM(Data!C:C)");
}

TEST(RenameSheetRefs, QualifiersNamingTheSheetTakeTheNewNameAndNothingElseMoves) {
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* want;
    } cases[] = {
        {"=Sheet1!A1", "Sheet1", "Data", "=Data!A1"},
        {"=SUM('Sheet 1'!A1:A3) * 2", "sheet 1", "Totals", "=SUM(Totals!A1:A3) * 2"},
        {"=VLOOKUP(x, Sheet1!A:B, 2, FALSE)", "Sheet1", "My Data", "=VLOOKUP(x, 'My Data'!A:B, 2, FALSE)"},
        {"=Sheet1!A1+sheet1!$B$2", "Sheet1", "2024", "='2024'!A1+'2024'!$B$2"},
        {"=Sheet1!A1", "Sheet1", "Bob's", "='Bob''s'!A1"},
        {"='Bob''s'!A1", "Bob's", "Sheet1", "=Sheet1!A1"},
        {"=Sheet1!A1", "Sheet1", "rows100k", "=rows100k!A1"},
        {"=Sheet1!A1", "Sheet1", "Q1-Q2", "='Q1-Q2'!A1"},
        {"=Sheet1!A1", "Sheet1", "Caf\u00e9", "='Caf\u00e9'!A1"},
        // Other sheets, strings, own references and blanks stay as typed.
        {"=Sheet10!A1 + A1 & \"Sheet1!A1\"", "Sheet1", "Data", "=Sheet10!A1 + A1 & \"Sheet1!A1\""},
        {"=Sheet1!A1;2", "Sheet1", "Data", "=Data!A1;2"},
        {"=SUM(A1:A3)", "Sheet1", "Data", "=SUM(A1:A3)"},
        {"plain Sheet1!A1", "Sheet1", "Data", "plain Sheet1!A1"},
        {"='unterminated", "Sheet1", "Data", "='unterminated"},
    };
    for (const auto& c : cases) EXPECT_EQ(rename_sheet_refs(c.text, c.from, c.to), c.want) << c.text << " -> " << c.to;
}

TEST(AxisEdit, MapsByTheNetRule) {
    const AxisEdit del{true, false, {5, 6, 7, 10}};
    EXPECT_EQ(del.map(4), 4u);
    EXPECT_FALSE(del.map(6));
    EXPECT_EQ(del.map(8), 5u);
    EXPECT_EQ(del.map(11), 7u);
    const AxisEdit ins{true, true, {3}};
    EXPECT_EQ(ins.map(2), 2u);
    EXPECT_EQ(ins.map(3), 4u);
}

// Texts beside formulas (rule sources and bounds, link targets, names)
// follow an inserted row 2 and keep their form; a text with no moved
// reference comes back as none, so it stays byte for byte.
TEST(MovedByAxisEdit, KeepsTheFormAndLeavesUnmovedTextsAlone) {
    const AxisEdit insert_row_2{true, true, {1}};
    const struct Case {
        const char* text;
        std::optional<std::string_view> sheet;
        std::optional<std::string> want;
    } cases[] = {
        {"=$D$1:$D$3", std::nullopt, "=$D$1:$D$4"},
        {"$D$1:$D$3", std::nullopt, "$D$1:$D$4"},
        {"B6", std::nullopt, "B7"},
        {"Lists!$A$2:$A$4", "Lists", "Lists!$A$3:$A$5"},
        {"Lists!$A$2:$A$4", "Other", std::nullopt},
        {"$A$1", std::nullopt, std::nullopt},
        {"100", std::nullopt, std::nullopt},
        {"2024-01-05", std::nullopt, std::nullopt},
        {"= A1 + 0", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(moved_by_axis_edit(c.text, insert_row_2, c.sheet), c.want) << c.text;
}

}  // namespace
}  // namespace formula
