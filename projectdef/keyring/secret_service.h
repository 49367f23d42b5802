// The desktop secret store (the Secret Service over D-Bus, through
// libsecret): each project's credential key is kept as the Base64 text of
// its 32 bytes, under the project id. Without a running secret service
// every call fails with the service's error, and the save falls back to the
// key of the fallback passphrase.
#pragma once

#include "projectdef/credentials.h"

namespace projectdef {

// Entries of the application's one schema, one per account; their errors
// read "secret store: " and the service's message.
class SecretServiceKeyring : public Keyring {
public:
    platform::Result<std::unique_ptr<KeyringEntry>> credential_keyring_entry(std::string_view account) override;
    // Under the schema "org.vantorix.CollabToken", attributes "server" and
    // "login".
    platform::Result<std::unique_ptr<KeyringEntry>> collab_token_entry(std::string_view server,
                                                                       std::string_view login) override;
};

// Failures take the store's forms ("keyring get: secret store: …", "keyring
// set: …"); "stored key has wrong length" for a stored value that is not
// 32 bytes.
class SecretServiceStore : public SecretStore {
public:
    platform::Result<std::optional<CredentialKey>> load_credential_key(const ProjectId& project) override {
        return keyring_load_credential_key(keyring_, project);
    }
    platform::Result<void> store_credential_key(const ProjectId& project, const CredentialKey& key) override {
        return keyring_store_credential_key(keyring_, project, key);
    }

private:
    SecretServiceKeyring keyring_;
};

}  // namespace projectdef
