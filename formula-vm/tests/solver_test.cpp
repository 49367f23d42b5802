// The solver on the general path: the result text and its reader, decision
// and constraint cell lists, trial evaluation through the substituting
// reader (repeated cells, other sheets, the own sheet by name, defined
// names, the violation measures), goal seek with its bracket search and
// Brent's method, the three optimisers and the automatic choice between
// them, the entry's argument checks, cancellation and nesting.
#include "family_fixture.h"
#include "formula-vm/functions/solve.h"
#include "formula-vm/functions/solve/evolution.h"
#include "formula-vm/functions/solve/goal_seek.h"
#include "formula-vm/functions/solve/linear_program.h"
#include "formula-vm/functions/solve/nelder_mead.h"
#include "formula-vm/functions/solve/result.h"
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

namespace solve = functions::solve;
using familytest::Book;
using familytest::run;
using solve::CellList;
using solve::CellPos;

CellPos cell(std::string_view a1) {
    const auto [r, c] = vmtest::address(a1);
    return CellPos{r, c};
}

formula::CallArg arg_of(std::string_view text) {
    auto parsed = formula::parse(std::string("SUM(") + std::string(text) + ")");
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.value().get<formula::Expr::Call>().args.at(0);
}

// The objective and decision values of an Ok result text.
solve::SolverResult result_of(const std::string& shown) {
    EXPECT_EQ(shown.rfind("Ok:__SOLVER_RESULT__:", 0), 0u) << shown;
    const auto parsed = solve::parse_solver_result(shown.substr(3));
    EXPECT_TRUE(parsed.has_value()) << shown;
    return parsed.value_or(solve::SolverResult{});
}

TEST(SolverResultText, NumbersInExponentForm) {
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {12, "1.20000000000000000e1"},
        {0, "0.00000000000000000e0"},
        {-0.25, "-2.50000000000000000e-1"},
        {1, "1.00000000000000000e0"},
        {1024, "1.02400000000000000e3"},
        {0.0009765625, "9.76562500000000000e-4"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
        // Correctly rounded from the binary value, not from the decimal
        // one typed.
        {0.1, "1.00000000000000006e-1"},
        {0.0025, "2.50000000000000005e-3"},
    };
    for (const auto& c : cases) EXPECT_EQ(solve::result_number(c.x), c.text) << c.x;

    const double values[] = {4, 0};
    EXPECT_EQ(solve::result_text(values, 12),
              "__SOLVER_RESULT__:1.20000000000000000e1:4.00000000000000000e0,0.00000000000000000e0");
    EXPECT_EQ(solve::result_text({}, -0.25), "__SOLVER_RESULT__:-2.50000000000000000e-1:");
}

TEST(SolverResultText, ReadBack) {
    const auto full =
        solve::parse_solver_result("__SOLVER_RESULT__:1.20000000000000000e1:4.00000000000000000e0,0.00000000000000000e0");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->objective, 12);
    EXPECT_EQ(full->values, (std::vector<double>{4, 0}));

    const auto bare = solve::parse_solver_result("__SOLVER_RESULT__:1.5:");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->objective, 1.5);
    EXPECT_TRUE(bare->values.empty());

    for (const char* bad : {"__SOLVER_RESULT__:1:2,", "__SOLVER_RESULT__", "__SOLVER_RESULT__:1", "__SOLVER_RESULT__::",
                            "__SOLVER_RESULT__:x:1", "__SOLVER_RESULT__:1:2,,3", "__SOLVER_RESULT__:1: 2", "12"}) {
        EXPECT_FALSE(solve::parse_solver_result(bad)) << bad;
    }
    // Every double comes back exactly.
    const double odd[] = {0.1, -1.0 / 3, 6.02214076e23, 5e-324};
    const auto back = solve::parse_solver_result(solve::result_text(odd, std::sqrt(2.0)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objective, std::sqrt(2.0));
    EXPECT_EQ(back->values, std::vector<double>(std::begin(odd), std::end(odd)));
}

