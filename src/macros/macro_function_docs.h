// The project's macro functions as the formula editors offer them: one
// record per function the script declares, handed to every sheet.
#pragma once

#include <memory>
#include <vector>

#include "datatable/editing/signature_help.h"
#include "javascript/macros/discovery.h"

namespace vantorix {

// Each discovered function with its signature ("name(a, b)") and its
// documentation comment (empty without one), in the script's order.
std::shared_ptr<const std::vector<datatable::MacroFunctionDoc>> macro_function_docs(
    const std::vector<javascript::macros::MacroFunction>& functions);

}  // namespace vantorix
