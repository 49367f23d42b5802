// Resolving the credential key of a save.
#include "projectdef/credentials.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "platform/core/log.h"
#include "projectdef/encrypt/container.h"

namespace projectdef {
namespace {

constexpr std::string_view kKeychainTarget = "Vantorix::warehouse_modal";
constexpr std::string_view kProjectTarget = "Vantorix::app_project";

std::string_view id_bytes(const ProjectId& id) { return {reinterpret_cast<const char*>(id.data()), id.size()}; }

// The key from the store, or a fresh one stored there; the store's error
// otherwise.
platform::Result<CredentialKey> stored_or_new_key(SecretStore& store, const ProjectId& project) {
    auto loaded = store.load_credential_key(project);
    if (!loaded) return platform::Err(loaded.message());
    if (*loaded) {
        CredentialKey key = **loaded;
        wipe_key(**loaded);
        return key;
    }
    CredentialKey fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
        return platform::Err("the random generator failed");
    auto stored = store.store_credential_key(project, fresh);
    if (!stored) {
        wipe_key(fresh);
        return platform::Err(stored.message());
    }
    return fresh;
}

}  // namespace

void wipe_key(CredentialKey& key) { OPENSSL_cleanse(key.data(), key.size()); }

platform::Result<CredentialKey> fallback_credential_key(std::string_view passphrase, const ProjectId& project) {
    CredentialKey key{};
    if (auto failure = argon2id_key(passphrase, id_bytes(project), key)) {
        wipe_key(key);
        return platform::Err("Argon2 hash: " + *failure);
    }
    return key;
}

std::optional<CredentialKey> resolve_credential_key(SecretStore& store, bool with_password,
                                                    const CredentialContext& context) {
    if (!context.has_connections) return std::nullopt;
    if (!with_password) {
        if (context.held) {
            auto stored = store.store_credential_key(context.project_id, *context.held);
            if (!stored)
                VX_LOG_WARN(kKeychainTarget, "could not persist credential key to keychain: {}", stored.message());
        }
        return std::nullopt;
    }
    if (context.held) return context.held;
    auto key = stored_or_new_key(store, context.project_id);
    if (key) return *key;
    VX_LOG_WARN(kKeychainTarget, "credential keychain unavailable ({})", key.message());
    auto derived = fallback_credential_key(context.fallback_passphrase, context.project_id);
    if (derived) return *derived;
    VX_LOG_WARN(kProjectTarget, "could not resolve credential key for save: {}", derived.message());
    return std::nullopt;
}

}  // namespace projectdef
