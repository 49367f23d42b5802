// ConnectionConfig: one warehouse connection's settings, one variant per back
// end kind (in the order of BackendKind). Secrets are SecretText. Also the
// reader of a stored connection's plaintext credentials and the connection
// fingerprint, a 16-byte digest of every setting but the secret.
#pragma once

#include "platform/core/result.h"
#include "snowflake-rest/auth.h"
#include "warehouse/core/backend_kind.h"
#include "warehouse/core/secret_text.h"
#include "warehouse/core/ssl_mode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace warehouse {

struct PostgresConfig {
    std::string host;
    uint16_t port = 5432;
    std::string database;
    std::string user;
    SecretText password;
    SslMode sslmode = SslMode::Prefer;
};

struct SqliteConfig {
    std::string path;  // bytes as given; not expanded, not made absolute
};

// The Snowflake credentials are the SQL API client's own (SnowflakeAuth).
using SnowflakePassword = snowflake_rest::Password;
using SnowflakeKeyPair = snowflake_rest::JwtKeyPair;

struct SnowflakeConfig {
    std::string account;
    std::string user;
    snowflake_rest::SnowflakeAuth auth;
    std::optional<std::string> warehouse;
    std::optional<std::string> database;
    std::optional<std::string> schema;
    std::optional<std::string> role;
};

struct BigQueryConfig {
    std::string project_id;
    SecretText service_account_json;
};

struct ClickHouseConfig {
    std::string url;
    std::string user;
    SecretText password;
    std::optional<std::string> database;
};

using ConnectionConfig = std::variant<PostgresConfig, SqliteConfig, SnowflakeConfig, BigQueryConfig, ClickHouseConfig>;

BackendKind config_kind(const ConnectionConfig& config);

// The secret of a connection: the PostgreSQL and ClickHouse password, the
// Snowflake password or private key text, the BigQuery key text; SQLite has
// none (empty).
std::string_view connection_secret(const ConnectionConfig& config);

using ConnectionFingerprint = std::array<uint8_t, 16>;

// First 16 bytes of BLAKE3 over the kind tag ("pg\0", "sqlite\0", "sf\0",
// "bq\0", "ch\0") and the settings' bytes back to back, without separators;
// the port as 2 little-endian bytes, the TLS mode by its name, the SQLite
// path as UTF-8 with invalid bytes replaced by U+FFFD. Secrets never enter.
ConnectionFingerprint connection_fingerprint(const ConnectionConfig& config);

// Reads one stored connection's plaintext credentials, a JSON object with
// "kind". For "postgres": "host", "database", "user", "password" (missing or
// not text: empty), "port" (an unsigned integer of 16 bits, else 5432) and
// "sslmode" (through parse_ssl_mode; missing or not text: Prefer). The key
// "_postgres_input_url" is ignored. For "sqlite": "path". For "clickhouse":
// "url", "user", "password" (missing or not text: empty) and "database"
// (missing, not text or empty: none). For "snowflake": "account", "user",
// a key pair when "private_key_pem" is text (with "public_key_fingerprint")
// else "password", and "warehouse", "database", "schema", "role" (missing
// or empty: none). For "bigquery": "project_id" and "service_account_json".
platform::Result<ConnectionConfig> parse_connection_credentials(std::string_view plaintext);

}  // namespace warehouse
