/*
 * Builds a client from its settings and gives requests their URL and token headers.
 * snowflake_keypair_jwt ties the parts together: it refuses any auth but a key pair, looks in the
 * token cache, and on a miss builds the claims, reads the PEM key, signs and stores the result.
 * The cache is state shared between calls, touched only under its mutex. Failures come back as
 * values, and a failed signing leaves the cached entry as it was.
 */
#include "snowflake-rest/client.h"

#include "platform/json/writer.h"
#include "platform/jwt/jwt.h"

#include <unicode/ucasemap.h>

namespace snowflake_rest {
namespace {

constexpr const char* kPasswordRefused =
    "Snowflake password auth requires the legacy /session/v1 login flow; use JWT key-pair auth instead "
    "(Auth::JwtKeyPair).";

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Full Unicode upper-casing under the root locale: one character may become
// several ("ß" to "SS"). Text ICU refuses (not UTF-8) is upper-cased in its
// ASCII letters only.
std::string unicode_upper(std::string_view text) {
    // One case map per thread, opened on first use; if opening fails it stays null and the loop
    // below is skipped.
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* m = ucasemap_open("", 0, &status);
        return std::unique_ptr<UCaseMap, CaseMapCloser>(U_SUCCESS(status) ? m : nullptr);
    }();
    // The 16 spare bytes leave room for text that grows. On overflow ICU reports the length it
    // needs, so the second attempt has a buffer of that size.
    std::string out(text.size() + 16, '\0');
    for (int attempt = 0; map && attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t written = ucasemap_utf8ToUpper(map.get(), out.data(), int32_t(out.size()), text.data(),
                                               int32_t(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(size_t(written), '\0');
            continue;
        }
        if (U_FAILURE(status)) break;
        out.resize(size_t(written));
        return out;
    }
    // Starts again from the input, since a failed attempt may have left partial output.
    out.assign(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string claims_json(const JwtClaims& c) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("iss");
    w.string(c.iss);
    w.key("sub");
    w.string(c.sub);
    w.key("iat");
    w.integer(c.iat);
    w.key("exp");
    w.integer(c.exp);
    w.end_object();
    return out;
}

int64_t unix_seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

std::string snowflake_jwt_subject(std::string_view account, std::string_view user) {
    // Without a "." find gives npos and the whole account is kept; "ab12.eu" gives "ab12".
    std::string_view account_part = account.substr(0, account.find('.'));
    return unicode_upper(account_part) + "." + unicode_upper(user);
}

std::string snowflake_url(const SnowflakeClient& client, std::string_view path) {
    // The host keeps the account whole, region part included, unlike the token's subject.
    return client.scheme + "://" + client.account + "." + client.domain + std::string(path);
}

RestResult<SnowflakeClient> snowflake_client_new(std::string account, std::string user, SnowflakeAuth auth,
                                                 std::optional<std::string> warehouse,
                                                 std::optional<std::string> database,
                                                 std::optional<std::string> schema, std::optional<std::string> role,
                                                 SnowflakeService service) {
    // The copies are moved into the client; on failure they are released
    // here, and the secret with them is wiped.
    auto http = platform::http::Client::create(std::move(service.http));
    if (!http) return SnowflakeRestError::http(http.message());
    SnowflakeClient c;
    c.account = std::move(account);
    c.user = std::move(user);
    c.auth = std::move(auth);
    c.warehouse = std::move(warehouse);
    c.database = std::move(database);
    c.schema = std::move(schema);
    c.role = std::move(role);
    c.http = std::move(*http);
    // Copies of the client share this cache and its mutex, so a token made through one serves the
    // others.
    c.token_cache = std::make_shared<TokenCache>();
    c.scheme = std::move(service.scheme);
    c.domain = std::move(service.domain);
    c.clock = service.clock ? std::move(service.clock) : platform::runtime::system_clock();
    return c;
}

RestResult<AuthHeaders> snowflake_keypair_jwt(const SnowflakeClient& client) {
    const auto* pair = std::get_if<JwtKeyPair>(&client.auth);
    if (!pair) return SnowflakeRestError::auth(kPasswordRefused);
    // Read before signing, so the stored age includes the time signing took and renewal comes
    // early rather than late.
    const auto now = client.clock->now();
    auto answer = [](std::string token) {
        return AuthHeaders{"KEYPAIR_JWT", "Bearer " + std::move(token)};
    };
    {
        std::lock_guard lock(client.token_cache->mutex);
        if (const auto& e = client.token_cache->entry) {
            // Another thread may have stored an entry after this call read its clock; such an
            // entry counts as age zero, not negative.
            auto elapsed = now > e->generated_at ? now - e->generated_at : std::chrono::steady_clock::duration{0};
            // At 3,239 s of age 301 s remain and the token is reused; at 3,240 s exactly 300
            // remain and a new one is made.
            if (elapsed <= kTokenLifetime && kTokenLifetime - elapsed > kTokenRenewMargin) return answer(e->token);
        }
    }
    JwtClaims claims;
    claims.sub = snowflake_jwt_subject(client.account, client.user);
    claims.iss = claims.sub + "." + pair->public_key_fingerprint;
    // The claims need calendar time, while the cache's age check uses the monotonic clock and so
    // ignores wall clock changes.
    claims.iat = unix_seconds(client.clock->wall_now());
    claims.exp = unix_seconds(client.clock->wall_now() + kTokenLifetime);
    auto key = platform::jwt::RsaKey::from_pem(pair->private_key_pem.view());
    if (!key) return SnowflakeRestError::auth("rsa pem: " + key.message());
    auto token = platform::jwt::encode_rs256(R"({"typ":"JWT","alg":"RS256"})", claims_json(claims), *key);
    if (!token) return SnowflakeRestError::auth("jwt encode: " + token.message());
    {
        // The lock was not held while signing, so threads that miss together each sign, and the
        // last to store wins.
        std::lock_guard lock(client.token_cache->mutex);
        client.token_cache->entry = TokenCache::Entry{*token, now};
    }
    return answer(std::move(*token));
}

}  // namespace snowflake_rest
