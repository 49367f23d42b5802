// SslMode: the TLS mode of a PostgreSQL connection, read leniently from the
// text a user or a stored connection gives.
#pragma once

#include <cstdint>
#include <string_view>

namespace warehouse {

enum class SslMode : uint8_t { Disable, Prefer, Require, VerifyCa, VerifyFull };

// "" and unknown texts give Prefer; ASCII case is ignored, blanks are not
// trimmed: "disable", "require", "verifyca"/"verify-ca"/"verify_ca",
// "verifyfull"/"verify-full"/"verify_full".
SslMode parse_ssl_mode(std::string_view text);

// "Disable", "Prefer", "Require", "VerifyCa", "VerifyFull" (log lines and
// connection fingerprints).
const char* ssl_mode_name(SslMode mode);

}  // namespace warehouse