TEST(SolverCells, RangesAndSingleCells) {
    EXPECT_EQ(solve::arg_cells(arg_of("B2:C3")), (CellList{cell("B2"), cell("C2"), cell("B3"), cell("C3")}));
    EXPECT_EQ(solve::arg_cells(arg_of("D4")), (CellList{cell("D4")}));
    EXPECT_FALSE(solve::arg_cells(arg_of("Sheet2!A1")));
    EXPECT_FALSE(solve::arg_cells(arg_of("Sheet2!A1:B2")));
    EXPECT_FALSE(solve::arg_cells(arg_of("A:A")));
    EXPECT_FALSE(solve::arg_cells(arg_of("A1+1")));
    const formula::CallArg reversed(formula::CellRange{3, 0, 1, 0});
    EXPECT_EQ(solve::arg_cells(reversed), CellList{});
}

TEST(SolverModel, TrialValuesReachTheFormulas) {
    Book book;
    book.set("A1", "5").set("B1", "=A1*10").set("A1", "7", "Sheet2").set("C1", "=Sheet1!A1+1");
    auto ctx = book.context();
    const double two[] = {2, 3};
    // A repeated decision cell answers its first value; formula cells read
    // the trial values too.
    EXPECT_EQ(solve::eval_objective("B1+A1", {cell("A1"), cell("A1")}, two, ctx), 22);
    // Another sheet's cell keeps its stored text.
    EXPECT_EQ(solve::eval_objective("Sheet2!A1+A1", {cell("A1")}, two, ctx), 9);
    // The own sheet by name is substituted once its name is known.
    EXPECT_EQ(solve::eval_objective("Sheet1!A1*2", {cell("A1")}, two, ctx), 0);
    ctx.sheet_name = "Sheet1";
    EXPECT_EQ(solve::eval_objective("Sheet1!A1*2", {cell("A1")}, two, ctx), 4);
    EXPECT_EQ(solve::eval_objective("C1", {cell("A1")}, two, ctx), 3);

    const struct {
        const char* text;
        double value;  // NaN: none
    } cases[] = {
        {"A1>1", 1}, {"A1<1", 0}, {"\"TRUE\"", std::nan("")}, {"#N/A", std::nan("")}, {" #DIV/0! ", std::nan("")},
        {"1/0", std::nan("")}, {"A1+", std::nan("")}, {"\"\"", std::nan("")}, {"\" 3\"", std::nan("")},
    };
    for (const auto& c : cases) {
        const double v = solve::eval_objective(c.text, {cell("A1")}, two, ctx);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v)) << c.text << " gave " << v;
        } else {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Tiny and huge trial values are handed over without an exponent.
    EXPECT_EQ(solve::trial_value_text(1e-7), "0.0000001");
    EXPECT_EQ(solve::trial_value_text(-2.5), "-2.5");
    EXPECT_EQ(solve::eval_objective("A1*1e7", {cell("A1")}, std::vector<double>{1e-7}, ctx), 1);
}

TEST(SolverModel, DefinedNamesStayInScope) {
    // Names in scope (bound ranges and texts of the caller) resolve in
    // trial evaluations as they do outside them.
    Book book;
    auto ctx = book.context();
    ctx.bindings.push_back(functions::LambdaBinding{"offset", std::string("3")});
    const double one[] = {1};
    using formula::Expr;
    const Expr name{Expr::Name{"offset"}};
    const Expr a1{Expr::CellRef{0, 0, false, false}};
    EXPECT_EQ(solve::eval_expr(formula::make_binary('+', a1, name), {cell("A1")}, one, ctx), 4);
    const std::optional<Expr> at_least = formula::make_compare(">=", a1, name);
    EXPECT_EQ(solve::constraint_violation(at_least, cell("Z1"), {cell("A1")}, one, ctx), 2);
}

TEST(SolverModel, ViolationMeasures) {
    Book book;
    book.set("C1", "=A1<A1").set("C2", "=A1<=A1").set("C3", "TRUE").set("C4", "").set("C5", "false");
    book.set("C6", "=0.4").set("C7", "=\"x\"").set("C8", "=-3").set("C9", "tRuE").set("C10", "=A1<>1");
    book.set("C11", "=A1=4").set("C12", "=A1>A1").set("C13", "=A1>=6");
    const auto ctx = book.context();
    const double at[] = {2};
    const struct {
        const char* cell;
        double violation;
    } cases[] = {
        {"C1", 1e-9}, {"C2", 0}, {"C3", 0}, {"C4", 0}, {"C5", 1}, {"C6", 0.6}, {"C7", 1},
        {"C8", 4},    {"C9", 0}, {"C10", 0}, {"C11", 2}, {"C12", 1e-9}, {"C13", 4},
    };
    solve::SolverConstraints all;
    all.decision = {cell("A1")};
    all.ctx = &ctx;
    double sum = 0;
    for (const auto& c : cases) {
        std::string text = ctx.reader(std::nullopt, cell(c.cell).row, cell(c.cell).col);
        if (!text.empty() && text.front() == '=') text.erase(0, 1);
        auto parsed = formula::parse(text);
        std::optional<formula::Expr> tree = parsed.ok() ? std::optional(parsed.value()) : std::nullopt;
        const double v = solve::constraint_violation(tree, cell(c.cell), {cell("A1")}, at, ctx);
        EXPECT_NEAR(v, c.violation, 1e-15) << c.cell;
        all.cells.push_back(cell(c.cell));
        all.parsed.push_back(std::move(tree));
        sum += c.violation;
    }
    EXPECT_NEAR(solve::total_violation(all, at), sum, 1e-12);
}

