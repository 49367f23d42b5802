// The fixed order of the function families; the families not built yet answer
// NotHandled.
#include "formula-vm/functions/families.h"

#include "formula-vm/functions/date.h"
#include "formula-vm/functions/financial.h"
#include "formula-vm/functions/lookup.h"
#include "formula-vm/functions/solve.h"
#include "formula-vm/functions/sparkline.h"
#include "formula-vm/functions/text.h"

namespace functions {
namespace {

DispatchOutcome not_built(std::string_view, const std::vector<CallArg>&, const EvalContext&) {
    return DispatchOutcome::not_handled();
}

DispatchOutcome not_built_lazy(std::string_view, const std::vector<CallArg>&, const EvalContext&, const LazyArgs&) {
    return DispatchOutcome::not_handled();
}

}  // namespace

const std::array<Family, kFamilyCount>& families() {
    static constexpr std::array<Family, kFamilyCount> kOrder = {{
        {"distributions", not_built, nullptr},
        {"effect sizes and power", not_built, nullptr},
        {"sparkline", sparkline::entry, nullptr},
        {"aggregates", not_built, nullptr},
        {"further statistics", not_built, nullptr},
        {"survival", not_built, nullptr},
        {"epidemiology", not_built, nullptr},
        {"bayesian estimates", not_built, nullptr},
        {"logical and information", nullptr, not_built_lazy},
        {"further mathematics", nullptr, not_built_lazy},
        {"text", nullptr, text::entry},
        {"financial", nullptr, financial::entry},
        {"date and time", nullptr, date::entry},
        {"lookup and reference", nullptr, lookup::entry},
    }};
    return kOrder;
}

DispatchOutcome solver_entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    EvalResult r = solve::evaluate(name, args, ctx);
    return r.is_ok() ? DispatchOutcome::answer(std::move(r.text)) : DispatchOutcome::failure(std::move(r.text));
}

}  // namespace functions
