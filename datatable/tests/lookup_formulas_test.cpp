// The lookup, reference, conditional and rank functions typed into a sheet
// and recalculated as the user meets them, where their arguments come from
// other parts of the formula language: a LAMBDA parameter that BYROW or BYCOL
// binds to a row or column of cells is read as that range.
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datatable {
namespace {

using LookupFormulasSheet = testing::TypedSheet;

// The first cells of the column a formula typed into X1 spills down.
std::vector<std::string> spilled(LookupFormulasSheet& s, const std::string& formula, int rows) {
    s.type("X1", formula);
    testing::drain(*s.queue, s.table);
    std::vector<std::string> out;
    for (int r = 1; r <= rows; ++r) out.push_back(testing::value_in(s.table, "X" + std::to_string(r)));
    s.type("X1", "");
    testing::drain(*s.queue, s.table);
    return out;
}

// E1:G2 holds the rows (2, 1, 3) and (5, 4, 6).
TEST(LookupFormulas, ALambdaParameterBoundToCellsIsThatRange) {
    LookupFormulasSheet s;
    s.column('E', {"2", "5"});
    s.column('F', {"1", "4"});
    s.column('G', {"3", "6"});
    using Cells = std::vector<std::string>;
    const struct {
        const char* formula;
        Cells shown;
    } by_row[] = {
        {"=BYROW(E1:G2,LAMBDA(r,COUNTIF(r,\">2\")))", {"1", "3"}},
        {"=BYROW(E1:G2,LAMBDA(r,SUMIF(r,\">2\")))", {"3", "15"}},
        {"=BYROW(E1:G2,LAMBDA(r,AVERAGEIF(r,\"<5\")))", {"2", "4"}},
        {"=BYROW(E1:G2,LAMBDA(r,SUMPRODUCT(r,r)))", {"14", "77"}},
        {"=BYROW(E1:G2,LAMBDA(r,COLUMNS(r)))", {"3", "3"}},
        {"=BYROW(E1:G2,LAMBDA(r,INDEX(r,1,2)))", {"1", "4"}},
        {"=BYROW(E1:G2,LAMBDA(r,MATCH(4,r,0)))", {"#N/A", "2"}},
        {"=BYROW(E1:G2,LAMBDA(r,XLOOKUP(4,r,r,\"no\")))", {"no", "4"}},
        {"=BYROW(E1:G2,LAMBDA(r,HLOOKUP(2,r,1,FALSE)))", {"2", "#N/A"}},
        {"=BYROW(E1:G2,LAMBDA(r,COUNTBLANK(r)))", {"0", "0"}},
        {"=BYROW(E1:G2,LAMBDA(r,LARGE(r,1)))", {"3", "6"}},
        {"=BYROW(E1:G2,LAMBDA(r,RANK(4,r)))", {"1", "3"}},
    };
    for (const auto& c : by_row) EXPECT_EQ(spilled(s, c.formula, 2), c.shown) << c.formula;
    const struct {
        const char* formula;
        Cells shown;
    } by_col[] = {
        {"=BYCOL(E1:G2,LAMBDA(c,VLOOKUP(9,c,1)))", {"5", "4", "6"}},
        {"=BYCOL(E1:G2,LAMBDA(c,LOOKUP(9,c)))", {"5", "4", "6"}},
        {"=BYCOL(E1:G2,LAMBDA(c,ROWS(c)))", {"2", "2", "2"}},
        {"=BYCOL(E1:G2,LAMBDA(c,ROW(c)+COLUMN(c)))", {"6", "7", "8"}},
        {"=BYCOL(E1:G2,LAMBDA(c,OFFSET(c,1,0)))", {"5", "4", "6"}},
        {"=BYCOL(E1:G2,LAMBDA(c,COUNTIFS(c,\">1\",c,\"<5\")))", {"1", "1", "1"}},
        {"=BYCOL(E1:G2,LAMBDA(c,SUMIFS(c,c,\">2\")))", {"5", "4", "9"}},
        {"=BYCOL(E1:G2,LAMBDA(c,MAXIFS(c,c,\"<6\")))", {"5", "4", "3"}},
    };
    for (const auto& c : by_col) EXPECT_EQ(spilled(s, c.formula, 3), c.shown) << c.formula;
}

}  // namespace
}  // namespace datatable