TEST(SolverSnapshot, ExactKeysOnly) {
    solve::SolverSnapshot snap;
    snap.insert(std::nullopt, 0, 0, "=A2*2");
    snap.insert("Data", 0, 0, "7");
    EXPECT_EQ(solve::snapshot_read_cell(snap, std::nullopt, 0, 0), "=A2*2");
    EXPECT_EQ(solve::snapshot_read_cell(snap, "Data", 0, 0), "7");
    EXPECT_EQ(solve::snapshot_read_cell(snap, "data", 0, 0), "");
    EXPECT_EQ(solve::snapshot_read_cell(snap, std::nullopt, 1, 0), "");
    EXPECT_EQ(solve::snapshot_read_cell(snap, "Other", 0, 0), "");

    // A background solve over the snapshot reads nothing else.
    auto shared = std::make_shared<solve::SolverSnapshot>();
    shared->insert(std::nullopt, 0, 1, "=A1*2");
    functions::EvalContext ctx;
    ctx.reader = solve::snapshot_reader(shared);
    auto parsed = formula::parse("SOLVE(B1, 10)");
    ASSERT_TRUE(parsed.ok());
    const auto& call = parsed.value().get<formula::Expr::Call>();
    const auto r = solve::evaluate("SOLVE", call.args, ctx, std::make_shared<std::atomic<bool>>(false));
    EXPECT_EQ(r, functions::EvalResult::ok("5"));
}

TEST(GoalSeek, DefaultVariableCellIsTheLastReference) {
    const struct {
        const char* formula;
        const char* cell;  // "" for none
    } cases[] = {
        {"=A1+B1*2", "B1"}, {"=SUM(A1, C3)", "C3"}, {"=-A5%", "A5"}, {"=Sheet2!D4*2", "D4"},
        {"=SUM(A1:B2)+0", "A1"}, {"=SUM(A:A, B7)", "B7"}, {"=SUM(B7, A:A)", "B7"}, {"=5", ""},
        {"=\"x\"&TRUE", ""}, {"=A1>C2", "C2"}, {"=(", ""}, {"SUM(A1,Sheet3!E2:F9)", "E2"},
    };
    for (const auto& c : cases) {
        const auto found = solve::default_variable_cell(c.formula);
        if (*c.cell == '\0') {
            EXPECT_FALSE(found) << c.formula;
        } else {
            ASSERT_TRUE(found) << c.formula;
            EXPECT_EQ(*found, cell(c.cell)) << c.formula;
        }
    }
}

TEST(GoalSeek, BracketSearchAndBrent) {
    Book book;
    book.set("B1", "=A1*2");
    const auto ctx = book.context();
    const solve::GoalSeekProblem problem{"A1*2", cell("A1"), &ctx, 10};
    const auto bracket = solve::expand_bracket(problem, nullptr, 0);
    ASSERT_TRUE(std::holds_alternative<solve::Bracket>(bracket));
    EXPECT_EQ(std::get<solve::Bracket>(bracket).lo, -8);
    EXPECT_EQ(std::get<solve::Bracket>(bracket).hi, 8);
    EXPECT_EQ(std::get<double>(solve::brent(problem, nullptr, -8, 8)), 5);
    // A flat residual never brackets: the last pair is handed on.
    const solve::GoalSeekProblem flat{"3", cell("A1"), &ctx, 10};
    const auto none = solve::expand_bracket(flat, nullptr, 1);
    ASSERT_TRUE(std::holds_alternative<solve::Bracket>(none));
    EXPECT_EQ(std::get<solve::Bracket>(none).hi, 1 + 0x1p29);
    EXPECT_EQ(std::get<solve::BrentFailure>(solve::brent(flat, nullptr, -1, 1)), solve::BrentFailure::NotBracketed);
}

