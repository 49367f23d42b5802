// Recalculation after a change and its background tasks: generation guards,
// superseded jobs, merged results, the full refresh with spilled values,
// grid anchors, result texts and string compaction.
#include "datatable/data_table.h"
#include "datatable/recalc/fill_group.h"
#include "datatable/recalc/formula_cache.h"
#include "datatable/recalc/recalc.h"
#include "datatable/recalc/recalc_tasks.h"
#include "datatable/recalc/tests/recalc_sheet.h"
#include "datatable/tests/recalc_fixture.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <new>
#include <variant>
#include <string>
#include <vector>

namespace datatable {
namespace {

using sheetcore::Value;
using testing::at;
using testing::HostQueue;
using testing::QueueHost;

// Test bench around one table whose queue the test drives by hand. The queue is declared before
// the table because the host is built from it. Jobs wait in `q->work` until run and their results
// wait in `q->finished` until delivered, so each test chooses its own interleaving.
struct Sheet {
    std::shared_ptr<HostQueue> q = std::make_shared<HostQueue>();
    DataTable t{std::make_unique<QueueHost>(q)};

    // An edit as the commit stores it, followed by its recalculation.
    void type(std::string_view a1, std::string text) {
        Cell c = at(a1);
        // The text goes in before the recalculation because the formula to register is taken from
        // the stored text; the helper makes no separate `set_formula` call.
        t.set_cell_text(c.row, c.col, std::move(text));
        t.recalc_after_change({c}, false);
    }
    std::string value(std::string_view a1) const { return testing::value_of(t, a1); }
    void drain() { testing::drain(*q, t); }
    // Makes each cell's typed formula a block anchor of the "SEQ" kind, one
    // column wide and `rows` rows high, showing `display`.
    void block_anchors(std::initializer_list<const char*> cells, const char* display, uint64_t rows) {
        for (const char* a : cells) {
            const Cell c = at(a);
            // The entry copies the cell's stored text, so each cell must have been typed first.
            // The end row is exclusive: B1 with `rows` 3 covers rows 0 to 2 and gets end row 3.
            t.spill.formula_cache[c] =
                FormulaCacheEntry{t.content.cell_texts->at(c), display, "SEQ", c.row + rows, c.col, 1, false};
        }
    }
};

// --- what a job shares with its sheet -------------------------------------------

TEST(JobSharing, AJobReadsTheStoresProgramsAndKeepsThemAcrossLaterEdits) {
    Sheet s;
    s.type("A1", "2");
    s.type("B1", "=A1*3");
    s.type("C1", "=B1+1");
    s.drain();
    const Cell b1 = at("B1"), c1 = at("C1");
    // C1 reads B1, so the two sit in separate levels, B1's first. The job is built directly and
    // never queued, which lets the test hold it across the edits below.
    Snapshot job = s.t.build_recalc_job({b1, c1}, {{b1}, {c1}}, {}, false);
    // The job's program is the store's own, not a copy of it.
    EXPECT_EQ(job.program_at(b1), s.t.graph.formulas.get(0, 1));
    // A1 holds a constant, so there is no program to find, and the lookup answers null.
    EXPECT_EQ(job.program_at(at("A1")), nullptr);
    // Retyping a formula while the job is held leaves the job's program.
    s.t.set_cell_text(0, 1, "=A1*5");
    // This replaces the program in the graph, while the line before only changes the stored text.
    // The job must keep pointing at the earlier program object.
    s.t.set_formula(0, 1, "=A1*5");
    ASSERT_NE(job.program_at(b1), nullptr);
    EXPECT_EQ(job.program_at(b1)->source, "A1*3");
    EXPECT_EQ(s.t.graph.formulas.get(0, 1)->source, "A1*5");
    const recalc::RecalcResult r = recalc::run(job);
    // The held job still computes with the old formula: 2*3 gives 6, and C1 adds 1 to that.
    EXPECT_EQ(r.values->at(b1).as_number(), 6);
    EXPECT_EQ(r.values->at(c1).as_number(), 7);
    job = Snapshot{};
    // With the old job released, the sheet evaluates the retyped formula: 2*5 gives 10, and C1
    // follows with 11.
    s.t.recalc_after_change({b1}, false);
    s.drain();
    EXPECT_EQ(s.value("B1"), "10");
    EXPECT_EQ(s.value("C1"), "11");
}

TEST(JobSharing, ADataViewJobHoldsTheInstalledWindowItself) {
    Sheet s;
    s.t.load_dataset(testing::dataset_over(testing::make_source(true), true));
    s.drain();
    ASSERT_TRUE(s.t.data.dataset);
    ASSERT_FALSE(s.t.data.dataset->rows.empty());
    const Cell e2{1, 4};
    s.t.set_cell_text(1, 4, "=A2*2");
    Snapshot job = s.t.build_recalc_job({e2}, {{e2}}, {}, false);
    ASSERT_TRUE(job.dataview_window);
    // Comparing addresses, not contents, proves that the window refers to the installed data set
    // itself.
    EXPECT_EQ(job.dataview_window->dataset.get(), s.t.data.dataset.get());
    EXPECT_TRUE(job.dataview_window->rows.empty()) << "no copy of the rows";
    // Grid row 1 is the first record; the header row reads the names.
    const ValueMap none;
    EXPECT_EQ(job.cell_text(std::nullopt, 1, 1, none), "apple");
    EXPECT_EQ(job.cell_text(std::nullopt, 0, 1, none), "t");
    EXPECT_EQ(testing::describe(job.load_cell(std::nullopt, 1, 0, none)), "3");
}

// --- superseded jobs and the generation guard ---------------------------------

struct DeliveryCase {
    const char* name;
    bool newer_first;  // the newer job finishes and lands before the older
};

class Superseded : public ::testing::TestWithParam<DeliveryCase> {};

// The edit of B1 queues one job and the edit of Z99 a second, newer one. Whichever order they
// finish in, B1 must end at 3*2 = 6, and it must come from the second job, which took B1 over from
// the first.
TEST_P(Superseded, OnlyTheNewestJobAppliesAndItCarriesTheOlderJobsCells) {
    Sheet s;
    s.type("A1", "3");
    s.drain();
    s.type("B1", "=A1*2");
    ASSERT_EQ(s.q->work.size(), 1u);
    s.type("Z99", "x");  // reaches nothing, but supersedes the first job
    // Superseding does not take the older job out of the queue. It still runs, and its result is
    // turned away only on delivery.
    ASSERT_EQ(s.q->work.size(), 2u);
    EXPECT_TRUE(s.t.recalc.recalculating);

    const size_t first = GetParam().newer_first ? 1 : 0;
    testing::run_work(*s.q, first);
    // Running a job removes it from `work`, so the one left over is at index 0 in both orders.
    testing::run_work(*s.q, 0);
    // finished[0] is the job run first.
    testing::deliver(*s.q, s.t, 0);
    if (!GetParam().newer_first) {
        // The older job is stale: nothing lands and the run stays marked.
        EXPECT_EQ(s.value("B1"), "none");
        EXPECT_TRUE(s.t.recalc.recalculating);
    } else {
        EXPECT_EQ(s.value("B1"), "6");
        EXPECT_FALSE(s.t.recalc.recalculating);
    }
    // In the older-first order this delivery is the one that applies. In the newer-first order it
    // is the stale result arriving late, which must change neither the value nor the finished
    // state.
    testing::deliver(*s.q, s.t, 0);
    EXPECT_EQ(s.value("B1"), "6");
    EXPECT_FALSE(s.t.recalc.recalculating);
    // Both the set of cells in flight and the job that holds them must be cleared, otherwise a
    // later change would carry cells that are already done.
    EXPECT_TRUE(s.t.recalc.recalc_in_flight.empty() && !s.t.recalc.recalc_in_flight_job);
}

INSTANTIATE_TEST_SUITE_P(Orders, Superseded,
                         ::testing::Values(DeliveryCase{"OlderFirst", false}, DeliveryCase{"NewerFirst", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that throws (out of memory, a failing function host) must not
// leave the cells showing their values from before as if they were current,
// nor the sheet marked as evaluating for good: the job's cells show
// "#ERROR!", the window hears why, and the next job evaluates them again.
TEST(RecalcTasks, AFailedRunMarksItsCellsTellsTheWindowAndIsTakenAgain) {
    Sheet s;
    s.type("A1", "2");
    s.type("B1", "=A1*10");
    s.type("C1", "=PROPER(\"ab\")&A1");  // a function of the by-name path
    s.drain();
    ASSERT_EQ(s.value("B1"), "20");
    bool fail = true;
    // The dispatcher captures `fail` by reference, so flipping the flag switches an already
    // installed dispatcher between throwing and answering normally.
    s.t.recalc.general_dispatch = std::make_shared<const GeneralDispatch>(
        [&fail](const formula::Expr& expr, const GeneralContext& ctx) -> DispatchText {
            if (fail) throw std::bad_alloc();
            return library_dispatch(expr, ctx);
        });
    // A1 feeds both formulas. Only C1 goes through the throwing dispatcher, but the whole run is
    // lost, so B1 with its plain arithmetic is marked as well.
    s.type("A1", "3");
    ASSERT_EQ(s.q->work.size(), 1u);
    s.drain();
    EXPECT_EQ(s.value("B1"), "#ERROR!") << "not the 20 of A1's old value";
    EXPECT_EQ(s.value("C1"), "#ERROR!");
    EXPECT_FALSE(s.t.recalc.recalculating);
    const auto* notice = s.q->requests.empty() ? nullptr : std::get_if<sheet_request::Notify>(&s.q->requests.back());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, "Recalculation failed: out of memory");
    EXPECT_TRUE(notice->error);

    // The next change, even one reaching neither, evaluates them again.
    fail = false;
    // Z9 has no readers, so B1 and C1 can only be evaluated here because the failed cells were
    // kept for the next job. With A1 at 3 they give 3*10 = 30 and "Ab" followed by 3.
    s.type("Z9", "x");
    s.drain();
    EXPECT_EQ(s.value("B1"), "30");
    EXPECT_EQ(s.value("C1"), "Ab3");

    // The full refresh runs on this thread: the same, and nothing thrown.
    fail = true;
    // The count is taken beforehand so that the check below can require exactly one new notice
    // from the failing refresh.
    const size_t told = s.q->requests.size();
    // No drain follows, because the refresh has evaluated and stored everything when it returns.
    // The exception has to be caught inside it, or it would end the test here.
    s.t.refresh_formula_cache();
    EXPECT_EQ(s.value("B1"), "#ERROR!");
    EXPECT_FALSE(s.t.recalc.recalculating);
    ASSERT_EQ(s.q->requests.size(), told + 1);
    fail = false;
    s.t.refresh_formula_cache();
    EXPECT_EQ(s.value("B1"), "30");
    EXPECT_EQ(s.value("C1"), "Ab3");
}

TEST(RecalcTasks, AJobWithNothingLeftStillTakesOverTheStaleJobsCells) {
    Sheet s;
    s.type("A1", "5");
    s.type("B1", "=A1+1");
    // A change that reaches nothing and has nothing pending would start no
    // job; the cells of the job it makes stale still need one.
    s.t.recalc_after_change({}, false);
    // The second job exists although the list of changes was empty. It supersedes the first, so
    // without it B1 would never get its value.
    ASSERT_EQ(s.q->work.size(), 2u);
    s.drain();
    EXPECT_EQ(s.value("B1"), "6");
}

TEST(RecalcTasks, AJobOfTheContentBeforeADataSetWasInstalledIsDropped) {
    Sheet s;
    s.type("A1", "=2+2");
    auto rows = std::make_shared<Dataset>(Dataset::from_rows("d", {"n"}, {{"1"}, {"2"}}));
    // The job for "=2+2" is still queued here. Installing the data set must make it stale, or its
    // 4 would later overwrite the text stored below.
    s.t.load_dataset(rows);
    // These three writes put a formula and its result in place without starting a recalculation.
    // No newer job exists to supersede the old one, so only the load itself can have invalidated
    // it.
    s.t.set_cell_text(0, 0, "=\"kept\"");
    s.t.set_formula(0, 0, "=\"kept\"");
    s.t.store_result_text(0, 0, "kept");
    s.drain();
    EXPECT_EQ(s.value("A1"), "kept");
    EXPECT_FALSE(s.t.recalc.recalculating);
    EXPECT_TRUE(s.t.recalc.recalc_in_flight.empty() && !s.t.recalc.recalc_in_flight_job);
}

TEST(RecalcTasks, NothingPendingSpawnsNoTaskAndRendersPlotsAtOnce) {
    Sheet s;
    int plots = 0;
    s.t.recalc.refresh_plots = [&](DataTable&) { ++plots; };
    // A constant that no formula reads leaves nothing to evaluate. The plots would normally wait
    // for a job to land; with none started they are drawn within the call.
    s.type("A1", "1");
    EXPECT_EQ(s.q->spawned, 0u);
    EXPECT_FALSE(s.t.recalc.recalculating);
    EXPECT_EQ(plots, 1);
}

TEST(RecalcTasks, ApplyingMergesOnlyTheJobsCellsAndKeepsALaterWrite) {
    Sheet s;
    s.type("A1", "2");
    s.type("B1", "=A1&\"x\"");
    ASSERT_EQ(s.q->work.size(), 1u);
    testing::run_work(*s.q, 0);
    // Written after the job ran, through a path that starts no job.
    s.t.store_result_text(4, 2, "#N/A");
    // Rows and columns count from zero, so these two writes are C5 and C6. Neither belongs to the
    // job, so replacing the whole value map with the one the job started from would lose them.
    s.t.store_result_text(5, 2, "later text");
    testing::deliver(*s.q, s.t, 0);
    EXPECT_EQ(s.value("B1"), "2x");
    EXPECT_EQ(s.value("C5"), "#N/A");
    EXPECT_EQ(s.value("C6"), "later text");
}

TEST(RecalcTasks, TextResultsAreReinternedIntoTheSheetsTable) {
    Sheet s;
    // Ids the sheet's table holds before the job, so that the run's own
    // table would give the same id to another text.
    s.t.store_result_text(9, 9, "first");
    s.t.store_result_text(9, 10, "second");
    s.type("A1", "=\"hello\"");
    s.drain();
    EXPECT_EQ(s.value("A1"), "hello");
    // The run's ids are meaningful only in its own string table. Merging must intern the text anew
    // in the sheet's table and must leave the ids behind J10 and K10 untouched.
    EXPECT_EQ(s.value("J10"), "first");
    EXPECT_EQ(s.value("K10"), "second");
}

TEST(RecalcTasks, ChangingTwoCornersMarksAReaderBetweenThem) {
    Sheet s;
    s.type("B2", "1");
    s.type("D1", "=B2+1");
    s.drain();
    ASSERT_EQ(s.value("D1"), "2");
    // Both corners are stored without recalculating, so that they reach `recalc_after_change`
    // together in one list.
    s.t.set_cell_text(0, 0, "7");  // A1
    s.t.set_cell_text(2, 2, "8");  // C3
    // D1 reads neither changed cell. The two corners span rows 0 to 2 and columns 0 to 2, and B2
    // at row 1, column 1 lies inside. Changes are matched as a rectangle, which can mark more
    // readers than strictly needed but misses none.
    s.t.recalc_after_change({at("A1"), at("C3")}, false);
    ASSERT_EQ(s.q->work.size(), 1u);  // D1 reads B2 inside A1:C3
}

TEST(RecalcTasks, WithAnchorFirstOnlyTheAnchorRegistersButEveryCellIsReadAgain) {
    Sheet s;
    s.type("C1", "=A3&\"!\"");
    s.drain();
    // A text block whose second cell happens to look like a formula.
    ASSERT_FALSE(s.t.apply_spill(0, 0, "=BLOCK()", TextGrid{{"a"}, {"=9"}, {"z"}}, false));
    // The second argument limits registration to the first listed cell. All three cells still
    // count as changed, which is how C1, a reader of A3, gets evaluated again.
    s.t.recalc_after_change(s.t.spill_block_cells(0, 0), true);
    s.drain();
    EXPECT_TRUE(s.t.graph.precedents.count(at("A1")));
    // A2 holds the text "=9" as a value of the block. Registering it would turn block content into
    // a formula of its own.
    EXPECT_FALSE(s.t.graph.precedents.count(at("A2")));
    EXPECT_EQ(s.value("A1"), "a");  // the block's first value, not the formula's
    EXPECT_EQ(s.value("C1"), "z!");
}

TEST(RecalcTasks, ASupersededJobsCellThatLostItsFormulaIsNotCarried) {
    Sheet s;
    s.type("A1", "=1+1");
    // The first job has not run yet, so A1 is still in flight when it becomes a constant. The next
    // recalculation must drop it from the carried cells instead of evaluating it.
    s.type("A1", "7");
    s.drain();
    // A constant has no entry among the calculated values, hence "none". Its text is found through
    // `stored_value_text`.
    EXPECT_EQ(s.value("A1"), "none");
    EXPECT_EQ(s.t.stored_value_text(0, 0), "7");
}

TEST(RecalcTasks, ClearingAFormulaDropsItsValueAndRecalculatesItsReaders) {
    Sheet s;
    s.type("A1", "=1+1");
    s.type("B1", "=A1*10");
    s.drain();
    ASSERT_EQ(s.value("B1"), "20");
    // Empty text removes the formula and its value, and B1 must still be marked as a reader. A
    // blank counts as zero in arithmetic, so B1 becomes 0*10 = 0.
    s.type("A1", "");
    s.drain();
    EXPECT_EQ(s.value("A1"), "none");
    EXPECT_EQ(s.value("B1"), "0");
    // An equals sign with nothing after it is not registered as a formula.
    s.type("A1", "=");
    s.drain();
    EXPECT_FALSE(s.t.graph.precedents.count(at("A1")));
}

TEST(RecalcTasks, SolverGoalsAreMarkedButNotEvaluated) {
    Sheet s;
    s.type("A1", "1");
    s.type("B1", "=A1*2");
    s.t.set_cell_text(0, 2, "=SOLVE(B1, 0)");
    // The goal is stored and registered without a recalculation, so it is not pending until the
    // change of A1 reaches it through B1.
    s.t.set_formula(0, 2, "=SOLVE(B1, 0)");
    s.drain();
    s.type("A1", "4");
    // Checked before the drain, because goals are set aside while the change is being marked and
    // not by the job.
    EXPECT_TRUE(s.t.recalc.pending_solver_goals.count(at("C1")));
    s.drain();
    EXPECT_EQ(s.value("B1"), "8");
    EXPECT_EQ(s.value("C1"), "none");
}

TEST(RecalcTasks, AVolatileFormulaEvaluatesAfterAnyChange) {
    Sheet s;
    s.type("A1", "=RAND()");
    s.drain();
    ASSERT_NE(s.value("A1"), "none");
    // Random results cannot be told apart reliably by comparing them. Removing the stored value
    // from a copy of the map makes its reappearance the proof that the formula ran again.
    auto without = std::make_shared<CellValueMap>(*s.t.content.cell_values);
    without->erase(at("A1"));
    s.t.content.cell_values = without;
    // Q40 has no connection to A1, so only the volatile function can bring A1 into this
    // recalculation.
    s.type("Q40", "3");
    s.drain();
    EXPECT_NE(s.value("A1"), "none");
}

// Column B filled from row `first` to row `last` (1-based) with a formula
// pattern ({r} is the row, {p} the row above), then single members changed.
struct FillCase {
    const char* name;
    const char* pattern;
    // Both ends are included, and rows count from 1 as in cell names.
    int first, last;
    // Row and new text. Text that is not a formula, such as "" or "5", takes the row out of the
    // registered formulas and so leaves a gap.
    std::vector<std::pair<int, std::string>> changed;
    std::map<std::string, uint32_t> groups;  // first cell -> members
};

std::string fill(std::string text, int r) {
    // Each placeholder is three characters long and its replacement contains no brace, so the loop
    // ends. With r = 20, "=$A$1+A{r}" becomes "=$A$1+A20".
    for (size_t at; (at = text.find("{r}")) != std::string::npos;) text.replace(at, 3, std::to_string(r));
    for (size_t at; (at = text.find("{p}")) != std::string::npos;) text.replace(at, 3, std::to_string(r - 1));
    return text;
}

TEST(FillGroups, RunsOfShiftedCopiesOfAtLeastSixteen) {
    // Pieces shorter than sixteen vanish from the expected groups. A break at row 12 of 40 leaves
    // rows 1 to 11, too few, and rows 13 to 40, which are 28. In the column split four ways, rows
    // 39991 to 40000 are only ten and form no group.
    const FillCase cases[] = {
        {"twenty rows", "=A{r}*2", 1, 20, {}, {{"B1", 20}}},
        {"fifteen rows", "=A{r}*2", 1, 15, {}, {}},
        {"anchored and relative rows", "=$A$1+A{r}", 1, 20, {}, {{"B1", 20}}},
        {"a native call", "=ABS(A{r})", 1, 16, {}, {{"B1", 16}}},
        {"a changed anchored row splits the run", "=$A$1+A{r}", 1, 50, {{20, "=$A$2+A20"}},
         {{"B1", 19}, {"B21", 30}}},
        {"a changed text constant", "=\"x\"&A{r}", 1, 40, {{10, "=\"y\"&A10"}}, {{"B11", 30}}},
        {"a gap", "=A{r}*2", 1, 41, {{21, ""}}, {{"B1", 20}, {"B22", 20}}},
        {"a constant in the run", "=A{r}*2", 1, 41, {{21, "5"}}, {{"B1", 20}, {"B22", 20}}},
        {"a row read relative to another row", "=A{r}*2", 1, 40, {{12, "=A13*2"}}, {{"B13", 28}}},
        {"a range", "=SUM(A1:A3)+A{r}", 1, 40, {}, {}},
        {"a whole column", "=COUNT(A:A)+A{r}", 1, 40, {}, {}},
        {"another sheet", "=Sheet2!A{r}*2", 1, 40, {}, {}},
        {"a call by name", "=SPARKLINE(A{r})", 1, 40, {}, {}},
        // Long enough that its neighbours are compared side by side.
        {"a long column split four ways", "=$A$1+A{r}", 1, 40000,
         {{20000, "=$A$2+A20000"}, {30000, ""}, {35000, "=SUM(A1:A3)+A35000"}, {39990, "=$A$1+A39991"}},
         {{"B1", 19999}, {"B20001", 9999}, {"B30001", 4999}, {"B35001", 4989}}},
        {"a long column of one fixed formula with a gap", "=$A$1*2", 1, 40000, {{30000, ""}},
         {{"B1", 29999}, {"B30001", 10000}}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s;
        // Only the graph is filled, with no cell texts and no evaluation, because grouping works
        // from the registered formulas alone.
        for (int r = c.first; r <= c.last; ++r) s.t.set_formula(r - 1, 1, fill(c.pattern, r));
        for (const auto& [r, text] : c.changed) {
            if (text.size() > 1 && text[0] == '=') s.t.set_formula(r - 1, 1, text);
            else s.t.unregister_formula(r - 1, 1);
        }
        std::map<std::string, uint32_t> got;
        for (const auto& [cell, g] : fill_group::find_groups(s.t.graph.formulas)) {
            got[testing::name_of(cell)] = g.count;
            // A group is keyed by its topmost member, so key and stored position must agree.
            EXPECT_EQ(cell, (Cell{g.first_row, g.column}));
        }
        EXPECT_EQ(got, c.groups);
    }
}

TEST(FillGroups, AFilledColumnEvaluatesLikeItsCells) {
    Sheet s;
    for (int r = 1; r <= 40; ++r) s.t.set_cell_text(r - 1, 0, std::to_string(r));
    std::vector<Cell> changed;
    for (int r = 1; r <= 40; ++r) {
        s.t.set_cell_text(r - 1, 1, "=A" + std::to_string(r) + "*2");
        changed.push_back(Cell{static_cast<uint64_t>(r - 1), 1});
    }
    // All forty cells go into one change. The group is formed in this call, before a job has run,
    // which is why it can be checked ahead of the drain.
    s.t.recalc_after_change(changed, false);
    EXPECT_EQ(s.t.recalc.fill_groups.size(), 1u);
    s.drain();
    for (int r = 1; r <= 40; ++r) EXPECT_EQ(s.value("B" + std::to_string(r)), std::to_string(2 * r));
    // The edit reaches one member of the group only. B7 becomes 200, while B8 must still read its
    // own row, 8*2 = 16.
    s.type("A7", "100");
    s.drain();
    EXPECT_EQ(s.value("B7"), "200");
    EXPECT_EQ(s.value("B8"), "16");
}

// --- the full refresh --------------------------------------------------------

TEST(RecalcTasks, FullRefreshCarriesSpilledValuesWithTheSheetsOwnTextIds) {
    Sheet s;
    s.t.store_result_text(20, 20, "padding");  // shifts the sheet's ids
    GridFormula producer{"SAMPLE", "=SAMPLE(Z1:Z9, 3)", false};
    // "a" and "b" become text values with ids in the sheet's table, and "3" becomes a number,
    // which is what lets C2 multiply it.
    std::vector<Value> values = s.t.texts_to_values({"a", "b", "3"});
    ASSERT_FALSE(s.t.write_array_result(0, 0, producer, values));
    s.t.set_formula(0, 0, producer.source);
    s.type("C1", "=A2&\"!\"");
    s.type("C2", "=A3*2");
    s.drain();
    ASSERT_EQ(s.value("C1"), "b!");

    // A2 and A3 have no formulas that could produce them again, so the refresh has to carry their
    // values over. If they were lost, C1 would show only "!" and C2 would be 0.
    s.t.rebuild_formulas();
    s.drain();
    EXPECT_EQ(s.value("A1"), "a");
    EXPECT_EQ(s.value("A2"), "b");
    EXPECT_EQ(s.value("C1"), "b!");
    EXPECT_EQ(s.value("C2"), "6");
}

TEST(RecalcTasks, FullRefreshRebuildsTheLargeRangeIndex) {
    Sheet s;
    s.type("A1", "4");
    s.type("B1", "=SUM(A:A)");
    s.type("B2", "=SUM(A1:A5000)");
    s.drain();
    s.t.graph.large_range_formulas.clear();  // as after a load that restored texts only
    s.t.rebuild_formulas();
    s.drain();
    EXPECT_EQ(s.t.graph.large_range_formulas.size(), 2u);
    // A3000 lies inside the whole column as well as the 5000-row range, so the edit has to reach
    // both sums: 4 + 6 = 10.
    s.type("A3000", "6");
    s.drain();
    EXPECT_EQ(s.value("B1"), "10");
    EXPECT_EQ(s.value("B2"), "10");
}

// --- grid anchors --------------------------------------------------------------

TEST(GridAnchors, AnchorsReachedByAChangeRedrawInDependencyOrderAfterTheValuesLand) {
    Sheet s;
    s.type("A1", "1");
    // C1 is typed before the B1 it reads, so the order of entry differs from the order of
    // dependency and the check below can tell them apart.
    s.type("C1", "=B1+1");
    s.type("B1", "=A1+1");
    s.type("D1", "=C1+1");
    s.drain();
    // C1 and B1 hold blocks; D1 is an ordinary formula.
    s.block_anchors({"B1", "C1"}, "0", 3);
    std::vector<std::string> order;
    std::vector<std::string> seen_a1;
    s.t.recalc.redraw_grid_formula = [&](DataTable& t, Cell anchor) -> std::optional<bool> {
        order.push_back(testing::name_of(anchor));
        seen_a1.push_back(t.stored_value_text(0, 0));
        return std::nullopt;
    };
    s.type("A1", "5");
    // B1 must be redrawn first because C1 reads it. D1 depends on both but anchors no block, so it
    // is not redrawn.
    EXPECT_EQ(order, (std::vector<std::string>{"B1", "C1"}));
    // Evaluated in the same turn: no task, anchors show their first value.
    EXPECT_EQ(s.q->work.size(), 0u);
    EXPECT_EQ(s.value("B1"), "0");
    EXPECT_EQ(s.value("C1"), "0");
    // D1 reads the block value that C1 shows, 0 + 1 = 1. Had the anchors taken their own formula
    // results, A1 = 5 would have led to 6, 7 and then 8.
    EXPECT_EQ(s.value("D1"), "1");
}

TEST(GridAnchors, TwoBlocksReadingEachOtherRedrawOnce) {
    Sheet s;
    s.type("A1", "=B1");
    s.type("B1", "=A1");
    s.drain();
    s.block_anchors({"A1", "B1"}, "1", 1);
    int redraws = 0;
    s.t.recalc.redraw_grid_formula = [&](DataTable&, Cell) -> std::optional<bool> {
        ++redraws;
        return false;
    };
    s.t.refresh_cached_formula(0, 0);
    // The bound leaves room for a few redraws. What it rules out is a cycle in which each block
    // keeps triggering the other.
    EXPECT_LE(redraws, 3);
}

struct FirstValueCase {
    const char* first_value;
    bool rewritten;  // whether an equal prior value is replaced anyway
};

TEST(GridAnchors, FirstValuesReplaceOnlyWhatDiffers) {
    // The first three kinds are compared with the value already shown and left alone when equal.
    // The error and the date text are written again on every pass, though what is shown stays the
    // same.
    const FirstValueCase cases[] = {{"abc", false}, {"3", false}, {"", false}, {"#N/A", true},
                                    {"2024-01-02", true}};
    for (const FirstValueCase& c : cases) {
        Sheet s;
        s.t.spill.formula_cache[Cell{0, 0}] = FormulaCacheEntry{"=X()", c.first_value, "SEQ", 2, 0, 1, false};
        s.t.force_grid_anchors_to_first_value();
        std::string shown = s.value("A1");
        auto held = s.t.content.cell_values;  // shares the map: a write must copy it
        s.t.force_grid_anchors_to_first_value();
        // The pointer comparison detects a write: while `held` shares the map, writing gives the
        // sheet a new one, and an untouched map keeps its address.
        EXPECT_EQ(s.t.content.cell_values == held, !c.rewritten) << c.first_value;
        EXPECT_EQ(s.value("A1"), shown) << c.first_value;
    }
}

TEST(GridAnchors, AnAnchorShowsItsFirstValueOverItsFormulasOwnResult) {
    Sheet s;
    Cell a = at("A1");
    s.t.set_cell_text(0, 0, "=1/0");
    // The formula itself would give a division error. The block's first value, 3, has to win when
    // the job's result is stored.
    s.t.spill.formula_cache[a] = FormulaCacheEntry{"=1/0", "3", "SEQ", 4, 0, 1, false};
    s.t.recalc_after_change({at("A1")}, false);
    s.drain();
    EXPECT_EQ(s.value("A1"), "3");
}

// --- on the UI layer's executors ------------------------------------------------

TEST(RecalcEntity, AJobRunsInTheBackgroundAndLandsInAnUpdate) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    auto sheet = app.new_entity<DataTable>(DataTable::create);
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.set_cell_text(0, 0, "20");
        t.set_cell_text(0, 1, "=A1+1");
        t.recalc_after_change({at("B1")}, false);
        // The job has only been scheduled at this point. It runs and lands once the dispatcher is
        // driven below, after this update has returned.
        EXPECT_TRUE(t.recalc.recalculating);
    });
    dispatcher->run_until_parked();
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        EXPECT_FALSE(t.recalc.recalculating);
        EXPECT_EQ(t.content.cell_values->at(at("B1")).as_number(), 21.0);
    });
}

