// Solver goals typed into a sheet, solved in the background and landed: the
// decision layout, the body beside the anchor, the result texts, and the
// races between solves, edits and the user's own texts.
#include "datatable/editing/commit.h"
#include "datatable/recalc/solver_results.h"
#include "datatable/tests/settled_sheet.h"
#include "formula-vm/functions/solve/model.h"

#include <gtest/gtest.h>

namespace datatable {
namespace {

using testing::at;

struct SolverResultsSheet : testing::SettledSheet {
    // Tells whether an entry exists, so an empty text counts as well. The test of empty entries in
    // the body relies on that difference.
    bool has_text(std::string_view a1) const { return table.content.cell_texts->count(at(a1)) > 0; }
    // The token of the solve the cell is waiting for, or null when none is pending. Returning the
    // shared pointer lets a test look at a token after the table has dropped it.
    SolveToken token(std::string_view a1) const {
        auto it = table.recalc.pending_solves.find(at(a1));
        return it == table.recalc.pending_solves.end() ? nullptr : it->second;
    }
    // Starts the goal's solve and lands `result` as its outcome.
    void land(std::string_view a1, std::string_view result) {
        ASSERT_TRUE(table.start_solve(at(a1))) << a1;
        // Read before the result is applied, since landing removes the pending entry. The solve
        // just started is still queued, so the given result arrives first.
        const SolveToken t = token(a1);
        ASSERT_TRUE(t);
        table.apply_solver_result(at(a1), table.content.cell_texts->at(at(a1)), t, result);
        // The real solve lands after with its spent token and changes nothing.
        testing::drain(*queue, table);
    }
};

TEST(SolverLayout, DecisionCellsOfAFormula) {
    struct Case {
        const char* formula;
        // The default value stands for a formula without decision cells; otherwise the direction
        // of the body and the number of its cells.
        DecisionCells expected;
    };
    const DecisionCells na{};
    const Case cases[] = {
        {"=MINIMIZE(A1, B1:B3)", {DecisionLayout::Down, 3}},
        {"=minimize(A1, B1:B3, C1:C2, \"lp\", \"RIGHT\")", {DecisionLayout::Right, 3}},
        {"=MINIMIZE(A1, B1:B3, C1:C2, \"lp\", \"down\")", {DecisionLayout::Down, 3}},
        {"=MINIMIZE(A1, B1:B3, C1:C2, \"lp\", \"left\")", na},
        {"=MINIMIZE(A1, B1:B3, C1:C2, \"lp\", D1)", na},
        {"=MINIMIZE(A1, B1:B3, C1:C2, \"lp\", \"\")", na},
        {"=MINIMIZE(A1, B1:B3, C1:C2, \"lp\", \" right\")", na},
        {"=MAXIMIZE(A1, B2)", {DecisionLayout::Down, 1}},
        {"=MINIMIZE(A1, B1:C2)", {DecisionLayout::Down, 4}},
        {"=SOLVE(A1, B1)", na},
        {"=MINIMIZE(A1)", na},
        {"=MINIMIZE(A1, B:B)", na},
        {"=MINIMIZE(A1, 3)", na},
        {"=SUM(A1, B1:B3)", na},
        {"=1+MINIMIZE(A1, B1:B3)", na},
        {"=MINIMIZE(A1, B1:B3", na},
    };
    // The fifth argument sets the direction, in upper or lower case, and without it the body goes
    // down. Another word, an empty or padded one, or a cell reference gives no layout at all
    // rather than the default. The second argument gives the count: B1:C2 has 4 cells, while a
    // whole column or a number has none to offer. The goal must also be the whole formula and be
    // closed properly.
    for (const Case& c : cases) EXPECT_EQ(solver_decision_cells_count(c.formula), c.expected) << c.formula;
}

TEST(SolverLayout, BodyCellsBesideTheAnchor) {
    // This is C5, as rows and columns count from zero. To the right the body is D5 to F5 and
    // downwards C6 to C8; the anchor is not part of it.
    const Cell anchor{4, 2};
    EXPECT_EQ(solver_body_cells(anchor, true, 3), (std::vector<Cell>{{4, 3}, {4, 4}, {4, 5}}));
    EXPECT_EQ(solver_body_cells(anchor, false, 3), (std::vector<Cell>{{5, 2}, {6, 2}, {7, 2}}));
    EXPECT_TRUE(solver_body_cells(anchor, true, 0).empty());
}

TEST(SolverResults, AVectorResultFillsTheBodyAndReadersFollow) {
    SolverResultsSheet s;
    // D1 is entered while the body is still empty, so its later value shows that landing a result
    // also recalculates the readers of the body.
    s.type("D1", "=A2+A3+A4").type("A1", "=MINIMIZE(C1, B1:B3)");
    // After the marker come the objective and, behind a second colon, the decision values
    // separated by commas. They fill A2 to A4 in order, so D1 is 1 + 2.5 - 3 = 0.5.
    s.land("A1", "__SOLVER_RESULT__:1.5e0:1.00000000000000000e0,2.5e0,-3e0");
    EXPECT_EQ(s.shown("A1"), "1.5");
    EXPECT_EQ(s.shown("A2"), "1");
    EXPECT_EQ(s.shown("A3"), "2.5");
    EXPECT_EQ(s.shown("A4"), "-3");
    EXPECT_EQ(s.shown("D1"), "0.5");
    EXPECT_GE(s.table.view.used_rows, 4u);
    EXPECT_GE(s.table.view.used_cols, 1u);
    const FormulaCacheEntry& block = s.table.spill.formula_cache.at(at("A1"));
    EXPECT_EQ(block.kind, "SOLVER");
    EXPECT_EQ(block.display, "1.5");
    // The end is exclusive: rows 0 to 3 hold the anchor and its three body cells.
    EXPECT_EQ(block.end_row, 4u);
    EXPECT_EQ(block.ncols, 1u);
    // A body cell leads back to its anchor, which is how it can be told from a cell the user
    // filled.
    EXPECT_EQ(s.table.spill.spill_anchors->at(at("A3")), at("A1"));
    // Landing has to clear all four records of the solve. One left over would keep the cell marked
    // as solving or waiting.
    EXPECT_TRUE(s.table.recalc.pending_solves.empty());
    EXPECT_TRUE(s.table.recalc.solving_cells.empty());
    EXPECT_FALSE(s.table.recalc.cell_tasks.count(at("A1")));
    EXPECT_FALSE(s.table.recalc.pending_solver_goals.count(at("A1")));
}

TEST(SolverResults, RightLayoutAndAnEmptyRest) {
    SolverResultsSheet s;
    s.type("B2", "=MAXIMIZE(C1, D1:E1, F1:F2, \"lp\", \"right\")");
    s.land("B2", "__SOLVER_RESULT__:12:4,0");
    EXPECT_EQ(s.shown("C2"), "4");
    EXPECT_EQ(s.shown("D2"), "0");
    // C2 and D2 are filled, so the used area must reach column D, the fourth.
    EXPECT_GE(s.table.view.used_cols, 4u);

    SolverResultsSheet e;
    e.type("A1", "=MINIMIZE(C1, B1:B3)");
    // Nothing follows the last colon. That is still a valid result: the objective is shown in
    // full, without an exponent, and the block ends after the anchor's own row, with no body cell.
    e.land("A1", "__SOLVER_RESULT__:100000000000000000000:");
    EXPECT_EQ(e.table.spill.formula_cache.at(at("A1")).display, "100000000000000000000");
    EXPECT_EQ(e.table.spill.formula_cache.at(at("A1")).end_row, 1u);
    EXPECT_FALSE(e.table.spill.spill_anchors->count(at("A2")));
}

TEST(SolverResults, ScalarResultTexts) {
    struct Case {
        const char* result;
        const char* shown;
        sheetcore::Value::Kind kind;
    };
    const Case cases[] = {
        {"__SOLVER_RESULT__:1", "__SOLVER_RESULT__:1", sheetcore::Value::Text},
        {"__SOLVER_RESULT__:1:2,x", "__SOLVER_RESULT__:1:2,x", sheetcore::Value::Text},
        {"#N/A", "#N/A", sheetcore::Value::Error},
        {"#FOO", "#ERROR!", sheetcore::Value::Error},
        {"#INFEASIBLE!", "#INFEASIBLE!", sheetcore::Value::Text},
        {"#CANCELLED!", "#CANCELLED!", sheetcore::Value::Text},
        {"#CIRCULAR!", "#CIRCULAR", sheetcore::Value::Error},
        {"#VALUE!: objective cell must contain a formula", "#VALUE!: objective cell must contain a formula",
         sheetcore::Value::Text},
        {"2.25", "2.25", sheetcore::Value::Number},
        {"", "", sheetcore::Value::Text},
    };
    for (const Case& c : cases) {
        SolverResultsSheet s;
        // SOLVE has no decision layout, so even a well-formed marker text would have no body to
        // fill, and each result lands as one value in the anchor.
        s.type("A1", "=SOLVE(C1, B1)");
        s.land("A1", c.result);
        EXPECT_EQ(s.shown("A1"), c.shown) << c.result;
        // The kind matters beside the shown text. "#N/A" becomes a real error and the unknown
        // "#FOO" a general one, while "#INFEASIBLE!" and an error followed by a message stay
        // texts. A marker text with a missing or unreadable part is kept as text too.
        EXPECT_EQ(s.table.content.cell_values->at(at("A1")).kind(), c.kind) << c.result;
        EXPECT_FALSE(s.table.spill.formula_cache.count(at("A1"))) << c.result;
    }
}

TEST(SolverResults, AFormulaEditedMeanwhileOnlyClearsTheMarks) {
    SolverResultsSheet s;
    s.type("A1", "=MINIMIZE(C1, B1:B3)");
    ASSERT_TRUE(s.table.start_solve(at("A1")));
    const SolveToken t = s.token("A1");
    EXPECT_TRUE(s.table.recalc.solving_cells.count(at("A1")));
    // The same token is held in both maps, so a commit that knows only cell_tasks sets the flag
    // the solve looks at.
    EXPECT_EQ(s.table.recalc.cell_tasks.at(at("A1")), t);
    // The commit's cancellation reaches the solve through cell_tasks.
    EXPECT_FALSE(enter_cell_text(s.table, 0, 0, "=MINIMIZE(C1, B1:B2)"));
    EXPECT_TRUE(t->load());
    // Lands with the formula the solve was started for. The cell now holds another one, so 7, 8
    // and 9 are discarded, but the marks must still go or the cell would seem to be solving for
    // ever.
    s.table.apply_solver_result(at("A1"), "=MINIMIZE(C1, B1:B3)", t, "__SOLVER_RESULT__:1:7,8,9");
    EXPECT_TRUE(s.table.recalc.solving_cells.empty());
    EXPECT_TRUE(s.table.recalc.pending_solves.empty());
    EXPECT_EQ(s.shown("A2"), "");
    EXPECT_FALSE(s.table.spill.formula_cache.count(at("A1")));
}

TEST(SolverResults, TheNewerSolveWinsInEitherLandingOrder) {
    for (bool old_first : {true, false}) {
        SolverResultsSheet s;
        s.type("A1", "=MINIMIZE(C1, B1:B2)");
        ASSERT_TRUE(s.table.start_solve(at("A1")));
        const SolveToken old_token = s.token("A1");
        // Starting again for the same cell cancels the running solve by setting its token, and
        // puts a new token in its place.
        ASSERT_TRUE(s.table.start_solve(at("A1")));
        const SolveToken new_token = s.token("A1");
        ASSERT_NE(old_token, new_token);
        EXPECT_TRUE(old_token->load());
        // Both results carry the same formula text, so comparing texts cannot tell them apart;
        // only the token shows which one is current.
        const std::string formula = "=MINIMIZE(C1, B1:B2)";
        const auto land_old = [&] { s.table.apply_solver_result(at("A1"), formula, old_token, "__SOLVER_RESULT__:1:1,1"); };
        const auto land_new = [&] { s.table.apply_solver_result(at("A1"), formula, new_token, "__SOLVER_RESULT__:2:5,6"); };
        if (old_first) {
            land_old();
            // The superseded result wrote nothing, and the marks wait for the newer one.
            EXPECT_EQ(s.shown("A2"), "") << old_first;
            EXPECT_TRUE(s.table.recalc.solving_cells.count(at("A1")));
            land_new();
        } else {
            land_new();
            // By now no solve is pending. The late result must not be taken for a current one, or
            // it would replace 5 and 6 with 1 and 1.
            land_old();
        }
        EXPECT_EQ(s.shown("A1"), "2") << old_first;
        EXPECT_EQ(s.shown("A2"), "5") << old_first;
        EXPECT_EQ(s.shown("A3"), "6") << old_first;
        EXPECT_TRUE(s.table.recalc.solving_cells.empty());
    }
}

TEST(SolverResults, AUsersTextInTheBodyIsNeverWrittenOver) {
    // Typed before the solve starts: refused at once.
    SolverResultsSheet s;
    s.type("A3", "keep me").type("A1", "=MINIMIZE(C1, B1:B3)");
    // The body would be A2 to A4 and A3 is taken, so no solve begins: the call returns false and
    // the anchor shows the error at once.
    EXPECT_FALSE(s.table.start_solve(at("A1")));
    EXPECT_EQ(s.shown("A1"), "#SPILL!");
    EXPECT_TRUE(s.table.recalc.pending_solves.empty());

    // Typed while the solve runs: the result does not land in the body.
    SolverResultsSheet r;
    r.type("A1", "=MINIMIZE(C1, B1:B3)");
    ASSERT_TRUE(r.table.start_solve(at("A1")));
    const SolveToken t = r.token("A1");
    EXPECT_FALSE(enter_cell_text(r.table, 2, 0, "keep me"));
    // The body is filled as a whole or not at all. A2 and A4 are free and stay empty too, and no
    // block is recorded for the anchor.
    r.table.apply_solver_result(at("A1"), "=MINIMIZE(C1, B1:B3)", t, "__SOLVER_RESULT__:1:7,8,9");
    EXPECT_EQ(r.shown("A1"), "#SPILL!");
    EXPECT_EQ(r.table.content.cell_texts->at(at("A3")), "keep me");
    EXPECT_EQ(r.shown("A2"), "");
    EXPECT_EQ(r.shown("A4"), "");
    EXPECT_FALSE(r.table.spill.spill_anchors->count(at("A2")));
    EXPECT_FALSE(r.table.spill.formula_cache.count(at("A1")));

    // An empty text entry in the body is no obstacle and goes.
    SolverResultsSheet e;
    e.type("A1", "=MINIMIZE(C1, B1:B2)");
    // Leaves an entry whose text is empty, which differs from no entry. Landing removes it, so
    // that the decision value in A2 is not hidden behind a text.
    e.table.set_cell_text(1, 0, "");
    e.land("A1", "__SOLVER_RESULT__:1:7,8");
    EXPECT_FALSE(e.has_text("A2"));
    EXPECT_EQ(e.shown("A2"), "7");
}

TEST(SolverResults, ARealSolveLandsThroughTheBackground) {
    SolverResultsSheet s;
    s.type("F1", "1").type("F2", "1").type("G1", "=3*F1+2*F2");
    s.type("H1", "=F1+F2<=4").type("H2", "=F1+3*F2<=6").type("H3", "=F1>=0").type("H4", "=F2>=0");
    // The corners of the allowed area give 0 at (0, 0), 4 at (0, 2), 11 at (3, 1) and 12 at (4,
    // 0). The best is thus F1 = 4 and F2 = 0, and K1, which reads the first decision value,
    // becomes 40.
    s.type("J1", "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")").type("K1", "=J2*10");
    // Typing the goal only notes it as waiting; the solve begins with start_pending_solves.
    EXPECT_TRUE(s.table.recalc.pending_solver_goals.count(at("J1")));
    s.table.start_pending_solves();
    EXPECT_TRUE(s.table.recalc.solving_cells.count(at("J1")));
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.shown("J1"), "12");
    EXPECT_EQ(s.shown("J2"), "4");
    EXPECT_EQ(s.shown("J3"), "0");
    EXPECT_EQ(s.shown("K1"), "40");
    EXPECT_TRUE(s.table.recalc.solving_cells.empty());
    // Solved again, the block is replaced in place.
    s.table.start_pending_solves();
    // J2 and J3 now hold the values of the first solve. They belong to this anchor's own block and
    // so do not stop the second one.
    ASSERT_TRUE(s.table.start_solve(at("J1")));
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.shown("J2"), "4");
}