TEST(GoalSeek, SolveThroughTheDispatcher) {
    Book book;
    book.set("A1", "0").set("B1", "=A1*2").set("C1", "=A1+B2*2").set("D1", "=3").set("E1", "3");
    book.set("A2", "3").set("B3", "=A2^2").set("B4", "=(A4>0.3)*2-1").set("B5", "=A5^2").set("A6", "abc");
    book.set("B6", "=A6*3").set("B8", "=A8^2+1");
    const auto ctx = book.context();
    const familytest::Case cases[] = {
        {"SOLVE(B1, 10)", "Ok:5"},
        {"SOLVE(B1, 10, A1)", "Ok:5"},
        {"SOLVE(B1, 10, A1, -100)", "Ok:5"},
        {"SOLVE(B1, 10, A1, 0, 2)", "Err:#VALUE!"},
        {"SOLVE(B1, 10, A1, 4, 6)", "Ok:5"},
        {"SOLVE(B1, 10, A1, 5, 5)", "Ok:5"},
        {"SOLVE(B1, \"true\")", "Ok:0.5"},
        {"SOLVE(B1, \"ten\")", "Err:#VALUE!"},
        {"SOLVE(B1, 1/0)", "Err:#DIV/0!"},
        {"SOLVE(B1, 10, A1, \"x\", 6)", "Err:#VALUE!"},
        {"SOLVE(B1, 10, A1:A2)", "Err:#ARG!"},
        {"SOLVE(B1:B2, 10)", "Err:#ARG!"},
        {"SOLVE(B1)", "Err:#ARG!"},
        {"SOLVE(B1, A1:A2)", "Err:#VALUE!"},
        // The last reference in reading order changes: B2 here.
        {"SOLVE(C1, 8)", "Ok:4"},
        {"SOLVE(D1, 3)", "Err:#REF!"},
        {"SOLVE(E1, 3)", "Err:#VALUE!"},
        {"SOLVE(Z9, 3)", "Err:#VALUE!"},
        // A cell that already meets the target is returned unchanged.
        {"SOLVE(B3, 9)", "Ok:3"},
        // A jump is no root.
        {"SOLVE(B4, 0, A4, 0, 1)", "Err:#NUM!"},
        // Large roots converge by the bracket width.
        {"SOLVE(B5, 2e24, A5, 0, 2e12)", "Ok:1414213562373.095"},
        // A text start counts as 0.
        {"SOLVE(B6, 9)", "Ok:3"},
        {"SOLVE(B8, 0)", "Err:#VALUE!"},
    };
    familytest::expect_all(cases, ctx);
}

TEST(Optimize, NelderMeadWithPenaltyPasses) {
    Book book;
    book.set("A1", "0").set("B1", "=(A1-3)^2").set("C1", "=A1<=1");
    book.set("A2", "0").set("A3", "0").set("B2", "=(A2-1)^2+(A3-2)^2").set("C2", "=A2+A3>=4");
    book.set("B3", "=-(A1-2)^2").set("C3", "=A1>=5").set("C4", "=A1<=4");
    const auto ctx = book.context();

    auto plain = result_of(run("MINIMIZE(B1, A1, Z1, \"nlp\")", ctx));
    EXPECT_NEAR(plain.values.at(0), 3, 1e-4);

    auto bound = result_of(run("MINIMIZE(B1, A1, C1, \"nlp\")", ctx));
    EXPECT_NEAR(bound.values.at(0), 1.00020, 1e-5);
    EXPECT_NEAR(bound.objective, 3.9992, 1e-4);

    auto two = result_of(run("MINIMIZE(B2, A2:A3, C2, \"nlp\")", ctx));
    EXPECT_NEAR(two.values.at(0), 1.49975, 1e-5);
    EXPECT_NEAR(two.values.at(1), 2.49975, 1e-5);

    auto peak = result_of(run("MAXIMIZE(B3, A1, Z1, \"NLP\")", ctx));
    EXPECT_NEAR(peak.values.at(0), 2, 1e-4);
    EXPECT_NEAR(peak.objective, 0, 1e-8);

    EXPECT_EQ(run("MINIMIZE(B1, A1, C3:C4, \"nlp\")", ctx), "Err:#INFEASIBLE!");
}