TEST(RecalcEntity, ResultsForAClosedSheetAreDropped) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    // A weak pointer observes the text map without keeping it alive, so it expires only when the
    // sheet and both tasks have let go of it.
    std::weak_ptr<const CellTextMap> texts;
    {
        auto sheet = app.new_entity<DataTable>(DataTable::create);
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.set_cell_text(0, 0, "=1+1");
            t.recalc_after_change({at("A1")}, false);
            t.start_sample_task(at("B1"), GridFormula{"SAMPLE", "=SAMPLE(x!A:A, 1)", false},
                                [] { return DataTable::SampleOutcome(std::vector<std::string>{"1"}); }, true);
            // Taken after the writes above, so that it refers to the map the sheet holds when it
            // closes. The handle goes out of scope just after, with a recalculation and a draw
            // both still waiting.
            texts = t.content.cell_texts;
        });
    }
    dispatcher->run_until_parked();
    EXPECT_TRUE(texts.expired()) << "a finished job keeps nothing of a closed sheet";
}

// --- samples ---------------------------------------------------------------------

TEST(SampleTask, ADrawLandsBelowTheAnchorAndRecalculatesItsReaders) {
    Sheet s;
    const std::string formula = "=SAMPLE(data!A:A, 3)";
    s.t.set_cell_text(0, 0, formula);
    s.type("C1", "=A2*10");
    s.drain();
    s.t.start_sample_task(at("A1"), GridFormula{"SAMPLE", formula, false},
                          [] { return DataTable::SampleOutcome(std::vector<std::string>{"1", "2", "x"}); }, false);
    // The status text is set as soon as the draw is started and removed once the result has
    // landed.
    EXPECT_EQ(s.t.recalc.status_text, std::optional<std::string>("Sampling\u2026"));
    s.drain();
    EXPECT_FALSE(s.t.recalc.status_text);
    EXPECT_EQ(s.value("A1"), "1");
    EXPECT_EQ(s.value("A3"), "x");
    // The draw puts 1, 2 and x into A1:A3. C1 reads A2, a cell the draw itself filled, so landing
    // must also start a recalculation: 2*10 = 20.
    EXPECT_EQ(s.value("C1"), "20");
}

