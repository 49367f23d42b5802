// Full Unicode upper-casing of UTF-8 text for the documentation lookups.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mcp::docs {

// ASCII text upper-cased in place; anything else through ICU's full case
// mapping (so "ß" becomes "SS"). Text ICU refuses comes back unchanged.
std::string unicode_upper(std::string_view text);

// The same mapping, with nullopt where ICU refuses the text (ill-formed
// UTF-8 is mapped by ICU itself, so this is rare), for readers that must
// not take the unchanged text for an upper-cased one.
std::optional<std::string> checked_unicode_upper(std::string_view text);

}  // namespace mcp::docs
