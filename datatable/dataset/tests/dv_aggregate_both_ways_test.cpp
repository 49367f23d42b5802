// Aggregates and criteria aggregates typed beside a CSV opened as a Data View
// against the same formulas over the same CSV opened in memory.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/queue_host.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fmt/format.h>

namespace datatable {
namespace {

using testing::HostQueue;
using testing::QueueHost;

// One CSV opened twice, as a Data View and whole in memory, each sheet with
// its own queue of background work; formulas go into grid row 1 right of the
// data.
struct CsvTwice {
    std::filesystem::path csv;
    std::shared_ptr<HostQueue> queue = std::make_shared<HostQueue>();
    std::shared_ptr<HostQueue> memory_queue = std::make_shared<HostQueue>();
    DataTable view{std::make_unique<QueueHost>(queue)};
    DataTable memory{std::make_unique<QueueHost>(memory_queue)};
    uint64_t formula_col = 0;

    CsvTwice(const std::string& name, const std::string& text, uint64_t columns)
        : csv(std::filesystem::temp_directory_path() / fmt::format("vx_{}_{}.csv", name, ::getpid())),
          formula_col(columns + 1) {
        {
            std::ofstream out(csv, std::ios::binary);
            out << text;
        }
        auto as_view = load_file(csv, 0);
        EXPECT_TRUE(as_view) << as_view.message();
        if (!as_view) return;
        as_view->data_view = true;
        view.load_dataset(std::make_shared<const Dataset>(std::move(*as_view)));
        testing::drain(*queue, view);
        auto whole = load_file(csv, 1ull << 30);
        EXPECT_TRUE(whole) << whole.message();
        if (!whole) return;
        memory.load_dataset(std::make_shared<const Dataset>(std::move(*whole)));
        testing::drain(*memory_queue, memory);
    }
    ~CsvTwice() { std::filesystem::remove(csv); }

