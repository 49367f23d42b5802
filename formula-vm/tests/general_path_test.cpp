// The general evaluation path: node evaluation with texts, the call
// protocol (families in order, aliases, lazy arguments, the JavaScript host,
// "#NAME?"), LAMBDA bindings and REDUCE, the argument readers' whole-column
// rule, and the Data View fast paths and restrictions.
#include "formula-vm/duck.h"
#include "formula-vm/functions/args.h"
#include "formula-vm/functions/eval.h"
#include "formula-vm/functions/families.h"
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using functions::CallArg;
using functions::EvalContext;
using functions::EvalResult;
using functions::Expr;

constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();

// Raw input texts by (sheet, row, col); "" is the own sheet.
struct FakeBook {
    std::map<std::tuple<std::string, std::uint64_t, std::uint64_t>, std::string> cells;

    FakeBook& set(std::uint64_t row, std::uint64_t col, std::string text, std::string sheet = "") {
        cells[{std::move(sheet), row, col}] = std::move(text);
        return *this;
    }
    EvalContext context(std::uint64_t data_rows = 0) const {
        EvalContext ctx;
        ctx.reader = [this](std::optional<std::string_view> sheet, std::uint64_t row,
                            std::uint64_t col) -> std::string {
            const auto it = cells.find({sheet ? std::string(*sheet) : std::string(), row, col});
            return it == cells.end() ? std::string() : it->second;
        };
        ctx.data_rows = data_rows;
        return ctx;
    }
};

