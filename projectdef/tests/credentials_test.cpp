#include "projectdef/credentials.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "projectdef/tests/log_lines.h"
#include "projectdef/tests/memory_secret_store.h"

namespace projectdef {
namespace {

using testing::MemorySecretStore;

CredentialKey key_of(std::uint8_t b) {
    CredentialKey k;
    k.fill(b);
    return k;
}

TEST(CredentialKey, WithoutConnectionsTheStoreIsNeverAsked) {
    MemorySecretStore store;
    CredentialContext context;
    context.held = key_of(1);
    EXPECT_FALSE(resolve_credential_key(store, true, context));
    EXPECT_FALSE(resolve_credential_key(store, false, context));
    EXPECT_EQ(store.loads + store.stores, 0);
}

TEST(CredentialKey, WithAPasswordHeldThenStoredThenNew) {
    MemorySecretStore store;
    CredentialContext context;
    context.has_connections = true;
    context.project_id.fill(7);

    context.held = key_of(9);
    EXPECT_EQ(resolve_credential_key(store, true, context), key_of(9));
    EXPECT_EQ(store.loads, 0);

    context.held.reset();
    auto fresh = resolve_credential_key(store, true, context);
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, key_of(0));
    EXPECT_EQ(store.keys.at(context.project_id), *fresh);
    // A second save loads the same key.
    EXPECT_EQ(resolve_credential_key(store, true, context), fresh);
    EXPECT_EQ(store.stores, 1);
}

TEST(CredentialKey, AFailingStoreFallsBackToThePassphrase) {
    MemorySecretStore store;
    store.fail_load = "no secret service";
    CredentialContext context;
    context.has_connections = true;
    context.project_id.fill(3);
    testing::LogLines logs;
    auto derived = resolve_credential_key(store, true, context);
    ASSERT_TRUE(derived);
    // The default passphrase is empty; the key is that of the project id.
    EXPECT_EQ(*derived, *fallback_credential_key("", context.project_id));
    EXPECT_NE(*derived, *fallback_credential_key("other", context.project_id));
    ProjectId other_id;
    other_id.fill(4);
    EXPECT_NE(*derived, *fallback_credential_key("", other_id));
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Vantorix::warehouse_modal] credential keychain unavailable (no secret service)"),
              std::string::npos);

    store.fail_load.reset();
    store.fail_store = "locked";
    EXPECT_EQ(resolve_credential_key(store, true, context), derived);
}

TEST(CredentialKey, WithoutAPasswordTheHeldKeyIsStored) {
    MemorySecretStore store;
    CredentialContext context;
    context.has_connections = true;
    context.held = key_of(5);
    EXPECT_FALSE(resolve_credential_key(store, false, context));
    EXPECT_FALSE(resolve_credential_key(store, false, context));
    EXPECT_EQ(store.stores, 2);  // on every save
    EXPECT_EQ(store.keys.at(context.project_id), key_of(5));

    store.fail_store = "denied";
    testing::LogLines logs;
    EXPECT_FALSE(resolve_credential_key(store, false, context));
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not persist credential key to keychain: denied"), std::string::npos);
}

}  // namespace
}  // namespace projectdef
