// The stat dispatcher: the statistical transform of a layer applied to the
// frame built from its mappings, before its mark draws it. Each kind's
// computation lives in its own module of this room.
#pragma once

#include <string_view>

#include "plotdsl/data/data_column.h"
#include "plotdsl/model/layer_spec.h"

namespace plotdsl::stat {

// The name of a kind ("density", "cumulative", "kaplan_meier"); Identity
// and the two reserved kinds read "identity".
std::string_view kind_name(const StatSpec& spec);

// Takes the frame over and returns the one the mark draws. Identity (and
// the reserved kinds) return it as it is; every other kind computes its
// result from it, which is the frame unchanged or empty where the kind's
// required columns are missing. An "x" (for bin2d and ellipse also a "y")
// that a stat gives back on the input's own axis is a Date column when the
// input's was, with the same day numbers. Never fails and logs nothing.
DataFrame apply(const StatSpec& spec, DataFrame frame);

}  // namespace plotdsl::stat
