// The full refresh (refresh_formula_cache) over texts typed through the
// commit path: every formula registered again and evaluated on this thread,
// with the incremental engine's values, and jobs started before it dropped.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/recalc/tests/recalc_sheet.h"
#include "platform/ui/app.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using testing::at;
using testing::TypedSheet;
using testing::value_in;
using testing::value_of;

struct RefreshCase {
    const char* name;
    // Typed in this order, which matters: one case enters a reader before the cell it reads.
    std::vector<std::pair<const char*, const char*>> typed;
    std::vector<std::pair<const char*, const char*>> expected;  // cell, value ("none": no value)
};

class Refresh : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(Refresh, GivesTheEnginesValuesWithoutWaitingForAJob) {
    const RefreshCase& c = GetParam();
    TypedSheet s;
    // Goes through the commit path, which queues a background job; nothing here runs it until the
    // drain below.
    for (const auto& [cell, text] : c.typed) s.type(cell, text);
    // The commits' jobs are still queued: the refresh must not need them,
    // and once they land they must not change what it computed.
    s.table.refresh_formula_cache();
    // Checked before the queue has moved at all, so these values can only come from the refresh
    // itself.
    for (const auto& [cell, want] : c.expected) EXPECT_EQ(value_of(s.table, cell), want) << c.name << " " << cell;
    EXPECT_FALSE(s.table.recalc.recalculating) << c.name;
    EXPECT_TRUE(s.table.recalc.pending_recalc.empty()) << c.name;
    // Now the jobs of the commits run and deliver. The same expectations are checked once more, so
    // a late result that overwrote a refreshed value would show.
    testing::drain(*s.queue, s.table);
    for (const auto& [cell, want] : c.expected)
        EXPECT_EQ(value_of(s.table, cell), want) << c.name << " " << cell << " after the old jobs";
}

// In the whole-column case A1 to A4 are 2, 4, 5 and 9, which add up to 20. The lone "=" is no
// formula, so A1 has no computed value, but its reader still sees the character. A cell that only
// reads a cycle becomes #CIRCULAR as well, while cells apart from it keep their results. The goal
// has no value because the refresh does not solve it, and B1 is computed from the typed 3: (3 -
// 2)^2 = 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refresh,
    ::testing::Values(
        RefreshCase{"reader before its source", {{"B1", "=A1"}, {"A1", "=1+1"}}, {{"A1", "2"}, {"B1", "2"}}},
        RefreshCase{"two-cell cycle", {{"A1", "=B1"}, {"B1", "=A1"}, {"C1", "=A1+1"}},
                    {{"A1", "#CIRCULAR"}, {"B1", "#CIRCULAR"}, {"C1", "#CIRCULAR"}}},
        RefreshCase{"self reference", {{"A1", "=A1+1"}, {"B1", "5"}, {"C1", "=B1*2"}},
                    {{"A1", "#CIRCULAR"}, {"C1", "10"}}},
        RefreshCase{"whole column over formulas",
                    {{"B1", "=SUM(A:A)"}, {"A1", "=1+1"}, {"A2", "=A1*2"}, {"A3", "5"}, {"A4", "=A2+A3"}},
                    {{"A4", "9"}, {"B1", "20"}}},
        RefreshCase{"an equals sign alone is text", {{"A1", "="}, {"B1", "=A1"}}, {{"A1", "none"}, {"B1", "="}}},
        RefreshCase{"error literals", {{"A1", "=#N/A"}, {"A2", "=  #DIV/0!  "}}, {{"A1", "#N/A"}, {"A2", "#DIV/0!"}}},
        RefreshCase{"incomplete formulas", {{"A1", "=1+"}, {"A2", "=   "}}, {{"A1", "#PARSE!"}, {"A2", "#PARSE!"}}},
        RefreshCase{"solver goals stay out", {{"A1", "3"}, {"B1", "=(A1-2)^2"}, {"C1", "=MINIMIZE(B1, A1)"}},
                    {{"B1", "1"}, {"C1", "none"}}}),
    [](const auto& info) { return testing::case_name(info.param.name); });