TEST(Optimize, NelderMeadPenaltyPassCount) {
    // The passes run at weights 1, 10, 100, 1000 and 10000: the point of each
    // is (3 + mu) / (1 + mu), feasible within 0.001 only at the fifth.
    Book book;
    book.set("A1", "0").set("B1", "=(A1-3)^2").set("C1", "=A1<=1");
    const auto ctx = book.context();
    solve::SolverObjective objective{"(A1-3)^2", {cell("A1")}, &ctx, false};
    solve::SolverConstraints constraints;
    constraints.cells = {cell("C1")};
    constraints.texts = {"A1<=1"};
    constraints.parsed.push_back(formula::parse("A1<=1").value());
    constraints.decision = objective.cells;
    constraints.ctx = &ctx;
    const double x0[] = {0};
    auto r = solve::nelder_mead(objective, constraints, x0, nullptr);
    ASSERT_TRUE(std::holds_alternative<std::vector<double>>(r));
    EXPECT_NEAR(std::get<std::vector<double>>(r)[0], 10003.0 / 10001.0, 1e-5);
    // Without decision cells there is nothing to search.
    solve::SolverObjective empty{"1", {}, &ctx, false};
    EXPECT_EQ(std::get<solve::OptimizeFailure>(solve::nelder_mead(empty, constraints, {}, nullptr)),
              solve::OptimizeFailure::Empty);
}

TEST(Optimize, LinearProgram) {
    Book book;
    book.set("A1", "1").set("A2", "1").set("B1", "=3*A1+2*A2");
    book.set("C1", "=A1+A2<=4").set("C2", "=A1+3*A2<=6").set("C3", "=A1>=0").set("C4", "=A2>=0");
    book.set("D1", "=A1>=1").set("D2", "=A1<5").set("D3", "FALSE").set("D4", "TRUE").set("D5", "");
    book.set("B2", "=A1").set("B3", "=7").set("B4", "=SUMIF(A1:A2,\">0\")+A1").set("D6", "=A1=2");
    book.set("B5", "=A1+A2").set("C5", "=A1+A2>=2").set("C6", "=A1-A2=1");
    const auto ctx = book.context();
    EXPECT_EQ(run("MAXIMIZE(B1, A1:A2, C1:C4, \"lp\")", ctx),
              "Ok:__SOLVER_RESULT__:1.20000000000000000e1:4.00000000000000000e0,0.00000000000000000e0");
    // The automatic mode takes the same road for a linear model.
    EXPECT_EQ(run("MAXIMIZE(B1, A1:A2, C1:C4)", ctx),
              "Ok:__SOLVER_RESULT__:1.20000000000000000e1:4.00000000000000000e0,0.00000000000000000e0");
    EXPECT_EQ(run("MAXIMIZE(B2, A1, D1, \"lp\")", ctx), "Err:#NUM!");
    EXPECT_EQ(run("MINIMIZE(B2, A1, D2, \"lp\")", ctx), "Err:#VALUE!");
    EXPECT_EQ(run("MINIMIZE(B2, A1, D3, \"lp\")", ctx), "Err:#INFEASIBLE!");
    EXPECT_EQ(run("MINIMIZE(B3, A1:A2, D4:D5, \"lp\")", ctx),
              "Ok:__SOLVER_RESULT__:7.00000000000000000e0:0.00000000000000000e0,0.00000000000000000e0");
    EXPECT_EQ(run("MINIMIZE(B2, A1, D6, \"lp\")", ctx),
              "Ok:__SOLVER_RESULT__:2.00000000000000000e0:2.00000000000000000e0");
    // Artificial columns: rows with a negative right-hand side.
    EXPECT_EQ(run("MINIMIZE(B5, A1:A2, C5:C6, \"lp\")", ctx),
              "Ok:__SOLVER_RESULT__:2.00000000000000000e0:1.50000000000000000e0,5.00000000000000000e-1");
    // A strict inequality is no linear row, but Nelder-Mead meets it.
    EXPECT_NEAR(result_of(run("MAXIMIZE(B2, A1, D2)", ctx)).values.at(0), 5, 1e-3);
    EXPECT_TRUE(solve::uses_nonsmooth_functions("SUMIF(A1:A2,\">0\")+A1", {}));
    // The simplex meets A1 >= 1 exactly; Nelder-Mead, which the automatic
    // mode takes once a non-smooth call is seen, meets it only within its
    // penalty.
    book.set("B6", "=A1+CHOOSE(1,0)").set("B7", "=A1+0*LEN(Z1)");
    const auto exact = result_of(run("MINIMIZE(B7, A1, D1)", ctx));
    EXPECT_EQ(exact.values.at(0), 1);
    const auto penalised = result_of(run("MINIMIZE(B6, A1, D1)", ctx));
    EXPECT_NE(penalised.values.at(0), 1);
    EXPECT_NEAR(penalised.values.at(0), 1, 1e-3);
}

