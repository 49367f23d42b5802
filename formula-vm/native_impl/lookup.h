// The lookup natives CHOOSE, INDEX, MATCH, VLOOKUP, HLOOKUP and XLOOKUP: linear
// walks over the cells of a table argument, exact matches through the
// wildcard lookup test and approximate matches that stop at the first key out
// of order. XLOOKUP's match and search modes (nearest values, last to first,
// bisection) answer as on the general path.
#pragma once

#include "formula-vm/native.h"

#include <optional>
#include <string>

namespace vm {

// The range_lookup argument of VLOOKUP and HLOOKUP: with argc 4 removes the
// top slot and answers true (exact match) for "false" in any letter case or
// "0" (trimmed); everything else, and any other argc, is approximate.
bool pop_exact_flag(Stack& stack, std::uint8_t argc);

// The key test of approximate VLOOKUP and HLOOKUP on trimmed texts: numbers
// when the lookup is numeric and the cell text reads as a number, else the
// Unicode-lower-cased byte order.
bool key_greater(std::string_view cell_text, std::string_view lookup_text, bool lookup_numeric,
                 double lookup_number);

}  // namespace vm
