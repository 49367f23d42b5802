// The formatting arguments of edit_format_range: loose style keys of the
// tool's arguments object read into the sheet's style edits, one per key
// present with a usable value, always in one fixed order (bold first,
// border last) whatever the order of the keys.
#pragma once

#include <vector>

#include "platform/json/value.h"
#include "sheetcore/style_change.h"

namespace mcp {

// "bold", "italic", "underline", "strikethrough" (booleans), "font_size"
// (any number, as a 32-bit float), "font_color" and "fill_color" (a hex
// colour text, or null to remove it), "align" (general, left, center,
// right), "vertical_align" (top, middle, bottom), "wrap_text" (boolean),
// "number_format" (any text) and "border" (one of eleven placement words,
// with "border_style", thin by default, and "border_color", opaque black by
// default). Words match exactly; a key of the wrong type, an unknown word or
// a text that is no colour gives no change. Anything but an object gives
// none.
std::vector<sheetcore::StyleChange> style_changes_from_json(const json::Value& arguments);

}  // namespace mcp