TEST(Optimize, CallTests) {
    const struct {
        const char* text;
        const char* name;
        bool calls;
    } cases[] = {
        {"SUMIF(A1:A2, 1)", "IF", true}, {"sumif (A1:A2, 1)", "IF", true}, {"PRINT(2)", "INT", true},
        {"IF\u00A0(1)", "IF", true},      {"IFS", "IF", false},              {"A1+ROUND", "ROUND", false},
        {"\"IF\" & IF", "IF", false},     {"MATCH ( x", "MATCH", true},
    };
    for (const auto& c : cases) EXPECT_EQ(solve::contains_call_of(c.text, c.name), c.calls) << c.text;
}

TEST(Optimize, Linearity) {
    Book book;
    const auto ctx = book.context();
    const CellList two = {cell("A1"), cell("A2")};
    EXPECT_TRUE(solve::is_linear("3*A1-2*A2+7", two, ctx));
    EXPECT_TRUE(solve::is_linear("5", {}, ctx));
    EXPECT_FALSE(solve::is_linear("A1*A2", two, ctx));
    EXPECT_FALSE(solve::is_linear("1/A1", two, ctx));
    EXPECT_FALSE(solve::is_linear("A1^2", two, ctx));
}

TEST(Optimize, DifferentialEvolution) {
    Book book;
    book.set("A1", "350").set("B1", "=((A1-7)^2)^0.5").set("B2", "=-A1").set("C1", "=A1>=2000");
    const auto ctx = book.context();
    solve::set_note(std::nullopt);
    auto near = result_of(run("MINIMIZE(B1, A1, Z1, \"evo\")", ctx));
    EXPECT_NEAR(near.values.at(0), 7, 1e-3);
    EXPECT_EQ(solve::note(), "evo: bounds defaulted to [-1000, 1000] per variable");
    // The box holds: the optimum beyond it ends on its edge.
    auto edge = result_of(run("MINIMIZE(B2, A1, Z1, \"evo\")", ctx));
    EXPECT_NEAR(edge.values.at(0), 1000, 1e-9);
    EXPECT_EQ(run("MINIMIZE(B1, A1, C1, \"evo\")", ctx), "Err:#INFEASIBLE!");
    // The next solve clears the note.
    run("MINIMIZE(B1, A1, Z1, \"nlp\")", ctx);
    EXPECT_FALSE(solve::note());
}

TEST(Optimize, EvolutionSeedsDiffer) {
    const std::chrono::nanoseconds t(1700000000123456789);
    EXPECT_NE(solve::EvolutionRandom::seeded(t, 0).state(), solve::EvolutionRandom::seeded(t, 1).state());
    EXPECT_EQ(solve::EvolutionRandom::seeded(std::nullopt, 0).state(), 6840143426475650817ull);
    EXPECT_EQ(solve::EvolutionRandom::seeded(t, 3).state(),
              11400714819323198485ull * 1700000000123456789ull + 6840143426475650817ull + 3 * 5871781006564002453ull);
    auto r = solve::EvolutionRandom::seeded(t, 0);
    for (int i = 0; i < 1000; ++i) {
        const double u = r.uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        ASSERT_LT(r.index_below(20), 20u);
    }
    // Two solves started together take different call numbers.
    std::uint64_t a = 0, b = 0;
    std::thread ta([&] { a = solve::EvolutionRandom::next_call(); });
    std::thread tb([&] { b = solve::EvolutionRandom::next_call(); });
    ta.join();
    tb.join();
    EXPECT_NE(a, b);
}

