#include "formula-vm/functions/stat_dispatch.h"

namespace functions::stat {

DispatchOutcome dispatch_range_stat(std::string_view, const std::vector<CallArg>&, const EvalContext&) {
    return DispatchOutcome::not_handled();
}

}  // namespace functions::stat
