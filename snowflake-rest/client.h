// SnowflakeClient: one connection's settings, its pool of HTTP connections
// and its cached key-pair token, through which the statement operations
// (statement.h) talk to the Snowflake SQL API v2.
//
// Every request is signed with a JSON Web Token (RS256) that the client
// makes itself from the connection's private key: `sub` is the upper-cased
// account (up to its first ".") and user joined by ".", `iss` is `sub`, ".",
// and the configured public key fingerprint, and the token lives 3,540 s.
// A token is reused while more than 300 s of its life remain, so a client
// signs at most once every 3,240 s.
#pragma once

#include "platform/http/client.h"
#include "platform/runtime/clock.h"
#include "snowflake-rest/auth.h"
#include "snowflake-rest/error.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace snowflake_rest {

// The service domain after "<account>." in every request's host name.
inline constexpr std::string_view kSnowflakeDomain = "snowflakecomputing.com";
inline constexpr std::string_view kUserAgent = "zorbel/1.0";
inline constexpr std::chrono::seconds kTokenLifetime{3540};
inline constexpr std::chrono::seconds kTokenRenewMargin{300};

// Where requests go and which clock times them. The defaults are the real
// service over HTTPS with the system's trust store; tests point a client at
// a local fake and drive its clock.
struct SnowflakeService {
    std::string scheme = "https";
    std::string domain = std::string(kSnowflakeDomain);
    platform::http::ClientOptions http;
    platform::runtime::ClockRef clock;  // null: the system clock
};

// The last token a client made, and the monotonic reading taken when the
// call that made it began.
struct TokenCache {
    struct Entry {
        std::string token;
        std::chrono::steady_clock::time_point generated_at;
    };
    std::mutex mutex;
    std::optional<Entry> entry;
};

struct AuthHeaders {
    std::string token_type;     // "KEYPAIR_JWT"
    std::string authorization;  // "Bearer " + token
};

struct JwtClaims {
    std::string iss;
    std::string sub;
    int64_t iat = 0;  // seconds since 1970-01-01 UTC
    int64_t exp = 0;
};

struct SnowflakeClient {
    std::string account;
    std::string user;
    SnowflakeAuth auth;
    std::optional<std::string> warehouse;
    std::optional<std::string> database;
    std::optional<std::string> schema;
    std::optional<std::string> role;
    std::shared_ptr<platform::http::Client> http;
    std::shared_ptr<TokenCache> token_cache;
    // Scheme, domain and clock of the service (SnowflakeService).
    std::string scheme;
    std::string domain;
    platform::runtime::ClockRef clock;
};

// A client with copies of the settings. Sends nothing; fails (Http) only
// when no HTTP client can be made.
RestResult<SnowflakeClient> snowflake_client_new(std::string account, std::string user, SnowflakeAuth auth,
                                                 std::optional<std::string> warehouse,
                                                 std::optional<std::string> database,
                                                 std::optional<std::string> schema, std::optional<std::string> role,
                                                 SnowflakeService service = {});

// The token headers: the cached token while it has more than 300 s to live,
// else a new one. Auth failures: password authentication, an unreadable key
// ("rsa pem: ..."), a key that cannot sign ("jwt encode: ...").
RestResult<AuthHeaders> snowflake_keypair_jwt(const SnowflakeClient& client);

// The claims' `sub` for an account and user: the account up to its first
// ".", then ".", then the user, both upper-cased with the full Unicode
// mapping ("ß" becomes "SS").
std::string snowflake_jwt_subject(std::string_view account, std::string_view user);

// "<scheme>://<account>.<domain>" + path.
std::string snowflake_url(const SnowflakeClient& client, std::string_view path);

}  // namespace snowflake_rest