// The goal cell's run button.
TEST(SolverRun, ABlockedBodyShowsSpillAndCancelsTheRunningSolve) {
    SolverResultsSheet s;
    s.type("A1", "=MINIMIZE(C1, B1:B3)");
    s.table.run_solver_goal(at("A1"));
    const SolveToken running = s.token("A1");
    ASSERT_TRUE(running);
    // Counted after the first press, so that the comparison at the end shows whether the second
    // one spawned anything.
    const size_t spawned = s.queue->spawned;
    // Typed while the solve runs (its work still waits in the queue).
    EXPECT_FALSE(enter_cell_text(s.table, 2, 0, "in the way"));
    // The second press finds A3 occupied. It must do more than refuse: the earlier run is
    // cancelled and its marks are removed, since its result could no longer be placed.
    s.table.run_solver_goal(at("A1"));
    EXPECT_EQ(s.shown("A1"), "#SPILL!");
    EXPECT_TRUE(running->load()) << "the running solve is cancelled";
    EXPECT_FALSE(s.token("A1"));
    EXPECT_FALSE(s.table.recalc.solving_cells.count(at("A1")));
    EXPECT_EQ(s.queue->spawned, spawned) << "no run starts";
}

TEST(SolverRun, TheGoalsOwnSpillAndEmptyTextsDoNotBlock) {
    SolverResultsSheet s;
    s.type("A1", "=MINIMIZE(C1, B1:B2)");
    s.land("A1", "__SOLVER_RESULT__:1:7,8");
    ASSERT_EQ(s.shown("A2"), "7");
    // Gives A3, a cell of the goal's own block, an empty text entry, so both harmless kinds of
    // content are in the body at once.
    s.table.set_cell_text(2, 0, "");
    s.table.run_solver_goal(at("A1"));
    EXPECT_TRUE(s.token("A1")) << "its own block and an empty text are no obstacle";
    EXPECT_TRUE(s.table.recalc.solving_cells.count(at("A1")));
}

