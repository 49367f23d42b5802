// UUIDs: reading their usual texts, the 36-character lower-case text, and
// the two generated kinds every component uses: name-based version 5
// (SHA-1) and random version 4. One implementation serves the window, the
// project model and the collaboration server, so an id derived on one side
// is the id derived on the other.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

using UuidBytes = std::array<std::uint8_t, 16>;

// Reads a UUID text in its four usual forms: 32 hex digits, the hyphenated
// 8-4-4-4-12 form, the hyphenated form in braces, or after "urn:uuid:".
// A malformed text fails with "UUID parsing failed: <reason>", the reason
// naming the first offending character by its 1-based position.
Result<UuidBytes> parse_uuid_text(std::string_view text);

// "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0": hex digits in lower case.
std::string uuid_text(const UuidBytes& id);
// The same 36 characters written at `out` (no terminator).
void write_uuid_text(const UuidBytes& id, char* out);

// The standard namespaces of RFC 4122, appendix C.
inline constexpr UuidBytes kUuidDnsNamespace = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                                0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
inline constexpr UuidBytes kUuidUrlNamespace = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                                0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
inline constexpr UuidBytes kUuidOidNamespace = {0x6b, 0xa7, 0xb8, 0x12, 0x9d, 0xad, 0x11, 0xd1,
                                                0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

// The name-based version 5 UUID of `name`'s bytes in `name_space`: the
// first 16 bytes of SHA-1(namespace bytes, name) with the version and
// variant fields set.
UuidBytes uuid_v5(const UuidBytes& name_space, std::string_view name);
// A random version 4 UUID from the kernel's generator.
UuidBytes random_uuid_v4();

}  // namespace platform
