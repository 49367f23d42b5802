// Recalculation after a change and its background tasks. The operations are
// members of DataTable (data_table.h): recalc_after_change, recalculate_all,
// rebuild_formulas, build_recalc_job, the recalculation and sample tasks and
// the two ways a result text becomes a value. This header holds the number
// reading those share.
#pragma once

#include <optional>
#include <string_view>

namespace datatable {

// The whole text in decimal floating-point syntax (optional sign, digits
// with an optional point and fraction, optional exponent), or inf, infinity
// or nan in any letter case; no surrounding blanks.
std::optional<double> parse_number_text(std::string_view text);

}  // namespace datatable