TEST(SolverRun, TwoPressesLeaveOneRunAndTheFirstCancelled) {
    SolverResultsSheet s;
    s.type("A1", "=MINIMIZE(C1, B1:B2)");
    s.table.run_solver_goal(at("A1"));
    const SolveToken first = s.token("A1");
    s.table.run_solver_goal(at("A1"));
    const SolveToken second = s.token("A1");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->load());
    EXPECT_FALSE(second->load());
    // Pending solves are kept by cell, so the second press replaces the entry of the first. The
    // first run may still finish, but its token is spent.
    EXPECT_EQ(s.table.recalc.pending_solves.size(), 1u);
}

TEST(SolverRun, TheTaskRunsOffTheUiThreadOnASnapshot) {
    SolverResultsSheet s;
    s.type("F1", "1").type("F2", "1").type("G1", "=3*F1+2*F2");
    s.type("H1", "=F1+F2<=4").type("H2", "=F1+3*F2<=6").type("H3", "=F1>=0").type("H4", "=F2>=0");
    s.type("J1", "=MAXIMIZE(G1, F1:F2, H1:H4, \"lp\")");
    s.table.run_solver_goal(at("J1"));
    // Nothing is solved on the press: the work waits for the background.
    EXPECT_EQ(s.queue->work.size(), 1u);
    EXPECT_TRUE(s.table.recalc.solving_cells.count(at("J1")));
    // An edit after the press is not what the run reads.
    EXPECT_FALSE(enter_cell_text(s.table, 0, 5, "1"));
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.shown("J1"), "12");
    EXPECT_TRUE(s.table.recalc.solving_cells.empty());
}

