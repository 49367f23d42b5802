#include "datatable/model/dag.h"

#include "datatable/data_table.h"
#include "datatable/model/formula_store.h"
#include "datatable/tests/sheet_fixture.h"
#include "datatable/tests/typed_sheet.h"
#include "formula-vm/compiler.h"
#include "formula/references.h"
#include "formula/parser.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace datatable {
namespace {

using testing::at;
using testing::make_sheet;
using testing::name_of;
using testing::names;
using testing::sorted;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

vm::Program program_of(const char* source) {
    vm::Program p;
    p.source = source;
    return p;
}

TEST(FormulaStore, ReusesTheLastEmptiedSlot) {
    FormulaStore store;
    store.insert(0, 0, program_of("A1"));
    store.insert(0, 1, program_of("B1"));
    uint32_t a1_slot = *store.slot_of(0, 0);
    store.remove(0, 0);
    EXPECT_EQ(store.get(0, 0), nullptr);
    store.insert(0, 2, program_of("C1"));
    EXPECT_EQ(store.slot_of(0, 2), a1_slot);
    EXPECT_TRUE(store.free_slots().empty());
    EXPECT_EQ(store.slot_count(), 2u);

    store.insert(0, 2, program_of("C1 again"));
    EXPECT_EQ(store.slot_count(), 2u);
    EXPECT_EQ(store.size(), 2u);
    ASSERT_NE(store.get(0, 2), nullptr);
    EXPECT_EQ(store.get(0, 2)->source, "C1 again");

    store.remove(5, 5);  // unknown: nothing changes
    EXPECT_EQ(store.size(), 2u);
    EXPECT_TRUE(store.free_slots().empty());
}

TEST(FormulaStore, ACopySharesItsProgramsUntilEitherChanges) {
    FormulaStore store;
    store.insert(0, 0, program_of("A1"));
    store.insert(1, 0, program_of("A2"));
    const FormulaStore held = store;
    EXPECT_EQ(held.get(0, 0), store.get(0, 0)) << "shared, not copied";
    EXPECT_EQ(held.version(), store.version());
    store.remove(7, 7);  // unknown: nothing to detach
    EXPECT_EQ(held.get(1, 0), store.get(1, 0));

    store.insert(0, 0, program_of("A1 retyped"));
    store.remove(1, 0);
    EXPECT_EQ(held.get(0, 0)->source, "A1");
    ASSERT_NE(held.get(1, 0), nullptr);
    EXPECT_EQ(held.get(1, 0)->source, "A2");
    EXPECT_EQ(held.size(), 2u);
    EXPECT_EQ(store.get(0, 0)->source, "A1 retyped");
    EXPECT_EQ(store.get(1, 0), nullptr);
    EXPECT_NE(held.version(), store.version());

    FormulaStore moved = std::move(store);
    EXPECT_EQ(moved.get(0, 0)->source, "A1 retyped");
    EXPECT_EQ(store.size(), 1u) << "a store moved from still holds its programs";
}

// The store against a standard map under random inserts, replacements and
// removes, over a few columns of many rows so that whole runs of rows share
// their index places and removals shift long probe runs back: every cell's
// program, the count, and a copy taken midway keeping what it held.
TEST(FormulaStore, MatchesAMapUnderInsertsAndRemovesInLongRuns) {
    FormulaStore store;
    std::map<std::pair<uint32_t, uint32_t>, std::string> expected;
    std::optional<FormulaStore> held;
    std::map<std::pair<uint32_t, uint32_t>, std::string> held_expected;
    std::mt19937_64 gen(29);
    const auto check = [](const FormulaStore& s, const std::map<std::pair<uint32_t, uint32_t>, std::string>& want,
                          int step) {
        ASSERT_EQ(s.size(), want.size()) << step;
        for (uint32_t r = 0; r < 300; ++r) {
            for (uint32_t c = 0; c < 4; ++c) {
                auto it = want.find({r, c});
                const vm::Program* p = s.get(r, c);
                if (it == want.end()) {
                    ASSERT_EQ(p, nullptr) << step << " at " << r << "," << c;
                } else {
                    ASSERT_NE(p, nullptr) << step << " at " << r << "," << c;
                    EXPECT_EQ(p->source, it->second) << step;
                }
            }
        }
        size_t listed = 0;
        s.for_each([&](uint32_t r, uint32_t c, const vm::Program& p) {
            ++listed;
            auto it = want.find({r, c});
            ASSERT_NE(it, want.end());
            EXPECT_EQ(p.source, it->second);
        });
        EXPECT_EQ(listed, want.size());
    };
    for (int step = 0; step < 60'000; ++step) {
        // Mostly neighbouring rows of one column, as a filled-down run gives.
        const uint32_t r = static_cast<uint32_t>(gen() % 300), c = static_cast<uint32_t>(gen() % 4);
        if (gen() % 3 != 0) {
            const std::string source = std::to_string(step);
            store.insert(r, c, program_of(source.c_str()));
            expected[{r, c}] = source;
        } else {
            store.remove(r, c);
            expected.erase({r, c});
        }
        if (step == 20'000) {
            held = store;
            held_expected = expected;
        }
        if (step % 10'000 == 0 || step == 59'999) check(store, expected, step);
    }
    check(*held, held_expected, -1);

    // A block registered at once in sheet order, then every third cell gone.
    FormulaStore block;
    std::vector<FormulaKey> keys;
    std::vector<vm::Program> programs;
    std::map<std::pair<uint32_t, uint32_t>, std::string> block_expected;
    for (uint32_t r = 0; r < 300; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            const std::string source = std::to_string(r) + "/" + std::to_string(c);
            keys.push_back(FormulaKey{r, c});
            programs.push_back(program_of(source.c_str()));
            block_expected[{r, c}] = source;
        }
    }
    block.insert_all(keys, std::move(programs));
    for (size_t i = 0; i < keys.size(); i += 3) {
        block.remove(keys[i].row, keys[i].col);
        block_expected.erase({keys[i].row, keys[i].col});
    }
    check(block, block_expected, -2);
}

TEST(Dag, ExpandsReferencesOfAtMostAThousandCells) {
    struct Case {
        FormulaRef ref;
        size_t cells;
    } cases[] = {
        {{std::nullopt, 0, 0, 0, 0}, 1},
        {{std::nullopt, 0, 0, 999, 0}, 1000},
        {{std::nullopt, 0, 0, 1000, 0}, 0},
        {{std::nullopt, 0, 0, 24, 39}, 1000},
        {{std::nullopt, 0, 0, kMax, 0}, 0},
        {{std::nullopt, 5, 0, kMax, 3}, 0},
        {{std::nullopt, 0, 0, kMax - 1, kMax}, 0},  // area overflows
    };
    for (const Case& c : cases) EXPECT_EQ(dag::expand_ref_cells(c.ref).size(), c.cells) << c.ref.row1;
    auto cells = dag::expand_ref_cells({std::nullopt, 1, 2, 2, 3});
    EXPECT_EQ(cells, (std::vector<Cell>{{1, 2}, {1, 3}, {2, 2}, {2, 3}}));
}

