// Formulas typed while the values they read are still in a queued
// recalculation: texts typed one after another through the commit path with
// nothing run in between, then the queued work drained. Every cell must end
// showing what the same texts show when typed into a fresh sheet and
// recalculated after each one.
#include "datatable/editing/commit.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using testing::TypedSheet;

struct QueuedCase {
    const char* name;
    std::vector<std::pair<const char*, std::string>> texts;  // cell, text, in typing order
};

// Every cell of A1:L8 as it shows.
std::vector<std::string> shown_cells(const DataTable& t) {
    std::vector<std::string> out;
    for (uint64_t r = 0; r < 8; ++r)
        for (uint64_t c = 0; c < 12; ++c)
            out.push_back(testing::name_of(Cell{r, c}) + "=" + t.stored_value_text(r, c));
    return out;
}

class QueuedValues : public ::testing::TestWithParam<QueuedCase> {};

TEST_P(QueuedValues, FormulaTypedOverAQueuedValueEndsWithItsFinalValue) {
    const QueuedCase& c = GetParam();
    TypedSheet burst;
    for (const auto& [cell, text] : c.texts) burst.type(cell, text);
    testing::drain(*burst.queue, burst.table);

    TypedSheet stepwise;
    for (const auto& [cell, text] : c.texts) {
        stepwise.type(cell, text);
        testing::drain(*stepwise.queue, stepwise.table);
    }
    EXPECT_EQ(shown_cells(burst.table), shown_cells(stepwise.table)) << c.name;
    EXPECT_FALSE(burst.table.recalc.recalculating) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueuedValues,
    ::testing::Values(
        QueuedCase{"sort over an error still queued",
                   {{"A1", "2"}, {"A2", "=1/0"}, {"A3", "1"}, {"H1", "=SORT(A1:A3)"}}},
        QueuedCase{"sort over numbers still queued",
                   {{"A1", "=5"}, {"A2", "=2*2"}, {"A3", "=1+2"}, {"H1", "=SORT(A1:A3)"}}},
        QueuedCase{"plain formula over a queued formula", {{"A1", "2"}, {"A2", "=A1*3"}, {"B1", "=A2+1"}}},
        QueuedCase{"filter whose condition is still queued",
                   {{"A1", "1"}, {"A2", "2"}, {"A3", "3"},
                    {"B1", "=A1>1"}, {"B2", "=A2>1"}, {"B3", "=A3>1"},
                    {"H1", "=FILTER(A1:A3,B1:B3)"}}},
        QueuedCase{"unique over queued duplicates",
                   {{"A1", "=1+1"}, {"A2", "=3"}, {"A3", "=4/2"}, {"H1", "=UNIQUE(A1:A3)"}}},
        QueuedCase{"sortby keys still queued",
                   {{"A1", "x"}, {"A2", "y"}, {"A3", "z"},
                    {"B1", "=3"}, {"B2", "=1"}, {"B3", "=2"},
                    {"H1", "=SORTBY(A1:A3,B1:B3)"}}},
        QueuedCase{"array arithmetic over a queued value",
                   {{"A1", "1"}, {"A2", "=10"}, {"A3", "3"}, {"H1", "=A1:A3*2"}}},
        QueuedCase{"a formula over a block over a queued formula",
                   {{"A1", "2"}, {"A2", "=7"}, {"A3", "1"}, {"H1", "=SORT(A1:A3)"},
                    {"J1", "=SUM(H1:H3)"}, {"J2", "=H3*10"}}},
        QueuedCase{"the reader typed first, the block last",
                   {{"J1", "=SUM(H1:H3)"}, {"J2", "=H3*10"}, {"A1", "2"}, {"A2", "=7"}, {"A3", "1"},
                    {"H1", "=SORT(A1:A3)"}}},
        QueuedCase{"a block over a block over a queued formula",
                   {{"A1", "2"}, {"A2", "=A1"}, {"A3", "1"}, {"H1", "=SORT(A1:A3)"},
                    {"I1", "=UNIQUE(H1:H3)"}, {"K1", "=COUNT(I1:I3)"}}},
        QueuedCase{"a queued input retyped under a block",
                   {{"A1", "2"}, {"A2", "=1/0"}, {"A3", "1"}, {"H1", "=SORT(A1:A3)"}, {"A2", "=9"}}}),
    [](const ::testing::TestParamInfo<QueuedCase>& info) {
        std::string n;
        for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

}  // namespace
}  // namespace datatable