// The goal's text with and without its "=": the same run, the same
// decision value below it.
TEST(SolverRun, AGoalTextWithoutItsEqualsSignRunsTheSame) {
    for (const char* goal : {"=MINIMIZE(B1, A1)", "MINIMIZE(B1, A1)"}) {
        SCOPED_TRACE(goal);
        SolverResultsSheet s;
        s.type("A1", "3").type("B1", "=(A1-2)^2");
        // Written directly and not through a commit, so the goal keeps exactly this spelling and
        // the press is the only thing that starts a run.
        s.table.set_cell_text(0, 2, goal);
        s.table.run_solver_goal(at("C1"));
        ASSERT_TRUE(s.token("C1")) << "a run starts";
        EXPECT_EQ(s.queue->work.size(), 1u);
        testing::drain(*s.queue, s.table);
        EXPECT_TRUE(s.table.recalc.solving_cells.empty());
        // The minimum of (A1 - 2)^2 is at 2. The solver only comes close to it, hence the
        // tolerance; as the objective is a square, an error of 1e-4 here changes it by just 1e-8,
        // which is within the tighter bound below.
        EXPECT_NEAR(std::stod(s.shown("C2")), 2, 1e-4) << "the decision value below: " << s.shown("C2");
        if (goal[0] == '=') {
            EXPECT_NEAR(std::stod(s.shown("C1")), 0, 1e-6) << "the objective";
        }
    }
}

