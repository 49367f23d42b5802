// Financial and solver formulas typed into a sheet through the commit path.
// Financial formulas recalculate like any other; a goal (SOLVE, MINIMIZE,
// MAXIMIZE) waits until the solver is asked to run it, and then runs on a
// snapshot of the sheet's typed texts, as a background solve does.
#include "datatable/editing/commit.h"
#include "datatable/render/grid_utilities.h"
#include "datatable/render/solver_dimming.h"
#include "datatable/tests/settled_sheet.h"
#include "formula-vm/functions/solve.h"
#include "formula-vm/functions/solve/result.h"
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <atomic>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using testing::at;
namespace solve = functions::solve;

struct SolverSheetSheet : testing::SettledSheet {
    sheetcore::Value value(std::string_view a1) const {
        const auto it = table.content.cell_values->find(at(a1));
        return it == table.content.cell_values->end() ? sheetcore::Value::blank() : it->second;
    }
    double number(std::string_view a1) const {
        const sheetcore::Value v = value(a1);
        EXPECT_TRUE(v.is_number()) << a1 << " holds " << table.stored_value_text(at(a1).row, at(a1).col);
        return v.is_number() ? v.as_number() : std::nan("");
    }

    // The goal in the cell run on a copy of the typed texts, the own sheet
    // named Sheet1.
    std::string solve_goal(std::string_view a1, const solve::CancelFlag& cancel = nullptr) const {
        EXPECT_TRUE(table.recalc.pending_solver_goals.count(at(a1))) << a1;
        auto snapshot = std::make_shared<solve::SolverSnapshot>();
        for (const auto& [cell, text] : *table.content.cell_texts) {
            snapshot->insert(std::nullopt, cell.row, cell.col, text);
            snapshot->insert("Sheet1", cell.row, cell.col, text);
        }
        functions::EvalContext ctx;
        ctx.reader = solve::snapshot_reader(snapshot);
        ctx.sheet_name = "Sheet1";
        const std::string& text = table.content.cell_texts->at(at(a1));
        auto parsed = formula::parse(std::string_view(text).substr(1));
        if (!parsed.ok()) return "Parse:" + parsed.error().message;
        const auto& call = parsed.value().get<formula::Expr::Call>();
        const auto flag = cancel ? cancel : std::make_shared<std::atomic<bool>>(false);
        const auto r = solve::evaluate(functions::dispatch_name(call.name), call.args, ctx, flag);
        return (r.is_ok() ? "Ok:" : "Err:") + r.text;
    }

    // The goal run the way its run button runs it: in the background on a
    // copy of the sheet, landed at the anchor and spilled below it.
    SolverSheetSheet& run_goal(std::string_view a1) {
        table.run_solver_goal(at(a1));
        testing::drain(*queue, table);
        return *this;
    }
};

solve::SolverResult result_of(const std::string& shown) {
    EXPECT_EQ(shown.rfind("Ok:", 0), 0u) << shown;
    const auto parsed = solve::parse_solver_result(shown.size() > 3 ? shown.substr(3) : shown);
    EXPECT_TRUE(parsed.has_value()) << shown;
    return parsed.value_or(solve::SolverResult{});
}

TEST(SheetFinancial, TypedFormulasRecalculate) {
    SolverSheetSheet s;
    const char* values[] = {"-10000", "2750", "4250", "3250", "2750"};
    const char* dates[] = {"2008-01-01", "2008-03-01", "2008-10-30", "2009-02-15", "2009-04-01"};
    for (int i = 0; i < 5; ++i) {
        s.type("A" + std::to_string(i + 1), values[i]);
        s.type("B" + std::to_string(i + 1), dates[i]);
    }
    s.type("E1", "-1000").type("E2", "1100").type("F1", "2023-01-01").type("F2", "2024-01-01");
    s.type("G1", "0").type("G2", "365").type("H1", "2023-01-01").type("H2", "45292");
    s.type("C1", "=XIRR(A1:A5, B1:B5)");
    s.type("D1", "=PMT(0.05/12, 360, 200000)").type("D2", "=IPMT(0.01, 2, 12, 1000, 0, 1)");
    s.type("D3", "=RATE(12, -100, 1000)").type("D4", "=NPER(0, 0, 100)").type("D5", "=XNPV(1, E1:E2, F1:F2)");
    s.type("D6", "=XNPV(1, E1:E2, G1:G2)").type("D7", "=XNPV(0.1, E1:E2, H1:H2)");
    s.type("D8", "=PMT(0.01, 12, 1000, 1/0)").type("D9", "=IPMT(0.01, 1, 12, 1000, 0, 1)");
    s.type("D10", "=RATE(10, 0, -100, 200)").type("D11", "=RATE(12, 100, 1000)");

    EXPECT_NEAR(s.number("C1"), 0.37336253351883, 1e-9);
    // -1073.64324602427796... in 50-digit arithmetic.
    EXPECT_EQ(s.number("D1"), -1073.643246024278);
    EXPECT_EQ(s.number("D2"), -9.120309022986717);
    // The root of 1000*(1+r)^12 - 100*((1+r)^12 - 1)/r is 0.0292285407691336945...
    EXPECT_NEAR(s.number("D3"), 0.0292285407691336945, 2e-17);
    EXPECT_EQ(s.shown("D4"), "#DIV/0!");
    EXPECT_EQ(s.number("D5"), -450);
    EXPECT_EQ(s.number("D6"), -450);
    EXPECT_EQ(s.shown("D7"), "#VALUE!");
    EXPECT_EQ(s.shown("D8"), "#DIV/0!");
    EXPECT_EQ(s.number("D9"), 0);
    EXPECT_NEAR(s.number("D10"), std::pow(2.0, 0.1) - 1, 1e-10);
    EXPECT_EQ(s.shown("D11"), "#NUM!");

    // A changed cash flow reaches the formulas that read it.
    s.type("E2", "1500");
    EXPECT_EQ(s.number("D5"), -250);
}

TEST(SheetSolver, GoalSeek) {
    SolverSheetSheet s;
    s.type("A1", "0").type("B1", "=A1*2").type("C1", "=SOLVE(B1, 10)");
    s.type("A2", "0").type("B2", "=A2^2").type("C2", "=SOLVE(B2, 2e24, A2, 0, 2e12)");
    s.type("B3", "=(A3>0.3)*2-1").type("C3", "=SOLVE(B3, 0, A3, 0, 1)");
    s.type("B4", "3").type("C4", "=SOLVE(B4, 1)").type("B5", "=7").type("C5", "=SOLVE(B5, 1)");
    s.type("C6", "=SOLVE(B1, 10, A1, 1)").type("B7", "=A1+A7*2").type("C7", "=SOLVE(B7, 8)");
    EXPECT_EQ(s.solve_goal("C1"), "Ok:5");
    EXPECT_EQ(s.solve_goal("C2"), "Ok:1414213562373.095");
    EXPECT_EQ(s.solve_goal("C3"), "Err:#NUM!");
    EXPECT_EQ(s.solve_goal("C4"), "Err:#VALUE!");
    EXPECT_EQ(s.solve_goal("C5"), "Err:#REF!");
    EXPECT_EQ(s.solve_goal("C6"), "Ok:5");
    EXPECT_EQ(s.solve_goal("C7"), "Ok:4");
    // The sheet itself never changes.
    EXPECT_EQ(s.shown("A1"), "0");
    EXPECT_EQ(s.number("B1"), 0);
}