TEST(SampleTask, ALateDrawIsDroppedWhenTheAnchorChangedOrWasDrawnAgain) {
    // Variant 0 types over the anchor while the draw is waiting; variant 1 starts a second draw
    // for the same anchor. Either way the first draw is out of date when it finishes.
    for (int variant = 0; variant < 2; ++variant) {
        Sheet s;
        const std::string formula = "=SAMPLE(data!A:A, 2)";
        s.t.set_cell_text(0, 0, formula);
        auto draw = [](std::string v) {
            // The text is captured by value because the draw runs later, after `draw` has
            // returned.
            return [v] { return DataTable::SampleOutcome(std::vector<std::string>{v, v}); };
        };
        s.t.start_sample_task(at("A1"), GridFormula{"SAMPLE", formula, false}, draw("old"), true);
        EXPECT_TRUE(s.t.recalc.resampling_cells.count(at("A1")));
        if (variant == 0) {
            s.type("A1", "typed over");
        } else {
            s.t.start_sample_task(at("A1"), GridFormula{"SAMPLE", formula, false}, draw("new"), true);
        }
        // The older draw finishes first.
        testing::run_work(*s.q, 0);
        // The draw just run is the last entry in `finished`, whatever else is in there.
        testing::deliver(*s.q, s.t, s.q->finished.size() - 1);
        EXPECT_NE(s.value("A2"), "old") << variant;
        s.drain();
        EXPECT_FALSE(s.t.recalc.status_text);
        EXPECT_TRUE(s.t.recalc.resampling_cells.empty());
        // After typing over the anchor nothing may have spilled into A2, while after a second draw
        // A2 holds that draw's value.
        EXPECT_EQ(s.value("A2"), variant == 0 ? "none" : "new") << variant;
    }
}