TEST(Optimize, EntryChecks) {
    Book book;
    book.set("A1", "0").set("B1", "=(A1-3)^2").set("B2", "7").set("B4", "=\"text\"").set("B5", "=1/0*A1");
    book.set("B6", "=MINIMIZE(B1, A1)").set("B7", "=(LEN(B6)-10)^2+(A1-2)^2");
    for (int i = 0; i < 51; ++i) book.at(static_cast<std::uint64_t>(i), 5, "0");
    book.set("B8", "=F1+F51").set("B9", "=(Sheet1!A1-3)^2");
    auto ctx = book.context();
    ctx.sheet_name = "Sheet1";
    const familytest::Case errors[] = {
        {"MINIMIZE(B1, A1, Z1, \"auto\", \"up\")", "Err:#ARG!"},
        {"MINIMIZE(B1, A1, Z1, \"auto\", A1:A2)", "Err:#ARG!"},
        {"MINIMIZE(B2, A1)", "Err:#VALUE!: objective cell must contain a formula (got literal value `7`)"},
        {"MINIMIZE(B3, A1)", "Err:#VALUE!: objective cell is empty"},
        {"MINIMIZE(B1)", "Err:#ARG!"},
        {"MINIMIZE(B1:B2, A1)", "Err:#ARG!"},
        {"MINIMIZE(B1, Sheet2!A1)", "Err:#ARG!"},
        {"MINIMIZE(B1, A:A)", "Err:#ARG!"},
        {"MINIMIZE(B1, A1, A:A)", "Err:#ARG!"},
        {"MAXIMIZE(B1, A1, Z1, \"lp\")", "Err:#NUM!"},
        // An objective without a finite value at the end is no solution.
        {"MINIMIZE(B4, A1)", "Err:#NUM!"},
        {"MINIMIZE(B5, A1, Z1, \"nlp\")", "Err:#NUM!"},
    };
    familytest::expect_all(errors, ctx);

    EXPECT_NEAR(result_of(run("MINIMIZE(B1, A1, Z1, \"auto\", \"Right\")", ctx)).values.at(0), 3, 1e-4);
    EXPECT_NEAR(result_of(run("MINIMIZE(B1, A1, Z1, \"whatever\", \"DOWN\")", ctx)).values.at(0), 3, 1e-4);
    EXPECT_NEAR(result_of(run("MINIMIZE(B1, A1, Z1, \"auto\", 1/0)", ctx)).values.at(0), 3, 1e-4);
    // The inner solve of an objective sees "#CIRCULAR!" (10 characters).
    EXPECT_NEAR(result_of(run("MINIMIZE(B7, A1)", ctx)).values.at(0), 2, 1e-4);
    EXPECT_NEAR(result_of(run("B6", ctx)).values.at(0), 3, 1e-4);
    // More than 50 cells: the automatic mode searches with Nelder-Mead,
    // which never reaches the unbounded linear answer.
    EXPECT_EQ(run("MINIMIZE(B8, F1:F51, Z1, \"lp\")", ctx), "Err:#NUM!");
    EXPECT_EQ(result_of(run("MINIMIZE(B8, F1:F51)", ctx)).values.size(), 51u);
    EXPECT_NEAR(result_of(run("MINIMIZE(B9, A1)", ctx)).values.at(0), 3, 1e-4);
}

TEST(Optimize, Cancelled) {
    Book book;
    book.set("A1", "0").set("B1", "=(A1-3)^2").set("B2", "=A1*2").set("C1", "=A1<=1");
    const auto ctx = book.context();
    auto flag = std::make_shared<std::atomic<bool>>(true);
    auto call = [&](const char* text) {
        auto parsed = formula::parse(text);
        const auto& c = parsed.value().get<formula::Expr::Call>();
        return solve::evaluate(functions::dispatch_name(c.name), c.args, ctx, flag).text;
    };
    EXPECT_EQ(call("MINIMIZE(B1, A1, Z1, \"nlp\")"), "#CANCELLED!");
    EXPECT_EQ(call("MINIMIZE(B1, A1, Z1, \"evo\")"), "#CANCELLED!");
    EXPECT_EQ(call("MINIMIZE(B2, A1, C1, \"lp\")"), "#CANCELLED!");
    EXPECT_EQ(call("MINIMIZE(B2, A1, C1)"), "#CANCELLED!");
    EXPECT_EQ(call("SOLVE(B2, 10, A1, 0, 9)"), "#CANCELLED!");
    // A cancelled bracket search shows as a failed search.
    EXPECT_EQ(call("SOLVE(B2, 10)"), "#VALUE!");
    EXPECT_EQ(solve::evaluate("SUM", {}, ctx).text, "#NAME?");
}

}  // namespace
