// The formula popup's text rules shared with its tests: the argument list of
// a signature as signature help shows it.
#pragma once

#include <string>
#include <vector>

namespace datatable::grid_frame {

// The arguments of a signature: between its first "(" and the ")" after
// it, split at commas outside parentheses and square brackets, trimmed.
std::vector<std::string> signature_arguments(const std::string& signature);

}  // namespace datatable::grid_frame