TEST(Dag, VolatileCalls) {
    struct Case {
        const char* text;
        bool volatile_call;
    } cases[] = {
        {"=now()", true},
        {"=RANDBETWEEN(1,6)", true},
        {"=MYNOW()+1", true},
        {"=A1+rand()", true},
        {"=today ()", false},
        {"=\"NOW()\"", false},
        {"=\"say \"\"NOW()\"\"\"&A1", false},
        {"=\"a\"&NOW()", true},
        {"=NOW", false},
        {"=\"unbalanced NOW()", false},
        {"=SUM(A1:A3)", false},
        {"=INDIRECT(\"B2\")", true},
        {"=offset(B2,1,0)", true},
        {"=RANDNORM(0,1)", true},
        {"=\"INDIRECT(B2)\"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(dag::mentions_volatile(c.text), c.volatile_call) << c.text;
}

TEST(Dag, WholeCallNamesLeaveLongerNamesOut) {
    static constexpr std::array<std::string_view, 2> kCalls = {"RAND(", "RANDARRAY("};
    struct Case {
        const char* text;
        bool mentioned;
    } cases[] = {
        {"=rand()*2", true},
        {"=SUM(RANDARRAY(3))", true},
        {"=GRAND(1)+MY.RAND(2)+X_RAND(3)+R2RAND(4)", false},
        {"=GRAND(1)+rand()", true},
        {"=\"RAND()\"&A1", false},
        {"=\"a\"\"RAND(\"\"\"&RAND()", true},
    };
    for (const Case& c : cases) EXPECT_EQ(dag::mentions_call(c.text, kCalls, true), c.mentioned) << c.text;
    EXPECT_TRUE(dag::mentions_call("=GRAND(1)", kCalls, false));
}

TEST(Dag, SolverGoalKinds) {
    struct Case {
        const char* text;
        SolveKind kind;
    } cases[] = {
        {"=solve(A1, 0, B1)", SolveKind::Solve},
        {"=Minimize(A1, B1)", SolveKind::Minimize},
        {"=Maximize(A1, B1)", SolveKind::Maximize},
        {"MAXIMIZE(A1,B1)", SolveKind::Maximize},
        {"=SOLVE(A1,0,B1)+1", SolveKind::None},
        {"=SUM(A1)", SolveKind::None},
        {"=SOLVE(", SolveKind::None},
        {"=A1", SolveKind::None},
    };
    for (const Case& c : cases) EXPECT_EQ(solver_goal_kind(c.text), c.kind) << c.text;
    EXPECT_EQ(solve_kind_from_name(""), SolveKind::None);
    EXPECT_EQ(solve_kind_from_name("MiNiMiZe"), SolveKind::Minimize);
}

TEST(Dag, NestedGoals) {
    struct Case {
        const char* text;
        bool nested;
    } cases[] = {
        {"SOLVE(A1, 0, B1)", false},
        {"SOLVE(A1, 0, B1)+1", true},
        {"SUM(1, minimize(A1, B1))", true},
        {"-Maximize(A1, B1)", true},
        {"(SOLVE(A1,0,B1))%", true},
        {"IF(A1>SOLVE(A1,0,B1), 1, 2)", true},
        {"SUM(A1:A3)*2", false},
        {"A1", false},
    };
    for (const Case& c : cases) {
        auto tree = formula::parse(c.text);
        ASSERT_TRUE(tree) << c.text;
        EXPECT_EQ(contains_nested_goal(*tree), c.nested) << c.text;
    }
}

// The dependents map as "covered cell -> readers", sorted.
std::map<std::string, std::vector<std::string>> dependents_of(const DataTable& sheet) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [cell, readers] : sheet.graph.dependents) {
        EXPECT_FALSE(readers.empty()) << "an empty set is kept for " << name_of(cell);
        out[name_of(cell)] = names(readers);
    }
    return out;
}

TEST(Dag, RegistrationKeepsDependentsAndLargeRangeSets) {
    // An op registers a formula text, or unregisters the cell (no text).
    struct Op {
        const char* cell;
        std::optional<const char*> text;
    };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::map<std::string, std::vector<std::string>> dependents;
        std::vector<std::string> large;
        std::vector<std::string> volatile_cells;
    };
    const Case cases[] = {
        {"single reference", {{"B1", "=A1+1"}}, {{"A1", {"B1"}}}, {}, {}},
        {"range of three", {{"C1", "=SUM(A1:A3)"}}, {{"A1", {"C1"}}, {"A2", {"C1"}}, {"A3", {"C1"}}}, {}, {}},
        {"replaced formula drops its old sets",
         {{"C1", "=SUM(A1:A3)"}, {"C1", "=B1"}},
         {{"B1", {"C1"}}},
         {},
         {}},
        {"two readers of one cell, one leaves",
         {{"B1", "=A1"}, {"C1", "=A1*2"}, {"B1", std::nullopt}},
         {{"A1", {"C1"}}},
         {},
         {}},
        {"whole column is large", {{"B1", "=SUM(A:A)"}}, {}, {"B1"}, {}},
        {"1,001 cells are large", {{"B1", "=SUM(A1:A1001)"}}, {}, {"B1"}, {}},
        {"large and small references together",
         {{"C1", "=SUM(A:A)+B2"}},
         {{"B2", {"C1"}}},
         {"C1"},
         {}},
        {"large formula replaced by a small one", {{"B1", "=SUM(A:A)"}, {"B1", "=A1"}}, {{"A1", {"B1"}}}, {}, {}},
        {"other sheet makes no dependents", {{"B1", "=Sheet2!A1+Sheet2!A1:A5000"}}, {}, {}, {}},
        {"volatile and back", {{"B1", "=NOW()"}, {"C1", "=RAND()+A1"}, {"B1", "=1"}}, {{"A1", {"C1"}}}, {}, {"C1"}},
        {"unregister forgets volatile and large",
         {{"B1", "=RAND()+SUM(A:A)"}, {"B1", std::nullopt}},
         {},
         {},
         {}},
        {"formula that does not compile keeps its graph entries", {{"B1", "=A1+"}}, {{"A1", {"B1"}}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable sheet = make_sheet();
        for (const Op& op : c.ops) {
            Cell cell = at(op.cell);
            if (op.text) {
                sheet.set_formula(cell.row, cell.col, *op.text);
            } else {
                sheet.recalc.pending_recalc.insert(cell);
                sheet.unregister_formula(cell.row, cell.col);
                EXPECT_FALSE(sheet.graph.precedents.count(cell));
                EXPECT_FALSE(sheet.recalc.pending_recalc.count(cell));
                EXPECT_EQ(sheet.graph.formulas.get(cell.row, cell.col), nullptr);
            }
        }
        EXPECT_EQ(dependents_of(sheet), c.dependents);
        EXPECT_EQ(names(sheet.graph.large_range_formulas), sorted(c.large));
        EXPECT_EQ(names(sheet.graph.volatile_cells), sorted(c.volatile_cells));
    }
}

TEST(Dag, RegistrationRecordsReferencesAndPrograms) {
    DataTable sheet = make_sheet();
    sheet.set_formula(0, 1, "=SUM(A1:A1000)");
    EXPECT_EQ(sheet.graph.dependents.size(), 1000u);
    EXPECT_TRUE(sheet.graph.large_range_formulas.empty());
    ASSERT_NE(sheet.graph.formulas.get(0, 1), nullptr);

    sheet.set_formula(0, 2, "=Sheet2!A1");
    ASSERT_EQ(sheet.graph.precedents.at(Cell{0, 2}).size(), 1u);
    EXPECT_EQ(sheet.graph.precedents.at(Cell{0, 2})[0].sheet, std::optional<std::string>("Sheet2"));

    sheet.set_formula(0, 3, "=1+2");
    EXPECT_TRUE(sheet.graph.precedents.at(Cell{0, 3}).empty());  // kept although empty

    sheet.set_formula(0, 4, "=A1+");
    EXPECT_TRUE(sheet.graph.precedents.count(Cell{0, 4}));
    EXPECT_EQ(sheet.graph.formulas.get(0, 4), nullptr);

    // Registering leaves pending sets and texts to the caller.
    EXPECT_TRUE(sheet.recalc.pending_recalc.empty());
    EXPECT_TRUE(sheet.content.cell_texts->empty());
}

TEST(Dag, CompileFailureLeavesOneDebugLine) {
    std::vector<std::string> records;
    platform::log::Level saved = platform::log::level();
    platform::log::set_level(platform::log::Level::Debug);
    platform::log::set_sink([&](std::string_view r) { records.emplace_back(r); });
    DataTable sheet = make_sheet();
    sheet.set_formula(2, 1, "=1+");
    sheet.set_formula(3, 1, "=1+2");
    platform::log::set_sink(nullptr);
    platform::log::set_level(saved);
    std::vector<std::string> mine;
    for (const auto& r : records)
        if (r.find("datatable::dag") != std::string::npos) mine.push_back(r);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_NE(mine[0].find("formula compile error at (2, 1): "), std::string::npos) << mine[0];
    EXPECT_NE(mine[0].find(" [kind=Parse]"), std::string::npos) << mine[0];
}

TEST(Dag, CellsPastThirtyTwoBitsNeverTakeAnotherCellsProgram) {
    DataTable sheet = make_sheet();
    sheet.set_formula(3, 0, "=1+1");
    const uint64_t far = (uint64_t{1} << 32) + 3;  // narrowed, it would be row 3
    sheet.set_formula(far, 0, "=2+2");
    EXPECT_TRUE(sheet.graph.precedents.count(Cell{far, 0}));
    ASSERT_NE(sheet.graph.formulas.get(3, 0), nullptr);
    EXPECT_EQ(sheet.graph.formulas.get(3, 0)->source, "1+1");
    sheet.unregister_formula(far, 0);
    EXPECT_NE(sheet.graph.formulas.get(3, 0), nullptr);
    EXPECT_EQ(sheet.graph.formulas.size(), 1u);
}

// Formulas by cell name; the ordered set is `set`, or every formula.
struct OrderCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> formulas;
    std::vector<const char*> set;
    std::vector<std::vector<std::string>> levels;  // each level sorted
    std::vector<std::string> cyclic;
};

