/*
 * Ranks a value within a range and picks the k-th largest or smallest number. RANK counts the
 * numbers ahead of the value in one pass and needs no sort, while LARGE and SMALL share a helper
 * that sorts the collected numbers and indexes them. The rank function selects by exact name and
 * returns none for other names.
 */
#include "formula-vm/functions/rank.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/lookup.h"
#include "analytics/nan_order.h"
#include "formula-vm/text.h"

#include <fmt/format.h>

namespace functions::lookup {
namespace {

EvalResult rank_of(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return arg_error();
    const std::string text = arg_text(args[0], ctx);
    const auto value = vm::parse_decimal(vm::trim_unicode(text));
    if (!value) return value_error();
    const bool ascending = args.size() >= 3 && arg_is_true(args[2], ctx);
    const auto numbers = collect_numbers(std::span<const CallArg>(&args[1], 1), ctx);
    if (!numbers) return num_error();
    // Equal numbers share a rank; a value that is absent gets the rank it
    // would have if it were inserted.
    std::uint64_t before = 0;
    // Among 10, 20, 20, 30 in descending order, only 30 precedes 20, so both 20s rank 2. A NaN
    // compares false and is not counted.
    for (double x : *numbers) {
        if (ascending ? x < *value : x > *value) ++before;
    }
    return EvalResult::ok(fmt::format("{}", before + 1));
}

EvalResult kth(const std::vector<CallArg>& args, const EvalContext& ctx, bool largest) {
    if (args.size() < 2) return arg_error();
    const EvalResult k_arg = position_arg(args.back(), ctx);
    if (k_arg.is_err()) return k_arg;
    const std::uint64_t k = read_unsigned(vm::trim_unicode(k_arg.text)).value_or(1);
    auto numbers = collect_numbers(std::span<const CallArg>(args).first(args.size() - 1), ctx);
    if (!numbers) return num_error();
    // Checked before indexing: k - 1 would wrap round for 0, and an empty list rejects every k.
    if (k == 0 || k > numbers->size()) return num_error();
    if (largest) analytics::sort_descending_nan_last(*numbers);
    else analytics::sort_nan_last(*numbers);
    return EvalResult::ok(real_text((*numbers)[k - 1]));
}

}  // namespace

std::optional<EvalResult> rank(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (name == "RANK") return rank_of(args, ctx);
    if (name == "LARGE") return kth(args, ctx, true);
    if (name == "SMALL") return kth(args, ctx, false);
    return std::nullopt;
}

}  // namespace functions::lookup