TEST(SampleTask, DrawsAColumnOfADataViewSourceThroughSql) {
    Sheet s;
    const std::string formula = "=SAMPLE(A:A, 8)";
    s.t.set_cell_text(0, 5, formula);
    // Without replacement every non-empty value comes back once, in some
    // order, and nothing is written below them.
    s.t.start_sample_task(at("F1"), GridFormula{"SAMPLE", formula, true},
                          DataTable::column_sample_draw(testing::make_source(false), 1, 8, false, 42), false);
    s.drain();
    std::vector<std::string> drawn;
    // Eight rows are read although only six values exist. The two rows below the block answer
    // "none", which accounts for the two "none" entries in the expected list.
    for (int r = 1; r <= 8; ++r) drawn.push_back(s.value("F" + std::to_string(r)));
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, testing::sorted({"none", "none", "*", "Apple", "O'Brien", "a*b", "apple", "b"}));
    // Six values from row 0 occupy rows 0 to 5. The end row is exclusive, so it is 6 and not the 8
    // that were asked for.
    EXPECT_EQ(s.t.spill.formula_cache.at(at("F1")).end_row, 6u);
}

TEST(SampleTask, FailuresAreStoredAtTheAnchor) {
    struct Case {
        std::string error;
        bool resampling;
        std::string shown;
        bool is_error;
    };
    // A bare known code becomes an error value, an unknown one such as "#WHAT" becomes "#ERROR!",
    // and a code followed by a colon and a message stays text so that the message remains visible.
    const Case cases[] = {{"#N/A", false, "#N/A", true},
                          {"#REF!: column out of range", false, "#REF!: column out of range", false},
                          {"#N/A", true, "#N/A", true},
                          {"#WHAT", true, "#ERROR!", true},
                          {"#REF!: no rows", true, "#REF!: no rows", false}};
    for (const Case& c : cases) {
        Sheet s;
        const std::string formula = "=SAMPLE(data!A:A, 2)";
        s.t.set_cell_text(0, 0, formula);
        s.t.start_sample_task(at("A1"), GridFormula{"SAMPLE", formula, false},
                              [&] { return DataTable::SampleOutcome(c.error); }, c.resampling);
        testing::run_work(*s.q, 0);
        testing::deliver(*s.q, s.t, 0);
        EXPECT_EQ(s.value("A1"), c.shown) << c.error;
        EXPECT_EQ(s.t.content.cell_values->at(at("A1")).is_error(), c.is_error) << c.error;
    }
}

