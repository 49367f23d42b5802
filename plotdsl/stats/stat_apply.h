// The stat dispatcher: the statistical transform of a layer applied to the
// frame built from its mappings, before its mark draws it. Identity and bin
// are computed here; the other kinds hand the frame back unchanged until
// their computations exist, and say so once per kind in the log.
#pragma once

#include <string_view>

#include "plotdsl/data/data_column.h"
#include "plotdsl/model/layer_spec.h"

namespace plotdsl::stat {

// The name the log uses for a kind ("density", "cumulative",
// "kaplan_meier"); Identity and the two reserved kinds read "identity".
std::string_view kind_name(const StatSpec& spec);

// Takes the frame over and returns the one the mark draws. Identity returns
// it as it is; bin returns `stat_bin` of its `bins` (a frame without "x"
// comes back unchanged, one without a finite x empty). A kind not computed
// yet returns the frame unchanged and logs one WARN per kind per process
// on target "plotdsl::stats". Never fails.
DataFrame apply(const StatSpec& spec, DataFrame frame);

namespace detail {
// Forgets which kinds have been reported, so that tests can see the first
// warning again.
void reset_reported_kinds();
}  // namespace detail

}  // namespace plotdsl::stat
