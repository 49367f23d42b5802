// The credential key that protects a project's stored warehouse
// credentials: 32 bytes kept in the desktop secret store under the project
// id, embedded only in a password-protected file. The store is an
// interface; the desktop one lives with the application, tests use an
// in-memory one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {

using ProjectId = std::array<std::uint8_t, 16>;

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored key, none when the store holds no key for the project, or
    // the store's error ("stored key has wrong length" for a value that is
    // not 32 bytes).
    virtual platform::Result<std::optional<CredentialKey>> load_credential_key(const ProjectId& project) = 0;
    virtual platform::Result<void> store_credential_key(const ProjectId& project, const CredentialKey& key) = 0;
};

// Overwrites a key's bytes.
void wipe_key(CredentialKey& key);

// What a save knows about the project's key.
struct CredentialContext {
    bool has_connections = false;
    std::optional<CredentialKey> held;  // the key of the open project, if any
    ProjectId project_id{};
    // The `credential_fallback_passphrase` setting (empty by default).
    std::string_view fallback_passphrase;
};

// The key a save hands to the writer. Only with warehouse connections:
// with a password, the held key, else the stored one, else a fresh random
// key that is stored first; when the store fails, the key derived with
// Argon2id from the fallback passphrase salted with the project id (none
// when that fails too). Without a password, a held key is stored and none
// is returned. Failures are logged, never returned.
std::optional<CredentialKey> resolve_credential_key(SecretStore& store, bool with_password,
                                                    const CredentialContext& context);

// The Argon2id key of the fallback passphrase (v19, 64 MiB, 3 passes, 4
// lanes), salted with the project id. Failure: "Argon2 hash: …".
platform::Result<CredentialKey> fallback_credential_key(std::string_view passphrase, const ProjectId& project);

}  // namespace projectdef
