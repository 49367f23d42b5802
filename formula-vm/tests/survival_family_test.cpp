// The survival family and its helpers: event words, reading rows (filters,
// skipped rows, whole columns aligned with their blank cells), the curve
// helpers, and every SURV.* function against R's survival package on a
// twelve-subject sheet.
#include "family_fixture.h"
#include "formula-vm/functions/survival.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using familytest::Book;
using familytest::number;
using familytest::run;
namespace surv = functions::survival;

// Twelve subjects: times in A, events in B (blank cells are censored), group
// labels in C ("b" appears first), cause codes in D.
Book cohort() {
    const char* times[] = {"5", "8", "8", "12", "15", "20", "22", "30", "31", "40", "45", "50"};
    const char* events[] = {"1", "", "1", "dead", "", "1", "no", "1", "", "yes", "0", "1"};
    const char* causes[] = {"1", "0", "2", "1", "0", "2", "", "1", "0", "2", "0", "1"};
    Book book;
    for (int i = 0; i < 12; ++i) {
        const std::string row = std::to_string(i + 1);
        book.set("A" + row, times[i]).set("B" + row, events[i]).set("C" + row, i % 2 == 0 ? "b" : "a");
        book.set("D" + row, causes[i]);
    }
    return book;
}

void expect_rel(std::string_view formula, double want, const functions::EvalContext& ctx, double tol = 1e-12) {
    EXPECT_NEAR(number(formula, ctx), want, tol * std::fabs(want)) << formula;
}

TEST(SurvivalHelpers, EventWords) {
    for (const char* yes : {"Yes", "DEATH", " event ", "2", "-1", "true", "Dead", "1", "yes", "dead"}) {
        EXPECT_TRUE(surv::event_flag(yes)) << yes;
    }
    for (const char* no : {"no", "0", "", "censored", " ", "0.0", "alive"}) EXPECT_FALSE(surv::event_flag(no)) << no;
}

TEST(SurvivalHelpers, RestrictedMeanAndInterval) {
    std::vector<biostat::KmPoint> curve = {{0, 1, 3, 0, 0, 0, 1, 1}, {2, 0.5, 3, 1, 0, 0.2, 0, 0},
                                           {4, 0.25, 2, 1, 0, 0.2, 0, 0}};
    EXPECT_EQ(surv::restricted_mean(curve, 3), 2.5);
    EXPECT_EQ(surv::restricted_mean(curve, 10), 4.5);
    EXPECT_EQ(surv::restricted_mean(curve, 2), 2);
    EXPECT_EQ(surv::restricted_mean({}, 5), 5);
    EXPECT_EQ(surv::restricted_mean({}, -1), 0);
    EXPECT_EQ(surv::survival_interval(curve, 1, 0.9), std::make_pair(1.0, 1.0));
    EXPECT_EQ(surv::survival_interval({}, 1, 0.9), std::make_pair(1.0, 1.0));
    const auto [lo, hi] = surv::survival_interval(curve, 3, 0.95);
    EXPECT_NEAR(lo, 0.5 * std::exp(-1.959963984540054 * 0.4), 1e-15);
    EXPECT_EQ(hi, 1);  // 0.5 e^(z 0.4) is above 1
    // S = 0: both bounds are S.
    curve.push_back({6, 0, 1, 1, 0, INFINITY, 0, 0});
    EXPECT_EQ(surv::survival_interval(curve, 7, 0.9), std::make_pair(0.0, 0.0));
}

