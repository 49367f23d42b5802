// The recalculation run: levels in order, large levels in chunks of 128 on
// the pool (also with the caller's thread taking chunks), fill groups as one
// call only where that equals per-cell evaluation, cycles, fixed results,
// the formula connection and the string table of the outcome.
#include "datatable/recalc/recalc.h"

#include "datatable/tests/recalc_fixture.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <string>

namespace datatable {
namespace {

using testing::a1;
using testing::describe;
using testing::TestSheet;

// Texts inside values are ids, so they are read through the string table that came with the
// result. A cell with no entry gives "absent". A text is shown with a leading apostrophe and a
// number without one, so the expectations below also tell "'9" from "9".
std::string value_at(const recalc::RecalcResult& r, Cell c) {
    const auto it = r.values->find(c);
    return it == r.values->end() ? "absent" : describe(it->second, &r.strings);
}

// n cells B1..Bn reading the Text values of A1..An: "=A{r}&\"x\"".
TestSheet text_level(uint32_t n, std::vector<Cell>& level) {
    TestSheet sheet;
    for (uint32_t r = 0; r < n; ++r) {
        // A1 names count rows from one and Cell counts them from zero: r = 0 stores "v0" in A1 and
        // puts the formula in Cell{0, 1}, which gives "v0x".
        sheet.value("A" + std::to_string(r + 1), sheet.text_value("v" + std::to_string(r)));
        sheet.set(Cell{r, 1}, "=A" + std::to_string(r + 1) + "&\"x\"");
        // Appended in row order, so position r of the level is row r. The chunk tests compare
        // output positions with rows and depend on this, and on the caller passing an empty
        // vector.
        level.push_back(Cell{r, 1});
    }
    return sheet;
}

// 255 cells are one short of two full chunks and are not split. 256 gives exactly two chunks of
// 128, and 300 gives two full ones and a rest of 300 - 256 = 44.
TEST(ParallelChunks, LevelSizesDecideTheRoadAndTheCut) {
    const struct {
        uint32_t cells;
        // Empty means that the level must not go to the pool, in which case the count of parallel
        // levels is expected to be 0.
        std::vector<size_t> chunks;
    } cases[] = {{255, {}}, {256, {128, 128}}, {300, {128, 128, 44}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        std::vector<Cell> level;
        TestSheet sheet = text_level(c.cells, level);
        Snapshot s = sheet.snapshot();
        s.levels = {level};
        recalc::RunStats stats;
        const recalc::RecalcResult r = recalc::run(s, &stats);
        EXPECT_EQ(stats.chunk_sizes, c.chunks);
        EXPECT_EQ(stats.parallel_levels, c.chunks.empty() ? 0u : 1u);
        for (uint32_t row = 0; row < c.cells; ++row) {
            ASSERT_EQ(value_at(r, Cell{row, 1}), "'v" + std::to_string(row) + "x");
        }
        // The run leaves this thread's VM table empty, so the values checked above can only be
        // read through the result's own table.
        EXPECT_TRUE(vm::strings().empty());
    }
}

// Calls evaluate_chunks directly, without the set-up and clean-up of a whole run, so that the
// state of the caller's VM table before and after can be compared.
TEST(ParallelChunks, CallerThreadTakingChunksKeepsItsStringTable) {
    std::vector<Cell> level;
    TestSheet sheet = text_level(300, level);
    Snapshot s = sheet.snapshot();
    // The batch result map with ids of the caller's own VM table.
    vm::reset_strings();
    // Interned before the other texts. If a chunk that runs on this thread left its own table
    // behind, this id would name another text or none.
    const uint32_t keep = vm::intern("keep me");
    ValueMap results;
    for (uint32_t r = 0; r < 300; ++r) {
        // These ids mean something only in this thread's table, yet chunks on other threads must
        // read the same values. The texts therefore have to reach them along with the map.
        results.set(r, 0, Value::text(vm::intern("v" + std::to_string(r))));
    }
    // A lower bound and not an exact size: the texts of the results may join the table, and the
    // second round starts with what the first one added.
    const size_t caller_texts = vm::strings().size();
    for (int concurrency : {1, 4}) {
        SCOPED_TRACE(concurrency);
        // With one slot the caller's thread runs every chunk itself.
        tbb::task_arena arena(concurrency);
        recalc::ChunkTrace trace;
        std::vector<recalc::CellValue> out;
        // With four slots the chunks may finish in any order. The output must still follow the
        // level, which the check of out[r].cell below pins.
        arena.execute([&] { out = recalc::evaluate_chunks(level, s, results, nullptr, &trace); });
        EXPECT_EQ(trace.chunk_sizes, (std::vector<size_t>{128, 128, 44}));
        ASSERT_EQ(out.size(), 300u);
        EXPECT_EQ(vm::string_of(keep), "keep me");
        for (uint32_t r = 0; r < 300; ++r) {
            ASSERT_EQ(out[r].cell, (Cell{r, 1}));  // the level's order
            ASSERT_EQ(describe(out[r].value), "'v" + std::to_string(r) + "x");
        }
        EXPECT_GE(vm::strings().size(), caller_texts);
    }
}

TEST(ParallelChunks, CellsWithoutTextAreLeftOut) {
    std::vector<Cell> level;
    TestSheet sheet = text_level(300, level);
    // Takes away the formula of B8 but leaves B8 in the level. It has to happen before the
    // snapshot, which is what the evaluation reads.
    sheet.texts->erase(Cell{7, 1});
    Snapshot s = sheet.snapshot();
    vm::reset_strings();
    // No source values are handed over, because the checks look at which cells come back and not
    // at their values.
    const ValueMap results;
    const std::vector<recalc::CellValue> out = recalc::evaluate_chunks(level, s, results);
    ASSERT_EQ(out.size(), 299u);
    // The skipped cell leaves no gap: 299 entries remain, and position 7 now holds row 8.
    EXPECT_EQ(out[7].cell, (Cell{8, 1}));
}

// E1 reads C1 but sits in the same level, so it gets C1's previous result, 100. D1 is one level
// later and gets the new one: (5 + 1) * 2 = 12. This rule makes the order of cells within a level
// irrelevant, which evaluating them in parallel needs.
TEST(RecalcRun, LevelsSeeEarlierLevelsButNotTheirOwn) {
    TestSheet sheet;
    sheet.set("A1", "5");
    sheet.set("C1", "=A1+1");
    sheet.set("E1", "=C1");
    sheet.set("D1", "=C1*2");
    sheet.value("C1", Value::number(100));  // C1's previous result
    Snapshot s = sheet.snapshot();
    s.levels = {{a1("C1"), a1("E1")}, {a1("D1")}};
    const recalc::RecalcResult r = recalc::run(s);
    EXPECT_EQ(value_at(r, a1("C1")), "6");
    EXPECT_EQ(value_at(r, a1("E1")), "100");
    EXPECT_EQ(value_at(r, a1("D1")), "12");
}

TEST(RecalcRun, CyclesNoResultAndTheOutcomeTable) {
    TestSheet sheet;
    sheet.set("A1", "=B1");
    sheet.set("B1", "=A1");
    // In the sheet's string table but used by no value. Copying that whole table into the result
    // would carry it along, which the checks at the end rule out.
    sheet.strings->intern("no longer shown");
    sheet.value("C1", sheet.text_value("kept"));
    sheet.value("D1", Value::number(9));  // D1 has no text: keeps its value
    sheet.set("E1", "=C1&\"!\"");
    Snapshot s = sheet.snapshot();
    // The cells of a cycle are handed over apart from the levels, and they come out as #CIRCULAR
    // although no level names them.
    s.cycle_cells = {a1("A1"), a1("B1")};
    // C1 is in no level, so its value passes through from the sheet. D1 is in one but has no
    // formula text, and its 9 must survive being visited.
    s.levels = {{a1("D1"), a1("E1")}};
    // Put into this thread's VM table just before the run, which must neither keep it there nor
    // pass it on to the result.
    vm::intern("left over from an earlier batch");
    const recalc::RecalcResult r = recalc::run(s);
    EXPECT_EQ(value_at(r, a1("A1")), "#CIRCULAR");
    EXPECT_EQ(value_at(r, a1("B1")), "#CIRCULAR");
    EXPECT_EQ(value_at(r, a1("C1")), "'kept");
    EXPECT_EQ(value_at(r, a1("D1")), "9");
    EXPECT_EQ(value_at(r, a1("E1")), "'kept!");
    EXPECT_TRUE(vm::strings().empty());
    // The outcome's table holds the outcome's texts only.
    EXPECT_FALSE(r.strings.find("no longer shown").has_value());
    EXPECT_FALSE(r.strings.find("left over from an earlier batch").has_value());
    // The two are "kept" and "kept!". The number and the two errors add no text.
    EXPECT_EQ(r.strings.size(), 2u);
}

// A1 is 1 among the sheet's values and 21 in the prior map. With the flag set the prior value is
// the one read, so B1 is 21 * 2 = 42; from the sheet's value it would be 2.
TEST(RecalcRun, PriorValuesSeedWhenAsked) {
    TestSheet sheet;
    sheet.set("B1", "=A1*2");
    sheet.value("A1", Value::number(1));
    auto prior = std::make_shared<CellValueMap>();
    (*prior)[a1("A1")] = Value::number(21);
    Snapshot s = sheet.snapshot();
    s.prior_values = prior;
    s.seed_from_prior = true;
    s.levels = {{a1("B1")}};
    EXPECT_EQ(value_at(recalc::run(s), a1("B1")), "42");
}

// 300 cells would otherwise be cut into three chunks. Each setting alone must keep the level off
// the pool and still give the ordinary values.
TEST(RecalcRun, LargeLevelsStaySequentialWhenTheyMust) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; what they
        // change has to be reachable from the snapshot.
        void (*setup)(Snapshot&);
    };
    const Case cases[] = {
        {"fixed result", [](Snapshot& s) { s.fixed_results[Cell{3, 1}] = "fixed"; }},
        {"data view", [](Snapshot& s) { s.data_view = true; }},
        {"formula connection", [](Snapshot& s) { s.duck_connection = std::make_shared<const FormulaConnection>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Cell> level;
        TestSheet sheet = text_level(300, level);
        Snapshot s = sheet.snapshot();
        s.levels = {level};
        c.setup(s);
        recalc::RunStats stats;
        const recalc::RecalcResult r = recalc::run(s, &stats);
        EXPECT_EQ(stats.parallel_levels, 0u);
        EXPECT_EQ(value_at(r, Cell{2, 1}), "'v2x");
        // Only the first case fixes a result. B4 then shows the fixed text in place of its
        // formula's "v3x", while B3 above is evaluated as usual.
        if (!s.fixed_results.empty()) {
            EXPECT_EQ(value_at(r, Cell{3, 1}), "'fixed");
        }
    }
}

TEST(RecalcRun, FormulaConnectionIsInstalledForTheRunOnly) {
    // Both counters are captured by reference and are declared before the snapshot that owns the
    // callbacks, so they outlive it.
    int installed = 0;
    int removed = 0;
    TestSheet sheet;
    sheet.set("A1", "=1");
    Snapshot s = sheet.snapshot();
    s.levels = {{a1("A1")}};
    s.duck_connection = std::make_shared<const FormulaConnection>(
        FormulaConnection{[&] { ++installed; }, [&] { ++removed; }});
    (void)recalc::run(s);
    EXPECT_EQ(installed, 1);
    EXPECT_EQ(removed, 1);
}

// Rows 1..20 of column B filled with one formula; A holds 1..20.
struct FilledRun {
    TestSheet sheet;
    // In row order, so back() is the last row of the run; the case with two levels uses that to
    // split it off.
    std::vector<Cell> cells;

    explicit FilledRun(const std::string& pattern) {
        // {r} becomes the row's own number counted from one, and {p} the number of the row above,
        // which equals the zero-based r. For r = 1, "=B{p}+A{r}" turns into "=B1+A2".
        for (uint32_t r = 0; r < 20; ++r) {
            sheet.set(Cell{r, 0}, std::to_string(r + 1));
            // The top row has no row above it, and {p} would give the reference B0. A running
            // total therefore starts with "=A1", which makes this row's formula differ from the
            // rest.
            std::string text = r == 0 && pattern.find("{p}") != std::string::npos ? "=A1" : pattern;
            // Each pass removes one placeholder and inserts only digits, so the loop ends once
            // none is left.
            for (size_t at; (at = text.find("{r}")) != std::string::npos;) text.replace(at, 3, std::to_string(r + 1));
            for (size_t at; (at = text.find("{p}")) != std::string::npos;) text.replace(at, 3, std::to_string(r));
            sheet.set(Cell{r, 1}, text);
            cells.push_back(Cell{r, 1});
        }
    }
    Snapshot snapshot(uint32_t first_row = 0, uint32_t count = 20) const {
        Snapshot s = sheet.snapshot();
        // A new map with this one group, stored under the group's top cell. Rows count from zero:
        // first row 1 with count 19 covers rows 1 to 19, that is B2 to B20.
        auto groups = std::make_shared<FillGroupMap>();
        (*groups)[Cell{first_row, 1}] = FillGroup{first_row, 1, count, true};
        s.fill_groups = groups;
        return s;
    }
};

// Every cell alone, for comparison.
std::vector<std::string> per_cell(const FilledRun& run, const std::vector<std::vector<Cell>>& levels) {
    // Taken from the sheet directly, without the group that FilledRun::snapshot adds. The levels
    // are the caller's, so both runs see the same earlier values.
    Snapshot s = run.sheet.snapshot();
    s.levels = levels;
    const recalc::RecalcResult r = recalc::run(s);
    std::vector<std::string> out;
    for (const Cell& c : run.cells) out.push_back(value_at(r, c));
    return out;
}

// A wide level of numbers and texts goes into the batch map on the pool; the
// next level reads every cell of it, and seed texts outside the batch come
// out with ids of the outcome's table, on one thread and on many alike.
TEST(RecalcRun, AWideLevelMergedOnThePoolFeedsTheNextLevel) {
    constexpr uint32_t n = 3000;
    TestSheet sheet;
    std::vector<Cell> first, second;
    for (uint32_t r = 0; r < n; ++r) {
        const std::string row = std::to_string(r + 1);
        // Rows divisible by three hold texts and the others numbers. Column A is in no level, so
        // its values are the seeds whose text ids have to be carried over to the result's table.
        sheet.value("A" + row, r % 3 == 0 ? sheet.text_value("t" + std::to_string(r)) : Value::number(r));
        // Odd rows turn their value into text and even rows pass it on as it is. The first level
        // thus yields new texts (row 1), copied numbers (row 2) and copied texts (row 0).
        sheet.set(Cell{r, 1}, r % 2 ? "=A" + row + "&\"\"" : "=A" + row);
        sheet.set(Cell{r, 2}, "=B" + row + "&\"|\"");
        first.push_back(Cell{r, 1});
        second.push_back(Cell{r, 2});
    }
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        Snapshot s = sheet.snapshot();
        s.levels = {first, second};
        recalc::RecalcResult r;
        recalc::RunStats stats;
        tbb::task_arena arena(threads);
        arena.execute([&] { r = recalc::run(s, &stats); });
        EXPECT_EQ(stats.parallel_levels, 2u);
        for (uint32_t row = 0; row < n; ++row) {
            const std::string a = row % 3 == 0 ? "t" + std::to_string(row) : std::to_string(row);
            ASSERT_EQ(value_at(r, Cell{row, 2}), "'" + a + "|") << row;
            ASSERT_EQ(value_at(r, Cell{row, 0}), row % 3 == 0 ? "'" + a : a) << row;
        }
        // One entry for each cell of column A and of both levels, 9,000 in all; merging on several
        // threads may neither lose nor double one.
        EXPECT_EQ(r.values->size(), 3u * n);
        EXPECT_TRUE(vm::strings().empty());
    }
}

TEST(FillGroups, OneCallOnlyWhereItEqualsPerCellEvaluation) {
    struct Case {
        const char* name;
        const char* pattern;
        bool one_level;
        size_t want_group_calls;
        // Where the group begins. The running total starts at row 1 because its top row holds a
        // different formula.
        uint32_t first_row = 0;
    };
    const Case cases[] = {
        {"independent rows", "=A{r}*2+1", true, 1},
        {"absolute reads", "=A{r}+$A$1", true, 1},
        {"one row in another level", "=A{r}*2", false, 0},
        // A running total: each member reads the member above. Even when a
        // faulty order puts the run in one level, it is not grouped.
        {"running total", "=B{p}+A{r}", true, 0, 1},
        // Ranges are not shifted by the group call: members differ.
        {"relative range", "=SUM(A1:A{r})", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilledRun run(c.pattern);
        std::vector<std::vector<Cell>> levels;
        if (c.one_level) {
            levels = {run.cells};
        } else {
            // The last member goes into a later level. One call would evaluate it together with
            // the others and so too early, which is why the whole group is evaluated cell by cell.
            levels = {std::vector<Cell>(run.cells.begin(), run.cells.end() - 1), {run.cells.back()}};
        }
        Snapshot s = run.snapshot(c.first_row, 20 - c.first_row);
        s.levels = levels;
        recalc::RunStats stats;
        const recalc::RecalcResult r = recalc::run(s, &stats);
        EXPECT_EQ(stats.group_calls, c.want_group_calls);
        std::vector<std::string> grouped;
        for (const Cell& cell : run.cells) grouped.push_back(value_at(r, cell));
        // Compared under the same levels, not with the ideal values: a running total squeezed into
        // one level reads what column B held before that level, and both ways must agree on that
        // too.
        EXPECT_EQ(grouped, per_cell(run, levels));
    }
}

// A full run of 20 is grouped in the test above, while 15 members are too few and a disabled group
// is skipped whatever its length. The level holds all 20 cells in both cases, so B20 is 20 * 2 =
// 40.
TEST(FillGroups, ShortOrDisabledRunsAreEvaluatedAlone) {
    FilledRun run("=A{r}*2");
    for (const auto& [count, enabled] : {std::pair{15u, true}, std::pair{20u, false}}) {
        Snapshot s = run.snapshot(0, count);
        // Works on a copy of the map and puts that in the snapshot, because the snapshot's own map
        // is shared.
        auto groups = std::make_shared<FillGroupMap>(*s.fill_groups);
        (*groups)[Cell{0, 1}].enabled = enabled;
        s.fill_groups = groups;
        s.levels = {run.cells};
        recalc::RunStats stats;
        const recalc::RecalcResult r = recalc::run(s, &stats);
        EXPECT_EQ(stats.group_calls, 0u);
        EXPECT_EQ(value_at(r, Cell{19, 1}), "40");
    }
}

TEST(FillGroups, IndependenceCheck) {
    // Covers rows 10 to 29 of column 1, counted from zero.
    const FillGroup g{10, 1, 20, true};
    const struct {
        // The instruction as compiled for the first member. A relative row moves along with the
        // member: row 9 read from row 10 means the row above, so the member in row 11 reads row
        // 10, which is in the group. Row 0 is ten rows up and is hit from row 20. Row 30 is twenty
        // rows down, beyond the group for each member. A fixed range conflicts when it overlaps
        // the group, as rows 0 to 12 do.
        vm::Instr instr;
        bool independent;
    } cases[] = {
        {vm::Instr::load_cell(10, 0), true},         // another column
        {vm::Instr::load_cell(9, 1), false},         // the member above
        {vm::Instr::load_cell(30, 1), true},         // below the last member
        {vm::Instr::load_cell(0, 1), false},         // reaches the first member from member 10
        {vm::Instr::load_cell(15, 1, true), false},  // one member for all
        {vm::Instr::push_range(0, 0, 5, 3), true},
        {vm::Instr::push_range(0, 0, 12, 3), false},
        {vm::Instr::push_column(1), false},
        {vm::Instr::push_column(2), true},
    };
    for (const auto& c : cases) {
        vm::Program p;
        p.code.push_back(c.instr);
        EXPECT_EQ(recalc::fill_group_is_independent(p, g), c.independent);
    }
}

}  // namespace
}  // namespace datatable
