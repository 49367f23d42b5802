// Formulas typed while the values they read are still in a queued
// recalculation: texts typed one after another through the commit path with
// nothing run in between, then the queued work drained. Every cell must end
// showing what the same texts show when typed into a fresh sheet and
// recalculated after each one. And the readers of a block whose anchor is
// retyped with a plain text or a failing array formula, which read empty
// cells from then on.
#include "datatable/editing/commit.h"
#include "datatable/keys/tests/key_script.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>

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

// The steps taken on `burst` with nothing run in between, then the queued
// work drained; and on `stepwise` with the work drained after each step.
template <class Sheet, class Steps, class Take>
void take_both_ways(Sheet& burst, Sheet& stepwise, const Steps& steps, Take take) {
    for (const auto& step : steps) take(burst, step);
    testing::drain(*burst.queue, burst.table);
    for (const auto& step : steps) {
        take(stepwise, step);
        testing::drain(*stepwise.queue, stepwise.table);
    }
}

void type_step(TypedSheet& s, const std::pair<const char*, std::string>& step) { s.type(step.first, step.second); }

// Both sheets show what the cells should.
template <class Sheet>
void expect_shown(Sheet& burst, Sheet& stepwise, const std::vector<std::pair<const char*, const char*>>& expected,
                  const char* name) {
    for (const auto& [cell, want] : expected) {
        EXPECT_EQ(testing::value_in(burst.table, cell), want) << name << ", " << cell << " in a burst";
        EXPECT_EQ(testing::value_in(stepwise.table, cell), want) << name << ", " << cell << " one by one";
    }
}

// A case's name as a test name: letters and digits, the rest "_".
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string n;
    for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
}

class QueuedValues : public ::testing::TestWithParam<QueuedCase> {};

TEST_P(QueuedValues, FormulaTypedOverAQueuedValueEndsWithItsFinalValue) {
    const QueuedCase& c = GetParam();
    TypedSheet burst, stepwise;
    take_both_ways(burst, stepwise, c.texts, type_step);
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
    case_name<QueuedCase>);

// Random texts typed into inputs, plain formulas and block anchors, with the
// queued work run and landed in random order between them, against the same
// texts typed into a second sheet that recalculates after each.
// VX_QUEUED_VALUES_STEPS types more (or fewer) texts than the default.
TEST(QueuedValues, RandomTextsTypedWhileJobsRunMatchTypingThemOneByOne) {
    int steps = 2000;
    if (const char* env = std::getenv("VX_QUEUED_VALUES_STEPS"); env && std::atoi(env) > 0) steps = std::atoi(env);
    const std::vector<std::pair<std::vector<const char*>, std::vector<const char*>>> choices = {
        // No cycle runs through a block: the inputs read inputs, C reads
        // inputs and H's block, D both blocks, the blocks inputs, H and C.
        {{"A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4"}, {"1", "4", "-2", "x", "", "=1/0", "=A1+1", "=B4*2", "=MAX(A1:A4)"}},
        {{"C1", "C2"}, {"=A1+A2", "=SUM(H1:H4)", "=H2*10", "=A3&\"!\"", "7"}},
        {{"D1"}, {"=COUNT(J1:J4)", "=SUM(H1:H4)", "=J2*10"}},
        {{"H1"}, {"=SORT(A1:A4)", "=SORT(A1:A4,1,-1)", "=A1:A4*2", "=UNIQUE(B1:B4)", ""}},
        {{"J1"}, {"=FILTER(A1:A4,B1:B4>0)", "=SORTBY(A1:A4,B1:B4)", "=UNIQUE(H1:H4)", "=C1:C2+1", ""}},
    };
    std::mt19937 rng(20261230);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    TypedSheet burst, stepwise;
    for (int step = 0; step < steps; ++step) {
        const auto& [cells, texts] = choices[pick(choices.size())];
        const std::string cell = cells[pick(cells.size())];
        const std::string text = texts[pick(texts.size())];
        burst.type(cell, text);
        stepwise.type(cell, text);
        testing::drain(*stepwise.queue, stepwise.table);
        for (size_t moves = pick(4); moves > 0; --moves) {
            testing::HostQueue& q = *burst.queue;
            if (!q.work.empty() && (q.finished.empty() || pick(2) == 0)) testing::run_work(q, pick(q.work.size()));
            else if (!q.finished.empty()) testing::deliver(q, burst.table, pick(q.finished.size()));
        }
        if (pick(5) == 0) {
            testing::drain(*burst.queue, burst.table);
            ASSERT_EQ(shown_cells(burst.table), shown_cells(stepwise.table)) << "step " << step << ", " << cell << " " << text;
        }
    }
    testing::drain(*burst.queue, burst.table);
    EXPECT_EQ(shown_cells(burst.table), shown_cells(stepwise.table));
}

