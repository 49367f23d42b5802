/*
 * Answers a fixed set of tools inside this process: answer_local_tool compares the name and runs
 * one handler over an ArgReader made for that call. A handler with a required text reads it first
 * and returns the reader's failure before doing any work with it. The two layers of the return
 * value differ: an empty optional means the tool belongs elsewhere, while an Err inside it means a
 * bad argument. Problems that a tool finds in well-formed input travel as a ToolResult, not as an
 * Err.
 */
#include "mcp/dispatch/local_tools.h"

#include <cmath>
#include <string>

#include "mcp/dispatch/arguments.h"
#include "mcp/docs/formula_docs.h"
#include "mcp/docs/guides.h"
#include "mcp/docs/mark_info.h"
#include "platform/json/writer.h"
#include "plotdsl/parse/toml_parser.h"
#include "power/analysis.h"

namespace mcp {
namespace {

using dispatch::ArgReader;
using Answer = platform::Result<ToolResult>;

// Only shown to the assistant when a lookup fails; lookup_section searches the reference text
// itself, so an edit here changes no match.
constexpr std::string_view kFormulaList =
    "SOLVE, MINIMIZE, MAXIMIZE, SEQ.LINEAR, SEQ.LOG, SEQ.STEPS, SAMPLE.NORMAL, SAMPLE.BETA, SAMPLE.GAMMA, "
    "SAMPLE.T, SAMPLE.CHI2, SAMPLE.F, SAMPLE.LOGNORMAL, SAMPLE.EXP, SAMPLE.UNIFORM, SAMPLE.WEIBULL, "
    "SAMPLE.CAUCHY, SAMPLE.BINOMIAL, SAMPLE.POISSON, SAMPLE.NBINOM, SAMPLE.GEOMETRIC, SAMPLE.WEIGHTED, "
    "PROB.DNORM, PROB.PNORM, PROB.QNORM, \u2026";

Answer plot_validate(ArgReader& a) {
    const std::string toml = a.required_text("toml");
    if (a.failed()) return platform::Err(a.failure());
    auto parsed = plotdsl::plot_parse(toml);
    // A text that does not parse is a regular answer of this tool, told apart from `valid` by its
    // prefix, so it does not go through tool_error_result.
    if (!parsed) return tool_text_result("parse_error: " + parsed.message());
    return tool_text_result("valid");
}

Answer plot_mark_info(ArgReader& a) {
    const std::string mark = a.required_text("mark");
    if (a.failed()) return platform::Err(a.failure());
    if (auto entry = mark_info::find_mark(mark)) return tool_text_result(json::to_pretty_string(*entry, 2));
    const json::Value index = mark_info::mark_index();
    std::string known;
    for (const std::string& key : mark_info::mark_names(index.find("marks"))) {
        if (!known.empty()) known += ", ";
        known += key;
    }
    // The names come from the same index the tool serves, so the message needs no list of its own
    // to be kept in step.
    return tool_error_result("Unknown mark \"" + mark + "\". Known marks: " + known);
}

Answer lookup_formula(ArgReader& a) {
    const std::string name = a.required_text("name");
    if (a.failed()) return platform::Err(a.failure());
    if (auto section = formula_docs::lookup_section(name)) return tool_text_result(std::move(*section));
    return tool_error_result("No formula found matching '" + name + "'. Available: " + std::string(kFormulaList));
}

// JSON has no NaN or infinity, so such a number becomes null.
json::Value finite_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

Answer power_analysis(const ArgReader& a) {
    const std::string test = a.text("test").value_or("");
    const std::string solve_for = a.text("solve_for").value_or("power");
    const double alpha = a.number("alpha").value_or(0.05);
    // Only the integer 1 means one-sided: 1.0 and every other value are two-sided.
    const json::Value* tails_arg = a.get("tails");
    const bool one_sided = tails_arg && tails_arg->is_integer() && tails_arg->as_i64() == 1;
    const double effect = a.number("effect_size").value_or(0);
    const double n = a.number("n").value_or(0);
    // Without `n2` both sizes are equal: n = 50 alone gives n2 = 50.
    const double n2 = a.number("n2").value_or(n);
    const double target = a.number("power").value_or(0.8);
    const uint32_t k = a.small_count("k").value_or(0);
    const uint32_t df = a.small_count("df").value_or(0);
    const uint32_t u = a.small_count("u").value_or(0);
    const double v = a.number("v").value_or(0);

    auto kind = power::power_kind_from_name(test);
    if (!kind) return tool_error_result("unknown test: " + test);
    power::PowerTest planned;
    planned.kind = *kind;
    planned.two_sided = !one_sided;
    planned.alpha = alpha;
    // PowerTest has shared slots: for LinearF2 the argument `v` takes the place of n and `u` that
    // of k, while ChiSquare puts `df` into k.
    planned.n = *kind == power::PowerKind::LinearF2 ? v : n;
    planned.n2 = n2;
    switch (*kind) {
        case power::PowerKind::Anova: planned.k = k; break;
        case power::PowerKind::LinearF2: planned.k = u; break;
        case power::PowerKind::ChiSquare: planned.k = df; break;
        default: break;
    }

    std::string key;
    power::PowerResult solved = 0.0;
    if (solve_for == "sample_size") {
        planned.effect = effect;
        key = "required_sample_size";
        solved = power::power_solve_whole_n(planned, target);
    } else if (solve_for == "effect_size") {
        // The effect is the unknown here, so an `effect_size` argument is left out of the plan.
        planned.effect = 0;
        key = "minimum_detectable_effect";
        solved = power::power_solve_effect(planned, target);
    } else {
        // Every other `solve_for` text ends up here, the default `power` included.
        planned.effect = effect;
        key = "power";
        solved = power::power_solve(planned);
    }
    if (!solved) {
        const power::PowerError& e = solved.error();
        if (e.kind == power::PowerError::Kind::NoConvergence) return tool_error_result("solver did not converge");
        return tool_error_result("invalid parameter: " + e.message);
    }
    json::Object out;
    out["test"] = test;
    out["solve_for"] = solve_for;
    out["alpha"] = alpha;
    out["tails"] = static_cast<int64_t>(one_sided ? 1 : 2);
    if (key == "required_sample_size") {
        const double whole = *solved;
        // The range test must precede the cast, because converting a double that uint64_t cannot
        // hold is undefined. 64.0 becomes the integer 64; a negative or huge finite value stays a
        // double.
        out[key] = std::isfinite(whole) && whole >= 0 && whole < 9.0e18 ? json::Value(static_cast<uint64_t>(whole))
                                                                        : finite_or_null(whole);
    } else {
        out[key] = finite_or_null(*solved);
    }
    return tool_text_result(json::to_string(json::Value(std::move(out))));
}

}  // namespace

// The reader is built before the name is known; the two help tools never consult it.
std::optional<Answer> answer_local_tool(std::string_view name, const json::Value& arguments) {
    ArgReader reader(arguments);
    if (name == "plot_help") return Answer(tool_text_result(std::string(PLOT_DSL_REFERENCE)));
    if (name == "paper_help") return Answer(tool_text_result(std::string(PAPER_GUIDE)));
    if (name == "plot_validate") return plot_validate(reader);
    if (name == "plot_mark_info") return plot_mark_info(reader);
    if (name == "edit_lookup_formula") return lookup_formula(reader);
    if (name == "stat_power_analysis") return power_analysis(reader);
    return std::nullopt;
}

}  // namespace mcp
