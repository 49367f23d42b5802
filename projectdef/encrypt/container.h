// The password container of native project files: "ZRBX", version byte 1,
// a 16-byte Argon2id salt, a 12-byte AES-GCM nonce, then the whole package
// sealed with AES-256-GCM and its 16-byte tag. A wrong password and a
// damaged byte from offset 5 on give the same message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace projectdef {

inline constexpr std::size_t kContainerHeaderSize = 33;  // magic, version, salt, nonce
inline constexpr std::size_t kContainerMinSize = 49;     // header and tag around nothing

// At least 5 bytes, "ZRBX" and version 1: anything else opens as a plain
// package.
bool is_encrypted_container(std::string_view bytes);

// The package inside `container`. Failures: "Not a ZRBX-encrypted file",
// "ZRBX file too short", "Argon2 hash error: …", "AES-GCM init error: …",
// "Decryption failed: wrong password or corrupted file".
platform::Result<std::string> encrypted_container_read(std::string_view container, std::string_view password);

// `package` sealed under `password`, with a fresh random salt and nonce on
// every call. Failures: "Argon2 hash error: …", "AES-GCM init error: …",
// "AES-GCM encrypt error: …".
platform::Result<std::string> encrypted_container_write(std::string_view package, std::string_view password);

// The container's key derivation (Argon2id v19, 64 MiB, 3 passes, 4 lanes)
// into `key`; the library's message on failure. The caller wipes the key.
std::optional<std::string> argon2id_key(std::string_view password, std::string_view salt,
                                        std::array<std::uint8_t, 32>& key);

}  // namespace projectdef