TEST(Refresh, AnEditInsideAWholeColumnAfterTheRefreshRecalculatesItsReader) {
    TypedSheet s;
    s.type("A1", "4");
    s.type("A2", "=A1*2");
    s.type("B1", "=SUM(A:A)");
    testing::drain(*s.queue, s.table);
    // The refresh registers the formulas again, so the later edits find their readers through the
    // dependencies it built and not through those of the commits.
    s.table.refresh_formula_cache();
    ASSERT_EQ(value_of(s.table, "B1"), "12");
    // A3000 lies far below the cells in use at the time of the refresh. B1 must follow all the
    // same, because it reads the whole column: 12 + 100 = 112.
    s.type("A3000", "100");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "B1"), "112");
    // Reaches B1 directly and through A2: 5 + 10 + 100 = 115. B1 has to be evaluated after A2, or
    // it would add the old 8.
    s.type("A1", "5");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "A2"), "10");
    EXPECT_EQ(value_of(s.table, "B1"), "115");
}

TEST(Refresh, RangesOfUpToAThousandCellsAreIndexedCellByCell) {
    TypedSheet s;
    s.type("AA1", "=SUM(A1:Y40)");     // 25 × 40 = 1,000 cells
    s.type("AA2", "=SUM(A1:A1001)");   // 1,001 cells
    s.table.refresh_formula_cache();
    // A reference into the graph as the refresh left it; it is used only before the next edit.
    const auto& deps = s.table.graph.dependents;
    // Gives the names of the formulas listed as readers of a cell, and an empty list when the cell
    // has no entry.
    auto readers_of = [&](std::string_view a1) {
        auto it = deps.find(at(a1));
        return it == deps.end() ? std::vector<std::string>{} : testing::names(it->second);
    };
    EXPECT_EQ(readers_of("Y40"), (std::vector<std::string>{"AA1"}));
    // A1 lies in both ranges, but only AA1 is listed under it. The range of 1,001 cells is not
    // spread over its cells; its formula is kept among the large-range formulas instead, so A1001
    // has no readers in this map.
    EXPECT_EQ(readers_of("A1"), (std::vector<std::string>{"AA1"}));
    EXPECT_EQ(readers_of("A1001"), std::vector<std::string>{});
    EXPECT_TRUE(s.table.graph.large_range_formulas.count(at("AA2")));
    // The large one still follows an edit inside its range.
    s.type("A1001", "7");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "AA2"), "7");
}

TEST(Refresh, SpilledTextsKeepValidIdsAndTheirReadersSeeThem) {
    TypedSheet s;
    s.column('A', {"x", "y", "x", "z"});
    // Spills x, y and z into C1 to C3. C2 has no text of its own, so D1 depends on a value that
    // exists only because C1 was evaluated.
    s.type("C1", "=UNIQUE(A1:A4)");
    s.type("D1", "=C2&\"!\"");
    testing::drain(*s.queue, s.table);
    ASSERT_EQ(value_in(s.table, "C2"), "y");
    // Each round starts from the values and strings the previous one left, so an id carried over
    // from a replaced string table has several chances to show.
    for (int round = 0; round < 3; ++round) {
        s.table.refresh_formula_cache();
        for (const auto& [cell, v] : *s.table.content.cell_values) {
            if (v.is_text()) {
                // A text id is a position in the result strings, and one at or past the size would
                // name nothing. An id in range can still name the wrong text, hence the checks of
                // the texts below.
                EXPECT_LT(v.text_id(), s.table.content.formula_result_strings->size()) << testing::name_of(cell);
            }
        }
        EXPECT_EQ(value_in(s.table, "C1"), "x");
        EXPECT_EQ(value_in(s.table, "C2"), "y");
        EXPECT_EQ(value_in(s.table, "C3"), "z");
        EXPECT_EQ(value_in(s.table, "D1"), "y!");
    }
}

TEST(Refresh, GridAnchorsKeepTheirFirstValueAndTheirBlock) {
    TypedSheet s;
    // Draws four random numbers into A1 to A4. Drawing again would give others, so equal values
    // afterwards show that the refresh kept the first draw.
    s.type("A1", "=SAMPLE.NORMAL(0, 1, 4)");
    testing::drain(*s.queue, s.table);
    std::vector<std::string> drawn;
    for (const char* c : {"A1", "A2", "A3", "A4"}) drawn.push_back(value_in(s.table, c));
    // Without this guard four cells without a value would compare equal before and after, and the
    // test would pass on nothing.
    ASSERT_NE(drawn[0], "none");
    s.type("B1", "=A1+A2");
    testing::drain(*s.queue, s.table);
    s.table.refresh_formula_cache();
    std::vector<std::string> after;
    for (const char* c : {"A1", "A2", "A3", "A4"}) after.push_back(value_in(s.table, c));
    EXPECT_EQ(after, drawn);
    // The numbers are read back from their displayed texts, so the sum is compared within a
    // tolerance.
    EXPECT_NEAR(std::stod(value_in(s.table, "B1")), std::stod(drawn[0]) + std::stod(drawn[1]), 1e-9);
}