// --- result texts and numbers --------------------------------------------------------

TEST(ResultTexts, StoreResultText) {
    struct Case {
        const char* text;
        const char* shown;
        bool is_error;
    };
    // A colon keeps the whole text, even when the part before it is a known code. Without one,
    // "#CALC!" is taken for an error but not recognised, and shows as "#ERROR!". Empty text is
    // stored as text and not as a missing value.
    const Case cases[] = {{"#N/A", "#N/A", true},         {"#CALC!", "#ERROR!", true},
                          {"#VALUE!: bad", "#VALUE!: bad", false}, {"#a:b", "#a:b", false},
                          {"", "", false},                  {"plain", "plain", false}};
    for (const Case& c : cases) {
        Sheet s;
        s.t.store_result_text(0, 0, c.text);
        EXPECT_EQ(s.value("A1"), c.shown) << c.text;
        EXPECT_EQ(s.t.content.cell_values->at(at("A1")).is_error(), c.is_error) << c.text;
    }
    Sheet s;
    s.t.spill.formula_cache[Cell{0, 0}] = FormulaCacheEntry{"=X()", "kept", "SEQ", 2, 0, 1, false};
    // For the anchor of a block, a failure does not replace the first value, so the cell shows
    // "kept" from its cache entry.
    s.t.store_result_text(0, 0, "#N/A");
    EXPECT_EQ(s.value("A1"), "kept");
}