Expr parse(std::string_view text) {
    auto parsed = formula::parse(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? std::move(parsed).value() : Expr();
}

std::string show(const EvalResult& r) { return (r.is_ok() ? "Ok:" : "Err:") + r.text; }

std::string general_path_run(std::string_view text, const EvalContext& ctx) { return show(functions::eval(parse(text), ctx)); }

TEST(GeneralPath, NodesEvaluateToTexts) {
    FakeBook book;
    book.set(0, 0, "2").set(0, 1, "x").set(1, 0, "=A1*3").set(2, 0, "'=A1").set(0, 0, "9", "Other");
    const EvalContext ctx = book.context();
    const struct {
        const char* formula;
        const char* expected;
    } cases[] = {
        {"1+\"\"", "Ok:1"},
        {"-\"\"", "Err:#VALUE!"},
        {"1/0", "Err:#DIV/0!"},
        {"0^-1", "Err:#DIV/0!"},
        {"(-1)^0.5", "Err:#NUM!"},
        {"1e308*10", "Err:#NUM!"},  // an overflow is no division by zero
        {"2^1024", "Err:#NUM!"},
        {"0.1+0.2", "Ok:0.30000000000000004"},
        {"0.1+0.2=0.3", "Ok:1"},
        {"0.1+0.2>0.3", "Ok:1"},  // the orderings are exact
        {"\"abc\"=\"ABC\"", "Ok:1"},
        {"\"10\"<\"9\"", "Ok:0"},
        {"\"a\"<\"b\"", "Ok:1"},
        {"\"ab\">\"a\"", "Ok:1"},
        {"TRUE=\"true\"", "Ok:1"},
        {"(1<2)+1", "Ok:2"},
        {"1<>1", "Ok:0"},
        {"TRUE+1", "Ok:2"},
        {"\" 4 \"*2", "Ok:8"},
        {"\"x\"+1", "Err:#VALUE!"},
        {"\"a\"&1&TRUE", "Ok:a1TRUE"},
        {"50%", "Ok:0.5"},
        {"-A1", "Ok:-2"},
        {"A1&B1", "Ok:2x"},
        {"A2", "Ok:6"},       // a formula cell is evaluated where it is read
        {"A3", "Ok:=A1"},     // an apostrophe keeps the text
        {"Other!A1+1", "Ok:10"},
        {"C9", "Ok:"},
        {"A1:A2", "Err:#VALUE!"},
        {"1+A1:A2", "Err:#VALUE!"},
        {"LAMBDA(x,x+1)", "Err:#CALC!"},
        {"FOO(1)", "Err:#NAME?"},
        {"ISLOGICAL(TRUE)", "Ok:1"},  // as the machine answers it
        {"SUM(1,2)", "Ok:3"},  // the aggregates family answers by name
        {"1/0+FOO()", "Err:#DIV/0!"},
    };
    for (const auto& c : cases) EXPECT_EQ(general_path_run(c.formula, ctx), c.expected) << c.formula;
}

TEST(GeneralPath, ToNumber) {
    EXPECT_EQ(std::get<double>(functions::to_number(" 1.5e1 ")), 15.0);
    EXPECT_EQ(std::get<double>(functions::to_number("TRUE")), 1.0);
    EXPECT_EQ(std::get<double>(functions::to_number("faLSE")), 0.0);
    EXPECT_EQ(std::get<double>(functions::to_number("-inf")), -HUGE_VAL);
    EXPECT_EQ(std::get<std::string>(functions::to_number("")), "#VALUE!");
    EXPECT_EQ(std::get<std::string>(functions::to_number("1,5")), "#VALUE!");
}

TEST(GeneralPath, ReduceFoldsWithATwoParameterLambda) {
    FakeBook book;
    book.set(0, 0, "1").set(1, 0, "2").set(2, 0, "4");
    const EvalContext ctx = book.context();
    const struct {
        const char* formula;
        const char* expected;
    } cases[] = {
        {"REDUCE(0,A1:A3,LAMBDA(acc,v,acc+v))", "Ok:7"},
        {"reduce(\"\",A1:A3,LAMBDA(acc,v,v&acc))", "Ok:421"},
        {"REDUCE(0,A1:A3,LAMBDA(acc,acc+1))",
         "Err:#CALC!: REDUCE lambda must take two parameters (accumulator, value)"},
        {"REDUCE(0,A1:A3)", "Err:#N/A: REDUCE expects (initial_value, array, lambda)"},
        {"REDUCE(0,A1:A3,1)", "Err:#CALC!: REDUCE's third argument must be a LAMBDA"},
        {"REDUCE(9,5,LAMBDA(a,v,a*v))", "Ok:45"},
        {"REDUCE(0,A1:A3,LAMBDA(a,v,a/(v-2)))", "Err:#DIV/0!"},
        // In-memory sheet without a row count: a whole column is row 0 alone.
        {"REDUCE(10,A:A,LAMBDA(a,v,a+v))", "Ok:11"},
        // The inner parameter shadows the outer one of the same name.
        {"REDUCE(0,A1:A2,LAMBDA(a,v,REDUCE(a,A3,LAMBDA(A,x,A+x*v))))", "Ok:12"},
    };
    for (const auto& c : cases) EXPECT_EQ(general_path_run(c.formula, ctx), c.expected) << c.formula;
}

// Whole columns read rows 0 to the used-row count minus one, positionally:
// REDUCE sees every row, numbers do not stop at a long gap, and pairs stay
// aligned row by row.
TEST(GeneralPath, WholeColumnsCoverTheUsedRows) {
    FakeBook book;
    book.set(0, 0, "1").set(150, 0, "5").set(199, 0, "x");
    book.set(0, 1, "1").set(1, 1, "").set(2, 1, "3").set(3, 1, "4");
    book.set(0, 2, "10").set(1, 2, "20").set(2, 2, "").set(3, 2, "40");
    const EvalContext ctx = book.context(200);
    EXPECT_EQ(general_path_run("REDUCE(0,A:A,LAMBDA(n,v,n+1))", ctx), "Ok:200");
    EXPECT_EQ(general_path_run("REDUCE(\"\",A:A,LAMBDA(s,v,s&v))", ctx), "Ok:15x");

    const std::vector<CallArg> column_a = {CallArg(CallArg::Column{0})};
    EXPECT_EQ(functions::arg_numbers(column_a, ctx), (std::vector<double>{1, 5}));
    // Without a row count the scan ends at 64 empty cells in a row.
    EXPECT_EQ(functions::arg_numbers(column_a, book.context(0)), (std::vector<double>{1}));

    const auto pairs = functions::paired_numbers(CallArg(CallArg::Column{1}), CallArg(CallArg::Column{2}), ctx);
    EXPECT_EQ(pairs, (std::vector<std::pair<double, double>>{{1, 10}, {4, 40}}));
    EXPECT_EQ(functions::arg_cell_texts(CallArg(CallArg::Column{2}), ctx).size(), 200u);
    EXPECT_EQ(functions::arg_cell_texts(CallArg(CallArg::Column{2}), book.context(0)).size(), 4u);

    EXPECT_EQ(functions::arg_text(CallArg(CallArg::Column{0}), ctx), "1");
    EXPECT_EQ(functions::arg_text(CallArg(CallArg::Column{0}), book.context(0)), "");
    EXPECT_EQ(functions::arg_texts(CallArg(CallArg::Column{0}), book.context(0)), std::vector<std::string>{"1"});
}

TEST(GeneralPath, LambdaBindings) {
    FakeBook book;
    book.set(0, 0, "3").set(1, 0, "4");
    EvalContext ctx = book.context();
    ctx.bindings.push_back({"X", std::string("outer")});
    ctx.bindings.push_back({"r", functions::BindingRange{std::nullopt, 0, 0, 1, 0}});
    const Expr lambda = parse("LAMBDA(x,Y,x&\"/\"&y)");
    const auto& l = lambda.get<Expr::Lambda>();
    EXPECT_EQ(show(functions::call_lambda(l.params, *l.body, "in", "second", ctx)), "Ok:in/second");
    // Names outside a LAMBDA do not parse, so free names are built directly.
    auto name = [](std::string text) { return Expr(Expr::Name{std::move(text)}); };
    EXPECT_EQ(show(functions::eval(name("x"), ctx)), "Ok:outer");
    EXPECT_EQ(show(functions::eval(name("R"), ctx)), "Err:#VALUE!");  // a range is not a value
    EXPECT_EQ(show(functions::eval(name("nobody"), ctx)), "Err:#NAME?");
    // A range binding flattens like the range.
    const CallArg arg{name("r")};
    EXPECT_EQ(functions::arg_texts(arg, ctx), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(functions::arg_numbers({arg}, ctx), (std::vector<double>{3, 4}));
    std::vector<CallArg> args;
    args.emplace_back(Expr(Expr::Number{0}));
    args.emplace_back(name("r"));
    args.emplace_back(parse("LAMBDA(a,v,a+v)"));
    EXPECT_EQ(show(functions::eval(formula::make_call("REDUCE", std::move(args)), ctx)), "Ok:7");
}

// Fake families recording what they were asked.
std::vector<std::string> g_asked;

functions::DispatchOutcome decline(std::string_view name, const std::vector<CallArg>&, const EvalContext&) {
    g_asked.push_back("decline:" + std::string(name));
    return functions::DispatchOutcome::not_handled();
}

functions::DispatchOutcome answer_trim(std::string_view name, const std::vector<CallArg>&, const EvalContext&) {
    g_asked.push_back("trim:" + std::string(name));
    if (name != "TRIM") return functions::DispatchOutcome::not_handled();
    return functions::DispatchOutcome::answer("trim");
}

functions::DispatchOutcome lazy_second(std::string_view name, const std::vector<CallArg>&, const EvalContext&,
                                       const functions::LazyArgs& lazy) {
    g_asked.push_back("lazy:" + std::string(name));
    if (name != "PICK2") return functions::DispatchOutcome::not_handled();
    const EvalResult second = functions::lazy_arg_text(lazy, 1);
    if (second.is_err()) return functions::DispatchOutcome::failure(second.text);
    return functions::DispatchOutcome::answer(second.text);
}

functions::DispatchOutcome greedy(std::string_view name, const std::vector<CallArg>&, const EvalContext&) {
    g_asked.push_back("greedy:" + std::string(name));
    return functions::DispatchOutcome::answer("greedy");
}

TEST(GeneralPath, FamiliesAreAskedInOrderUntilOneAnswers) {
    const functions::Family order[] = {
        {"decline", decline, nullptr},
        {"trim", answer_trim, nullptr},
        {"lazy", nullptr, lazy_second},
    };
    const EvalContext ctx;
    auto dispatch = [&](std::string_view text) {
        g_asked.clear();
        const Expr e = parse(text);
        const auto& call = e.get<Expr::Call>();
        return show(functions::dispatch_through(order, call.name, call.args, ctx));
    };
    EXPECT_EQ(dispatch("str.squish(\"a\")"), "Ok:trim");
    EXPECT_EQ(g_asked, (std::vector<std::string>{"decline:TRIM", "trim:TRIM"}));
    // The branch a lazy family does not need is never evaluated.
    EXPECT_EQ(dispatch("Pick2(1/0, \"b\")"), "Ok:b");
    EXPECT_EQ(dispatch("PICK2(1)"), "Err:#ARG!");
    EXPECT_EQ(dispatch("nothing()"), "Err:#NAME?");
    EXPECT_EQ(g_asked, (std::vector<std::string>{"decline:NOTHING", "trim:NOTHING", "lazy:NOTHING"}));
    // A greedy first family wins over everything after it.
    const functions::Family greedy_first[] = {{"greedy", greedy, nullptr}, {"trim", answer_trim, nullptr}};
    g_asked.clear();
    const Expr e = parse("STR.SQUISH(1)");
    EXPECT_EQ(show(functions::dispatch_through(greedy_first, "STR.SQUISH", e.get<Expr::Call>().args, ctx)),
              "Ok:greedy");
    EXPECT_EQ(g_asked, std::vector<std::string>{"greedy:TRIM"});
}

TEST(GeneralPath, AliasesAndUpperCase) {
    EXPECT_EQ(functions::dispatch_name("str.detect"), "REGEXTEST");
    EXPECT_EQ(functions::dispatch_name("Str.Replace_Regex"), "REGEXREPLACE");
    EXPECT_EQ(functions::dispatch_name("STR.REPLACE"), "STR.REPLACE");
    EXPECT_EQ(functions::dispatch_name("caf\xC3\xA9"), "CAF\xC3\xA9");
    EXPECT_EQ(functions::families().size(), 14u);
    for (std::size_t i = 0; i < functions::families().size(); ++i) {
        const functions::Family& f = functions::families()[i];
        EXPECT_EQ(f.lazy != nullptr, i >= 8) << f.name;  // families 9 to 14 take lazy arguments
    }
}

class RecordingHost : public duck::JsFormulaHost {
public:
    std::string call(std::string_view name, const std::vector<std::string>& args) override {
        std::string out = std::string(name) + "(";
        for (std::size_t i = 0; i < args.size(); ++i) out += (i ? "," : "") + args[i];
        return out + ")";
    }
};

TEST(GeneralPath, JavaScriptHostIsAskedLastWithTheNameAsWritten) {
    FakeBook book;
    book.set(0, 0, "7").set(1, 0, "8");
    const EvalContext ctx = book.context();
    EXPECT_EQ(general_path_run("myFn(1)", ctx), "Err:#NAME?");
    duck::set_formula_host(std::make_shared<RecordingHost>());
    // A quoted literal goes with the mark that keeps it a string.
    EXPECT_EQ(general_path_run("myFn(1+1, A1:A1, \"t\")", ctx), "Ok:myFn(2,7,'t)");
    // A range of several cells has no one text to hand over, and an error
    // argument is the call's answer; the host is not asked.
    EXPECT_EQ(general_path_run("myFn(1, A1:A2)", ctx), "Err:#VALUE!");
    EXPECT_EQ(general_path_run("myFn(1/0, 2)", ctx), "Err:#DIV/0!");
    EXPECT_EQ(general_path_run("Str.Unknown(\"x\")", ctx), "Ok:Str.Unknown('x)");  // the written form, case kept
    EXPECT_EQ(general_path_run("REDUCE(0,A1:A2,LAMBDA(a,v,a+v))", ctx), "Ok:15");
    duck::set_formula_host(nullptr);
    EXPECT_EQ(general_path_run("myFn(1)", ctx), "Err:#NAME?");
}

// A Data View sheet: columns below data_cols live in the table, aggregates
// go to its sources, and what no source answers is refused.
struct DataView {
    FakeBook book;
    std::vector<std::string> asked;
    std::optional<std::string> answer = std::string("42");

    EvalContext context() {
        EvalContext ctx = book.context(50);
        ctx.data_cols = 2;
        ctx.is_data_view = true;
        ctx.column_aggregates = [this](std::string_view name, std::uint64_t col, std::uint64_t first,
                                       std::uint64_t last) -> std::optional<std::string> {
            asked.push_back(std::string(name) + " " + std::to_string(col) + " " + std::to_string(first) + " " +
                            (last == kToEnd ? std::string("end") : std::to_string(last)));
            return answer;
        };
        ctx.criteria_aggregates = [this](std::string_view name, std::uint64_t target, std::uint64_t first,
                                         std::uint64_t last,
                                         const std::vector<functions::CriteriaPair>& pairs) -> std::optional<std::string> {
            std::string s = std::string(name) + " " + std::to_string(target) + " " + std::to_string(first) + " " +
                            std::to_string(last);
            for (const auto& p : pairs) s += " [" + std::to_string(p.column) + " " + p.criterion + "]";
            asked.push_back(s);
            return answer;
        };
        return ctx;
    }
};

TEST(GeneralPath, DataViewFastPathsAndRestrictions) {
    DataView view;
    view.book.set(0, 2, "own").set(0, 0, "table");
    const EvalContext ctx = view.context();
    const struct {
        const char* formula;
        const char* expected;
        const char* asked;
    } cases[] = {
        {"A1", "Err:#DATASOURCE!", ""},
        {"C1", "Ok:own", ""},
        {"SUM(A:A)", "Ok:42", "SUM 0 0 end"},
        {"median(B2:B100)", "Ok:42", "MEDIAN 1 0 48"},  // grid row 1 is data row 0
        {"SUM(A1:B3)", "Err:#DATASOURCE!", ""},
        {"SUM(A:A,B:B)", "Err:#DATASOURCE!", ""},
        {"SUMIF(A:A,\">\"&1,B:B)", "Ok:42", "SUMIF 1 0 48 [0 >1]"},
        {"AVERAGEIF(A2:A9,\"x\")", "Ok:42", "AVERAGEIF 0 0 7 [0 x]"},
        {"COUNTIF(A1:A1,\"x\")", "Err:#DATASOURCE!", ""},  // the header row alone
        {"SUMIF(A2:A9,\"x\",B3:B10)", "Err:#DATASOURCE!", ""},  // first rows differ
        {"SUMIF(A:A,\"x\",B1:B60)", "Ok:42", "SUMIF 1 0 48 [0 x]"},  // same rows once clipped
        {"COUNTIF(A:A,\"x\",B:B)", "Err:#DATASOURCE!", ""},
        {"COUNTIFS(A:A,\"x\",B:B,\">2\")", "Ok:42", "COUNTIFS 0 0 48 [0 x] [1 >2]"},
        {"SUMIFS(C:C,A:A,\"x\")", "Ok:42", "SUMIFS 2 0 48 [0 x]"},
        {"MAXIFS(C:C,A1:A5,\"x\")", "Err:#DATASOURCE!", ""},  // spans differ
        // A criterion that fails is the answer; the multi-criteria forms
        // match any failure but an unreadable cell as a value.
        {"COUNTIF(A:A,1/0)", "Err:#DIV/0!", ""},
        {"SUMIF(A:A,\">\"&A2,B:B)", "Err:#DATASOURCE!", ""},
        {"COUNTIFS(A:A,\"x\",B:B,A2)", "Err:#DATASOURCE!", ""},
        {"SUMIFS(C:C,A:A,1/0)", "Ok:42", "SUMIFS 2 0 48 [0 #DIV/0!]"},
        {"ROUND(A1:A2,1)", "Err:#DATASOURCE!", ""},
        {"ROUND(Other!A1:A2,1)", "Ok:0", ""},  // allowed: another sheet's blank A1 reads as 0
        {"REDUCE(0,C1:C2,LAMBDA(a,v,a+v))", "Err:#DATASOURCE!", ""},
    };
    for (const auto& c : cases) {
        view.asked.clear();
        EXPECT_EQ(general_path_run(c.formula, ctx), c.expected) << c.formula;
        const std::string asked = view.asked.empty() ? "" : view.asked.front();
        EXPECT_EQ(asked, c.asked) << c.formula;
    }
    // A source that declines leaves the aggregate refused.
    view.answer.reset();
    view.asked.clear();
    EXPECT_EQ(general_path_run("SUM(A:A)", ctx), "Err:#DATASOURCE!");
    EXPECT_EQ(view.asked.size(), 1u);
}

// An in-memory sheet with a used-row count is not a Data View: whole
// columns read positionally and no Data View rule applies.
TEST(GeneralPath, UsedRowCountDoesNotMakeADataView) {
    FakeBook book;
    book.set(0, 0, "1").set(99, 0, "2");
    const EvalContext ctx = book.context(100);
    EXPECT_EQ(general_path_run("A1", ctx), "Ok:1");
    EXPECT_EQ(general_path_run("REDUCE(0,A:A,LAMBDA(a,v,a+v))", ctx), "Ok:3");
    EXPECT_EQ(general_path_run("SUM(A:A)", ctx), "Ok:3");  // rows 0 to 99, no Data View aggregate
}

TEST(GeneralPath, EvaluateFormulaText) {
    const EvalContext ctx;
    EXPECT_EQ(functions::evaluate_formula(" 1+2 ", ctx), "3");
    EXPECT_EQ(functions::evaluate_formula("1+", ctx), "#PARSE!");
    EXPECT_EQ(functions::evaluate_formula("1/0", ctx), "#DIV/0!");
    EXPECT_EQ(functions::evaluate_formula("\"a\"", ctx), "a");
    // A long flat sum does not run out of stack.
    std::string sum = "1";
    for (int i = 1; i < 200000; ++i) sum += "+1";
    EXPECT_EQ(functions::evaluate_formula(sum, ctx), "200000");
    EXPECT_EQ(functions::evaluate_formula(sum + "+\"x\"+1/0", ctx), "#VALUE!");
}

TEST(GeneralPath, CollectCriteria) {
    const EvalContext ctx;
    const Expr e = parse("SUMIFS(C:C,A:A,\"x\",B:B,1+1)");
    const auto request = functions::collect_criteria(e.get<Expr::Call>().args, "SUMIFS", ctx);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->target_column, 2u);
    EXPECT_EQ(request->last_row, kToEnd);
    ASSERT_EQ(request->pairs.size(), 2u);
    EXPECT_EQ(request->pairs[1].column, 1u);
    EXPECT_EQ(request->pairs[1].criterion, "2");
    const Expr odd = parse("SUMIFS(C:C,A:A)");
    EXPECT_FALSE(functions::collect_criteria(odd.get<Expr::Call>().args, "SUMIFS", ctx).has_value());
    const Expr wide = parse("COUNTIFS(A1:B3,\"x\")");
    EXPECT_FALSE(functions::collect_criteria(wide.get<Expr::Call>().args, "COUNTIFS", ctx).has_value());
}

}  // namespace