TEST(Dag, FullOrderLevelsAndCycles) {
    const OrderCase cases[] = {
        {"chain", {{"A2", "=A1+1"}, {"A3", "=A2+1"}, {"A4", "=A3*2"}}, {}, {{"A2"}, {"A3"}, {"A4"}}, {}},
        {"diamond", {{"B1", "=A1"}, {"C1", "=B1"}, {"D1", "=B1+C1"}}, {}, {{"B1"}, {"C1"}, {"D1"}}, {}},
        {"independent cells share a level", {{"B1", "=A1"}, {"B2", "=A2"}, {"B3", "=7"}}, {}, {{"B1", "B2", "B3"}}, {}},
        {"duplicate references give two edges", {{"A1", "=1"}, {"B1", "=A1+A1"}}, {}, {{"A1"}, {"B1"}}, {}},
        {"self reference is cyclic", {{"A1", "=A1+1"}, {"B1", "=2"}}, {}, {{"B1"}}, {"A1"}},
        {"covering range is cyclic",
         {{"A5", "=SUM(A1:A10)"}, {"A6", "=A5"}, {"A1", "=3"}},
         {},
         {{"A1"}},
         {"A5", "A6"}},
        {"whole column covering itself is cyclic", {{"A3", "=SUM(A:A)"}}, {}, {}, {"A3"}},
        {"two-cell cycle and a reader",
         {{"A1", "=B1"}, {"B1", "=A1"}, {"C1", "=A1"}, {"D1", "=E1"}},
         {},
         {{"D1"}},
         {"A1", "B1", "C1"}},
        {"large range reaches into the set by scanning",
         {{"A5", "=1"}, {"B1", "=SUM(A1:A2000)"}},
         {},
         {{"A5"}, {"B1"}},
         {}},
        {"whole column reaches into the set",
         {{"A7", "=1"}, {"A9", "=A7"}, {"B1", "=SUM(A:A)"}},
         {},
         {{"A7"}, {"A9"}, {"B1"}},
         {}},
        {"other sheet gives no edge", {{"A1", "=1"}, {"B1", "=Sheet2!A1"}}, {}, {{"A1", "B1"}}, {}},
        {"only edges inside the set", {{"B1", "=A1"}, {"C1", "=B1"}, {"A1", "=1"}}, {"A1", "C1"}, {{"A1", "C1"}}, {}},
        {"formula that does not compile still orders", {{"A1", "=1"}, {"B1", "=A1+"}}, {}, {{"A1"}, {"B1"}}, {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable sheet = make_sheet();
        CellSet set;
        for (const auto& [cell, text] : c.formulas) {
            sheet.set_formula(at(cell).row, at(cell).col, text);
            if (c.set.empty()) set.insert(at(cell));
        }
        for (const char* cell : c.set) set.insert(at(cell));

        RecalcOrder order = dag::full_order(sheet.graph.precedents, set);
        std::vector<std::vector<std::string>> levels;
        for (const auto& level : order.levels) levels.push_back(names(level));
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(names(order.cyclic), sorted(c.cyclic));

        AffectedOrder flat = dag::affected_order(sheet.graph.precedents, set);
        std::vector<std::string> concatenated;
        for (const auto& level : levels) concatenated.insert(concatenated.end(), level.begin(), level.end());
        EXPECT_EQ(names(flat.order), sorted(concatenated));
        EXPECT_EQ(names(flat.cyclic), sorted(c.cyclic));
    }
}

TEST(Dag, LevelsFollowTheSetAndTheOrderCellsBecomeFree) {
    // A1..A8 are free at once; B(i) reads A(i) and becomes free when A(i)
    // is taken, so the second level lists the B cells in the order of the
    // first level.
    DataTable sheet = make_sheet();
    CellSet set;
    for (uint64_t r = 0; r < 8; ++r) {
        sheet.set_formula(r, 0, "=1");
        sheet.set_formula(r, 1, "=A" + std::to_string(r + 1));
        set.insert(Cell{r, 0});
        set.insert(Cell{r, 1});
    }
    std::vector<Cell> first;
    for (const Cell& c : set)
        if (c.col == 0) first.push_back(c);
    RecalcOrder order = dag::full_order(sheet.graph.precedents, set);
    ASSERT_EQ(order.levels.size(), 2u);
    EXPECT_EQ(order.levels[0], first);
    ASSERT_EQ(order.levels[1].size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(order.levels[1][i], (Cell{first[i].row, 1}));
}

// A set of more formulas than one block of the ordering walks: chains of
// ten down column B, each reading the input beside it and crossing the
// blocks' edges, two cells reading the whole column (one of them looked up
// cell by cell), and a two-cell cycle with a reader. Each chain's k-th cell
// is on level k, in row order, the column's readers on the level after, and
// the cycle and its reader are cyclic; a shuffled set gives the same levels.
TEST(Dag, ALargeSetOrdersAsItsChainsGive) {
    DataTable sheet = make_sheet();
    constexpr uint64_t kRows = 70'000;
    for (uint64_t r = 0; r < kRows; ++r) {
        const std::string row = std::to_string(r + 1);
        sheet.set_formula(r, 1, r % 10 == 0 ? "=A" + row : "=B" + std::to_string(r) + "+A" + row);
    }
    sheet.set_formula(0, 3, "=SUM(B:B)");
    sheet.set_formula(5, 3, "=SUM(B1:B70000)");
    sheet.set_formula(0, 4, "=F1");
    sheet.set_formula(0, 5, "=E1");
    sheet.set_formula(1, 4, "=E1+1");
    std::vector<std::vector<Cell>> want(11);
    for (uint64_t r = 0; r < kRows; ++r) want[r % 10].push_back(Cell{r, 1});
    want[10] = {Cell{0, 3}, Cell{5, 3}};
    const std::vector<Cell> cyclic = {Cell{0, 4}, Cell{0, 5}, Cell{1, 4}};
    const auto sorted_cells = [](std::vector<Cell> cells) {
        std::sort(cells.begin(), cells.end(), [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        return cells;
    };

    std::vector<Cell> in_order;
    for (const auto& [cell, refs] : sheet.graph.precedents) in_order.push_back(cell);
    RecalcOrder order = dag::full_order(sheet.graph.precedents, std::span<const Cell>(in_order));
    EXPECT_EQ(order.levels, want);
    EXPECT_EQ(sorted_cells(order.cyclic), cyclic);

    std::vector<Cell> shuffled = in_order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(89));
    RecalcOrder again = dag::full_order(sheet.graph.precedents, std::span<const Cell>(shuffled));
    ASSERT_EQ(again.levels.size(), want.size());
    for (size_t l = 0; l < want.size(); ++l) EXPECT_EQ(sorted_cells(again.levels[l]), want[l]) << l;
    EXPECT_EQ(sorted_cells(again.cyclic), cyclic);
}

TEST(Dag, AffectedOrderPutsPrecedentsFirst) {
    DataTable sheet = make_sheet();
    sheet.set_formula(0, 1, "=A1");   // B1
    sheet.set_formula(0, 2, "=B1");   // C1
    sheet.set_formula(0, 3, "=C1+B1");  // D1
    CellSet set{Cell{0, 3}, Cell{0, 1}, Cell{0, 2}};
    AffectedOrder flat = dag::affected_order(sheet.graph.precedents, set);
    ASSERT_EQ(flat.order.size(), 3u);
    EXPECT_EQ(name_of(flat.order[0]), "B1");
    EXPECT_EQ(name_of(flat.order[1]), "C1");
    EXPECT_EQ(name_of(flat.order[2]), "D1");
}

TEST(Dag, LargeRangeDependentsContainTheCell) {
    DataTable sheet = make_sheet();
    sheet.set_formula(0, 1, "=SUM(A:A)");          // B1
    sheet.set_formula(0, 2, "=SUM(A1:A5000)");     // C1
    sheet.set_formula(0, 3, "=SUM(B1:B5000)");     // D1
    sheet.set_formula(0, 4, "=SUM(Sheet2!A1:A5000)");  // E1: no own-sheet range
    EXPECT_EQ(names(sheet.graph.large_range_formulas), sorted({"B1", "C1", "D1"}));

    CellSet visited;
    EXPECT_EQ(names(dag::large_range_dependents(at("A100"), visited, sheet.graph.precedents,
                                                sheet.graph.large_range_formulas)),
              sorted({"B1", "C1"}));
    EXPECT_EQ(names(dag::large_range_dependents(at("A9000"), visited, sheet.graph.precedents,
                                                sheet.graph.large_range_formulas)),
              sorted({"B1"}));
    visited.insert(at("B1"));
    EXPECT_EQ(names(dag::large_range_dependents(at("A100"), visited, sheet.graph.precedents,
                                                sheet.graph.large_range_formulas)),
              sorted({"C1"}));
}

TEST(Dag, DependentSolverCellsMarksTransitively) {
    DataTable sheet = make_sheet();
    auto put = [&](const char* cell, const char* text) {
        sheet.set_cell_text(at(cell).row, at(cell).col, text);
        sheet.set_formula(at(cell).row, at(cell).col, text);
    };
    put("B1", "=A1+1");
    put("C1", "=SUM(B:B)");
    put("D1", "=SOLVE(C1, 0, A1)");
    put("E1", "=Z9");
    sheet.dependent_solver_cells(at("A1"));
    EXPECT_EQ(names(sheet.recalc.pending_recalc), sorted({"B1", "C1", "D1"}));
    EXPECT_EQ(names(sheet.recalc.pending_solver_goals), sorted({"D1"}));
}

// The flat map against a node map under many adds and erases on a small
// patch of cells, so probe runs collide, wrap and are shifted back on every
// erase: every cell is found exactly when the node map has it, with its
// value, and iteration lists each entry once.
TEST(Dag, DenseCellMapMatchesANodeMapUnderAddsAndErases) {
    DenseCellMap<uint64_t> flat;
    CellKeyed<uint64_t> node;
    std::mt19937_64 gen(11);
    for (int step = 0; step < 200'000; ++step) {
        const Cell c{gen() % 40, gen() % 30};
        switch (gen() % 4) {
            case 0:
            case 1: {
                const uint64_t v = gen();
                flat[c] = v;
                node[c] = v;
                break;
            }
            case 2: EXPECT_EQ(flat.erase(c), node.erase(c)); break;
            default: {
                auto it = flat.find(c);
                if (it != flat.end()) {
                    flat.erase(it);
                    node.erase(c);
                }
            }
        }
        if (step % 5'000 == 0 || step == 199'999) {
            ASSERT_EQ(flat.size(), node.size());
            for (uint64_t r = 0; r < 40; ++r) {
                for (uint64_t k = 0; k < 30; ++k) {
                    const Cell q{r, k};
                    auto n = node.find(q);
                    ASSERT_EQ(flat.count(q), n == node.end() ? 0u : 1u) << step;
                    if (n != node.end()) EXPECT_EQ(flat.at(q), n->second);
                }
            }
            CellSet listed;
            for (const auto& [cell, value] : flat) {
                EXPECT_TRUE(listed.insert(cell).second);
                EXPECT_EQ(node.at(cell), value);
            }
        }
    }
}

// Taking a whole array of entries at once gives the map adding them one by
// one gives: the same entries in the same order, the first of a repeated
// cell holding, every cell found, and later adds and erases behaving alike.
TEST(Dag, DenseCellMapTakesAnArrayAsAddingEachInTurnWould) {
    std::mt19937_64 gen(5);
    for (const size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{300}, size_t{5'000}}) {
        std::vector<std::pair<Cell, uint64_t>> entries;
        for (size_t i = 0; i < n; ++i) entries.emplace_back(Cell{gen() % 90, gen() % 9}, gen());
        DenseCellMap<uint64_t> added;
        for (const auto& [cell, v] : entries) added.try_emplace(cell, v);
        DenseCellMap<uint64_t> taken;
        taken[Cell{1'000, 1'000}] = 1;  // replaced, not kept
        taken.assign_distinct(entries);
        ASSERT_EQ(taken.size(), added.size()) << n;
        EXPECT_TRUE(std::equal(taken.begin(), taken.end(), added.begin(), added.end())) << n;
        EXPECT_EQ(taken.count(Cell{1'000, 1'000}), 0u);
        for (const auto& [cell, v] : entries) EXPECT_EQ(taken.at(cell), added.at(cell)) << n;
        for (int step = 0; step < 2'000; ++step) {
            const Cell c{gen() % 100, gen() % 10};
            if (gen() % 2) {
                const uint64_t v = gen();
                EXPECT_EQ(taken.try_emplace(c, v).second, added.try_emplace(c, v).second);
            } else {
                EXPECT_EQ(taken.erase(c), added.erase(c));
            }
        }
        EXPECT_TRUE(std::equal(taken.begin(), taken.end(), added.begin(), added.end())) << n;
    }
}

// The waiting cells' set against a standard set under random inserts,
// erases and emptyings (small and large, so both ways of emptying the index
// run): membership, size, each cell listed once, and the order of adding
// kept apart from erases.
TEST(Dag, FlatCellSetMatchesANodeSetUnderInsertsErasesAndClears) {
    FlatCellSet flat;
    CellSet node;
    std::mt19937_64 gen(23);
    for (int step = 0; step < 200'000; ++step) {
        const Cell c{gen() % 50, gen() % 40};
        const uint64_t what = gen() % 100;
        if (what < 55) {
            EXPECT_EQ(flat.insert(c).second, node.insert(c).second) << step;
        } else if (what < 99) {
            EXPECT_EQ(flat.erase(c), node.erase(c)) << step;
        } else if (gen() % 20 == 0) {
            flat.clear();
            node.clear();
        }
        if (step % 4'000 == 0 || step == 199'999) {
            ASSERT_EQ(flat.size(), node.size()) << step;
            for (uint64_t r = 0; r < 50; ++r)
                for (uint64_t k = 0; k < 40; ++k)
                    ASSERT_EQ(flat.count(Cell{r, k}), node.count(Cell{r, k})) << step;
            CellSet listed;
            for (const Cell& cell : flat) {
                EXPECT_TRUE(listed.insert(cell).second) << step;
                EXPECT_TRUE(node.count(cell)) << step;
            }
            EXPECT_EQ(listed.size(), node.size()) << step;
        }
    }
    // Without erases the cells stay in the order they were added.
    FlatCellSet ordered;
    std::vector<Cell> added;
    for (uint64_t i = 0; i < 3'000; ++i) {
        const Cell c{(i * 7919) % 2'000, i % 3};
        if (ordered.insert(c).second) added.push_back(c);
    }
    EXPECT_EQ(std::vector<Cell>(ordered.begin(), ordered.end()), added);
}

// A cell's readers: each once, in the order added, the first without a list.
TEST(Dag, ReaderListKeepsEachReaderOnceInOrder) {
    ReaderList readers;
    EXPECT_TRUE(readers.empty());
    readers.add(Cell{1, 0});
    readers.add(Cell{1, 0});  // the same formula's second reference
    EXPECT_EQ(readers.size(), 1u);
    readers.add(Cell{2, 0});
    readers.add(Cell{3, 0});
    readers.add(Cell{3, 0});
    EXPECT_EQ(std::vector<Cell>(readers.begin(), readers.end()),
              (std::vector<Cell>{Cell{1, 0}, Cell{2, 0}, Cell{3, 0}}));
    ReaderList copy = readers;
    readers.erase(Cell{2, 0});
    EXPECT_EQ(std::vector<Cell>(readers.begin(), readers.end()), (std::vector<Cell>{Cell{1, 0}, Cell{3, 0}}));
    EXPECT_EQ(copy.size(), 3u);
    readers.erase(Cell{1, 0});
    readers.erase(Cell{3, 0});
    EXPECT_TRUE(readers.empty());
    readers.erase(Cell{9, 9});
    EXPECT_TRUE(readers.empty());
}

// An input edited again and again reaches the same set over the same graph:
// the kept ordering is reused, and a changed formula makes a new one.
TEST(Dag, KeptOrderingHoldsOnlyForTheSameSetAndShape) {
    DataTable sheet = make_sheet();
    sheet.set_formula(0, 1, "=A1+1");
    sheet.set_formula(0, 2, "=B1+1");
    sheet.set_formula(0, 3, "=A1*2");
    const CellSet set{at("B1"), at("C1"), at("D1")};
    OrderCache cache;
    RecalcOrder first = dag::full_order_cached(sheet.graph.precedents, sheet.graph.shape, set, cache);
    ASSERT_EQ(first.levels.size(), 2u);
    EXPECT_TRUE(cache.valid);
    RecalcOrder again = dag::full_order_cached(sheet.graph.precedents, sheet.graph.shape, set, cache);
    EXPECT_EQ(again.levels.size(), 2u);
    EXPECT_EQ(names(again.levels[1]), sorted({"C1"}));

    // D1 now reads C1: same set, new shape, three levels.
    const uint64_t shape = sheet.graph.shape;
    sheet.set_formula(0, 3, "=C1*2");
    EXPECT_NE(sheet.graph.shape, shape);
    RecalcOrder changed = dag::full_order_cached(sheet.graph.precedents, sheet.graph.shape, set, cache);
    ASSERT_EQ(changed.levels.size(), 3u);
    EXPECT_EQ(names(changed.levels[2]), sorted({"D1"}));

    // A smaller set over the same shape is ordered afresh.
    const CellSet two{at("B1"), at("C1")};
    RecalcOrder part = dag::full_order_cached(sheet.graph.precedents, sheet.graph.shape, two, cache);
    ASSERT_EQ(part.levels.size(), 2u);
    EXPECT_EQ(names(part.levels[0]), sorted({"B1"}));
}

// --- formulas filled down, registered by the full refresh ----------------

// Whether two programs are the same code over the same constants and texts.
::testing::AssertionResult same_program(const vm::Program& got, const vm::Program& want) {
    if (got.source != want.source) return ::testing::AssertionFailure() << "source " << got.source << " vs " << want.source;
    if (got.general != want.general || got.strings != want.strings || got.sheets != want.sheets)
        return ::testing::AssertionFailure() << "flags, texts or sheets of " << want.source;
    if (got.code.size() != want.code.size()) return ::testing::AssertionFailure() << "length of " << want.source;
    for (size_t i = 0; i < got.code.size(); ++i) {
        const vm::Instr& a = got.code[i];
        const vm::Instr& b = want.code[i];
        const bool same = a.op == b.op && a.flag == b.flag && a.col_abs == b.col_abs && a.small == b.small &&
                          a.index == b.index && a.cmp[0] == b.cmp[0] && a.cmp[1] == b.cmp[1] && a.row == b.row &&
                          a.col == b.col && a.row1 == b.row1 && a.col1 == b.col1 &&
                          std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
        if (!same) return ::testing::AssertionFailure() << "instruction " << i << " of " << want.source;
    }
    return ::testing::AssertionSuccess();
}

struct FilledCase {
    const char* name;
    const char* first;  // the formula of C1, filled down to C40
    // Rows (1-based) typed with `other` instead of the filled text, and
    // rows left empty.
    std::vector<int> other_rows;
    const char* other = "";
    std::vector<int> empty_rows = {};
};

void PrintTo(const FilledCase& c, std::ostream* os) { *os << c.name; }

class FilledDown : public ::testing::TestWithParam<FilledCase> {};

// Each row's text is what filling C1 down gives; the full refresh must
// register it exactly as typing it alone does: the same program, the same
// references and readers, the same value.
TEST_P(FilledDown, TheRefreshRegistersEachRowAsItsOwnTextCompiled) {
    const FilledCase& c = GetParam();
    constexpr int kRows = 40;
    testing::TypedSheet s;
    s.type("D1", "7");
    for (int r = 1; r <= kRows; ++r) {
        s.type("A" + std::to_string(r), std::to_string(r));
        s.type("B" + std::to_string(r), std::to_string(10 * r));
    }
    std::map<int, std::string> texts;
    for (int r = 1; r <= kRows; ++r) {
        if (std::find(c.empty_rows.begin(), c.empty_rows.end(), r) != c.empty_rows.end()) continue;
        const bool other = std::find(c.other_rows.begin(), c.other_rows.end(), r) != c.other_rows.end();
        texts[r] = other ? formula::shift_formula(c.other, r - 1, 0) : formula::shift_formula(c.first, r - 1, 0);
        s.type("C" + std::to_string(r), texts[r]);
    }
    testing::drain(*s.queue, s.table);
    std::map<int, std::string> typed_values;
    for (const auto& [r, text] : texts) typed_values[r] = testing::value_in(s.table, "C" + std::to_string(r));

    s.table.refresh_formula_cache();
    const FormulaGraph& g = s.table.graph;
    size_t compiling = 0;
    for (const auto& [r, text] : texts) compiling += formula::compile(std::string_view(text).substr(1)).ok();
    EXPECT_EQ(g.formulas.size(), compiling) << c.name;
    for (const auto& [r, text] : texts) {
        const std::string cell = "C" + std::to_string(r);
        const std::string_view body = std::string_view(text).substr(1);
        auto compiled = formula::compile(body);
        const vm::Program* got = g.formulas.get(static_cast<uint32_t>(r - 1), 2);
        ASSERT_EQ(got != nullptr, compiled.ok()) << c.name << " " << cell;
        if (got) {
            EXPECT_TRUE(same_program(*got, *compiled)) << c.name << " " << cell;
        }
        auto refs = g.precedents.find(at(cell));
        ASSERT_NE(refs, g.precedents.end()) << c.name << " " << cell;
        EXPECT_EQ(refs->second, formula::value_references(body)) << c.name << " " << cell;
        EXPECT_EQ(testing::value_in(s.table, cell), typed_values[r]) << c.name << " " << cell;
    }
    // Readers: each cell of A and B is read by the rows whose own
    // references read its value, and by nothing else.
    for (int r = 1; r <= kRows; ++r) {
        for (const char* col : {"A", "B"}) {
            const std::string cell = col + std::to_string(r);
            std::vector<std::string> want;
            for (const auto& [fr, text] : texts)
                for (const FormulaRef& ref : formula::value_references(std::string_view(text).substr(1)))
                    if (!ref.sheet && ref.row0 <= uint64_t(r - 1) && uint64_t(r - 1) <= ref.row1 &&
                        ref.col0 <= at(cell).col && at(cell).col <= ref.col1 &&
                        (ref.row1 - ref.row0 + 1) * (ref.col1 - ref.col0 + 1) <= dag::kMaxExpandedCells)
                        want.push_back("C" + std::to_string(fr));
            auto dep = g.dependents.find(at(cell));
            std::vector<std::string> got = dep == g.dependents.end() ? std::vector<std::string>{} : names(dep->second);
            std::sort(want.begin(), want.end());
            want.erase(std::unique(want.begin(), want.end()), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << c.name << " readers of " << cell;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilledDown,
    ::testing::Values(
        FilledCase{"relative rows", "=A1*2+B1", {}},
        FilledCase{"absolute rows stay", "=$A$1*2+B1", {}},
        FilledCase{"a row anchor alone", "=A$1+B1-$D$1", {}},
        FilledCase{"a literal like the row number", "=A1+1", {}},
        FilledCase{"a text naming a cell", "=$A1&\"A1\"&B1", {}},
        FilledCase{"parentheses percent and powers", "=-(A1-B1)^2/4%", {}},
        FilledCase{"a comparison", "=A1>=B1/10", {}},
        FilledCase{"the cell above", "=C1+A2", {}},
        FilledCase{"a call reading its row", "=ROW(A1)*2+B1", {}},
        FilledCase{"a name that looks like a cell", "=LOG10(A1)+B1", {}},
        FilledCase{"a range", "=SUM(A1:B1)", {}},
        FilledCase{"another sheet", "=A1+Other!B1", {}},
        FilledCase{"a different formula breaks the run", "=A1*2+B1", {20, 21}, "=B1*3"},
        FilledCase{"a constant and a gap break the run", "=A1*2+B1", {12}, "=5", {30}},
        FilledCase{"a formula that does not compile", "=A1*2+B1", {8}, "=A1+*"},
        FilledCase{"every other row", "=A1*2+B1", {}, "", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
        FilledCase{"anchors over a gap", "=$A$1*2+B1-A$1", {}, "", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        FilledCase{"the cell above over a gap", "=C1+A2", {}, "", {5, 6, 7, 9}},
        FilledCase{"a call between two of a run", "=A1*2+B1", {10, 11}, "=SUM(A1:B1)", {12}},
        FilledCase{"a shift of some references only", "=A1*2+B1", {5, 7}, "=A1*2+B2", {6, 8}},
        FilledCase{"a text between two of a run", "=A1-B1", {9}, "=A1&\"x\"", {8, 10}}),
    [](const auto& info) { return testing::case_name(info.param.name); });

// The full refresh of a sheet builds the graph typing its formulas in sheet
// order builds: every precedents entry in the same order, each cell's
// readers in the same order, and the volatile, goal and large-range marks,
// for formulas of every kind side by side in long runs, and for a sheet of
// plain arithmetic only, large enough that its readers are gathered on the
// pool.
TEST(FilledDown, TheRefreshBuildsTheGraphTypingInSheetOrderBuilds) {
    const std::vector<std::string> every_kind = {
        "=A{r}*2+B{r}", "=NOW()*0+A{r}", "=\"NOW(\"&A{r}", "=A{r}&\"RAND(\"", "=SOLVE(A{r},B{r})",
        "=SUM(E1:E2000)+B{r}", "=A{r}+Other!B{r}", "=A{r}+*", "=rand()*0+B{r}", "=(A{r}-B{r})/2",
        "=MAXIMIZE(A{r})+1", "=A{r}*2+B{r}"};
    const std::vector<std::string> plain = {"=A{r}*2+B{r}", "=(A{r}-B{r})/2", "=A{r}&\"x\"", "=-A{r}^2+B1"};
    // More formulas than one task of the registration takes; the second
    // sheet more than a registration adds one by one.
    for (const auto& [kinds, rows] : {std::pair{every_kind, 1'100}, std::pair{plain, 3'000}}) {
        SCOPED_TRACE(rows);
        testing::TypedSheet s;
        for (int r = 1; r <= rows; ++r) {
            std::string text = kinds[(r / 7 + r % 3) % kinds.size()];
            for (size_t p; (p = text.find("{r}")) != std::string::npos;) text.replace(p, 3, std::to_string(r));
            s.type("A" + std::to_string(r), std::to_string(r % 17));
            s.type("B" + std::to_string(r), std::to_string(r % 5));
            s.type("C" + std::to_string(r), text);
            if (r % 11 == 0) s.type("D" + std::to_string(r), "=C" + std::to_string(r) + "-C" + std::to_string(r - 1));
        }
        testing::drain(*s.queue, s.table);
        const auto snapshot = [](const FormulaGraph& g) {
            std::vector<std::pair<Cell, std::vector<FormulaRef>>> precedents(g.precedents.begin(), g.precedents.end());
            std::map<std::pair<uint64_t, uint64_t>, std::vector<Cell>> readers;
            for (const auto& [cell, list] : g.dependents) readers[{cell.row, cell.col}].assign(list.begin(), list.end());
            std::vector<std::string> programs;
            for (const auto& [cell, refs] : precedents) {
                const vm::Program* program = g.formulas.get(uint32_t(cell.row), uint32_t(cell.col));
                programs.push_back(program ? program->source : "(none)");
            }
            return std::make_tuple(precedents, readers, names(g.volatile_cells), names(g.solver_goal_cells),
                                   names(g.large_range_formulas), programs);
        };
        // Typed cell by cell, each formula registers as it is entered, in sheet
        // order; the refresh registers them all again at once.
        const auto typed = snapshot(s.table.graph);
        s.table.refresh_formula_cache();
        const auto refreshed = snapshot(s.table.graph);
        EXPECT_EQ(std::get<0>(refreshed).size(), std::get<0>(typed).size());
        EXPECT_TRUE(std::get<0>(refreshed) == std::get<0>(typed));
        EXPECT_TRUE(std::get<1>(refreshed) == std::get<1>(typed));
        EXPECT_EQ(std::get<2>(refreshed), std::get<2>(typed));
        EXPECT_EQ(std::get<3>(refreshed), std::get<3>(typed));
        EXPECT_EQ(std::get<4>(refreshed), std::get<4>(typed));
        EXPECT_EQ(std::get<5>(refreshed), std::get<5>(typed));
        if (kinds == every_kind) {
            EXPECT_FALSE(std::get<2>(typed).empty());
            EXPECT_FALSE(std::get<3>(typed).empty());
            EXPECT_FALSE(std::get<4>(typed).empty());
        }
    }
}

// A run registered by the refresh behaves as typed formulas do: an edit
// inside it, a row inserted through it and their undo.
TEST(FilledDown, ARefreshedRunFollowsEditsRowInsertsAndUndo) {
    constexpr int kRows = 40;
    testing::TypedSheet s;
    for (int r = 1; r <= kRows; ++r) {
        s.type("A" + std::to_string(r), std::to_string(r));
        s.type("B" + std::to_string(r), std::to_string(10 * r));
        s.type("C" + std::to_string(r), formula::shift_formula("=A1*2+B1", r - 1, 0));
    }
    testing::drain(*s.queue, s.table);
    s.table.refresh_formula_cache();
    auto c_value = [&](int r) { return testing::value_in(s.table, "C" + std::to_string(r)); };
    ASSERT_EQ(c_value(10), "120");

    s.type("A10", "100");  // an input of the run
    s.type("C11", "=A11*3");  // a member of the run replaced
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(c_value(10), "300");
    EXPECT_EQ(c_value(11), "33");
    EXPECT_EQ(c_value(12), "144");

    s.table.view.cursor = at("C15");
    s.table.view.selection_anchor.reset();
    s.table.insert_row_above();
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::text_in(s.table, "C15"), std::nullopt);
    EXPECT_EQ(testing::text_in(s.table, "C16"), "=A16*2+B16");
    EXPECT_EQ(c_value(16), "180");
    EXPECT_EQ(c_value(41), "480");
    s.type("A16", "1");
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(c_value(16), "152");

    s.table.undo();  // A16
    s.table.undo();  // the row
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(testing::text_in(s.table, "C15"), "=A15*2+B15");
    EXPECT_EQ(c_value(15), "180");
    EXPECT_EQ(c_value(40), "480");
    s.table.undo();  // C11
    s.table.undo();  // A10
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(c_value(10), "120");
    EXPECT_EQ(c_value(11), "132");
    // And a second refresh over the edited sheet gives the same values.
    s.table.refresh_formula_cache();
    for (int r = 1; r <= kRows; ++r) EXPECT_EQ(c_value(r), std::to_string(12 * r)) << r;
}

// Every formula's value, evaluated afresh from the sheet's texts typed one
// by one into a new sheet, against the values the sheet shows.
::testing::AssertionResult shows_what_its_texts_give(DataTable& t, const char* step) {
    std::vector<std::pair<Cell, std::string>> texts(t.content.cell_texts->begin(), t.content.cell_texts->end());
    std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
        return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
    });
    testing::TypedSheet fresh;
    for (const auto& [cell, text] : texts) {
        if (enter_cell_text(fresh.table, cell.row, cell.col, text))
            return ::testing::AssertionFailure() << step << ": typing failed at " << cell.row << "," << cell.col;
    }
    testing::drain(*fresh.queue, fresh.table);
    for (const auto& [cell, text] : texts) {
        if (text.empty() || text.front() != '=') continue;
        const std::string want = fresh.table.stored_value_text(cell.row, cell.col);
        const std::string got = t.stored_value_text(cell.row, cell.col);
        if (got != want)
            return ::testing::AssertionFailure() << step << ": " << text << " at " << cell.row << "," << cell.col
                                                 << " shows " << got << ", typed afresh " << want;
    }
    return ::testing::AssertionSuccess();
}

// A column with a formula on every other row, reading its own row and the
// next, a column reading it on every row, and a filled-down chain: rows
// inserted through them and across their ends, undone and redone, leave
// every formula showing what its text typed afresh gives.
// A refresh of a column long enough to be registered in many runs: a
// filled-down run broken by calls, anchors, a text that does not compile,
// a constant and gaps, some of them on the rows where one run ends and
// the next begins. Every row is registered as typing it alone registers
// it: its program, its references, its readers, its value.
TEST(FilledDown, ALongColumnRefreshedInRunsRegistersEachRowAsTyped) {
    constexpr int kRows = 3 * 1024 + 300;
    testing::TypedSheet s;
    std::map<int, std::string> texts;
    for (int r = 1; r <= kRows; ++r) {
        const std::string row = std::to_string(r);
        s.type("A" + row, std::to_string(r % 97));
        s.type("B" + row, std::to_string(r % 13));
        std::string text = "=A" + row + "*2+B" + row;
        if (r % 300 == 0) text = "=SUM(A" + row + ":B" + row + ")";
        if (r % 277 == 0) text = "=$A$1+B" + row;
        if (r == 1024 || r == 2049) text = "=A" + row + "+*";
        if (r == 1025 || r == 3072) text = "=5";
        if (r == 2048 || r % 700 == 0) continue;
        texts[r] = text;
        s.type("C" + row, text);
    }
    testing::drain(*s.queue, s.table);
    std::map<int, std::string> typed_values;
    for (const auto& [r, text] : texts) typed_values[r] = testing::value_in(s.table, "C" + std::to_string(r));

    s.table.refresh_formula_cache();
    testing::drain(*s.queue, s.table);
    const FormulaGraph& g = s.table.graph;
    size_t compiling = 0;
    // Readers each cell should have, from every formula's own references.
    std::map<std::pair<uint64_t, uint64_t>, std::vector<uint64_t>> want_readers;
    for (const auto& [r, text] : texts) {
        const std::string cell = "C" + std::to_string(r);
        const std::string_view body = std::string_view(text).substr(1);
        auto compiled = formula::compile(body);
        compiling += compiled.ok();
        const vm::Program* got = g.formulas.get(static_cast<uint32_t>(r - 1), 2);
        ASSERT_EQ(got != nullptr, compiled.ok()) << cell;
        if (got) ASSERT_TRUE(same_program(*got, *compiled)) << cell;
        auto refs = g.precedents.find(at(cell));
        ASSERT_NE(refs, g.precedents.end()) << cell;
        ASSERT_EQ(refs->second, formula::references(body)) << cell;
        ASSERT_EQ(testing::value_in(s.table, cell), typed_values[r]) << cell;
        for (const FormulaRef& ref : refs->second)
            for (uint64_t rr = ref.row0; rr <= ref.row1; ++rr)
                for (uint64_t cc = ref.col0; cc <= ref.col1; ++cc) {
                    auto& readers = want_readers[{rr, cc}];
                    if (readers.empty() || readers.back() != uint64_t(r - 1)) readers.push_back(uint64_t(r - 1));
                }
    }
    EXPECT_EQ(g.formulas.size(), compiling);
    EXPECT_EQ(g.precedents.size(), texts.size());
    EXPECT_EQ(g.dependents.size(), want_readers.size());
    for (const auto& [at_cell, rows] : want_readers) {
        auto dep = g.dependents.find(Cell{at_cell.first, at_cell.second});
        ASSERT_NE(dep, g.dependents.end()) << at_cell.first << "," << at_cell.second;
        std::vector<uint64_t> got;
        for (const Cell& reader : dep->second) got.push_back(reader.row);
        ASSERT_EQ(got, rows) << "readers of " << at_cell.first << "," << at_cell.second << ", in registration order";
    }
}

// A refresh of thousands of formulas gathers their readers all at once
// rather than formula by formula. Over references chosen to tangle them
// (a cell read twice by one formula, ranges overlapping their neighbours'
// and reaching rows further down before the rows above are read, one block
// read by every tenth formula, a formula reading its own cell, other
// sheets, whole columns and oversized ranges, text that does not parse),
// the dependents are those typing each formula in sheet order leaves: the
// same cells in the same order, each with the same readers in the same
// order. The rebuilt index then follows edits as the typed one does.
TEST(FilledDown, ARefreshGathersEveryReaderAsTypingInSheetOrderAddsThem) {
    const std::vector<std::string> kinds = {
        "=A{r}+A{r}",       "=A{r}+B{r}+A{r}",       "=SUM(A{r}:B{r+2})",  "=SUM($A$1:$B$3)*2",
        "=C{r}+1",          "=Other!A{r}+B{r}",      "=SUM(A:A)+B{r}",     "=SUM(A1:A1001)+A{r}",
        "=A{r}+*",          "=D{r+1}+A{r+40}",       "=SUM(B{r+6}:A{r})",  "=A{r}*2+B{r}",
        "=A{r}*2+B{r}",     "=A{r}*2+B{r}",          "=SUM(A{r}:A{r+1})-B{r+3}"};
    constexpr int kRows = 1'500;  // two formulas a row: past what is gathered formula by formula
    testing::TypedSheet s;
    const auto fill = [](std::string text, int r) {
        for (const auto& [mark, shift] : std::vector<std::pair<std::string, int>>{
                 {"{r+40}", 40}, {"{r+6}", 6}, {"{r+3}", 3}, {"{r+2}", 2}, {"{r+1}", 1}, {"{r}", 0}}) {
            for (size_t p; (p = text.find(mark)) != std::string::npos;) text.replace(p, mark.size(), std::to_string(r + shift));
        }
        return text;
    };
    for (int r = 1; r <= kRows; ++r) {
        const std::string row = std::to_string(r);
        s.type("A" + row, std::to_string(r % 23));
        s.type("B" + row, std::to_string(r % 7));
        s.type("C" + row, fill(kinds[(r * 7 + r / 5) % kinds.size()], r));
        s.type("D" + row, r % 10 == 0 ? "=SUM($A$1:$B$3)+C" + row : fill(kinds[(r * 3 + 1) % kinds.size()], r));
    }
    testing::drain(*s.queue, s.table);
    const auto dependents_in_order = [](const FormulaGraph& g) {
        std::vector<std::pair<Cell, std::vector<Cell>>> out;
        for (const auto& [cell, readers] : g.dependents) out.emplace_back(cell, std::vector<Cell>(readers.begin(), readers.end()));
        return out;
    };
    const auto typed = dependents_in_order(s.table.graph);
    ASSERT_GT(s.table.graph.precedents.size(), 2'048u);

    s.table.refresh_formula_cache();
    testing::drain(*s.queue, s.table);
    const auto refreshed = dependents_in_order(s.table.graph);
    ASSERT_EQ(refreshed.size(), typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
        ASSERT_EQ(refreshed[i].first, typed[i].first) << "entry " << i;
        ASSERT_EQ(refreshed[i].second, typed[i].second) << "readers of entry " << i;
    }
    for (const auto& [cell, readers] : typed) ASSERT_TRUE(s.table.graph.dependents.contains(cell));
    EXPECT_FALSE(s.table.graph.dependents.contains(at("Z9")));
    EXPECT_TRUE(shows_what_its_texts_give(s.table, "refreshed"));

    // Edits reach the readers through the rebuilt index, and retyped
    // formulas leave it as they leave a typed one.
    s.type("A2", "100");
    s.type("B3", "50");
    s.type("A1", "7");
    s.type("C12", "=A700*3");
    s.type("D30", "=B1");
    s.type("A41", "");
    testing::drain(*s.queue, s.table);
    EXPECT_TRUE(shows_what_its_texts_give(s.table, "edited"));
}

TEST(FilledDown, RowsInsertedThroughAlternateRowsShowWhatTheirTextsGive) {
    constexpr int kRows = 30;
    testing::TypedSheet s;
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        s.type("A" + n, n);
        s.type("B" + n, std::to_string(10 * r));
        if (r % 2 == 1) s.type("C" + n, "=A" + n + "*2+B" + std::to_string(r + 1));
        s.type("D" + n, "=C" + n + "+A" + n);
        s.type("E" + n, r == 1 ? "=A1" : "=E" + std::to_string(r - 1) + "+A" + n);
    }
    testing::drain(*s.queue, s.table);
    s.table.refresh_formula_cache();
    ASSERT_TRUE(shows_what_its_texts_give(s.table, "refreshed"));
    ASSERT_EQ(testing::value_in(s.table, "C11"), "142");

    const char* at_rows[] = {"C11", "C12", "A1", "E30"};
    for (const char* where : at_rows) {
        s.table.view.cursor = at(where);
        s.table.view.selection_anchor.reset();
        s.table.insert_row_above();
        testing::drain(*s.queue, s.table);
        ASSERT_TRUE(shows_what_its_texts_give(s.table, where));
    }
    s.type("A5", "100");
    testing::drain(*s.queue, s.table);
    ASSERT_TRUE(shows_what_its_texts_give(s.table, "an input retyped"));
    for (int i = 0; i < 5; ++i) {
        s.table.undo();
        testing::drain(*s.queue, s.table);
        ASSERT_TRUE(shows_what_its_texts_give(s.table, "undone"));
    }
    EXPECT_EQ(testing::value_in(s.table, "C11"), "142");
    for (int i = 0; i < 5; ++i) {
        s.table.redo();
        testing::drain(*s.queue, s.table);
        ASSERT_TRUE(shows_what_its_texts_give(s.table, "redone"));
    }
    s.table.refresh_formula_cache();
    EXPECT_TRUE(shows_what_its_texts_give(s.table, "refreshed again"));
}


// --- ordering against the edges it comes from ------------------------------

std::string dag_test_key(Cell c) { return std::to_string(c.row) + "," + std::to_string(c.col); }

// Column letters of a zero-based column.
std::string dag_test_letters(uint64_t col) {
    std::string out;
    for (uint64_t c = col + 1; c > 0; c = (c - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (c - 1) % 26));
    return out;
}

// The levels of `set` worked out one cell at a time from its own-sheet
// references: a cell with no precedent in the set is on level 0, any other
// one past its latest precedent's; a cell on or behind a cycle gets none.
std::pair<std::vector<std::vector<std::string>>, std::vector<std::string>> dag_test_levels(
    const PrecedentMap& precedents, const std::vector<Cell>& set) {
    const size_t n = set.size();
    std::vector<std::vector<size_t>> before(n);
    for (size_t x = 0; x < n; ++x) {
        auto it = precedents.find(set[x]);
        if (it == precedents.end()) continue;
        for (const FormulaRef& ref : it->second) {
            if (ref.sheet) continue;
            for (size_t p = 0; p < n; ++p)
                if (ref.row0 <= set[p].row && set[p].row <= ref.row1 && ref.col0 <= set[p].col && set[p].col <= ref.col1)
                    before[x].push_back(p);
        }
    }
    std::vector<int> level(n, -1);
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t x = 0; x < n; ++x) {
            if (level[x] >= 0) continue;
            int at_level = 0;
            bool known = true;
            for (size_t p : before[x]) {
                if (level[p] < 0) known = false;
                at_level = std::max(at_level, level[p] + 1);
            }
            if (!known) continue;
            level[x] = at_level;
            moved = true;
        }
    }
    std::vector<std::vector<std::string>> levels;
    std::vector<std::string> cyclic;
    for (size_t x = 0; x < n; ++x) {
        if (level[x] < 0) {
            cyclic.push_back(dag_test_key(set[x]));
            continue;
        }
        if (levels.size() <= static_cast<size_t>(level[x])) levels.resize(level[x] + 1);
        levels[level[x]].push_back(dag_test_key(set[x]));
    }
    for (auto& l : levels) std::sort(l.begin(), l.end());
    std::sort(cyclic.begin(), cyclic.end());
    return {levels, cyclic};
}

// Random sheets of formulas in a few columns (two of them past the first
// 16,384) reading each other, plain inputs, small and large ranges, their
// own rows and the rows just past a column's first and last formula. The
// set ordered is every formula in registration order, the same missing its
// last one, and random parts in random order; each ordering has the levels
// its edges give.
TEST(Dag, LevelsAreThoseTheEdgesGiveForRandomSheets) {
    ASSERT_EQ(formula::references("XFE3"), (std::vector<FormulaRef>{FormulaRef{std::nullopt, 2, 16384, 2, 16384}}));
    const uint64_t formula_cols[] = {0, 1, 3, 16384, 16390};
    const uint64_t read_cols[] = {0, 1, 2, 3, 5, 16384, 16390};
    std::mt19937 rng(87);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        DataTable sheet = make_sheet();
        const int count = 5 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) {
            const Cell cell{4 + rng() % 30, formula_cols[rng() % std::size(formula_cols)]};
            std::string text = "=1";
            const int terms = 1 + static_cast<int>(rng() % 3);
            for (int t = 0; t < terms; ++t) {
                const std::string col = dag_test_letters(read_cols[rng() % std::size(read_cols)]);
                const uint64_t row = 1 + rng() % 40;
                switch (rng() % 8) {
                    case 0: text += "+SUM(" + col + std::to_string(row) + ":" + col + std::to_string(row + 2) + ")"; break;
                    case 1: text += "+SUM(" + col + "1:" + col + "3000)"; break;
                    case 2: text += "+SUM(" + col + ":" + col + ")"; break;
                    default: text += "+" + col + std::to_string(row); break;
                }
            }
            sheet.set_formula(cell.row, cell.col, text);
        }
        std::vector<Cell> in_order;
        for (const auto& [cell, refs] : sheet.graph.precedents) in_order.push_back(cell);
        std::vector<Cell> part = in_order;
        std::shuffle(part.begin(), part.end(), rng);
        part.resize(1 + rng() % part.size());
        std::vector<Cell> all_but_last(in_order.begin(), in_order.end() - 1);
        for (const std::vector<Cell>* set : {&in_order, &all_but_last, &part}) {
            RecalcOrder order = dag::full_order(sheet.graph.precedents, std::span<const Cell>(*set));
            std::vector<std::vector<std::string>> levels;
            for (const auto& level : order.levels) {
                levels.emplace_back();
                for (const Cell& c : level) levels.back().push_back(dag_test_key(c));
                std::sort(levels.back().begin(), levels.back().end());
            }
            std::vector<std::string> cyclic;
            for (const Cell& c : order.cyclic) cyclic.push_back(dag_test_key(c));
            std::sort(cyclic.begin(), cyclic.end());
            const auto want = dag_test_levels(sheet.graph.precedents, *set);
            EXPECT_EQ(levels, want.first);
            EXPECT_EQ(cyclic, want.second);

            OrderCache cache;
            RecalcOrder cached = dag::full_order_cached(sheet.graph.precedents, sheet.graph.shape,
                                                        std::span<const Cell>(*set), cache);
            ASSERT_EQ(cached.levels.size(), order.levels.size());
            for (size_t l = 0; l < cached.levels.size(); ++l) EXPECT_EQ(cached.levels[l], order.levels[l]);
        }
    }
}

// A filled-down run reading the inputs beside it, a chain down the next
// column reading the run, and cells reading the run's first and last rows
// and the rows just past them: refreshed, every formula shows what typing
// its text afresh gives, and again after an input and a run cell change.
TEST(Dag, RefreshedRunAndTheCellsAtItsEndsShowWhatTheirTextsGive) {
    testing::TypedSheet s;
    for (int r = 1; r <= 30; ++r) {
        const std::string row = std::to_string(r);
        s.type("A" + row, std::to_string(r % 11));
        s.type("B" + row, std::to_string(r % 5));
    }
    for (int r = 3; r <= 30; ++r) {
        const std::string row = std::to_string(r);
        s.type("C" + row, "=A" + row + "*2+B" + row);
        s.type("D" + row, r == 3 ? "=C3" : "=D" + std::to_string(r - 1) + "+C" + row);
    }
    s.type("B1", "=C3+C30");
    s.type("B2", "=C2+C31+D2");
    s.type("E1", "=SUM(C3:C30)-D30");
    s.type("E2", "=D30*2+B1");
    const auto refreshed = [&](const char* step) {
        testing::drain(*s.queue, s.table);
        s.table.refresh_formula_cache();
        testing::drain(*s.queue, s.table);
        return shows_what_its_texts_give(s.table, step);
    };
    ASSERT_TRUE(refreshed("refreshed"));
    EXPECT_EQ(testing::value_in(s.table, "E1"), "0");
    EXPECT_EQ(testing::value_in(s.table, "B1"), "25");
    s.type("A30", "100");
    s.type("C3", "=A3*3");
    EXPECT_TRUE(refreshed("an input and a run cell changed"));
}

}  // namespace
}  // namespace datatable
