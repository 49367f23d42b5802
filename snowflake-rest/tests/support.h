// The runtime the client tests await their operations on, and a key-pair
// client pointed at a fake service.
#pragma once

#include "platform/http/testing/test_keys.h"
#include "platform/http/client.h"
#include "platform/runtime/runtime.h"
#include "snowflake-rest/testing/fake_snowflake.h"

namespace snowflake_rest::testing {

// libcurl and OpenSSL are set up before the runtime, so that their
// exit-time cleanup runs after its threads have ended.
inline platform::runtime::Runtime& rt() {
    static bool ready = (platform::http::initialize(), true);
    static platform::runtime::Runtime r({.workers = 2, .blocking_threads = 4});
    (void)ready;
    return r;
}

template <class T>
T run(platform::runtime::Task<T> task) {
    return rt().block_on(std::move(task));
}

inline JwtKeyPair test_key_pair(std::string fingerprint = "SHA256:vxTestFingerprint=") {
    return JwtKeyPair{SecretText(platform::http::testing::test_rsa_key().pkcs8_pem), std::move(fingerprint)};
}

inline SnowflakeClient client_for(const FakeSnowflake& fake, std::string account, std::string user,
                                  SnowflakeAuth auth, platform::runtime::ClockRef clock = nullptr,
                                  std::optional<std::string> warehouse = std::nullopt,
                                  std::optional<std::string> database = std::nullopt,
                                  std::optional<std::string> schema = std::nullopt,
                                  std::optional<std::string> role = std::nullopt) {
    auto c = snowflake_client_new(std::move(account), std::move(user), std::move(auth), std::move(warehouse),
                                  std::move(database), std::move(schema), std::move(role), fake.service(clock));
    return std::move(*c);
}

}  // namespace snowflake_rest::testing
