// Full Unicode upper-casing of UTF-8 text for the documentation lookups.
#pragma once

#include <string>
#include <string_view>

namespace mcp::docs {

// ASCII text upper-cased in place; anything else through ICU's full case
// mapping (so "ß" becomes "SS"). Text ICU refuses comes back unchanged.
std::string unicode_upper(std::string_view text);

}  // namespace mcp::docs