TEST(SheetSolver, Optimisation) {
    SolverSheetSheet s;
    s.type("A1", "0").type("B1", "=(A1-3)^2").type("C1", "=A1<=1");
    s.type("D1", "=MINIMIZE(B1, A1, Z1, \"nlp\")").type("D2", "=MINIMIZE(B1, A1, C1, \"nlp\")");
    s.type("F1", "1").type("F2", "1").type("G1", "=3*F1+2*F2");
    s.type("H1", "=F1+F2<=4").type("H2", "=F1+3*F2<=6").type("H3", "=F1>=0").type("H4", "=F2>=0");
    s.type("D3", "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")").type("D4", "=MAXIMIZE(G1, F1:F2, H1:H4)");
    s.type("B5", "=(Sheet1!A1-3)^2").type("D5", "=MINIMIZE(B5, A1)");
    s.type("B6", "7").type("D6", "=MINIMIZE(B6, A1)").type("D7", "=MINIMIZE(B1, A1, Z1, \"auto\", \"up\")");
    s.type("B8", "=((A1-7)^2)^0.5").type("D8", "=MINIMIZE(B8, A1, Z1, \"evo\")");
    s.type("B9", "=MINIMIZE(B1, A1)").type("B10", "=(LEN(B9)-10)^2+(A1-2)^2").type("D10", "=MINIMIZE(B10, A1)");

    EXPECT_NEAR(result_of(s.solve_goal("D1")).values.at(0), 3, 1e-4);
    const auto bound = result_of(s.solve_goal("D2"));
    EXPECT_NEAR(bound.values.at(0), 1.00020, 1e-5);
    EXPECT_NEAR(bound.objective, 3.9992, 1e-4);
    const char* lp = "Ok:__SOLVER_RESULT__:1.20000000000000000e1:4.00000000000000000e0,0.00000000000000000e0";
    EXPECT_EQ(s.solve_goal("D3"), lp);
    EXPECT_EQ(s.solve_goal("D4"), lp);
    EXPECT_NEAR(result_of(s.solve_goal("D5")).values.at(0), 3, 1e-4);
    EXPECT_EQ(s.solve_goal("D6"), "Err:#VALUE!: objective cell must contain a formula (got literal value `7`)");
    EXPECT_EQ(s.solve_goal("D7"), "Err:#ARG!");
    EXPECT_NEAR(result_of(s.solve_goal("D8")).values.at(0), 7, 1e-3);
    // The objective's own solve is refused as circular.
    EXPECT_NEAR(result_of(s.solve_goal("D10")).values.at(0), 2, 1e-4);

    // A solve cancelled from outside ends with the cancellation.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(s.solve_goal("D2", flag), "Err:#CANCELLED!");
}

// Linear models typed into cells, solved by the run button: the anchor shows
// the objective at the vertex optimum and the decision values land below.
// Constraints may have decision cells on either side.
TEST(SheetSolver, LinearModelsReachTheirVertexOptimum) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> cells;
        const char* goal;
        double objective;
        std::vector<double> values;
    };
    const Case cases[] = {
        // max x2 with x1 <= 10 and x2 <= x1: (10, 10).
        {{{"G1", "=F2"}, {"H1", "=F1<=10"}, {"H2", "=F2<=F1"}}, "=MAXIMIZE(G1, F1:F2, H1:H2)", 10, {10, 10}},
        {{{"G1", "=F2"}, {"H1", "=F1<=10"}, {"H2", "=F2<=F1"}}, "=MAXIMIZE(G1, F1:F2, H1:H2, \"lp\")", 10, {10, 10}},
        // min x1 + 2 x2 with 2 x1 + x2 >= 3 + x2, x2 >= 1, x1 + x2 <= 5:
        // (1.5, 1).
        {{{"G1", "=F1+2*F2"}, {"H1", "=2*F1+F2>=3+F2"}, {"H2", "=F2>=1"}, {"H3", "=F1+F2<=5"}},
         "=MINIMIZE(G1, F1:F2, H1:H3)",
         3.5,
         {1.5, 1}},
        // min 2 x1 + 3 x2 + x3 with x1 + x2 + x3 = 10, x1 >= 2, x2 >= 3,
        // 0 <= x3 <= 4: (3, 3, 4).
        {{{"G1", "=2*F1+3*F2+F3"}, {"H1", "=F1+F2+F3=10"}, {"H2", "=F1>=2"}, {"H3", "=F2>=3"}, {"H4", "=F3<=4"},
          {"H5", "=F3>=0"}},
         "=MINIMIZE(G1, F1:F3, H1:H5)",
         19,
         {3, 3, 4}},
        // Demands near 1e8 beside costs of 0.001: min c.x with
        // x1 + 2 x2 >= 5e8, 3 x1 + x2 >= 6e8, x >= 0.
        {{{"G1", "=F1+3*F2"}, {"H1", "=F1+2*F2>=5e8"}, {"H2", "=3*F1+F2>=6e8"}, {"H3", "=F1>=0"}, {"H4", "=F2>=0"}},
         "=MINIMIZE(G1, F1:F2, H1:H4, \"lp\")",
         5e8,
         {5e8, 0}},
        {{{"G1", "=0.001*F1+0.003*F2"}, {"H1", "=F1+2*F2>=5e8"}, {"H2", "=3*F1+F2>=6e8"}, {"H3", "=F1>=0"},
          {"H4", "=F2>=0"}},
         "=MINIMIZE(G1, F1:F2, H1:H4)",
         5e5,
         {5e8, 0}},
        {{{"G1", "=2*F1+F2"}, {"H1", "=F1+2*F2>=5e8"}, {"H2", "=3*F1+F2>=6e8"}, {"H3", "=F1>=0"}, {"H4", "=F2>=0"}},
         "=MINIMIZE(G1, F1:F2, H1:H4, \"lp\")",
         4.6e8,
         {1.4e8, 1.8e8}},
        // Three constraints meet at the degenerate vertex (2/3, 2/3).
        {{{"G1", "=F1+F2"}, {"H1", "=F1+2*F2<=2"}, {"H2", "=2*F1+F2<=2"}, {"H3", "=3*F1+3*F2<=4"}, {"H4", "=F1>=0"},
          {"H5", "=F2>=0"}},
         "=MAXIMIZE(G1, F1:F2, H1:H5)",
         4.0 / 3,
         {2.0 / 3, 2.0 / 3}},
        // Rows of very different scales: 1e8 F1 >= 1e8 made the entries of
        // 0.05 F2 >= 0.05 look like rounding, and the model infeasible.
        {{{"G1", "=F1+F2"}, {"H1", "=1e8*F1>=1e8"}, {"H2", "=0.05*F2>=0.05"}},
         "=MINIMIZE(G1, F1:F2, H1:H2, \"lp\")",
         2,
         {1, 1}},
        {{{"G1", "=F1+F2"}, {"H1", "=1e8*F1>=1e8"}, {"H2", "=0.05*F2>=0.05"}},
         "=MINIMIZE(G1, F1:F2, H1:H2)",
         2,
         {1, 1}},
        // Costs far below 1 read as no cost at all, and the first vertex
        // met, the minimum F1 = 5, landed for the maximum.
        {{{"G1", "=1e-10*F1"}, {"H1", "=F1>=5"}, {"H2", "=F1<=10"}}, "=MAXIMIZE(G1, F1, H1:H2)", 1e-9, {10}},
        {{{"G1", "=1e-10*F1"}, {"H1", "=F1>=5"}, {"H2", "=F1<=10"}}, "=MAXIMIZE(G1, F1, H1:H2, \"lp\")", 1e-9, {10}},
        // A slope that only rounding leaves (5.6e-17) is no cost: the
        // objective is constant, not unbounded along F1 >= 0.
        {{{"G1", "=F1*0.1*3-F1*0.3"}, {"H1", "=F1>=0"}}, "=MAXIMIZE(G1, F1, H1, \"lp\")", 0, {0}},
        // Beale's model, on which the most negative cost cycles through
        // degenerate bases at the origin for ever: min -5/4 at (1, 0, 1, 0).
        {{{"G1", "=-0.75*F1+20*F2-0.5*F3+6*F4"}, {"H1", "=0.25*F1-8*F2-F3+9*F4<=0"},
          {"H2", "=0.5*F1-12*F2-0.5*F3+3*F4<=0"}, {"H3", "=F3<=1"}, {"H4", "=F1>=0"}, {"H5", "=F2>=0"},
          {"H6", "=F3>=0"}, {"H7", "=F4>=0"}},
         "=MINIMIZE(G1, F1:F4, H1:H7, \"lp\")",
         -1.25,
         {1, 0, 1, 0}},
        {{{"G1", "=-0.75*F1+20*F2-0.5*F3+6*F4"}, {"H1", "=0.25*F1-8*F2-F3+9*F4<=0"},
          {"H2", "=0.5*F1-12*F2-0.5*F3+3*F4<=0"}, {"H3", "=F3<=1"}, {"H4", "=F1>=0"}, {"H5", "=F2>=0"},
          {"H6", "=F3>=0"}, {"H7", "=F4>=0"}},
         "=MINIMIZE(G1, F1:F4, H1:H7)",
         -1.25,
         {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goal);
        SolverSheetSheet s;
        s.type("F1", "1").type("F2", "1").type("F3", "1");
        for (const auto& [a1, text] : c.cells) s.type(a1, text);
        s.type("A1", c.goal);
        s.run_goal("A1");
        // Within a few units of the last digit.
        auto near = [](double want) { return 1e-12 * std::max(1.0, std::fabs(want)); };
        EXPECT_NEAR(s.number("A1"), c.objective, near(c.objective));
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_NEAR(s.number("A" + std::to_string(i + 2)), c.values[i], near(c.values[i])) << "value " << i;
        }
        for (const char* f : {"F1", "F2", "F3"}) EXPECT_EQ(s.shown(f), "1") << "the decision cells keep their texts";
    }
}