// A block's anchor retyped with a plain text, or with an array formula that
// fails: the readers of the cells the block covered evaluate again.
struct ClearedBlockCase {
    const char* block;    // typed into H1 over A1=1, A2=4
    const char* retyped;  // then typed into H1
    std::vector<std::pair<const char*, const char*>> expected;
};

class ClearedBlock : public ::testing::TestWithParam<ClearedBlockCase> {};

TEST_P(ClearedBlock, ReadersOfTheBlockReadEmptyCells) {
    const ClearedBlockCase& c = GetParam();
    TypedSheet s;
    for (const auto& [cell, text] : std::vector<std::pair<const char*, std::string>>{
             {"A1", "1"}, {"A2", "4"}, {"D1", "=H2*10"}, {"D2", "=SUM(H1:H4)"}, {"D3", "=COUNT(H2:H3)"},
             {"H1", c.block}}) {
        s.type(cell, text);
        testing::drain(*s.queue, s.table);
    }
    s.type("H1", c.retyped);
    testing::drain(*s.queue, s.table);
    for (const auto& [cell, want] : c.expected)
        EXPECT_EQ(testing::value_in(s.table, cell), want) << c.block << " then " << c.retyped << ", " << cell;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearedBlock,
    ::testing::Values(ClearedBlockCase{"=A1:A4*2", "", {{"D1", "0"}, {"D2", "0"}, {"D3", "0"}, {"H2", ""}}},
                      ClearedBlockCase{"=SORT(A1:A2)", "", {{"D1", "0"}, {"D2", "0"}, {"D3", "0"}}},
                      ClearedBlockCase{"=SORT(A1:A2)", "5", {{"D1", "0"}, {"D2", "5"}, {"D3", "0"}}},
                      ClearedBlockCase{"=UNIQUE(A1:A2)", "=A2+1", {{"D1", "0"}, {"D2", "5"}, {"D3", "0"}}},
                      // A retyped formula that fails leaves the error alone.
                      ClearedBlockCase{"=SORT(A1:A2)", "=FILTER(A1:A2,A1:A2>100)",
                                       {{"H1", "#ERROR!"}, {"D1", "0"}, {"D3", "0"}}},
                      // Not an array call with one argument: a plain formula.
                      ClearedBlockCase{"=A1:A4*2", "=SORTBY(A1:A2)", {{"H1", "#NAME?"}, {"D1", "0"}, {"D3", "0"}}}));

// A cycle that runs through a block's anchor, typed in one burst and one by
// one with a recalculation after each. The anchor shows its block's first
// value after every recalculation, the other members of the cycle
// "#CIRCULAR"; a formula that reads the cycle only through the anchor's
// block reads the block as it shows, whether it was ordered in the cycle's
// job or typed after it.
struct BlockCycleCase {
    const char* name;
    std::vector<std::pair<const char*, std::string>> texts;  // in typing order
    std::vector<std::pair<const char*, const char*>> expected;
};

class BlockCycle : public ::testing::TestWithParam<BlockCycleCase> {};

