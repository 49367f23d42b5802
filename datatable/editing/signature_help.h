// What the formula editors ask about the call at the caret beyond the
// completion list: the argument being typed and whether Tab has a next
// parameter to go to; and the name the macro functions' records go by.
#pragma once

#include "datatable/editing/autocomplete.h"

#include <cstdint>
#include <string_view>

namespace datatable {

// A macro function as the completion list shows it (name as written,
// signature "name(a, b)", description), published to every sheet.
using MacroFunctionDoc = CustomFunction;

namespace autocomplete {

// The zero-based index of the argument the caret is in (argument_index_at's
// index; 0 outside any call).
uint64_t active_argument(std::string_view text, uint64_t caret);

// Whether the catalogue function of the call at the caret has a parameter
// after the current argument: always for a signature with "...";
// otherwise only while fewer arguments are written in the whole call (up to
// its ")" or the end; an empty argument after a comma counts) than it
// declares and the caret's argument is not the last. Macro functions are
// not consulted. Tab in the formula bar inserts "," when this holds.
bool has_next_parameter(std::string_view text, uint64_t caret);

}  // namespace autocomplete
}  // namespace datatable