// A curved constraint has no linear reading: the simplex refuses it, and the
// automatic mode meets it by the penalty search instead of at the wrong
// vertex x1 = 4.
TEST(SheetSolver, ACurvedConstraintIsNoLinearRow) {
    SolverSheetSheet s;
    s.type("G1", "=F1").type("H1", "=F1*F1>=4").type("H2", "=F1>=0");
    s.type("A1", "=MINIMIZE(G1, F1, H1:H2, \"lp\")");
    s.run_goal("A1");
    EXPECT_EQ(s.shown("A1"), "#VALUE!");
    s.type("B1", "=MINIMIZE(G1, F1, H1:H2)");
    s.run_goal("B1");
    EXPECT_NEAR(s.number("B2"), 2, 1e-3);
}

// An objective that is linear only where the linearity test probes it
// (=ABS(F1-5) on 0 <= F1 <= 10) has its optimum where the simplex's reading
// fails: the automatic mode searches on and finds F1 = 5, and the method
// "lp" refuses the model rather than land the vertex F1 = 10.
TEST(SheetSolver, AnObjectiveLinearOnlyWhereProbedIsNoLinearModel) {
    SolverSheetSheet s;
    s.type("G1", "=ABS(F1-5)").type("H1", "=F1>=0").type("H2", "=F1<=10");
    s.type("A1", "=MINIMIZE(G1, F1, H1:H2)");
    s.run_goal("A1");
    EXPECT_NEAR(s.number("A2"), 5, 1e-4);
    s.type("B1", "=MINIMIZE(G1, F1, H1:H2, \"lp\")");
    s.run_goal("B1");
    EXPECT_EQ(s.shown("B1"), "#VALUE!");
}

// A linear model without an optimum shows #NUM! at the anchor and spills
// nothing, whichever method was asked for; the penalty search is not left to
// walk off to the largest doubles and show them as the optimum. An objective
// that is linear only where the linearity test probes it still gets its
// optimum.
TEST(SheetSolver, AnUnboundedModelShowsNum) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> cells;
        const char* goal;
    };
    const Case unbounded[] = {
        {{{"G1", "=F1+F2"}, {"H1", "=F1-F2<=1"}, {"H2", "=F1>=0"}, {"H3", "=F2>=0"}}, "=MAXIMIZE(G1, F1:F2, H1:H3)"},
        {{{"G1", "=F1+F2"}, {"H1", "=F1-F2<=1"}, {"H2", "=F1>=0"}, {"H3", "=F2>=0"}},
         "=MAXIMIZE(G1, F1:F2, H1:H3, \"lp\")"},
        {{{"G1", "=F1-2*F2"}, {"H1", "=F1+F2>=2"}, {"H2", "=F2>=0"}}, "=MINIMIZE(G1, F1:F2, H1:H2)"},
        {{{"G1", "=F1+F2"}}, "=MINIMIZE(G1, F1:F2)"},
    };
    for (const Case& c : unbounded) {
        SCOPED_TRACE(c.goal);
        SolverSheetSheet s;
        for (const auto& [a1, text] : c.cells) s.type(a1, text);
        s.type("A1", c.goal);
        s.run_goal("A1");
        EXPECT_EQ(s.shown("A1"), "#NUM!");
        EXPECT_EQ(s.shown("A2"), "");
    }

    SolverSheetSheet s;
    s.type("G1", "=-ABS(F1-5)").type("A1", "=MAXIMIZE(G1, F1)");
    s.run_goal("A1");
    EXPECT_NEAR(s.number("A2"), 5, 1e-4);
    // Linear wherever it was probed, capped far out.
    s.type("G2", "=MIN(F1, 5e6)").type("B1", "=MAXIMIZE(G2, F1)");
    s.run_goal("B1");
    EXPECT_EQ(s.number("B1"), 5e6);
}