TEST(ResultTexts, NumberTexts) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // The whole text must be a number: spaces at either end, an exponent without digits and
    // hexadecimal are refused. A missing digit on one side of the point is accepted, but a lone
    // point is not.
    const Case cases[] = {{"1", 1.0},        {"-2.5", -2.5}, {"+.5", 0.5},        {"1e3", 1000.0},
                          {"1.e-2", 0.01},   {"INF", HUGE_VAL}, {"-Infinity", -HUGE_VAL}, {" 1", std::nullopt},
                          {"1 ", std::nullopt}, {"1e", std::nullopt}, {".", std::nullopt}, {"0x10", std::nullopt},
                          {"", std::nullopt}, {"abc", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parse_number_text(c.text), c.number) << c.text;
    // Not-a-number never equals itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*parse_number_text("nan")));

    Sheet s;
    // Empty text becomes a blank, a number text a number, and the rest is interned in the sheet's
    // own string table, where the last check finds it by id.
    std::vector<Value> v = s.t.texts_to_values({"", "2", "two"});
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(v[0].is_blank());
    EXPECT_EQ(v[1].as_number(), 2.0);
    EXPECT_EQ(s.t.content.formula_result_strings->get(v[2].text_id()), "two");
}

// --- compaction --------------------------------------------------------------------------

