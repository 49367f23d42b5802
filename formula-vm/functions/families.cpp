// The fixed order of the function families; the families not built yet answer
// NotHandled.
#include "formula-vm/functions/families.h"

#include "formula-vm/functions/aggregates.h"
#include "formula-vm/functions/bayes.h"
#include "formula-vm/functions/date.h"
#include "formula-vm/functions/distributions.h"
#include "formula-vm/functions/epi.h"
#include "formula-vm/functions/filters.h"
#include "formula-vm/functions/financial.h"
#include "formula-vm/functions/logical.h"
#include "formula-vm/functions/lookup.h"
#include "formula-vm/functions/math.h"
#include "formula-vm/functions/power_effect.h"
#include "formula-vm/functions/solve.h"
#include "formula-vm/functions/sparkline.h"
#include "formula-vm/functions/stat_dispatch.h"
#include "formula-vm/functions/survival_family.h"
#include "formula-vm/functions/text.h"

namespace functions {
// The position in the table is the priority: a family further down sees a name only when those
// above it returned NotHandled, so moving a row can change who answers. The first eight rows fill
// plain and the last six lazy, the other pointer staying null. A new row needs kFamilyCount raised
// with it; a count above the number of rows would compile and leave a Family with both pointers
// null.
const std::array<Family, kFamilyCount>& families() {
    static constexpr std::array<Family, kFamilyCount> kOrder = {{
        {"distributions", distribution::entry, nullptr},
        {"effect sizes and power", power_effect::entry, nullptr},
        {"sparkline", sparkline::entry, nullptr},
        {"aggregates", aggregate::entry, nullptr},
        {"further statistics", filters::statistics_entry, nullptr},
        {"survival", survival::entry, nullptr},
        {"epidemiology", epi::entry, nullptr},
        {"bayesian estimates", bayes::entry, nullptr},
        {"logical and information", nullptr, logical::entry},
        {"further mathematics", nullptr, math::entry},
        {"text", nullptr, text::entry},
        {"financial", nullptr, financial::entry},
        {"date and time", nullptr, date::entry},
        {"lookup and reference", nullptr, lookup::entry},
    }};
    return kOrder;
}

// Never returns NotHandled, so a name sent here is settled by the solver alone. Just the text and
// its Ok or Err kind cross over; quoted keeps its default of false.
DispatchOutcome solver_entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    EvalResult r = solve::evaluate(name, args, ctx);
    return r.is_ok() ? DispatchOutcome::answer(std::move(r.text)) : DispatchOutcome::failure(std::move(r.text));
}

}  // namespace functions
