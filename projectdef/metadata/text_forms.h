// The text forms of the metadata document: RFC 3339 UTC timestamps with a
// fraction of 3, 6 or 9 digits only when it is not zero, standard Base64
// with padding, and UUIDs in their 36-character lower-case form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/core/uuid.h"
#include "projectdef/model/sheet_records.h"

namespace projectdef {

// "2024-03-05T14:07:09Z", "2024-03-05T14:07:09.250Z"; a leap second is
// second 60; years outside 0..9999 carry a sign and at least four digits.
std::string rfc3339_utc(const UtcDateTime& t);

// An RFC 3339 date and time ("2024-03-15T10:00:00+02:00", 'T', 't' or a
// space between date and time, a fraction of up to nine digits, 'Z' or a
// numeric offset) as its UTC instant. Errors: "premature end of input",
// "input contains invalid characters", "input is out of range", "trailing
// input".
platform::Result<UtcDateTime> parse_rfc3339(std::string_view text);

std::string base64_encode(std::string_view bytes);
// Standard Base64 with its padding, canonical only: a length that is a
// multiple of four, "=" only at the end, no bits left over in the last
// character. Errors name the fault ("Invalid symbol 42, offset 3.").
platform::Result<std::string> base64_decode(std::string_view text);

// "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0".
inline std::string uuid_text(const std::array<std::uint8_t, 16>& id) { return platform::uuid_text(id); }
// A UUID in any of its usual texts: 32 hex digits, the hyphenated form, the
// hyphenated form in braces or after "urn:uuid:". Either case.
std::optional<std::array<std::uint8_t, 16>> parse_uuid(std::string_view text);
// The generated kinds are platform/core's (one implementation for every
// component).
using platform::kUuidOidNamespace;
using platform::kUuidUrlNamespace;
using platform::random_uuid_v4;
using platform::uuid_v5;

}  // namespace projectdef