// A model that reads another sheet solves against that sheet's values, as
// the same formulas recalculate: the run in the background reads them too.
TEST(SheetSolver, AModelReadsOtherSheets) {
    SolverSheetSheet s;
    // Rates!B1 holds 5 and Rates!B2 holds 8.
    s.table.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
        [](std::string_view sheet, uint32_t row, uint32_t col) -> std::string {
            if (sheet != "Rates" || col != 1) return "";
            return row == 0 ? "5" : row == 1 ? "8" : "";
        });
    s.type("G1", "=(F1-Rates!B1)^2").type("H1", "=F2<=Rates!B2").type("G2", "=F2");
    s.type("A1", "=MINIMIZE(G1, F1)").type("B1", "=MAXIMIZE(G2, F2, H1)");
    s.type("C1", "=F3*2+Rates!B1").type("D1", "=SOLVE(C1, 11, F3)");
    s.run_goal("A1");
    s.run_goal("B1");
    s.run_goal("D1");
    EXPECT_NEAR(s.number("A2"), 5, 1e-4);
    EXPECT_NEAR(s.number("B2"), 8, 1e-9);
    EXPECT_EQ(s.shown("D1"), "3");
}

// A model over the rows of a loaded data set: the run reads those rows as
// the sheet's formulas do. The least-squares slope through the origin of
// (1, 2), (2, 4), (4, 9) is 46 / 21.
TEST(SheetSolver, AModelReadsTheLoadedRows) {
    SolverSheetSheet s;
    const std::vector<TextRow> rows = {{"1", "2"}, {"2", "4"}, {"4", "9"}};
    s.table.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("points", {"x", "y"}, rows)));
    s.type("E1", "0").type("F1", "=(B2-E1*A2)^2+(B3-E1*A3)^2+(B4-E1*A4)^2");
    EXPECT_EQ(s.shown("F1"), "101") << "the formula reads the rows";
    s.type("G1", "=MINIMIZE(F1, E1)");
    s.run_goal("G1");
    EXPECT_NEAR(s.number("G2"), 46.0 / 21, 1e-4);
}

// The same fit written with array arithmetic inside SUM, and a model over a
// SEQUENCE: the run evaluates them as the sheet shows them.
TEST(SheetSolver, AnArrayModelSolves) {
    SolverSheetSheet s;
    s.type("A2", "1").type("A3", "2").type("A4", "4").type("B2", "2").type("B3", "4").type("B4", "9");
    s.type("E1", "0").type("F1", "=SUM((B2:B4-E1*A2:A4)^2)").type("F2", "=SUM(SEQUENCE(3)*E1)-E1*6+(E1-4)^2");
    EXPECT_EQ(s.shown("F1"), "101");
    EXPECT_EQ(s.shown("F2"), "16");
    s.type("G1", "=MINIMIZE(F1, E1)").type("H1", "=MINIMIZE(F2, E1)");
    s.run_goal("G1");
    s.run_goal("H1");
    EXPECT_NEAR(s.number("G2"), 46.0 / 21, 1e-4);
    EXPECT_NEAR(s.number("H2"), 4, 1e-4);
}

// A model that reads a block its decision cells spill: at every trial point
// the block holds what its formula spills there, as the sheet would show
// it, and a block the decision cells do not reach reads as it stands. The
// run used to read the spilled cells as they stood before the solve (C4 of
// =SEQUENCE(3,1,F1,1) stayed 3, so (C4-10)^2 seemed constant at 49) and
// had no value at all for a block's anchor.
TEST(SheetSolver, AModelReadsTheBlocksItsDecisionCellsSpill) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> cells;
        const char* goal;
        double shown;                  // at the anchor: the objective, or SOLVE's root
        std::optional<double> value;   // the decision value below it
        double tolerance;
    };
    const Case cases[] = {
        // C4 = F1 + 2 meets 10 at F1 = 8.
        {{{"C2", "=SEQUENCE(3,1,F1,1)"}, {"G1", "=(C4-10)^2"}}, "=MINIMIZE(G1, F1)", 0, 8, 1e-4},
        {{{"C2", "=SEQUENCE(3,1,F1,1)"}, {"G1", "=(C2-10)^2"}}, "=MINIMIZE(G1, F1)", 0, 10, 1e-4},
        // ROW() in the block's formula is its anchor's row, 2: C4 = F1 + 4.
        {{{"C2", "=SEQUENCE(3,1,F1+ROW(),1)"}, {"G1", "=(C4-10)^2"}}, "=MINIMIZE(G1, F1)", 0, 6, 1e-4},
        {{{"C2", "=SEQUENCE(3,1,F1,1)"}, {"G1", "=C4*3"}}, "=SOLVE(G1, 30, F1)", 8, std::nullopt, 1e-9},
        // SUM(C2:C4) = 6 F1 under F1 <= 5: the simplex's vertex 30 at 5.
        {{{"B2", "1"}, {"B3", "2"}, {"B4", "3"}, {"C2", "=B2:B4*F1"}, {"G1", "=SUM(C2:C4)"}, {"H1", "=F1<=5"}},
         "=MAXIMIZE(G1, F1, H1)",
         30,
         5,
         1e-12},
        // The constraint reads the block: C4 = F1 + 2 <= 7.
        {{{"C2", "=SEQUENCE(3,1,F1,1)"}, {"G1", "=F1"}, {"H1", "=C4<=7"}}, "=MAXIMIZE(G1, F1, H1)", 5, 5, 1e-12},
        // Through a formula and a second block: E4 = 10 (2 F1 + 2) meets 100
        // at F1 = 4.
        {{{"D1", "=F1*2"}, {"C2", "=SEQUENCE(3,1,D1,1)"}, {"E2", "=C2:C4*10"}, {"G1", "=(E4-100)^2"}},
         "=MINIMIZE(G1, F1)",
         0,
         4,
         1e-4},
        // A block the decision cell does not reach, read at its anchor.
        {{{"C2", "=SEQUENCE(3,1,5,1)"}, {"G1", "=(F1-C2)^2"}}, "=MINIMIZE(G1, F1)", 0, 5, 1e-4},
        {{{"C2", "=SEQUENCE(3,1,5,1)"}, {"D1", "=C4+1"}, {"G1", "=(F1-D1)^2"}}, "=MINIMIZE(G1, F1)", 0, 8, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goal);
        SolverSheetSheet s;
        s.type("F1", "1");
        for (const auto& [a1, text] : c.cells) s.type(a1, text);
        s.type("A1", c.goal);
        s.run_goal("A1");
        EXPECT_NEAR(s.number("A1"), c.shown, c.tolerance);
        if (c.value) EXPECT_NEAR(s.number("A2"), *c.value, c.tolerance);
        EXPECT_EQ(s.shown("F1"), "1") << "the decision cell keeps its text";
    }
}

// The model's formulas answer ROW() and COLUMN() in their own cells, as the
// sheet shows them: the objective in G5, a cell it reads in H7, a constraint
// in H3 and a goal formula in G5. Each answered the goal's cell A1 instead,
// and every one of these landed 1 (or 10 for the goal seek).
TEST(SheetSolver, AModelsFormulasAnswerRowAndColumnInTheirOwnCells) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> cells;
        const char* goal;
        std::string_view shows;  // A1 or A2
        double value;
        double tolerance;
    };
    const Case cases[] = {
        {{{"G5", "=(F1-ROW())^2"}}, "=MINIMIZE(G5, F1)", "A2", 5, 1e-4},
        {{{"H7", "=ROW()"}, {"G5", "=(F1-H7)^2"}}, "=MINIMIZE(G5, F1)", "A2", 7, 1e-4},
        {{{"G5", "=F1"}, {"H3", "=F1<=COLUMN()"}}, "=MAXIMIZE(G5, F1, H3)", "A2", 8, 0},
        {{{"G5", "=F1*ROW()"}}, "=SOLVE(G5, 10, F1)", "A1", 2, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goal);
        SolverSheetSheet s;
        s.type("F1", "1");
        for (const auto& [a1, text] : c.cells) s.type(a1, text);
        s.type("A1", c.goal);
        s.run_goal("A1");
        EXPECT_NEAR(s.number(c.shows), c.value, c.tolerance);
    }
}

