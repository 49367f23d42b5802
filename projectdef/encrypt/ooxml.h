// Password-protected workbooks in the agile layout of MS-OFFCRYPTO: a
// compound file with "EncryptionInfo" (version 4.4 and an XML descriptor)
// and "EncryptedPackage" (the package under AES-256-CBC, SHA-512 keys from
// the password with 100,000 rounds, and HMAC-SHA512 over the stream).
// Every key and password copy is wiped when released.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace projectdef {

inline constexpr std::string_view kWrongPassword = "Wrong password";
inline constexpr std::string_view kNotOle2Encrypted = "Not an OLE2-encrypted file";
inline constexpr std::string_view kHmacMismatch = "HMAC integrity check failed: file may be corrupted or tampered";

using AgileKey = std::array<std::uint8_t, 32>;
using BlockKey = std::array<std::uint8_t, 8>;

// The password key of agile encryption: SHA-512 over the salt and the
// password's UTF-16LE units, 100,000 rounds, then the block key; the first
// 32 bytes. The caller wipes the key.
AgileKey agile_derive_key(std::string_view password, std::string_view salt, const BlockKey& block_key);

// `package` encrypted under `password` (the empty one too), with fresh
// salts and keys on every call. Failures: "CFB create error: …".
platform::Result<std::string> ooxml_encrypt(std::string_view package, std::string_view password);

// The password key's parameters a protected workbook states: its rounds and
// its digest ("SHA512", "SHA384", "SHA256" or "SHA1").
struct OoxmlKeyParameters {
    std::uint32_t spin_count = 100000;
    std::string hash = "SHA512";
};
// As above with the password key made under `key` (files other programs
// write that way).
platform::Result<std::string> ooxml_encrypt(std::string_view package, std::string_view password,
                                            const OoxmlKeyParameters& key);

// The package of a protected workbook, under the key parameters its
// descriptor states (rounds up to 10,000,000; SHA-1 to SHA-512; AES keys of
// 128, 192 or 256 bits); others are refused with "Unsupported encryption:
// …". Files in the standard layout open,
// and so do files whose descriptor values use zero IVs, whose segment IVs
// come from the secret key and whose integrity keys come from the password.
// Failures: "Not an OLE2-encrypted file", "CFB open error: …", "Wrong
// password", "HMAC integrity check failed: …" and the descriptor's texts.
platform::Result<std::string> ooxml_decrypt(std::string_view file, std::string_view password);

}  // namespace projectdef
