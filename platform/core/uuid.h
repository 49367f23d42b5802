#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

using UuidBytes = std::array<std::uint8_t, 16>;

// Reads a UUID text in its four usual forms: 32 hex digits, the hyphenated
// 8-4-4-4-12 form, the hyphenated form in braces, or after "urn:uuid:".
// A malformed text fails with "UUID parsing failed: <reason>", the reason
// naming the first offending character by its 1-based position.
Result<UuidBytes> parse_uuid_text(std::string_view text);

}  // namespace platform