    std::pair<std::string, std::string> both(const std::string& formula) {
        EXPECT_FALSE(enter_cell_text(view, 1, formula_col, formula));
        testing::drain(*queue, view);
        EXPECT_FALSE(enter_cell_text(memory, 1, formula_col, formula));
        testing::drain(*memory_queue, memory);
        return {view.stored_value_text(1, formula_col), memory.stored_value_text(1, formula_col)};
    }
};

// A small CSV of awkward cells: decimals, a blank, a negative, texts, and a
// fifth column of whole numbers 1 to 10 whose name is not ASCII.
constexpr const char* kMixed =
    "n,t,d,\"q\"\"uo,te\",\xC3\xA9\n"
    "1,apple,2024-01-15,5,1\n"
    "2.5,Apple,2024-02-29,x,2\n"
    ",b,,12,3\n"
    "-3,,2023-12-31, 4 ,4\n"
    "0.1,a*b,2024-01-15 10:30:00,1e3,5\n"
    "0.2,\"\",2024-03-01,TRUE,6\n"
    "9007199254740993,abc,2024-01-01T00:00:00Z,-0,7\n"
    "1e-300,ab,2024-13-01,7.5,8\n"
    "-0,xb,1970-01-01,,9\n"
    "123.456789012345678,5,1969-12-31,\"\",10\n";

// A criterion that fails is the answer of SUMIF, COUNTIF and AVERAGEIF, in a
// Data View as in memory: the view matched the error's text against its
// rows and showed 0 for =COUNTIF(E:E, 1/0). A criterion built from a cell
// of the view's own columns (">"&E3), which a formula there cannot read,
// showed 0 in every form; it now shows #DATASOURCE!, as the cell does.
// Criteria read from cells beside the view and computed ones still count.
TEST(CriteriaOverBothModes, AFailingCriterionIsTheAnswer) {
    CsvTwice t("failing_criterion", kMixed, 5);
    // In both modes.
    const struct {
        const char* formula;
        const char* value;
    } alike[] = {
        {"=COUNTIF(E:E, 1/0)", "#DIV/0!"},
        {"=COUNTIF(B2:B11, NA())", "#N/A"},
        {"=SUMIF(E:E, 1/0, E:E)", "#DIV/0!"},
        {"=AVERAGEIF(A2:A11, 1/0)", "#DIV/0!"},
        // The multi-criteria forms match the error as a value, which no
        // cell here holds.
        {"=COUNTIFS(E:E, \">0\", B:B, NA())", "0"},
        {"=SUMIFS(E:E, B:B, \"a*\", A:A, 1/0)", "0"},
        // Computed criteria: -3 is the one number of A below 0 (-0 is not)
        // and the blank, read as the empty text, is below the text "0": 4 + 3;
        // 6 to 10 lie above the mean 5.5.
        {"=SUMIF(A2:A11, \"<\"&0, E2:E11)", "7"},
        {"=COUNTIF(E2:E11, \">\"&AVERAGE(E:E))", "5"},
    };
    for (const auto& c : alike) {
        SCOPED_TRACE(c.formula);
        const auto [view, memory] = t.both(c.formula);
        EXPECT_EQ(view, c.value) << "Data View";
        EXPECT_EQ(memory, c.value) << "in memory";
    }
    // A cell of the view's own columns is no criterion there.
    for (const char* formula : {"=COUNTIF(E:E, \">\"&E3)", "=SUMIFS(E:E, E:E, E3 + 0)", "=COUNTIFS(B:B, E3&\"*\")"}) {
        SCOPED_TRACE(formula);
        EXPECT_EQ(t.both(formula).first, "#DATASOURCE!");
    }
    // One typed beside the data is read.
    ASSERT_FALSE(enter_cell_text(t.view, 2, 8, "2"));
    ASSERT_FALSE(enter_cell_text(t.memory, 2, 8, "2"));
    testing::drain(*t.queue, t.view);
    testing::drain(*t.memory_queue, t.memory);
    for (const auto& [formula, value] : std::vector<std::pair<const char*, const char*>>{
             {"=COUNTIF(E2:E11, \">\"&I3)", "8"}, {"=SUMIFS(E2:E11, E2:E11, \"<=\"&I3)", "3"}}) {
        SCOPED_TRACE(formula);
        EXPECT_EQ(t.both(formula), std::make_pair(std::string(value), std::string(value)));
    }
}

// The aggregates over the awkward cells give the same answers in both
// modes, and the ones worked out apart: the doubles of A added in order
// (9007199254740993 reads as 2^53, 1e-300 vanishes beside it); D's numbers
// as SUM reads them (5, 12, " 4 ", 1e3, -0, 7.5) while COUNT takes only the
// texts that are numbers as they stand; wildcards and empty texts in B;
// the dates of C by their text.
TEST(CriteriaOverBothModes, AggregatesOverAwkwardCellsAgree) {
    CsvTwice t("awkward_cells", kMixed, 5);
    const struct {
        const char* formula;
        const char* value;
    } cases[] = {
        {"=SUM(A2:A11)", "9007199254741116"},
        {"=SUM(A:A)", "9007199254741116"},
        {"=COUNT(A2:A11)", "9"},
        {"=MAX(A:A)", "9007199254740992"},
        {"=SUM(D2:D11)", "1028.5"},
        {"=COUNT(D2:D11)", "5"},
        {"=AVERAGE(D:D)", "171.416666667"},
        {"=MEDIAN(D:D)", "6.25"},
        {"=STDEV(D:D)", "405.940687375"},
        {"=COUNTIF(B2:B11, \"a*\")", "5"},
        {"=COUNTIF(B2:B11, \"?b\")", "2"},
        {"=COUNTIFS(B2:B11, \"\")", "2"},
        {"=SUMIF(B2:B11, \"a*\", E2:E11)", "23"},
        {"=COUNTIF(C2:C11, \"2024-01-15*\")", "2"},
        {"=COUNTIF(D2:D11, \"1000\")", "1"},
        {"=COUNTIF(D2:D11, \" 4 \")", "1"},
        {"=COUNTIF(A2:A11, \"9007199254740992\")", "1"},
        {"=AVERAGEIFS(A2:A11, E2:E11, \">3\", E2:E11, \"<9\")", "1801439850948198"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        const auto [view, memory] = t.both(c.formula);
        EXPECT_EQ(view, c.value) << "Data View";
        EXPECT_EQ(memory, c.value) << "in memory";
    }
}

// A whole column, or a range from row 1, takes in the row of column names,
// which an in-memory sheet holds as cells of its own: COUNTA counts the
// name in a Data View as in memory, as it does when another sheet asks (the
// view counted the data rows alone, so =COUNTA(A:A) gave 3 beside the 4 in
// memory). Counts by hand: A holds 1, a blank, 3 and 4 under its name "n";
// B holds x, y, a blank and z under "name".
TEST(CriteriaOverBothModes, CountaCountsTheHeaderRowAsInMemory) {
    CsvTwice t("header_row", "n,name\n1,x\n,y\n3,\n4,z\n", 2);
    const struct {
        const char* formula;
        const char* value;
    } cases[] = {
        {"=COUNTA(A:A)", "4"}, {"=COUNTA(B:B)", "4"},  {"=COUNTA(A1:A5)", "4"},
        {"=COUNTA(A2:A5)", "3"}, {"=COUNTA(B1:B3)", "3"}, {"=COUNTA(B3:B5)", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        const auto [view, memory] = t.both(c.formula);
        EXPECT_EQ(view, c.value) << "Data View";
        EXPECT_EQ(memory, c.value) << "in memory";
    }
}

}  // namespace
}  // namespace datatable
