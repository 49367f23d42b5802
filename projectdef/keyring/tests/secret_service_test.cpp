/*
 * Checks that a missing secret service turns into errors with the right prefixes, and that
 * resolving a key still succeeds with the fallback key and a logged warning. The fixture swaps the
 * session bus address around each test, since libsecret reaches the service over that bus.
 */
#include "projectdef/keyring/secret_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "projectdef/tests/log_lines.h"

namespace projectdef {
namespace {

// The session bus pointed at a socket nobody listens on, as under CI.
class NoSecretService : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorix-test-bus", 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    // Empty when the variable was not set, so that TearDown can unset it again rather than leave
    // an empty value behind.
    std::optional<std::string> saved_;
};

TEST_F(NoSecretService, CallsFailAndTheSaveFallsBackToThePassphrase) {
    SecretServiceStore store;
    ProjectId id{};
    id[0] = 7;
    auto loaded = store.load_credential_key(id);
    ASSERT_FALSE(loaded);
    // rfind with position 0 matches at the start only, so this is a prefix test.
    EXPECT_EQ(loaded.message().rfind("keyring get: secret store: ", 0), 0u) << loaded.message();
    CredentialKey key{};
    key.fill(3);
    auto stored = store.store_credential_key(id, key);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.message().rfind("keyring set: secret store: ", 0), 0u) << stored.message();

    testing::LogLines log;
    CredentialContext context;
    context.has_connections = true;
    context.project_id = id;
    auto resolved = resolve_credential_key(store, true, context);
    ASSERT_TRUE(resolved);
    // The fallback key depends on the project id too, so the expected one is made from the same
    // id.
    EXPECT_EQ(*resolved, *fallback_credential_key("", id));
    bool warned = false;
    for (const std::string& line : log.lines()) warned |= line.find("credential keychain unavailable (keyring get: secret store: ") != std::string::npos;
    EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace projectdef
