// UUIDs as the collaboration side names sheets and Papers: version 5
// (name-based, SHA-1, RFC 4122) over a name's UTF-8 bytes. The same name
// always yields the same id, which lets the server recompute it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantorix {

using Uuid = std::array<uint8_t, 16>;

// The standard namespaces of RFC 4122, appendix C.
inline constexpr Uuid kUrlNamespace = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                       0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
inline constexpr Uuid kOidNamespace = {0x6b, 0xa7, 0xb8, 0x12, 0x9d, 0xad, 0x11, 0xd1,
                                       0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

Uuid uuid_v5(const Uuid& name_space, std::string_view name);
// A random UUID (version 4) from the system's cryptographic generator.
Uuid uuid_v4();
// Lower-case hexadecimal grouped 8-4-4-4-12.
std::string uuid_text(const Uuid& id);

// A sheet's id is the name's UUID in the OID namespace, a Paper's in the URL
// namespace.
inline Uuid sheet_id_for_name(std::string_view name) { return uuid_v5(kOidNamespace, name); }
inline Uuid paper_id_for_name(std::string_view name) { return uuid_v5(kUrlNamespace, name); }

}  // namespace vantorix