TEST(SurvivalHelpers, ReadingRows) {
    Book book;
    const char* a[] = {"time", "3", "-1", "4", " 5 ", "6", "x"};
    const char* b[] = {"event", "1", "1", "0", "yes", "", "1"};
    const char* c[] = {"g", " A ", "A", "a", "A", "", "A"};
    for (int i = 0; i < 7; ++i) {
        const std::string row = std::to_string(i + 1);
        book.set("A" + row, a[i]).set("B" + row, b[i]).set("C" + row, c[i]);
    }
    const auto ctx = book.context();
    auto args = [](std::string_view call) {
        auto parsed = formula::parse(call);
        EXPECT_TRUE(parsed.ok());
        return std::move(parsed.value().get<formula::Expr::Call>().args);
    };
    // The header and the negative time are skipped; the filter keeps " A "
    // and "A" but not "a".
    auto all = surv::survival_rows(args("F(A1:A7, B1:B7)"), 3, ctx);
    ASSERT_TRUE(std::holds_alternative<surv::SurvivalRows>(all));
    EXPECT_EQ(std::get<surv::SurvivalRows>(all).times, (std::vector<double>{3, 4, 5, 6}));
    auto filtered = surv::survival_rows(args("F(A1:A7, B1:B7, 1, C1:C7, \" A\")"), 3, ctx);
    ASSERT_TRUE(std::holds_alternative<surv::SurvivalRows>(filtered));
    const auto& f = std::get<surv::SurvivalRows>(filtered);
    EXPECT_EQ(f.times, (std::vector<double>{3, 5}));
    EXPECT_TRUE(f.events[0]);
    EXPECT_TRUE(f.events[1]);
    EXPECT_EQ(std::get<std::string>(surv::survival_rows(args("F(A1:A7)"), 3, ctx)), "#ARG!");
    EXPECT_EQ(std::get<std::string>(surv::survival_rows(args("F(B1:B7, A1:A1)"), 3, ctx)), "#N/A");

    // Groups in order of first appearance; rows with an empty group dropped.
    auto grouped = surv::grouped_survival_rows(args("F(A1:A7, B1:B7, C1:C7)"), ctx);
    ASSERT_TRUE(std::holds_alternative<surv::GroupedRows>(grouped));
    const auto& g = std::get<surv::GroupedRows>(grouped);
    EXPECT_EQ(g.times, (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(g.groups, (std::vector<std::uint64_t>{0, 1, 0}));
    EXPECT_EQ(g.group_count, 2u);
    EXPECT_EQ(std::get<std::string>(surv::grouped_survival_rows(args("F(A1:A7, B1:B7, C2:C2)"), ctx)), "#N/A");
    EXPECT_EQ(std::get<std::string>(surv::grouped_survival_rows(args("F(A1:A7, B1:B7)"), ctx)), "#ARG!");

    // Cause codes: 1.5 rounds to 2, negatives and texts are censored.
    Book codes;
    const char* d[] = {"1.5", "-3", "x", "2.4", "1e30"};
    for (int i = 0; i < 5; ++i) {
        codes.set("A" + std::to_string(i + 1), std::to_string(i + 1)).set("B" + std::to_string(i + 1), d[i]);
    }
    auto competing = surv::competing_risk_rows(args("F(A1:A5, B1:B5)"), codes.context());
    ASSERT_TRUE(std::holds_alternative<surv::CompetingRows>(competing));
    EXPECT_EQ(std::get<surv::CompetingRows>(competing).causes,
              (std::vector<std::uint64_t>{2, 0, 0, 2, static_cast<std::uint64_t>(1e30)}));
}

// References: R's survival package on the cohort() data (survfit with
// conf.type = "log", print(fit, rmean = 35), survdiff, coxph with ties =
// "breslow" and group "b" as the reference level, the multi-state survfit
// of the causes).
TEST(SurvivalFamily, MatchesTheSurvivalPackage) {
    const Book book = cohort();
    const auto ctx = book.context(12);
    const struct {
        const char* formula;
        double want;
    } cases[] = {
        {"SURV.AT(A1:A12, B1:B12, 10)", 0.83333333333333326},
        {"SURV.AT(A1:A12, B1:B12, 25)", 0.63492063492063477},
        {"KM.SURV(A1:A12, B1:B12, 45)", 0.33862433862433849},
        {"SURV.AT.LO(A1:A12, B1:B12, 10)", 0.64703698701336154},
        {"SURV.AT.LO(A1:A12, B1:B12, 25)", 0.40202268836701432},
        {"SURV.AT.LO(A1:A12, B1:B12, 45, 0.95)", 0.1220609113495309},
        {"SURV.AT.HI(A1:A12, B1:B12, 45)", 0.93941984736140804},
        {"SURV.AT.LO(A1:A12, B1:B12, 10, 0.9)", 0.67390155003801389},
        {"SURV.AT.LO(A1:A12, B1:B12, 25, 0.9)", 0.43267231625605285},
        {"SURV.AT.LO(A1:A12, B1:B12, 45, 0.9)", 0.14382091517064055},
        {"SURV.AT.HI(A1:A12, B1:B12, 25, 0.9)", 0.93170789417794764},
        {"SURV.AT.HI(A1:A12, B1:B12, 45, 0.9)", 0.79728628185073991},
        {"SURV.RMST(A1:A12, B1:B12, 35)", 25.898148148148145},
        {"SURV.LOGRANK.P(A1:A12, B1:B12, C1:C12)", 0.64158636653446777},
        {"LOGRANK.CHISQ(A1:A12, B1:B12, C1:C12)", 0.21667343724744323},
        {"SURV.HR(A1:A12, B1:B12, C1:C12)", 1.4954547076562943},
        {"COX.HR(A1:A12, B1:B12, C1:C12)", 1.4954547076562943},
        {"SURV.HR.LO(A1:A12, B1:B12, C1:C12)", 0.27166489833818663},
        {"SURV.HR.HI(A1:A12, B1:B12, C1:C12)", 8.2321448090337057},
        {"SURV.HR.P(A1:A12, B1:B12, C1:C12)", 0.64376425276184157},
        {"SURV.CIF.AT(A1:A12, D1:D12, 1, 35)", 0.30291005291005291},
        {"SURV.CIF.AT(A1:A12, D1:D12, 2, 45)", 0.35846560846560843},
        {"SURV.CIF.AT(A1:A12, D1:D12, 1.5, 45)", 0.35846560846560843},
        {"SURV.AT(A1:A12, B1:B12, 25, C1:C12, \"a\")", 0.60000000000000009},
    };
    for (const auto& c : cases) expect_rel(c.formula, c.want, ctx, 1e-12);
    const familytest::Case exact[] = {
        {"SURV.MEDIAN(A1:A12, B1:B12)", "Ok:40"},
        {"KM.MEDIAN(A1:A12, B1:B12)", "Ok:40"},
        {"SURV.QUANTILE(A1:A12, B1:B12, 0.75)", "Ok:12"},
        {"SURV.QUANTILE(A1:A12, B1:B12, 1)", "Ok:0"},
        {"SURV.QUANTILE(A1:A12, B1:B12, 0)", "Ok:50"},  // the last subject fails
        {"SURV.QUANTILE(A1:A12, B1:B12, 0, C1:C12, \"b\")", "Err:#N/A"},
        {"SURV.QUANTILE(A1:A12, B1:B12, 1.5)", "Err:#NUM!"},
        {"SURV.NRISK(A1:A12, B1:B12, 20)", "Ok:7"},
        {"SURV.NRISK(A1:A12, B1:B12, 20, C1:C12, \"b\")", "Ok:3"},
        {"SURV.AT(A1:A12, B1:B12, -1)", "Ok:1"},
        {"SURV.AT(A1:A12, B1:B12, 4)", "Ok:1"},
        {"SURV.AT.LO(A1:A12, B1:B12, 4, 0.9)", "Ok:1"},
        {"SURV.CIF.AT(A1:A12, D1:D12, 1, 4)", "Ok:0"},
    };
    familytest::expect_all(exact, ctx);
    // The 95% bounds are the stored ones; another level is recomputed and a
    // 90% lower bound lies above the 95% one.
    EXPECT_EQ(run("SURV.AT.LO(A1:A12, B1:B12, 25, 0.95)", ctx), run("SURV.AT.LO(A1:A12, B1:B12, 25)", ctx));
    EXPECT_GT(number("SURV.AT.LO(A1:A12, B1:B12, 25, 0.9)", ctx), number("SURV.AT.LO(A1:A12, B1:B12, 25)", ctx));
}

TEST(SurvivalFamily, GroupPositionsByArgumentCount) {
    const Book book = cohort();
    const auto ctx = book.context(12);
    // SURV.MEDIAN filters from 4 arguments; SURV.AT with 4 has no filter.
    EXPECT_EQ(run("SURV.MEDIAN(A1:A12, B1:B12, C1:C12, \"a\")", ctx), "Ok:30");
    EXPECT_EQ(run("SURV.MEDIAN(A1:A12, B1:B12, C1:C12, \"b\")", ctx), "Err:#N/A");
    EXPECT_EQ(run("SURV.AT(A1:A12, B1:B12, 25, C1:C12)", ctx), run("SURV.AT(A1:A12, B1:B12, 25)", ctx));
    // SURV.AT.HI with 5 arguments filters and uses 0.95; with 6 the level
    // follows the pair.
    EXPECT_EQ(run("SURV.AT.HI(A1:A12, B1:B12, 25, C1:C12, \"a\")", ctx),
              run("SURV.AT.HI(A2:A12, B2:B12, 25, C2:C12, \"a\", 0.95)", ctx));
    EXPECT_NE(run("SURV.AT.LO(A1:A12, B1:B12, 25, C1:C12, \"a\", 0.8)", ctx),
              run("SURV.AT.LO(A1:A12, B1:B12, 25, C1:C12, \"a\")", ctx));
    // SURV.CIF.AT filters from 6 arguments (cause and t come first).
    EXPECT_EQ(run("SURV.CIF.AT(A1:A12, D1:D12, 1, 50, C1:C12, \"b\")", ctx),
              run("SURV.CIF.AT(A1:A11, D1:D11, 1, 50, C1:C11, \"b\")", ctx));
}

// The Kaplan-Meier value at 25 of cohort(): blank event cells are censored
// rows in their own places, over ranges and whole columns alike.
TEST(SurvivalFamily, WholeColumnsStayAligned) {
    const Book book = cohort();
    for (std::uint64_t rows : {0u, 12u}) {
        SCOPED_TRACE(rows);
        const auto ctx = book.context(rows);
        EXPECT_EQ(run("SURV.AT(A:A, B:B, 25)", ctx), run("SURV.AT(A1:A12, B1:B12, 25)", ctx));
        expect_rel("SURV.AT(A:A, B:B, 25)", 0.63492063492063477, ctx);
        EXPECT_EQ(run("SURV.HR(A:A, B:B, C:C)", ctx), run("SURV.HR(A1:A12, B1:B12, C1:C12)", ctx));
        EXPECT_EQ(run("SURV.CIF.AT(A:A, D:D, 1, 35)", ctx), run("SURV.CIF.AT(A1:A12, D1:D12, 1, 35)", ctx));
    }
    // Without a row count a whole column ends after its last text; a blank
    // last event still counts its row as censored.
    Book tail = cohort();
    tail.set("B12", "");
    const auto open = tail.context();
    EXPECT_EQ(run("SURV.NRISK(A:A, B:B, 50)", open), "Ok:1");
    EXPECT_EQ(run("SURV.AT(A:A, B:B, 60)", open), run("SURV.AT(A1:A12, B1:B12, 60)", open));
}

TEST(SurvivalFamily, Failures) {
    Book book = cohort();
    book.set("E1", "x").set("F1", "1").set("F2", "2").set("F3", "3");
    for (int i = 1; i <= 12; ++i) book.set("G" + std::to_string(i), i % 3 == 0 ? "c" : (i % 3 == 1 ? "a" : "b"));
    const auto ctx = book.context(12);
    const familytest::Case cases[] = {
        {"SURV.AT(A1:A12)", "Err:#ARG!"},
        {"SURV.AT(A1:A12, B1:B12)", "Err:#ARG!"},
        {"SURV.AT(A1:A12, B1:B12, E1)", "Err:#VALUE!"},
        {"SURV.AT(C1:C12, A1:A12, 3)", "Err:#N/A"},
        {"SURV.AT.LO(A1:A12, B1:B12, 10, 1)", "Err:#NUM!"},
        {"SURV.AT.HI(A1:A12, B1:B12, 10, 0)", "Err:#NUM!"},
        {"SURV.AT.LO(A1:A12, B1:B12, 10, \"x\")", "Err:#VALUE!"},
        {"SURV.RMST(A1:A12, B1:B12, 0)", "Err:#NUM!"},
        {"SURV.QUANTILE(A1:A12, B1:B12, -0.1)", "Err:#NUM!"},
        {"SURV.MEDIAN(A2:A2, B2:B2)", "Err:#N/A"},
        {"SURV.LOGRANK.P(A1:A12, B1:B12)", "Err:#ARG!"},
        {"SURV.HR(A1:A12, B1:B12, G1:G12)", "Err:#NUM!"},
        {"SURV.HR(A1:A12, B1:B12, C1:C1)", "Err:#N/A"},
        {"SURV.HR(A1:A12, H1:H12, C1:C12)", "Err:#NUM!"},
        {"SURV.CIF.AT(A1:A12, D1:D12, 0.4, 10)", "Err:#NUM!"},
        {"SURV.CIF.AT(A1:A12, D1:D12, 1)", "Err:#ARG!"},
        {"SURV.CURVE(A1:A12, B1:B12)", "Err:#NAME?"},
        {"SURV.FOO(A1:A12, B1:B12)", "Err:#NAME?"},
    };
    familytest::expect_all(cases, ctx);
    // Three groups are fine for the log-rank test.
    EXPECT_EQ(run("SURV.LOGRANK.P(A1:A12, B1:B12, G1:G12)", ctx).rfind("Ok:", 0), 0u);
}

}  // namespace
