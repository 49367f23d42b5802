// SnowflakeAuth: how a Snowflake connection signs in. Only the key pair
// reaches the SQL API; a password is refused before anything is sent.
#pragma once

#include "platform/core/secret_text.h"

#include <string>
#include <variant>

namespace snowflake_rest {

using platform::SecretText;

struct Password {
    SecretText password;
};

struct JwtKeyPair {
    SecretText private_key_pem;          // RSA key, PKCS#1 or PKCS#8 PEM
    std::string public_key_fingerprint;  // as configured, e.g. "SHA256:..."
};

using SnowflakeAuth = std::variant<Password, JwtKeyPair>;

}  // namespace snowflake_rest