namespace {

// A cell whose reader text is quoted is a text whatever it spells: ISTEXT
// and ISNUMBER say so and COUNT passes over it, in a range, a whole column
// and as one cell; SUM still adds it. A whole column's open scan goes on
// past a run of such cells.
TEST(GeneralPath, QuotedCellsAreTexts) {
    FakeBook book;
    book.set(0, 0, "'7").set(1, 0, "7").set(2, 0, "'abc").set(0, 1, "'7", "Other");
    for (std::uint64_t r = 0; r < 70; ++r) book.set(10 + r, 2, "'1");
    book.set(80, 2, "5");
    const EvalContext ctx = book.context();
    const struct {
        const char* formula;
        const char* want;
    } cases[] = {
        {"ISTEXT(A1)", "Ok:1"},   {"ISNUMBER(A1)", "Ok:0"},     {"ISTEXT(A2)", "Ok:0"},
        {"ISNUMBER(A2)", "Ok:1"}, {"ISTEXT(Other!B1)", "Ok:1"}, {"ISTEXT(A1:A2)", "Ok:1"},
        {"LEN(A1)", "Ok:1"},      {"COUNT(A1:A3)", "Ok:1"},     {"COUNT(A1,A2)", "Ok:1"},
        {"COUNT(C:C)", "Ok:1"},   {"SUM(A1:A3)", "Ok:14"},      {"COUNTA(A1:A3)", "Ok:3"},
    };
    for (const auto& c : cases) EXPECT_EQ(general_path_run(c.formula, ctx), c.want) << c.formula;
}

}  // namespace
