// Formulas typed into a sheet through the commit path and recalculated:
// filled-down runs evaluated as fill groups with every member's own value,
// SPARKLINE's payloads over ranges and whole columns, and reads of merged
// cells.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"
#include "sheetcore/decimal_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace datatable {
namespace {

using testing::at;

struct Typed {
    std::shared_ptr<testing::HostQueue> q = std::make_shared<testing::HostQueue>();
    DataTable t{std::make_unique<testing::QueueHost>(q)};

    void type(std::string_view a1, std::string text) {
        const Cell c = at(a1);
        EXPECT_EQ(enter_cell_text(t, c.row, c.col, std::move(text)), std::nullopt);
        testing::drain(*q, t);
    }
    void type(uint64_t row, uint64_t col, std::string text) { type(testing::name_of(Cell{row, col}), std::move(text)); }
    std::string value(std::string_view a1) const {
        auto it = t.content.cell_values->find(at(a1));
        if (it == t.content.cell_values->end()) return "none";
        return it->second.display(*t.content.formula_result_strings);
    }
    std::map<std::string, uint32_t> groups() const {
        std::map<std::string, uint32_t> out;
        for (const auto& [cell, g] : t.recalc.fill_groups) out[testing::name_of(cell)] = g.count;
        return out;
    }
};

std::string row_text(const char* pattern, int r) {
    std::string text = pattern;
    for (size_t p; (p = text.find("{r}")) != std::string::npos;) text.replace(p, 3, std::to_string(r));
    return text;
}

TEST(TypedFormulas, FilledDownFormulasRunAsFillGroupsWithTheirOwnValues) {
    Typed s;
    for (int r = 1; r <= 50; ++r) s.type(r - 1, 0, std::to_string(r * 3));
    for (int r = 1; r <= 15; ++r) s.type(r - 1, 2, row_text("=A{r}*2", r));
    EXPECT_TRUE(s.groups().empty());  // fifteen rows make no group
    for (int r = 16; r <= 20; ++r) s.type(r - 1, 2, row_text("=A{r}*2", r));
    EXPECT_EQ(s.groups(), (std::map<std::string, uint32_t>{{"C1", 20}}));

    for (int r = 1; r <= 50; ++r) s.type(r - 1, 1, row_text("=$A$1+A{r}", r));
    s.type("B20", "=$A$2+A20");
    EXPECT_EQ(s.groups(), (std::map<std::string, uint32_t>{{"B1", 19}, {"B21", 30}, {"C1", 20}}));

    // A change every member reads: the whole run recalculates at once.
    s.type("A1", "1000");
    s.type("A2", "7");
    for (int r = 1; r <= 50; ++r) {
        const double a = r == 1 ? 1000 : r == 2 ? 7 : r * 3;
        const double want = r == 20 ? 7 + a : 1000 + a;
        EXPECT_EQ(s.value("B" + std::to_string(r)), sheetcore::plain_number_text(want)) << r;
    }
    for (int r = 1; r <= 20; ++r) {
        const double a = r == 1 ? 1000 : r == 2 ? 7 : r * 3;
        EXPECT_EQ(s.value("C" + std::to_string(r)), sheetcore::plain_number_text(2 * a)) << r;
    }
    s.type("C5", "");  // a gap: the run breaks
    EXPECT_EQ(s.groups(), (std::map<std::string, uint32_t>{{"B1", 19}, {"B21", 30}}));
}

TEST(TypedFormulas, SparklinePayloads) {
    const std::string mark = "\xEE\x80\x80SPK1|";
    Typed s;
    for (int r = 1; r <= 10; ++r) s.type(r - 1, 0, std::to_string(r));
    s.type("A81", "81");
    // The used rows of the sheet: all eleven numbers, empty rows skipped.
    s.type("B1", "=SPARKLINE(A:A)");
    EXPECT_EQ(s.value("B1"), mark + "line||1,2,3,4,5,6,7,8,9,10,81");

    s.type("D2", "2");
    s.type("D3", "word");
    s.type("D4", "4");
    s.type("B2", "=SPARKLINE(D1:D5, \"bars\", \"color=#FF0000;markers=last\")");
    EXPECT_EQ(s.value("B2"), mark + "bars|color=#ff0000ff;markers=last|2,,4");
    s.type("B3", "=SPARKLINE(E1:E3, \"pie\")");
    EXPECT_EQ(s.value("B3"), "#N/A");
    s.type("B4", "=SPARKLINE(D1:D5, \"pie\")");
    EXPECT_EQ(s.value("B4"), "#VALUE!");

    // The payload follows its range.
    s.type("D3", "3");
    EXPECT_EQ(s.value("B2"), mark + "bars|color=#ff0000ff;markers=last|2,3,4");
}

// Arithmetic over ranges and array calls draw the series they would spill,
// as SUM reads them: an element that fails is a gap, arrays of two lengths
// are no series.
TEST(TypedFormulas, SparklineOfArrayArithmetic) {
    const std::string mark = "\xEE\x80\x80SPK1|";
    Typed s;
    for (int r = 1; r <= 3; ++r) s.type(r - 1, 0, std::to_string(r));
    s.type("B1", "1");
    s.type("B2", "x");
    s.type("B3", "1");
    s.type("C1", "10");
    s.type("D1", "12");
    s.type("E1", "15");
    const struct {
        const char* formula;
        std::string shown;
    } cases[] = {
        {"=SPARKLINE(A1:A3*2)", mark + "line||2,4,6"},
        {"=SPARKLINE(A1:A3-B1:B3, \"bars\")", mark + "bars||0,,2"},
        {"=SPARKLINE(C1:E1/A1)", mark + "line||10,12,15"},
        {"=SPARKLINE(SEQUENCE(4)^2, \"area\")", mark + "area||1,4,9,16"},
        {"=SPARKLINE(A1:A2*A1:A3)", "#N/A"},
    };
    for (const auto& c : cases) {
        s.type("F1", c.formula);
        EXPECT_EQ(s.value("F1"), c.shown) << c.formula;
    }
    // The series follows its ranges.
    s.type("F1", "=SPARKLINE(A1:A3*2)");
    s.type("A2", "5");
    EXPECT_EQ(s.value("F1"), mark + "line||2,10,6");
}

TEST(TypedFormulas, AReadOfAMergedCellReadsItsAnchor) {
    Typed s;
    const std::vector<sheetcore::MergeRecord> merges = {{0, 0, 2, 2}};  // A1:B2
    ASSERT_TRUE(s.t.load_merges(merges).empty());
    s.type("A1", "5");
    s.type("C1", "=B2*2");
    s.type("C2", "=A1+A3");
    EXPECT_EQ(s.value("C1"), "10");
    s.type("A1", "6");
    EXPECT_EQ(s.value("C1"), "12");
    EXPECT_EQ(s.value("C2"), "6");
}

}  // namespace
}  // namespace datatable
