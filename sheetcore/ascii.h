// The ASCII text helpers of platform/core, under sheetcore's own names for
// the components that read them as sheetcore's.
#pragma once

#include "platform/core/ascii.h"

namespace sheetcore {

using platform::is_ascii_space;
using platform::ascii_lower;
using platform::ascii_upper;
using platform::trim_ascii_start;
using platform::trim_ascii;
using platform::ascii_lowercase;
using platform::ascii_uppercase;
using platform::ascii_iequals;
using platform::parse_ascii_u64;

}  // namespace sheetcore