TEST_P(BlockCycle, EndsTheSameTypedInABurstAndOneByOne) {
    const BlockCycleCase& c = GetParam();
    TypedSheet burst, stepwise;
    take_both_ways(burst, stepwise, c.texts, type_step);
    EXPECT_EQ(shown_cells(burst.table), shown_cells(stepwise.table)) << c.name;
    expect_shown(burst, stepwise, c.expected, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockCycle,
    ::testing::Values(
        BlockCycleCase{"an input of the block reads its anchor",
                       {{"A1", "1"}, {"A3", "=H1"}, {"H1", "=SORT(A1:A3)"}, {"J1", "=SUM(H1:H3)"}},
                       {{"A3", "#CIRCULAR"}, {"H1", "1"}, {"J1", "1"}, {"A1", "1"}}},
        BlockCycleCase{"the reader typed before the cycle closes",
                       {{"J1", "=SUM(H1:H3)"}, {"A1", "1"}, {"A3", "=H1"}, {"H1", "=UNIQUE(A1:A3)"}},
                       {{"A3", "#CIRCULAR"}, {"H1", "1"}, {"J1", "1"}}},
        BlockCycleCase{"array arithmetic in the cycle",
                       {{"A1", "1"}, {"A3", "=H1"}, {"H1", "=A1:A3*2"}, {"J1", "=H1+1"}},
                       {{"A3", "#CIRCULAR"}, {"H1", "2"}, {"J1", "3"}}},
        BlockCycleCase{"a plain formula between input and anchor",
                       {{"A2", "4"}, {"J1", "=H1*2"}, {"A1", "=J1"}, {"H1", "=SORT(A1:A2)"}, {"K1", "=H1"}},
                       {{"A1", "#CIRCULAR"}, {"J1", "#CIRCULAR"}, {"H1", "0"}, {"K1", "0"}}},
        BlockCycleCase{"the cycle closed by the anchor's input, typed last",
                       {{"A1", "1"}, {"H1", "=SORT(A1:A3)"}, {"J1", "=SUM(H1:H3)"}, {"A3", "=H1"}},
                       {{"A3", "#CIRCULAR"}, {"H1", "1"}, {"H3", "#CIRCULAR"}, {"J1", "#CIRCULAR"}}},
        BlockCycleCase{"readers of the anchor, of another member and of a reader",
                       {{"A1", "1"}, {"A3", "=H1"}, {"H1", "=SORT(A1:A3)"}, {"J1", "=H1+A3"}, {"J2", "=SUM(H1:H3)"},
                        {"K1", "=J2*2"}},
                       {{"A3", "#CIRCULAR"}, {"H1", "1"}, {"J1", "#CIRCULAR"}, {"J2", "1"}, {"K1", "2"}}},
        BlockCycleCase{"the cycle broken again",
                       {{"A1", "1"}, {"A3", "=H1"}, {"H1", "=SORT(A1:A3)"}, {"J1", "=SUM(H1:H3)"}, {"A3", "5"}},
                       {{"A3", "5"}, {"H1", "1"}, {"H2", "5"}, {"J1", "6"}}},
        BlockCycleCase{"the anchor retyped out of the cycle",
                       {{"A1", "1"}, {"A3", "=H1"}, {"H1", "=SORT(A1:A3)"}, {"J1", "=SUM(H1:H3)"}, {"H1", "=SORT(A1:A2)"}},
                       {{"A3", "1"}, {"H1", "1"}, {"J1", "1"}}}),
    case_name<BlockCycleCase>);

// Fills, pastes and Clear Contents through the grid's keys while the values
// they move or clear are still queued, against the same steps with the
// queued work landed after each one.
struct KeyedStep {
    const char* keys;  // "" for a typed text
    const char* from;  // the cell typed into, or the selection's first cell
    const char* to;    // the selection's last cell; the text for a typed step
    const char* target = nullptr;  // where a copy is pasted
};

struct KeyedCase {
    const char* name;
    std::vector<KeyedStep> steps;
    std::vector<std::pair<const char*, const char*>> expected;
};

void run_keyed_step(testing::KeySheet& s, const KeyedStep& step) {
    if (!*step.keys) {
        s.type(step.from, step.to);
        return;
    }
    s.cursor_on(step.from);
    s.table.view.selection_anchor = testing::at(step.to);
    s.press(step.keys);
    if (step.target) {
        s.cursor_on(step.target);
        s.press("ctrl-v");
    }
}

class QueuedKeyedEdits : public ::testing::TestWithParam<KeyedCase> {};

TEST_P(QueuedKeyedEdits, EndTheSameWithTheQueuedWorkLandedAfterEachStep) {
    const KeyedCase& c = GetParam();
    testing::KeySheet burst, stepwise;
    take_both_ways(burst, stepwise, c.steps, run_keyed_step);
    EXPECT_EQ(shown_cells(burst.table), shown_cells(stepwise.table)) << c.name;
    EXPECT_FALSE(burst.table.recalc.recalculating) << c.name;
    expect_shown(burst, stepwise, c.expected, c.name);
}

const std::vector<KeyedStep> kQueuedBlock = {
    {"", "A1", "2"}, {"", "A2", "=5"}, {"", "A3", "=A1+1"}, {"", "H1", "=SORT(A1:A3)"}, {"", "A1", "=9"}};

std::vector<KeyedStep> with_queued_block(std::vector<KeyedStep> more) {
    std::vector<KeyedStep> out = kQueuedBlock;
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueuedKeyedEdits,
    ::testing::Values(
        KeyedCase{"a formula over the block filled down",
                  with_queued_block({{"", "J1", "=H1*10"}, {"ctrl-d", "J1", "J3"}, {"", "K1", "=SUM(J1:J3)"}}),
                  {{"H1", "5"}, {"J2", "90"}, {"J3", "100"}, {"K1", "240"}}},
        // Each anchor the fill writes takes a spilled cell of the block
        // above or left of it, which then shows "#SPILL!".
        KeyedCase{"an array formula filled down over its own block",
                  with_queued_block({{"", "C1", "=A1:A2*2"}, {"ctrl-d", "C1", "C3"}, {"", "K1", "=SUM(C1:C4)"}}),
                  {{"C1", "#SPILL!"}, {"C2", "#SPILL!"}, {"C3", "20"}, {"C4", "0"}, {"K1", "#SPILL!"}}},
        KeyedCase{"an array formula filled right",
                  with_queued_block({{"", "B1", "=A2"}, {"", "C1", "=SORT(A1:B1)"}, {"ctrl-r", "C1", "E1"},
                                     {"", "K2", "=COUNT(C1:G3)"}}),
                  {{"C1", "#SPILL!"}, {"D1", "#SPILL!"}, {"K2", "0"}}},
        KeyedCase{"the block's anchor copied and pasted",
                  with_queued_block({{"", "K1", "=SUM(I1:I3)"}, {"ctrl-c", "H1", "H1", "I1"}, {"", "A2", "=1"}}),
                  {{"H1", "1"}, {"H2", "9"}, {"H3", "10"}}},
        KeyedCase{"formulas over the block copied and pasted",
                  with_queued_block({{"", "J1", "=H2+H3"}, {"", "J2", "=H1"}, {"ctrl-c", "J1", "J2", "K3"},
                                     {"", "L1", "=K3+K4"}}),
                  {{"J1", "19"}, {"J2", "5"}, {"K3", "0"}, {"L1", "0"}}},
        KeyedCase{"the block's anchor cleared",
                  with_queued_block({{"", "J1", "=SUM(H1:H3)"}, {"", "J2", "=H3*2"}, {"delete", "H1", "H1"}}),
                  {{"H1", ""}, {"H2", ""}, {"J1", "0"}, {"J2", "0"}}},
        KeyedCase{"the block's anchor cleared, then an input retyped",
                  with_queued_block({{"", "J1", "=COUNT(H1:H3)"}, {"delete", "H1", "H1"}, {"", "A2", "=7"},
                                     {"", "J2", "=H2"}}),
                  {{"H2", ""}, {"J1", "0"}, {"A2", "7"}}},
        KeyedCase{"a block and its readers cleared together",
                  with_queued_block({{"", "J1", "=H2*3"}, {"", "J2", "=SUM(H1:H3)"}, {"delete", "H1", "J1"}}),
                  {{"H2", ""}, {"J1", ""}, {"J2", "0"}}}),
    case_name<KeyedCase>);

// Formulas that read a cycle, directly or through other cells, through
// single references, ranges or whole columns, while edits elsewhere reach
// them: after every step each cell shows what the whole-sheet refresh of
// the same texts shows, typed into a fresh sheet. Also taken as one burst
// with the queued work landed only at the end.
struct CycleReaderCase {
    const char* name;
    std::vector<KeyedStep> steps;
    std::vector<std::pair<const char*, const char*>> expected;  // at the end
};

// A fresh sheet typed with the texts of A1:L8, then refreshed.
std::vector<std::string> shown_after_refresh(const DataTable& t) {
    testing::TypedSheet fresh;
    for (uint64_t r = 0; r < 8; ++r) {
        for (uint64_t c = 0; c < 12; ++c) {
            auto text = t.content.cell_texts->find(Cell{r, c});
            if (text != t.content.cell_texts->end() && !text->second.empty())
                fresh.type(testing::name_of(Cell{r, c}), text->second);
        }
    }
    testing::drain(*fresh.queue, fresh.table);
    fresh.table.refresh_formula_cache();
    testing::drain(*fresh.queue, fresh.table);
    return shown_cells(fresh.table);
}

class CycleReaders : public ::testing::TestWithParam<CycleReaderCase> {};

TEST_P(CycleReaders, ShowWhatTheRefreshShowsAfterEveryEdit) {
    const CycleReaderCase& c = GetParam();
    testing::KeySheet stepwise, burst;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        run_keyed_step(stepwise, c.steps[i]);
        testing::drain(*stepwise.queue, stepwise.table);
        EXPECT_EQ(shown_cells(stepwise.table), shown_after_refresh(stepwise.table)) << c.name << ", step " << i + 1;
        run_keyed_step(burst, c.steps[i]);
    }
    testing::drain(*burst.queue, burst.table);
    EXPECT_EQ(shown_cells(burst.table), shown_after_refresh(burst.table)) << c.name << " in a burst";
    for (const auto& [cell, want] : c.expected) {
        EXPECT_EQ(testing::value_in(stepwise.table, cell), want) << c.name << ", " << cell;
        EXPECT_EQ(testing::value_in(burst.table, cell), want) << c.name << ", " << cell << " in a burst";
    }
}

