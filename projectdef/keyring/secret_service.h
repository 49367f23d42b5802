// The desktop secret store (the Secret Service over D-Bus, through
// libsecret): each project's credential key is kept as the Base64 text of
// its 32 bytes, under the project id. Without a running secret service
// every call fails with the service's error, and the save falls back to the
// key of the fallback passphrase.
#pragma once

#include "projectdef/credentials.h"

namespace projectdef {

class SecretServiceStore : public SecretStore {
public:
    // "secret store: " and the service's message on failure; "stored key
    // has wrong length" for a stored value that is not 32 bytes.
    platform::Result<std::optional<CredentialKey>> load_credential_key(const ProjectId& project) override;
    platform::Result<void> store_credential_key(const ProjectId& project, const CredentialKey& key) override;
};

}  // namespace projectdef