TEST(Refresh, ASheetWithoutFormulasEndsWithoutValues) {
    TypedSheet s;
    s.type("A1", "=1+1");
    testing::drain(*s.queue, s.table);
    // Replaces the only formula with plain text. Its earlier result must leave the values and its
    // entry must leave the graph, though the refresh has no formula to evaluate.
    enter_cell_text(s.table, 0, 0, "plain");
    s.table.refresh_formula_cache();
    EXPECT_TRUE(s.table.content.cell_values->empty());
    EXPECT_TRUE(s.table.graph.precedents.empty());
    EXPECT_FALSE(s.table.recalc.recalculating);
}


// --- background recalculation ---------------------------------------------------

// A1 = 2 and B1 = A1*10, settled, and a rebuild started over them.
void rebuild_started(TypedSheet& s) {
    s.type("A1", "2");
    s.type("B1", "=A1*10");
    testing::drain(*s.queue, s.table);
    // The job is only queued here. The sheet still shows A1 = 2 and B1 = 20, and the calling test
    // decides when the job runs and lands.
    s.table.rebuild_formulas();
}

TEST(BackgroundRecalc, OfTwoRebuildsInARowOnlyTheSecondAppliesAndTheFlagHoldsUntilThen) {
    TypedSheet s;
    rebuild_started(s);
    // The first job reads A1 = 2; the text changes under it (as a load
    // would write it) before the second rebuild.
    s.table.set_cell_text(0, 0, "3");
    s.table.rebuild_formulas();
    ASSERT_EQ(s.queue->work.size(), 2u);
    EXPECT_TRUE(s.table.recalc.recalculating);

    // Running the work and delivering its result are separate steps, so the state between the two
    // jobs can be looked at.
    testing::run_work(*s.queue, 0);
    testing::deliver(*s.queue, s.table, 0);  // the first, stale
    // The flag belongs to the latest rebuild. Clearing it here would report the sheet as settled
    // while B1 still lacks its new value.
    EXPECT_TRUE(s.table.recalc.recalculating);
    EXPECT_EQ(value_of(s.table, "B1"), "20");

    // Index 0 again: the first job has left the queue and the second has moved up. It read A1 = 3,
    // so B1 becomes 30.
    testing::run_work(*s.queue, 0);
    testing::deliver(*s.queue, s.table, 0);
    EXPECT_FALSE(s.table.recalc.recalculating);
    EXPECT_EQ(value_of(s.table, "B1"), "30");
}

TEST(BackgroundRecalc, AResultLandingAfterTheRefreshIsDropped) {
    TypedSheet s;
    rebuild_started(s);
    s.table.set_cell_text(0, 0, "4");
    s.table.refresh_formula_cache();
    EXPECT_EQ(value_of(s.table, "B1"), "40");
    EXPECT_FALSE(s.table.recalc.recalculating);
    // The queued job was started with A1 = 2 and would bring B1 back to 20. The refresh has made
    // it obsolete, so its result must not be applied.
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "B1"), "40");
    EXPECT_FALSE(s.table.recalc.recalculating);
}

TEST(BackgroundRecalc, TheRegistryStarterTouchesOnlyReadersOfOtherSheets) {
    TypedSheet s;
    s.type("A1", "=Sheet2!A1");
    s.type("B1", "=A1+1");
    s.type("C1", "=5*2");
    s.type("D1", "=C1+1");
    s.type("E1", "=MINIMIZE(B1, A1)");
    testing::drain(*s.queue, s.table);
    // Set after the sheet has settled, so that the values of A1 and B1 can only change through the
    // call under test.
    s.table.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
        [](std::string_view sheet, uint32_t row, uint32_t col) -> std::string {
            return sheet == "Sheet2" && row == 0 && col == 0 ? "7" : "";
        });
    const size_t before = s.queue->spawned;
    s.table.recalc_sheet_readers();
    ASSERT_EQ(s.queue->spawned, before + 1);
    ASSERT_TRUE(s.table.recalc.recalc_in_flight_job);
    // A1 names the other sheet and B1 reads A1. C1 and D1 depend on neither and stay out. E1
    // refers to both cells but is a solver goal, so it is no part of the job.
    EXPECT_EQ(testing::names(*s.table.recalc.recalc_in_flight_job), (std::vector<std::string>{"A1", "B1"}));
    EXPECT_TRUE(s.table.recalc.recalculating);
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "A1"), "7");
    EXPECT_EQ(value_of(s.table, "B1"), "8");
    EXPECT_EQ(value_of(s.table, "D1"), "11");
    EXPECT_FALSE(s.table.recalc.recalculating);
}

