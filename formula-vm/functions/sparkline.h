// SPARKLINE(range, [type], [options]), family 3 of the general path: turns a
// row or column of numbers into the sparkline payload text the cell keeps
// and the grid draws. The series is trimmed of empty slots at both ends and
// thinned to at most 1,001 slots.
#pragma once

#include "formula-vm/functions/eval.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace functions::sparkline {

// Series longer than this are thinned.
inline constexpr std::size_t kMaxSlots = 1000;

// The family entry: NotHandled for every name but SPARKLINE.
DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

// Every step-th slot (step = ceil(n / 1000)) from the first, and the last
// when the stride does not land on it; a series of 1,000 or fewer slots as
// it is.
std::vector<std::optional<double>> thin_series(const std::vector<std::optional<double>>& slots);

}  // namespace functions::sparkline
