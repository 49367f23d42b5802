// The formatting actions on the active sheet: the fixed number formats, one
// decimal place more or fewer, the Custom Format dialog on its Currency and
// Date/Time pages, the text-style toggles (bold, italic, strikethrough,
// wrap), Align Left, Align Top and the Outer, Bottom and Thick Bottom
// borders. A toggle takes its new value from the active cell alone.
#pragma once

#include <string_view>

#include "src/actions/app_actions.h"

namespace vantorix {

// The body of a formatting action of this module; null for any other name.
ActionBody format_action_body(std::string_view name);

}  // namespace vantorix
