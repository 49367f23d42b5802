// Argument reading and result texts of the range statistics.
#include "formula-vm/functions/stat_dispatch.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/lookup.h"
#include "formula-vm/functions/range_stats.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"

#include <array>
#include <optional>
#include <span>

namespace functions::stat {
namespace {

constexpr std::array<std::string_view, 15> kStatDispatchNames = {
    "CV",       "MAD",      "IQR",     "COV",      "RSQ",       "COV_P",    "STEYX",         "ZSCORE",
    "SKEW.P",   "KURT_P",   "RANK.EQ", "RANK_AVG", "RANK_MAX", "WINSORISE", "PERCENT_RANK_R"};

DispatchOutcome result(std::optional<double> v, const char* failure) {
    if (!v) return DispatchOutcome::failure(failure);
    return DispatchOutcome::answer(vm::number_to_text(*v));
}

std::vector<double> numbers(std::span<const CallArg> args, const EvalContext& ctx) { return arg_numbers(args, ctx); }

std::vector<double> stat_dispatch_numbers_of(const std::vector<CallArg>& args, std::size_t i, const EvalContext& ctx) {
    return numbers(std::span<const CallArg>(args).subspan(i, 1), ctx);
}

std::vector<double> numbers_after_first(const std::vector<CallArg>& args, const EvalContext& ctx) {
    return numbers(std::span<const CallArg>(args).subspan(1), ctx);
}

// A scalar argument: its text (a range's top-left cell) read as a decimal.
std::optional<double> scalar(const CallArg& arg, const EvalContext& ctx) {
    return vm::parse_decimal(vm::trim_unicode(arg_text(arg, ctx)));
}

// Whether an argument stands for one value: a literal, an expression or a
// single cell, but not a range or a whole column. A flag read from a cell
// acts as the same value typed.
bool one_value(const CallArg& arg) {
    if (!reads_cells(arg)) return true;
    const Expr* e = arg.expr();
    return e != nullptr && (e->get_if<Expr::CellRef>() != nullptr || e->get_if<Expr::SheetCell>() != nullptr);
}

std::size_t minimum_arguments(std::string_view name) {
    if (name == "WINSORISE") return 3;
    if (name == "COV" || name == "COV_P" || name == "RSQ" || name == "STEYX" || name == "ZSCORE" ||
        name.starts_with("RANK") || name == "PERCENT_RANK_R") {
        return 2;
    }
    return 0;
}

std::optional<RankKind> rank_kind(std::string_view name) {
    if (name == "RANK.EQ") return RankKind::First;
    if (name == "RANK_MAX") return RankKind::Last;
    if (name == "RANK_AVG") return RankKind::Average;
    if (name == "PERCENT_RANK_R") return RankKind::Percent;
    return std::nullopt;
}

}  // namespace

DispatchOutcome dispatch_range_stat(std::string_view name, const std::vector<CallArg>& args,
                                    const EvalContext& ctx) {
    if (args.size() < minimum_arguments(name)) return DispatchOutcome::failure("#ARG!");

    if (name == "CV") return result(coefficient_of_variation(numbers(args, ctx)), "#DIV/0!");
    if (name == "MAD") return result(median_absolute_deviation(numbers(args, ctx)), "#N/A");
    if (name == "IQR") return result(interquartile_range(numbers(args, ctx)), "#N/A");
    if (name == "SKEW.P") return result(skewness_population(numbers(args, ctx)), "#N/A");
    if (name == "KURT_P") return result(kurtosis_population(numbers(args, ctx)), "#N/A");

    if (name == "COV" || name == "COV_P" || name == "RSQ" || name == "STEYX") {
        // Paired by cell position first; a pair with a blank or a text on
        // either side is dropped, so the rows stay aligned.
        std::vector<double> first;
        std::vector<double> second;
        const auto pairs = paired_numbers(args[0], args[1], ctx);
        first.reserve(pairs.size());
        second.reserve(pairs.size());
        for (const auto& [a, b] : pairs) {
            first.push_back(a);
            second.push_back(b);
        }
        if (name == "COV") return result(covariance(first, second), "#N/A");
        if (name == "COV_P") return result(covariance_population(first, second), "#N/A");
        if (name == "STEYX") return result(standard_error_of_estimate(first, second), "#DIV/0!");
        const auto r = pearson(first, second);
        return result(r ? std::optional<double>(*r * *r) : std::nullopt, "#N/A");
    }

    const auto kind = rank_kind(name);
    if (!kind && name != "ZSCORE" && name != "WINSORISE") return DispatchOutcome::failure("#NAME?");
    // The remaining names take at least two arguments, x first.
    const auto x = scalar(args[0], ctx);
    if (name == "WINSORISE") {
        const auto p = scalar(args[2], ctx);
        if (!x || !p) return DispatchOutcome::failure("#VALUE!");
        return result(winsorise(*x, stat_dispatch_numbers_of(args, 1, ctx), *p), "#N/A");
    }
    if (!x) return DispatchOutcome::failure("#VALUE!");
    if (name == "ZSCORE") return result(standard_score(*x, numbers_after_first(args, ctx)), "#DIV/0!");
    // RANK.EQ(x, range, order): a third argument of one value after a range
    // is the order flag, typed or read from a cell; a list of values
    // (RANK.EQ(3, 3, 2, 2, 1)) and a second range stay all data.
    const bool order_flag = args.size() == 3 && reads_cells(args[1]) && one_value(args[2]);
    if (name == "PERCENT_RANK_R" || !order_flag) {
        std::vector<double> values = numbers_after_first(args, ctx);
        return result(rank_of(*x, values, *kind), "#N/A");
    }
    // The flag reads as RANK reads it (ascending when true); descending
    // ranks are the ascending ranks of the negated numbers.
    std::vector<double> values = stat_dispatch_numbers_of(args, 1, ctx);
    if (lookup::arg_is_true(args[2], ctx)) return result(rank_of(*x, values, *kind), "#N/A");
    for (double& v : values) v = -v;
    return result(rank_of(-*x, values, *kind), "#N/A");
}

}  // namespace functions::stat