TEST(BackgroundRecalc, OnlyResultsThatChangeAShownValueMoveTheResultsCounter) {
    TypedSheet s;
    s.type("A1", "=Sheet2!A1*2");
    s.type("B1", "=Other!A1");
    testing::drain(*s.queue, s.table);
    // Captured by reference by the reader below: assigning to it stands for an edit in Sheet2,
    // without installing a new reader.
    std::string other = "7";
    s.table.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
        [&other](std::string_view sheet, uint32_t, uint32_t) -> std::string { return sheet == "Sheet2" ? other : ""; });
    struct Case {
        const char* other;
        // The cases run on one sheet, so each is measured against the value the previous one left.
        // 7 makes A1 14 and the second 7 changes nothing; 8 gives 16; "x" cannot be multiplied and
        // gives #VALUE!, and the second "x" gives the same error again.
        bool moves;
    } cases[] = {{"7", true}, {"7", false}, {"8", true}, {"x", true}, {"x", false}};
    for (const Case& c : cases) {
        other = c.other;
        const uint64_t before = s.table.recalc.results_counter;
        // The filter limits the call to formulas that read Sheet2, so B1, which reads another
        // sheet, cannot move the counter.
        s.table.recalc_sheet_readers([](std::string_view sheet) { return sheet == "Sheet2"; });
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.table.recalc.results_counter != before, c.moves) << c.other;
    }
    EXPECT_EQ(value_of(s.table, "A1"), "#VALUE!");
}

TEST(BackgroundRecalc, CuttingReadersGivesThemAndTheirReadersTheCircularError) {
    TypedSheet s;
    s.type("A1", "=Sheet2!A1+1");
    s.type("B1", "=A1*2");
    s.type("C1", "=Other!A1");
    testing::drain(*s.queue, s.table);
    const uint64_t before = s.table.recalc.results_counter;
    // Picks A1 only. B1 never names Sheet2 and gets the error through A1.
    auto sheet2 = [](std::string_view sheet) { return sheet == "Sheet2"; };
    s.table.cut_sheet_readers(sheet2);
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(value_of(s.table, "A1"), "#CIRCULAR");
    EXPECT_EQ(value_of(s.table, "B1"), "#CIRCULAR");
    EXPECT_NE(value_of(s.table, "C1"), "#CIRCULAR") << "a reader of another sheet stays";
    EXPECT_NE(s.table.recalc.results_counter, before);
    // A second cut changes nothing: the loop ends there.
    const uint64_t cut = s.table.recalc.results_counter;
    // Taken after the first cut has landed. If a cut always started a job or moved the counter,
    // sheets that react to each other's counters would never come to rest.
    const size_t spawned = s.queue->spawned;
    s.table.cut_sheet_readers(sheet2);
    EXPECT_EQ(s.table.recalc.results_counter, cut);
    EXPECT_EQ(s.queue->spawned, spawned);
}

TEST(BackgroundRecalc, TheRegistryStarterStartsNothingWithoutReadersOfOtherSheets) {
    TypedSheet s;
    s.type("A1", "=1+1");
    testing::drain(*s.queue, s.table);
    const size_t before = s.queue->spawned;
    // B1 is not needed here: a sheet whose formulas stay within it has nothing to start from, so
    // no job is spawned and the flag is never raised.
    s.table.recalc_sheet_readers();
    EXPECT_EQ(s.queue->spawned, before);
    EXPECT_FALSE(s.table.recalc.recalculating);
}

TEST(BackgroundRecalc, ASheetClosedMeanwhileDropsTheResult) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    // Watches the sheet's text map without keeping it alive. It expires only when the table and
    // the job's snapshot have both let go of it.
    std::weak_ptr<const CellTextMap> texts;
    {
        // The inner block ends the life of the only handle while the job still waits in the
        // dispatcher, so the job runs for a sheet that is already closed.
        auto sheet = app.new_entity<DataTable>(DataTable::create);
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.set_cell_text(0, 0, "2");
            t.set_cell_text(0, 1, "=A1*3");
            t.rebuild_formulas();
            EXPECT_TRUE(t.recalc.recalculating);
            texts = t.content.cell_texts;
        });
    }
    dispatcher->run_until_parked();
    EXPECT_TRUE(texts.expired()) << "the job and its result went with the sheet";
}


}  // namespace
}  // namespace datatable