TEST(Compaction, RebuildsOnlyWhenMoreThanHalfIsDead) {
    struct Case {
        size_t strings;
        size_t live;
        size_t after;
    };
    // Of 10 strings with 4 live, 6 are dead, more than half, so 4 remain. Of 8 with 4 live exactly
    // half are dead, and the table stays. Two dead strings out of two are left alone too, while
    // three out of three are cleared.
    const Case cases[] = {{10, 4, 4}, {8, 4, 8}, {2, 0, 2}, {3, 0, 0}};
    for (const Case& c : cases) {
        Sheet s;
        auto table = std::make_shared<sheetcore::StringTable>();
        auto values = std::make_shared<CellValueMap>();
        // Each string is new, so its id equals its position in the loop: "s0" gets 0.
        for (size_t i = 0; i < c.strings; ++i) table->intern("s" + std::to_string(i));
        // The live ones are the last ids, so renumbering shows.
        for (size_t i = 0; i < c.live; ++i)
            (*values)[Cell{i, 0}] = Value::text(static_cast<uint32_t>(c.strings - 1 - i));
        s.t.content.formula_result_strings = table;
        s.t.content.cell_values = values;
        s.t.compact_result_strings();
        EXPECT_EQ(s.t.content.formula_result_strings->size(), c.after) << c.strings << "/" << c.live;
        // With 10 strings and 4 live, the first cell started with id 9. After the rebuild ids run
        // only to 3, so it has to be renumbered and still show "s9".
        for (size_t i = 0; i < c.live; ++i)
            EXPECT_EQ(s.t.content.cell_values->at(Cell{i, 0}).display(*s.t.content.formula_result_strings),
                      "s" + std::to_string(c.strings - 1 - i));
    }
}