// One model's landed decision value feeds the next to its last digit: the
// spilled value is read as the number it is, not as the grid shows it.
TEST(SheetSolver, ALandedValueFeedsTheNextModelExactly) {
    SolverSheetSheet s;
    s.type("G1", "=F1").type("H1", "=3*F1<=1");
    s.type("A1", "=MAXIMIZE(G1, F1, H1, \"lp\")");
    s.run_goal("A1");
    ASSERT_EQ(s.number("A2"), 1.0 / 3);
    s.type("G2", "=J1").type("H2", "=J1>=A2*1e-13");
    s.type("B1", "=MINIMIZE(G2, J1, H2, \"lp\")");
    s.run_goal("B1");
    EXPECT_EQ(s.number("B2"), 1.0 / 3 * 1e-13);
}

// Goal seek on formulas whose values are all far below 1: the root is the
// value that meets the target, not the first point within 1e-10 of it. The
// start is taken as the root only when the formula there meets a target
// below 1 relative to its size (0 was shown for =A1*1e-13 against 5e-13),
// and residuals are compared by their signs, not by their product, which
// for residuals near 1e-170 rounds to 0 and read as a change of sign (the
// bracket [-1, 1] was taken for a root at 3, and 0 landed).
TEST(SheetSolver, GoalSeekOnSmallValues) {
    struct Case {
        const char* formula;
        const char* goal;
        std::optional<double> root;  // none: #VALUE!
    };
    const Case cases[] = {
        {"=A1*1e-12", "=SOLVE(B1, 5e-12)", 5},
        {"=A1*2.5e-11-1e-10", "=SOLVE(B1, 0)", 4},
        {"=A1*1e-12", "=SOLVE(B1, 3e-12, A1, 0, 10)", 3},
        {"=A1*1e-13", "=SOLVE(B1, 5e-13)", 5},
        {"=A1*1e-170", "=SOLVE(B1, 3e-170)", 3},
        {"=A1*1e-170", "=SOLVE(B1, 3e-170, A1, 0, 10)", 3},
        {"=A1*1e-170", "=SOLVE(B1, 3e-170, A1, -1, 1)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formula) + " " + c.goal);
        SolverSheetSheet s;
        s.type("A1", "0").type("B1", c.formula).type("C1", c.goal);
        s.run_goal("C1");
        if (c.root) {
            EXPECT_NEAR(s.number("C1"), *c.root, 1e-9);
        } else {
            EXPECT_EQ(s.shown("C1"), "#VALUE!");
        }
    }
}

// A decision or constraint range far beyond what the solver can search is
// refused with a message at the anchor instead of exhausting the machine's
// memory (B1:B200000 asked hundreds of gigabytes for the search's simplex).
TEST(SheetSolver, AnOversizedRangeIsRefused) {
    const struct {
        const char* goal;
        const char* shown;
    } cases[] = {
        {"=MINIMIZE(G1, B1:B200000)", "#NUM!: MINIMIZE takes at most 10000 decision cells (got 200000)"},
        {"=MAXIMIZE(G1, B1:XFD1048576)",
         "#NUM!: MAXIMIZE takes at most 10000 decision cells (got 17178820608)"},
        {"=MINIMIZE(G1, B1, H1:H1048576)", "#NUM!: MINIMIZE takes at most 10000 constraint cells (got 1048576)"},
        {"=MINIMIZE(G1, B1:B5000, Z1, \"evo\")",
         "#NUM!: MINIMIZE takes at most 1000 decision cells with the method evo (got 5000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goal);
        SolverSheetSheet s;
        s.type("G1", "=B1").type("A1", c.goal);
        s.run_goal("A1");
        EXPECT_EQ(s.shown("A1"), c.shown);
        EXPECT_EQ(s.shown("A2"), "");
    }
}

// A model built on another goal reads the objective that goal landed, as the
// sheet's own formulas do (K1 shows 24), rather than meeting that goal's
// formula as a solve inside a solve.
TEST(SheetSolver, AModelReadsAnotherGoalsLandedObjective) {
    SolverSheetSheet s;
    s.type("F1", "1").type("F2", "1").type("G1", "=3*F1+2*F2");
    s.type("H1", "=F1+F2<=4").type("H2", "=F1+3*F2<=6").type("H3", "=F1>=0").type("H4", "=F2>=0");
    s.type("J1", "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")");
    s.run_goal("J1");
    ASSERT_EQ(s.number("J1"), 12);
    s.type("K1", "=J1*2").type("L1", "=(E1-K1)^2").type("M1", "=MINIMIZE(L1, E1)");
    EXPECT_EQ(s.number("K1"), 24);
    s.run_goal("M1");
    EXPECT_NEAR(s.number("M2"), 24, 1e-4);
}

// A whole column in a model reads as far as the sheet's rows go, past a long
// run of empty cells, as the sheet's formulas read it.
TEST(SheetSolver, AWholeColumnReadsEveryRow) {
    SolverSheetSheet s;
    s.type("A1", "1").type("A100", "5").type("E1", "0").type("G1", "=(E1-SUM(A:A))^2");
    EXPECT_EQ(s.shown("G1"), "36");
    s.type("H1", "=MINIMIZE(G1, E1)");
    s.run_goal("H1");
    EXPECT_NEAR(s.number("H2"), 6, 1e-4);
}

// Goal seek on a monotone formula defined on one side only, from a start far
// from the root: the search does not stride over the root between the start
// and the edge of the formula's domain. A formula with no root in reach still
// shows #VALUE!.
TEST(SheetSolver, GoalSeekNearTheEdgeOfTheDomain) {
    struct Case {
        const char* start;
        const char* formula;
        const char* goal;
        const char* shown;
    };
    const Case cases[] = {
        {"100", "=SQRT(A1)", "=SOLVE(B1, 3)", "9"},
        {"100", "=LN(A1)", "=SOLVE(B1, 0)", "1"},
        {"500", "=SQRT(A1-20)", "=SOLVE(B1, 2)", "24"},
        {"100", "=SQRT(A1)", "=SOLVE(B1, -1)", "#VALUE!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        SolverSheetSheet s;
        s.type("A1", c.start).type("B1", c.formula).type("C1", c.goal);
        s.run_goal("C1");
        if (c.shown[0] == '#') {
            EXPECT_EQ(s.shown("C1"), c.shown);
        } else {
            EXPECT_NEAR(s.number("C1"), std::stod(c.shown), 1e-9);
        }
        EXPECT_EQ(s.shown("A1"), c.start) << "the variable cell keeps its text";
    }
}

// Goal seek from a start where the formula has no value (an empty variable
// cell under =LN(A1) or =1/A1): the points of each side are compared with
// one another, and the first with a value with the domain's edge next to
// the start, rather than with the start's missing value, which showed
// #VALUE! for every one of these. Roots from python's math.exp.
TEST(SheetSolver, GoalSeekFromOutsideTheDomain) {
    struct Case {
        const char* start;  // "" leaves the variable cell empty
        const char* formula;
        const char* goal;
        std::optional<double> root;  // none: #VALUE!
    };
    const Case cases[] = {
        {"", "=LN(A1)", "=SOLVE(B1, 2)", 7.38905609893065},
        {"-3", "=LN(A1)", "=SOLVE(B1, 0.5)", 1.6487212707001282},
        {"", "=1/A1", "=SOLVE(B1, 4)", 0.25},
        {"", "=1/A1", "=SOLVE(B1, -4)", -0.25},
        {"", "=SQRT(A1-5)", "=SOLVE(B1, 3)", 14},
        {"", "=SQRT(A1-5)", "=SOLVE(B1, 1)", 6},
        // The root e^-1000 is below the smallest double.
        {"", "=LN(A1)+1000", "=SOLVE(B1, 0)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formula) + " " + c.goal);
        SolverSheetSheet s;
        if (c.start[0] != '\0') s.type("A1", c.start);
        s.type("B1", c.formula).type("C1", c.goal);
        s.run_goal("C1");
        if (!c.root) {
            EXPECT_EQ(s.shown("C1"), "#VALUE!");
        } else {
            EXPECT_NEAR(s.number("C1"), *c.root, 1e-9 * std::max(1.0, std::fabs(*c.root)));
        }
        EXPECT_EQ(s.shown("A1"), c.start) << "the variable cell keeps its text";
    }
}

// An input of the model changed while its solve ran on a copy of the sheet:
// the result lands as the answer to the model as it was, and the goal stays
// unsolved (its pill amber, its readers faint) until it is solved again,
// rather than showing the old answer as the current one.
TEST(SheetSolver, AnInputChangedWhileTheSolveRunsLeavesTheGoalUnsolved) {
    SolverSheetSheet s;
    s.type("K1", "3").type("G1", "=F1").type("H1", "=F1<=K1");
    s.type("A1", "=MAXIMIZE(G1, F1, H1, \"lp\")").type("B1", "=A2*10");
    s.table.run_solver_goal(at("A1"));
    // Typed while the solve waits in the background; the queue then runs it
    // over the sheet as it was when the run was pressed.
    s.type("K1", "7");
    EXPECT_EQ(s.number("A2"), 3) << "the old model's answer lands";
    EXPECT_EQ(s.number("B1"), 30);
    EXPECT_TRUE(s.table.recalc.solving_cells.empty());
    EXPECT_TRUE(s.table.recalc.pending_solver_goals.count(at("A1"))) << "the goal is unsolved";
    // The goal, its decision value and the formula reading that are faint.
    const CellSet faint = render::cells_waiting_for_goals(s.table);
    for (const char* a1 : {"A1", "A2", "B1"}) EXPECT_TRUE(faint.count(at(a1))) << a1;
    EXPECT_FALSE(faint.count(at("K1")));

    s.run_goal("A1");
    EXPECT_EQ(s.number("A2"), 7);
    EXPECT_EQ(s.number("B1"), 70);
    EXPECT_FALSE(s.table.recalc.pending_solver_goals.count(at("A1")));
    // Unchanged meanwhile, a run leaves the goal solved.
    s.table.run_solver_goal(at("A1"));
    s.type("Z9", "unrelated");
    EXPECT_FALSE(s.table.recalc.pending_solver_goals.count(at("A1")));
}

// The formulas reading a goal's landed result keep reading it when the whole
// sheet is evaluated again (a row or column inserted or deleted, every
// formula rebuilt): they showed #VALUE!, having read the goal's formula text
// where its value belongs. The goals themselves are not solved again.
TEST(SheetSolver, AGoalsReadersKeepItsResultThroughAFullRefresh) {
    struct Step {
        const char* name;
        void (*run)(DataTable&);
    };
    const Step steps[] = {
        {"row inserted", [](DataTable& t) { (void)t.insert_blank_row(30); }},
        {"column deleted", [](DataTable& t) { (void)t.delete_cols_with_history({20}); }},
        {"formulas rebuilt", [](DataTable& t) { t.rebuild_formulas(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        SolverSheetSheet s;
        // max 3 F1 + 2 F2 on F1 + F2 <= 4, F1 + 3 F2 <= 6, F >= 0: 12 at
        // (4, 0). F3 * 2 = 7 at F3 = 3.5.
        s.type("F1", "1").type("F2", "1").type("G1", "=3*F1+2*F2");
        s.type("H1", "=F1+F2<=4").type("H2", "=F1+3*F2<=6").type("H3", "=F1>=0").type("H4", "=F2>=0");
        s.type("A1", "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")").type("B1", "=A1+1").type("B2", "=A2*10");
        s.type("G3", "=F3*2").type("C1", "=SOLVE(G3, 7)").type("D1", "=C1*2");
        s.run_goal("A1").run_goal("C1");
        ASSERT_EQ(s.number("B1"), 13);
        ASSERT_EQ(s.number("D1"), 7);

        step.run(s.table);
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.number("A1"), 12);
        EXPECT_EQ(s.number("A2"), 4);
        EXPECT_EQ(s.number("B1"), 13);
        EXPECT_EQ(s.number("B2"), 40);
        EXPECT_EQ(s.number("C1"), 3.5);
        EXPECT_EQ(s.number("D1"), 7);
    }
}

// A curved objective without a finite optimum shows #NUM! at the anchor and
// spills nothing: the penalty search followed it to the edge of the doubles
// and landed that as the answer (MAXIMIZE of =F1^2 showed 1.8e308 with F1 at
// 1.3e154). Bounded by a constraint, the same objective has its optimum.
TEST(SheetSolver, ACurvedObjectiveWithoutAnOptimumShowsNum) {
    struct Case {
        const char* objective;
        const char* goal;
    };
    const Case unbounded[] = {
        {"=F1^2", "=MAXIMIZE(G1, F1)"},
        {"=F1^2", "=MAXIMIZE(G1, F1, Z1, \"nlp\")"},
        {"=F1^3", "=MINIMIZE(G1, F1)"},
        {"=-F1^2", "=MINIMIZE(G1, F1)"},
        {"=EXP(F1)", "=MAXIMIZE(G1, F1)"},
        {"=LN(F1)", "=MAXIMIZE(G1, F1, H1)"},
        {"=F1^2+F2^2", "=MAXIMIZE(G1, F1:F2)"},
    };
    for (const Case& c : unbounded) {
        SCOPED_TRACE(std::string(c.objective) + " " + c.goal);
        SolverSheetSheet s;
        s.type("F1", "1").type("F2", "1").type("G1", c.objective).type("H1", "=F1>=1").type("B1", "=A2+1");
        s.type("A1", c.goal);
        s.run_goal("A1");
        EXPECT_EQ(s.shown("A1"), "#NUM!");
        EXPECT_EQ(s.shown("A2"), "");
        EXPECT_EQ(s.shown("F1"), "1") << "the decision cell keeps its text";
    }

    // max F1^2 on -1 <= F1 <= 5: F1 = 5, within the penalty's reach.
    SolverSheetSheet s;
    s.type("F1", "1").type("G1", "=F1^2").type("H1", "=F1<=5").type("H2", "=F1>=-1");
    s.type("A1", "=MAXIMIZE(G1, F1, H1:H2)");
    s.run_goal("A1");
    EXPECT_NEAR(s.number("A2"), 5, 1e-3);
    EXPECT_NEAR(s.number("A1"), 25, 1e-2);
}

// Rows and columns inserted or deleted keep what the goals' marks say: a goal
// waiting to be solved, or whose running solve the edit drops, still waits
// at its new place, and one whose model the edit reshapes (a decision or
// constraint range gaining or losing a cell) waits too. They all looked
// solved after the edit, their old results shown as current. A goal merely
// moved with its model stays solved; Undo and Redo give back each side's
// marks.
TEST(SheetSolver, InsertedAndDeletedRowsKeepTheGoalsUnsolvedMarks) {
    struct Case {
        const char* name;
        void (*before)(SolverSheetSheet&);
        void (*edit)(DataTable&);
        const char* goal;  // where the goal stands after the edit
        bool unsolved;
    };
    const Case cases[] = {
        {"input changed, row inserted below", [](SolverSheetSheet& s) { s.type("F1", "2"); },
         [](DataTable& t) { (void)t.insert_blank_row(30); }, "A1", true},
        {"input changed, row inserted above", [](SolverSheetSheet& s) { s.type("F1", "2"); },
         [](DataTable& t) { (void)t.insert_blank_row(0); }, "A2", true},
        {"solve running, row inserted below", [](SolverSheetSheet& s) { s.table.run_solver_goal(at("A1")); },
         [](DataTable& t) { (void)t.insert_blank_row(30); }, "A1", true},
        {"solved, row inserted above", [](SolverSheetSheet&) {}, [](DataTable& t) { (void)t.insert_blank_row(0); },
         "A2", false},
        {"solved, column deleted right of the model", [](SolverSheetSheet&) {},
         [](DataTable& t) { (void)t.delete_cols_with_history({20}); }, "A1", false},
        {"solved, row inserted inside the decision range", [](SolverSheetSheet&) {},
         [](DataTable& t) { (void)t.insert_blank_row(1); }, "A1", true},
        {"solved, a constraint's row deleted", [](SolverSheetSheet&) {},
         [](DataTable& t) { (void)t.delete_rows_with_history({3}); }, "A1", true},
        {"solved, a row of the objective's sum deleted", [](SolverSheetSheet&) {},
         [](DataTable& t) { (void)t.delete_rows_with_history({6}); }, "A1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverSheetSheet s;
        // max 3 F1 + 2 F2 + SUM(K1:K8) on F1 + F2 <= 4, F1 + 3 F2 <= 6,
        // F >= 0.
        s.type("F1", "1").type("F2", "1").type("K7", "5").type("G1", "=3*F1+2*F2+SUM(K1:K8)");
        s.type("H1", "=F1+F2<=4").type("H2", "=F1+3*F2<=6").type("H3", "=F1>=0").type("H4", "=F2>=0");
        s.type("A1", "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")");
        s.run_goal("A1");
        ASSERT_EQ(s.number("A1"), 17);
        ASSERT_TRUE(s.table.recalc.pending_solver_goals.empty());
        c.before(s);
        const bool was_unsolved = !s.table.unsolved_goals().empty();

        c.edit(s.table);
        testing::drain(*s.queue, s.table);
        EXPECT_TRUE(s.table.recalc.solving_cells.empty());
        EXPECT_EQ(s.table.recalc.pending_solver_goals.count(at(c.goal)), c.unsolved ? 1u : 0u);
        EXPECT_EQ(s.table.recalc.pending_solver_goals.size(), c.unsolved ? 1u : 0u);
        EXPECT_EQ(render::cells_waiting_for_goals(s.table).count(at(c.goal)), c.unsolved ? 1u : 0u);

        s.table.undo();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.table.recalc.pending_solver_goals.count(at("A1")), was_unsolved ? 1u : 0u) << "undone";
        s.table.redo();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.table.recalc.pending_solver_goals.count(at(c.goal)), c.unsolved ? 1u : 0u) << "redone";
    }
}

// A model whose constraints no point meets shows #INFEASIBLE! at its anchor,
// whichever method ran, and the error card says why; it showed #ERROR!,
// which the card explains as a failed query. Nothing spills, and a formula
// reading the anchor shows an error, not a number. Two models: bounds that
// exclude each other, and two equalities no point meets at once, on which
// the simplex, its artificial values left positive, went on to the costs and
// reported an unbounded #NUM!.
TEST(SheetSolver, AnInfeasibleModelShowsInfeasible) {
    const std::vector<std::pair<const char*, const char*>> models[] = {
        {{"G1", "=3*F1"}, {"H1", "=F1>=5"}, {"H2", "=F1<=3"}},
        {{"G1", "=F1+2*F2"}, {"H1", "=F1+F2=5"}, {"H2", "=F1+F2=6"}},
    };
    for (const auto& model : models) {
        for (const char* method : {"auto", "lp", "nlp", "evo"}) {
            SCOPED_TRACE(std::string(model[0].second) + " " + method);
            SolverSheetSheet s;
            s.type("F1", "1");
            for (const auto& [a1, text] : model) s.type(a1, text);
            s.type("A1", std::string("=MINIMIZE(G1, F1:F2, H1:H2, \"") + method + "\")").type("B1", "=A1+1");
            s.run_goal("A1");
            EXPECT_EQ(s.shown("A1"), "#INFEASIBLE!");
            EXPECT_EQ(render::error_explanation(s.shown("A1")),
                      "No solution \u2014 constraints cannot all be satisfied");
            EXPECT_EQ(s.shown("A2"), "");
            EXPECT_EQ(s.shown("B1"), "#VALUE!");
        }
    }
}

// A constraint cell whose formula shows TRUE holds and one that shows FALSE
// does not, as for the texts TRUE and FALSE typed into it, by every method:
// =TRUE, a reference to a cell holding TRUE and a test written as TRUE or
// FALSE were read as no number, violated at every point, and every such
// model showed #INFEASIBLE!.
TEST(SheetSolver, AConstraintShowingTrueHolds) {
    struct Case {
        const char* constraint;
        bool holds;
    };
    const Case cases[] = {
        {"=TRUE", true},
        {"=J1", true},
        {"=STR.CONTAINS(\"abc\", \"b\")", true},
        {"=FALSE", false},
        {"=J2", false},
        {"=STR.CONTAINS(\"abc\", \"z\")", false},
    };
    for (const Case& c : cases) {
        for (const char* method : {"auto", "lp", "nlp", "evo"}) {
            SCOPED_TRACE(std::string(c.constraint) + " " + method);
            SolverSheetSheet s;
            s.type("J1", "TRUE").type("J2", "FALSE").type("G1", "=F1").type("H1", c.constraint).type("H2", "=F1<=7");
            s.type("A1", std::string("=MAXIMIZE(G1, F1, H1:H2, \"") + method + "\")");
            s.run_goal("A1");
            if (!c.holds) {
                EXPECT_EQ(s.shown("A1"), "#INFEASIBLE!");
                continue;
            }
            // The simplex meets F1 <= 7 exactly, the penalty searches within
            // their tolerance.
            EXPECT_NEAR(s.number("A2"), 7, std::string_view(method) == "lp" ? 0 : 1e-3);
        }
    }
}

// A constraint cell that joins comparisons with AND, or turns one round
// with NOT, constrains as the comparisons would in cells of their own: the simplex takes their rows, and
// the penalty searches are led back by how far each is from holding. It
// used to count only as true or false, so the simplex saw no bound at all
// (#NUM!) and the penalty search, from outside, no way back (#INFEASIBLE!).
TEST(SheetSolver, AnAndOfComparisonsConstrainsLikeItsParts) {
    struct Case {
        const char* objective;
        const char* constraint;
        const char* goal;
        std::vector<double> values;
        double tolerance;
    };
    const Case cases[] = {
        {"=F1", "=AND(F1>=0, F1<=3)", "=MAXIMIZE(G1, F1, H1)", {3}, 0},
        {"=F1", "=AND(F1>=0, F1<=3)", "=MAXIMIZE(G1, F1, H1, \"lp\")", {3}, 0},
        {"=(F1-5)^2", "=AND(F1>=0, F1<=3)", "=MINIMIZE(G1, F1, H1)", {3}, 1e-3},
        {"=3*F1+2*F2", "=AND(F1+F2<=4, F1+3*F2<=6, F1>=0, F2>=0)", "=MAXIMIZE(G1, F1:F2, H1)", {4, 0}, 1e-12},
        // F1 + 2 F2 <= 6 + F2 <= 10, met only at (2, 4).
        {"=F1+2*F2", "=AND(F1<=3, and(F2<=4, F1+F2<=6))", "=MAXIMIZE(G1, F1:F2, H1)", {2, 4}, 1e-12},
        // A comparison under NOT asks the opposite one: NOT(F1>3) is F1<=3.
        {"=(F1-5)^2", "=NOT(F1>3)", "=MINIMIZE(G1, F1, H1)", {3}, 1e-3},
        {"=F1", "=NOT(F1>3)", "=MAXIMIZE(G1, F1, H1, \"lp\")", {3}, 0},
        {"=F1+F2", "=AND(NOT(F1>3), F2<=2)", "=MAXIMIZE(G1, F1:F2, H1)", {3, 2}, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.constraint) + " " + c.goal);
        SolverSheetSheet s;
        s.type("G1", c.objective).type("H1", c.constraint).type("A1", c.goal);
        s.run_goal("A1");
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(s.number("A" + std::to_string(i + 2)), c.values[i], c.tolerance) << "value " << i;
    }
}

// The goal's anchor dragged elsewhere by its drag handle: its block leaves
// the old place, and the formulas reading the decision values there follow.
// =A2*10 kept showing 40 over the empty A2; the moved goal waits to be
// solved at its new place.
TEST(SheetSolver, AMovedGoalsReadersFollowItsEmptiedBlock) {
    SolverSheetSheet s;
    s.type("F1", "1").type("F2", "1").type("G1", "=3*F1+2*F2");
    s.type("H1", "=F1+F2<=4").type("H2", "=F1+3*F2<=6").type("H3", "=F1>=0").type("H4", "=F2>=0");
    s.type("A1", "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")").type("B1", "=A2*10").type("B2", "=SUM(A2:A3)+1");
    s.run_goal("A1");
    ASSERT_EQ(s.number("B1"), 40);
    s.table.view.selection_anchor = at("A1");
    s.table.view.cursor = at("A1");
    s.table.on_drag_handle_down();
    s.table.pointer.move_source = formula::CellRange{0, 0, 0, 0};
    const Cell drop = at("C5");
    s.table.drag_over_cell(drop.row, drop.col);
    s.table.handle_mouse_up();
    testing::drain(*s.queue, s.table);

    ASSERT_TRUE(s.table.content.cell_texts->count(at("C5")));
    EXPECT_EQ(s.shown("A2"), "");
    EXPECT_EQ(s.number("B1"), 0);
    EXPECT_EQ(s.number("B2"), 1);
    EXPECT_TRUE(s.table.recalc.pending_solver_goals.count(at("C5")));
    s.run_goal("C5");
    EXPECT_EQ(s.number("C6"), 4);
}

// A goal naming another sheet in its own arguments (a target read off a
// rates sheet) waits to be solved again once that sheet changes, as a goal
// whose model reads it does; it stayed solved, showing the root for the old
// target as current.
TEST(SheetSolver, AGoalNamingAnotherSheetWaitsWhenThatSheetChanges) {
    SolverSheetSheet s;
    auto target = std::make_shared<std::string>("11");
    s.table.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
        [target](std::string_view sheet, uint32_t row, uint32_t col) -> std::string {
            return sheet == "Rates" && row == 0 && col == 1 ? *target : "";
        });
    // F3 * 2 + 1 = 11 at F3 = 5, = 21 at F3 = 10.
    s.type("C1", "=F3*2+1").type("D1", "=SOLVE(C1, Rates!B1, F3)").type("E1", "=D1*3");
    s.run_goal("D1");
    ASSERT_EQ(s.number("D1"), 5);
    ASSERT_FALSE(s.table.recalc.pending_solver_goals.count(at("D1")));

    *target = "21";
    s.table.recalc_sheet_readers([](std::string_view sheet) { return sheet == "Rates"; });
    testing::drain(*s.queue, s.table);
    EXPECT_TRUE(s.table.recalc.pending_solver_goals.count(at("D1")));
    EXPECT_TRUE(render::cells_waiting_for_goals(s.table).count(at("E1")));
    s.run_goal("D1");
    EXPECT_EQ(s.number("D1"), 10);
    EXPECT_EQ(s.number("E1"), 30);
    EXPECT_FALSE(s.table.recalc.pending_solver_goals.count(at("D1")));
}

// Clearing a cell of a goal's decision values takes its whole result away:
// the goal, its formula kept, waits to be solved again (it looked solved with
// nothing to show). Undo puts the result back and the goal is solved again,
// unless it was waiting already; Redo clears it again.
TEST(SheetSolver, ClearingAGoalsDecisionValuesLeavesItUnsolved) {
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "input changed before" : "solved");
        SolverSheetSheet s;
        s.type("F1", "1").type("F2", "1").type("K1", "4").type("G1", "=3*F1+2*F2");
        s.type("H1", "=F1+F2<=K1").type("H2", "=F1+3*F2<=6").type("H3", "=F1>=0").type("H4", "=F2>=0");
        s.type("A1", "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")").type("B1", "=A2*10");
        s.run_goal("A1");
        if (stale) s.type("K1", "5");
        s.table.view.selection_anchor = at("A3");
        s.table.view.cursor = at("A3");
        s.table.clear_selection_contents();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.shown("A1"), "");
        EXPECT_EQ(s.shown("A2"), "");
        EXPECT_EQ(s.number("B1"), 0);
        EXPECT_TRUE(s.table.recalc.pending_solver_goals.count(at("A1")));

        s.table.undo();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.number("A1"), 12);
        EXPECT_EQ(s.number("A2"), 4);
        EXPECT_EQ(s.number("B1"), 40);
        EXPECT_EQ(s.table.recalc.pending_solver_goals.count(at("A1")), stale ? 1u : 0u);

        s.table.redo();
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(s.shown("A2"), "");
        EXPECT_TRUE(s.table.recalc.pending_solver_goals.count(at("A1")));
    }
}

}  // namespace
}  // namespace datatable