// A1:A8 = 1..8 read by F7 (a count, which skips errors) and G1 (a sum).
std::vector<KeyedStep> over_column_a(std::vector<KeyedStep> more) {
    std::vector<KeyedStep> out = {{"", "A1", "1"}, {"", "A2", "2"}, {"", "A3", "3"}, {"", "A4", "4"},
                                  {"", "A5", "5"}, {"", "A6", "6"}, {"", "A7", "7"}, {"", "A8", "8"},
                                  {"", "F7", "=COUNT(A1:A8)"}, {"", "G1", "=SUM(A1:A8)"}};
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycleReaders,
    ::testing::Values(
        CycleReaderCase{"a self reference read through a range, then undo and redo",
                        over_column_a({{"", "A5", "=A5+2"}, {"", "A1", "100"}, {"ctrl-z", "A1", "A1"},
                                       {"ctrl-y", "A1", "A1"}, {"", "A2", "20"}}),
                        {{"F7", "#CIRCULAR"}, {"G1", "#CIRCULAR"}}},
        CycleReaderCase{"a two-cell cycle read through a single reference",
                        {{"", "A1", "1"}, {"", "B1", "=C1"}, {"", "C1", "=B1"}, {"", "D1", "=IFERROR(B1,0)+A1"},
                         {"", "E1", "=ISERROR(C1)"}, {"", "A1", "5"}, {"", "E2", "=A1*2"}},
                        {{"D1", "#CIRCULAR"}, {"E1", "#CIRCULAR"}, {"E2", "10"}}},
        CycleReaderCase{"a reader of a reader of a cycle",
                        over_column_a({{"", "A5", "=A5+2"}, {"", "B1", "=ISERROR(A5)"},
                                       {"", "C1", "=IF(B1,1,0)+A1"}, {"", "D1", "=COUNT(B1:C1,A2)"},
                                       {"", "A1", "7"}, {"", "A2", "9"}}),
                        {{"B1", "#CIRCULAR"}, {"C1", "#CIRCULAR"}, {"D1", "#CIRCULAR"}}},
        CycleReaderCase{"a whole column holding a cycle",
                        over_column_a({{"", "A5", "=A5+2"}, {"", "H1", "=COUNT(A:A)"},
                                       {"", "H2", "=IFERROR(SUM(A:A),-1)"}, {"", "A1", "3"}, {"", "A9", "4"}}),
                        {{"H1", "#CIRCULAR"}, {"H2", "#CIRCULAR"}}},
        CycleReaderCase{"a cycle broken by the edit, then made again by undo",
                        over_column_a({{"", "A5", "=A5+2"}, {"", "A1", "10"}, {"", "A5", "50"},
                                       {"ctrl-z", "A1", "A1"}, {"", "A1", "11"}, {"ctrl-y", "A1", "A1"},
                                       {"ctrl-z", "A1", "A1"}, {"ctrl-z", "A1", "A1"}}),
                        {{"F7", "#CIRCULAR"}, {"G1", "#CIRCULAR"}}},
        CycleReaderCase{"a cycle made by the edit",
                        over_column_a({{"", "B1", "=IFERROR(A5,0)"}, {"", "A5", "=B1+1"}, {"", "A1", "2"},
                                       {"", "C1", "=COUNT(B1,A1)"}}),
                        {{"A5", "#CIRCULAR"}, {"B1", "#CIRCULAR"}, {"F7", "#CIRCULAR"}, {"C1", "#CIRCULAR"}}},
        // B1 fills down along column A; J1:J3 is filled as a copy.
        CycleReaderCase{"readers of a cycle filled down",
                        over_column_a({{"", "A5", "=A5+2"}, {"", "B1", "=IFERROR(A5,1)+A1"},
                                       {"ctrl-d", "B1", "B1"}, {"", "J1", "=IFERROR(A5,0)"},
                                       {"ctrl-d", "J1", "J3"}, {"", "A1", "2"}, {"", "A3", "6"}}),
                        {{"B1", "#CIRCULAR"}, {"B3", "13"}, {"B4", "12"}, {"B5", "#CIRCULAR"},
                         {"J1", "#CIRCULAR"}, {"J2", "6"}, {"J3", "7"}}},
        CycleReaderCase{"a reader of a cycle pasted",
                        over_column_a({{"", "A5", "=A5+2"}, {"", "H1", "=COUNT($A$1:$A$8)"},
                                       {"ctrl-c", "H1", "H1", "H3"}, {"", "A1", "4"}}),
                        {{"H1", "#CIRCULAR"}, {"H3", "#CIRCULAR"}}}),
    case_name<CycleReaderCase>);

// A block typed over formulas still queued evaluates them first; one of
// them reads a cycle that landed before, and shows "#CIRCULAR" as it does
// with the queued work landed after each text, and so does what reads the
// block.
TEST(CycleReaders, AQueuedReaderOfACycleSettledUnderABlock) {
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"B1", "=IFERROR(A5,0)+A1"}, {"B2", "=A1*3"}, {"H1", "=SORT(B1:B2)"}, {"J1", "=COUNT(H1:H2)"}};
    TypedSheet burst, stepwise;
    for (TypedSheet* s : {&burst, &stepwise}) {
        s->type("A1", "1");
        s->type("A5", "=A5+2");
        testing::drain(*s->queue, s->table);
    }
    take_both_ways(burst, stepwise, texts, type_step);
    EXPECT_EQ(shown_cells(burst.table), shown_cells(stepwise.table));
    expect_shown(burst, stepwise, {{"B1", "#CIRCULAR"}, {"B2", "3"}, {"J1", "#CIRCULAR"}}, "settled under a block");
}

}  // namespace
}  // namespace datatable