TEST(SolverRun, TheSnapshotPrefersTextsAndWritesBoolsAsDigits) {
    SolverResultsSheet s;
    s.type("A1", "=1>0").type("A2", "=1<0").type("A3", "7");
    const auto snapshot = solver_snapshot(s.table);
    // The arguments are an optional sheet name, left out for the sheet itself, and the row and
    // column counted from zero. The solver gets the formula's text, so it can evaluate it again
    // for other decision values.
    EXPECT_EQ(*snapshot->find(std::nullopt, 0, 0), "=1>0") << "the input text wins over the value";
    EXPECT_EQ(*snapshot->find(std::nullopt, 2, 0), "7");
    // Values of cells without a text of their own: a spill of Bools.
    s.type("C1", "=SEQ.STEPS(1,3,1)");
    // The map in the table is replaced as a whole: a copy is made, changed and then put in its
    // place, so a holder of the old map sees no change.
    auto values = std::make_shared<CellValueMap>(*s.table.content.cell_values);
    (*values)[at("D5")] = sheetcore::Value::boolean(true);
    (*values)[at("D6")] = sheetcore::Value::boolean(false);
    s.table.content.cell_values = values;
    // A new snapshot is needed, as the first was taken before these values existed.
    const auto next = solver_snapshot(s.table);
    EXPECT_EQ(*next->find(std::nullopt, 4, 3), "1");
    EXPECT_EQ(*next->find(std::nullopt, 5, 3), "0");
    EXPECT_EQ(*next->find(std::nullopt, 2, 2), "3") << "a spilled value";
}

}  // namespace
}  // namespace datatable
