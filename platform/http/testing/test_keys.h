// RSA keys for tests of signed logins, and the verifier the fake services
// use: a token "header.claims.signature" checked against a public key.
#pragma once

#include "platform/core/result.h"

#include <string>

namespace platform::http::testing {

struct TestRsaKey {
    std::string pkcs1_pem;   // "BEGIN RSA PRIVATE KEY"
    std::string pkcs8_pem;   // "BEGIN PRIVATE KEY"
    std::string public_pem;  // "BEGIN PUBLIC KEY"
};

// The one test key (2048 bits), in its three PEM forms.
const TestRsaKey& test_rsa_key();

struct VerifiedToken {
    std::string header_json;
    std::string claims_json;
};

// Checks the RS256 signature of a compact JWT with `public_pem`; the decoded
// header and claims, or why the token is not valid.
Result<VerifiedToken> verify_rs256_token(const std::string& token, const std::string& public_pem);

}  // namespace platform::http::testing
