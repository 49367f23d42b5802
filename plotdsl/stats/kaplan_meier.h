// The kaplan_meier stat: Kaplan-Meier survival curves per stroke group with
// a log-scale confidence band, an extension to the last observation and one
// censor mark per distinct censored time.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plotdsl/data/data_column.h"
#include "plotdsl/model/layer_spec.h"

namespace plotdsl::stat {

namespace kaplan_meier {

// The inputs every group of one stat call reads, and the rows they append.
struct SurvivalCurveContext {
    std::vector<double> time;  // the number view of "time"
    DataColumn::Texts event;   // the text view of "event", NaN numbers missing
    double z = 0.0;            // the band's critical value
    std::vector<double> x, y, ymin, ymax, is_censor;
    DataColumn::Texts stroke;
};

// Whether an event text marks an event: after trimming, "yes", "true",
// "dead", "death" or "event" in any ASCII case, or a number that is not 0
// (NaN included). Anything else, the empty text too, is censored.
bool is_event_text(std::string_view text);

// Appends one curve row at t with survival s and the band
// s e^(-/+ z se / s), capped at 1 (s itself, limited to [0, 1], when se is
// not finite or s not positive).
void push_step(SurvivalCurveContext& ctx, const std::optional<std::string>& label, double t, double s, double se);

// Appends the group's steps, the extension row to its last time and its
// censor marks; a group without a usable time appends nothing.
void compute(SurvivalCurveContext& ctx, std::span<const std::size_t> rows, const std::optional<std::string>& label);

}  // namespace kaplan_meier

// The stat: "x", "y", "ymin", "ymax", "is_censor" and, with a "stroke"
// column, "stroke" (Text). Unchanged without "time" or "event", when their
// lengths differ or "time" is empty, and when no group yields a row.
DataFrame survival_curves(const KaplanMeier& spec, const DataFrame& frame);

}  // namespace plotdsl::stat