TEST(Compaction, AnIdBeyondTheTableBlocksIt) {
    Sheet s;
    auto table = std::make_shared<sheetcore::StringTable>();
    for (int i = 0; i < 10; ++i) table->intern("s" + std::to_string(i));
    auto values = std::make_shared<CellValueMap>();
    (*values)[Cell{0, 0}] = Value::text(42);
    s.t.content.formula_result_strings = table;
    s.t.content.cell_values = values;
    // Only one value is live, so by the count of dead strings alone the table would be rebuilt. Id
    // 42 has no string among the ten to carry over, so table and values both stay as they were.
    s.t.compact_result_strings();
    EXPECT_EQ(s.t.content.formula_result_strings->size(), 10u);
    EXPECT_EQ(s.t.content.cell_values->at(Cell{0, 0}).text_id(), 42u);
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

// A file's saved results stored as one list give the values and result
// strings that storing them one at a time gives, for lists long enough to
// be written on the pool: numbers and texts, error texts known and unknown,
// a text that only starts like an error, a cell given twice (the last
// holds), cells with values already, and grid anchors, which keep their
// block's first value over a failure (with and without such a failure in
// the list).
TEST(RecalcTasks, SavedResultsStoredAsAListMatchStoringEachInTurn) {
    // Some entries only look like errors, and "abc" occurs twice, so that the interning of
    // repeated texts is covered as well.
    const std::vector<std::string> shown = {"12", "abc", "#DIV/0!", "#N/A", "#NOPE", "#a b", "", "x y", "3.50", "abc"};
    for (const bool anchor_failure : {false, true})
    for (const size_t n : {size_t{40}, size_t{70'000}}) {
        std::vector<std::pair<Cell, std::string>> results;
        for (size_t i = 0; i < n; ++i) {
            // Three results per row in columns C to E, with no cell repeated. For i = 15 this is
            // row 5, column 2, the cell that is given a second time below.
            const Cell c{i / 3, 2 + i % 3};
            // Every fourth text gets a number appended, which produces more distinct strings: the
            // first entry is "120".
            results.emplace_back(c, shown[i % shown.size()] + (i % 4 == 0 ? std::to_string(i % 97) : ""));
        }
        results.emplace_back(Cell{5, 2}, "last");
        // This second entry for the anchor at C1 is a failure, so neither "#REF!" nor the earlier
        // "120" may show, but the block's first value.
        if (anchor_failure) results.emplace_back(Cell{0, 2}, "#REF!");
        const auto prepare = [](DataTable& t) {
            // The list also contains this cell, so "before" is overwritten. The next one is far
            // below the longest list, which ends near row 23,333, and has to survive.
            t.store_result_text(1, 3, "before");
            t.store_result_text(900'000, 1, "kept");
            t.spill.formula_cache[Cell{0, 2}] = FormulaCacheEntry{"SEQUENCE(3)", "first", "DYN_ARRAY", 3, 2, 1, false};
            t.spill.formula_cache[Cell{2, 4}] = FormulaCacheEntry{"SEQUENCE(3)", "7", "DYN_ARRAY", 5, 4, 1, false};
        };
        DataTable one = testing::make_sheet(), list = testing::make_sheet();
        prepare(one);
        prepare(list);
        // Storing one at a time serves as the reference for what the list version must produce.
        for (const auto& [cell, text] : results) one.store_result_text(cell.row, cell.col, text);
        list.store_result_texts(results);
        const CellValueMap& a = *one.content.cell_values;
        const CellValueMap& b = *list.content.cell_values;
        // With equal sizes, finding each cell of one map in the other is enough to show that both
        // hold the same cells.
        ASSERT_EQ(a.size(), b.size()) << n;
        for (const auto& [cell, v] : a) {
            auto it = b.find(cell);
            ASSERT_NE(it, b.end()) << n;
            // A text value is compared by its id, so equality here already depends on both tables
            // numbering their strings alike.
            EXPECT_EQ(it->second, v) << n << " " << testing::name_of(cell);
        }
        const sheetcore::StringTable& sa = *one.content.formula_result_strings;
        const sheetcore::StringTable& sb = *list.content.formula_result_strings;
        ASSERT_EQ(sa.size(), sb.size()) << n;
        // Ids have to match one for one, so strings must be interned in list order even when the
        // work is split over several threads.
        for (uint32_t id = 0; id < sa.size(); ++id) EXPECT_EQ(sa.get(id), sb.get(id)) << n;
        EXPECT_EQ(b.at(Cell{5, 2}).display(sb), "last");
        if (anchor_failure) EXPECT_EQ(b.at(Cell{0, 2}).display(sb), "first");
    }
}

}  // namespace
}  // namespace datatable
