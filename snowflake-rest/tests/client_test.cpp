/*
 * Checks the key-pair tokens a client makes: their claims, how long one is reused, and how
 * unusable credentials are reported. Some tests ask `snowflake_keypair_jwt` directly and read the
 * token through `claims_of`. Others run whole operations against `FakeSnowflake` and then look at
 * the requests, tokens and violations it recorded. Time is moved by a manual clock where token age
 * matters, so no test waits for a token to grow old.
 */
#include "platform/http/testing/test_keys.h"
#include "platform/json/reader.h"
#include "snowflake-rest/statement.h"
#include "snowflake-rest/tests/support.h"

#include <gtest/gtest.h>

namespace snowflake_rest::testing {
namespace {

using platform::http::testing::test_rsa_key;
using platform::http::testing::verify_rs256_token;

// Verifies the signature before the claims are read. It returns a value, so it uses EXPECT, as
// ASSERT needs a void function; a token that does not verify yields an empty value.
json::Value claims_of(const AuthHeaders& h) {
    EXPECT_EQ(h.token_type, "KEYPAIR_JWT");
    EXPECT_TRUE(h.authorization.starts_with("Bearer "));
    auto verified = verify_rs256_token(h.authorization.substr(7), test_rsa_key().public_pem);
    EXPECT_TRUE(verified) << verified.message();
    if (!verified) return {};
    EXPECT_EQ(verified->header_json, R"({"typ":"JWT","alg":"RS256"})");
    return *json::parse(verified->claims_json);
}

TEST(SnowflakeToken, SubjectAndIssuerFromAccountUserAndFingerprint) {
    // The cases cover an account cut at its first dot, a fingerprint that keeps its letter case,
    // and upper-casing beyond ASCII, where a sharp s becomes "SS". The literal "stra\xc3\x9f" "e"
    // is split because a hex escape would take the following e as another digit.
    struct Case {
        const char* account;
        const char* user;
        const char* fingerprint;
        const char* sub;
    } cases[] = {
        {"xy12345.eu-west-1", "jdoe", "SHA256:abc+/=", "XY12345.JDOE"},
        {"xy12345.eu-west-1.aws", "jdoe", "SHA256:abc+/=", "XY12345.JDOE"},
        {"myorg-acct", "Analyst_1", "sha256:lower", "MYORG-ACCT.ANALYST_1"},
        {"acct", "stra\xc3\x9f" "e", "fp", "ACCT.STRASSE"},
        {"\xc3\xa9tude", "\xc3\xa9l\xc3\xa8ve", "fp", "\xc3\x89TUDE.\xc3\x89L\xc3\x88VE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(snowflake_jwt_subject(c.account, c.user), c.sub);
        auto client = snowflake_client_new(c.account, c.user, test_key_pair(c.fingerprint), {}, {}, {}, {});
        ASSERT_TRUE(client);
        auto headers = snowflake_keypair_jwt(*client);
        ASSERT_TRUE(headers) << headers.error().display();
        json::Value claims = claims_of(*headers);
        EXPECT_EQ(claims.find("sub")->as_string(), c.sub);
        EXPECT_EQ(claims.find("iss")->as_string(), std::string(c.sub) + "." + c.fingerprint);
        int64_t life = *claims.find("exp")->as_i64() - *claims.find("iat")->as_i64();
        // The same two lifetimes that `FakeSnowflake::check` accepts.
        EXPECT_TRUE(life == 3540 || life == 3541) << life;
    }
}

// With a lifetime of 3540 s, renewal at 3240 s leaves the old token 300 s before it expires.
TEST(SnowflakeToken, ReusedFor3239SecondsAndRenewedAt3240) {
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    FakeSnowflake fake("acct", "u", "fp");
    SnowflakeClient client = client_for(fake, "acct", "u", test_key_pair("fp"), clock);
    auto first = snowflake_keypair_jwt(client);
    ASSERT_TRUE(first);
    clock->advance(std::chrono::seconds(3239));
    auto reused = snowflake_keypair_jwt(client);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->authorization, first->authorization);
    // Brings the age to exactly 3240 s, the first second at which a new token is due.
    clock->advance(std::chrono::seconds(1));
    auto renewed = snowflake_keypair_jwt(client);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->authorization, first->authorization);
    // The manual clock moved 3239 + 1 s between the two tokens, so the issue times differ by
    // exactly that.
    EXPECT_EQ(*claims_of(*renewed).find("iat")->as_i64(), *claims_of(*first).find("iat")->as_i64() + 3240);
    // The renewed token is the cached one from now on.
    clock->advance(std::chrono::seconds(3239));
    // By now 6479 s have passed since the first token. Had the renewal not replaced the cached
    // entry, this call would make yet another token.
    EXPECT_EQ(snowflake_keypair_jwt(client)->authorization, renewed->authorization);
    // Copies of a client share its cache; another client has its own.
    SnowflakeClient copy = client;
    EXPECT_EQ(snowflake_keypair_jwt(copy)->authorization, renewed->authorization);
    // Account, user, key and clock are the same as before, so an empty cache shows that sharing
    // comes from copying a client, not from equal credentials.
    SnowflakeClient other = client_for(fake, "acct", "u", test_key_pair("fp"), clock);
    EXPECT_FALSE(other.token_cache->entry.has_value());
}

// The script makes the poll fetch three times: two 202 answers, then a 200 that is final through
// its `code`. With the submission that is four requests under one token, and the empty violations
// show that each carried valid headers and claims.
TEST(SnowflakeToken, RequestsOfOnePollShareOneToken) {
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    FakeSnowflake fake("acct", "u", "fp");
    fake.partition0 = {running_answer(), running_answer(),
                       json_answer(200, first_partition_json({column_json("N", "fixed", 0)}, "[[\"1\"]]", 1, 1))};
    SnowflakeClient client = client_for(fake, "acct", "u", test_key_pair("fp"), clock);
    auto handle = run(snowflake_submit_statement(client, "SELECT 1"));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(run(snowflake_poll_statement(client, *handle)));
    EXPECT_EQ(fake.count(Call::Fetch), 3u);
    EXPECT_EQ(fake.tokens().size(), 1u);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// Each operation must return the token error unchanged, the poll included. The handle needs no
// submission, because nothing may reach the server; the request list is therefore checked last,
// after all the operations.
TEST(SnowflakeToken, PasswordAuthIsRefusedBeforeAnythingIsSent) {
    FakeSnowflake fake("acct", "u", "fp");
    SnowflakeClient client = client_for(fake, "acct", "u", Password{SecretText("hunter2")});
    const std::string refusal =
        "auth: Snowflake password auth requires the legacy /session/v1 login flow; use JWT key-pair auth instead "
        "(Auth::JwtKeyPair).";
    EXPECT_EQ(snowflake_keypair_jwt(client).error().display(), refusal);
    EXPECT_EQ(run(snowflake_submit_statement(client, "SELECT 1")).error().display(), refusal);
    EXPECT_EQ(run(snowflake_fetch_result(client, kFakeHandle, 1)).error().display(), refusal);
    EXPECT_EQ(run(snowflake_poll_statement(client, kFakeHandle)).error().display(), refusal);
    EXPECT_EQ(run(snowflake_cancel_statement(client, kFakeHandle)).error().display(), refusal);
    EXPECT_TRUE(fake.requests().empty());
}

// Creating a client does not reject a bad key; the error appears when a token is first made. Text
// that is no PEM fails while being read, and only the start of that message is fixed here. A
// public key can be read but fails at signing, hence the other prefix.
TEST(SnowflakeToken, UnreadableKeysAndKeysThatCannotSign) {
    auto garbage = *snowflake_client_new("a", "u", JwtKeyPair{SecretText("not a pem"), "fp"}, {}, {}, {}, {});
    auto e = snowflake_keypair_jwt(garbage).error();
    EXPECT_EQ(e.kind, SnowflakeRestErrorKind::Auth);
    EXPECT_TRUE(e.display().starts_with("auth: rsa pem: ")) << e.display();

    auto pub = *snowflake_client_new("a", "u", JwtKeyPair{SecretText(test_rsa_key().public_pem), "fp"}, {}, {}, {}, {});
    EXPECT_EQ(snowflake_keypair_jwt(pub).error().display(), "auth: jwt encode: a public key cannot make signatures");

    // A private key in PKCS#1 form has to work as well.
    auto pkcs1 = *snowflake_client_new("a", "u", JwtKeyPair{SecretText(test_rsa_key().pkcs1_pem), "fp"}, {}, {}, {}, {});
    EXPECT_TRUE(snowflake_keypair_jwt(pkcs1));
}

}  // namespace
}  // namespace snowflake_rest::testing
