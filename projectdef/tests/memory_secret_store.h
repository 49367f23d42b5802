// The secret store of the tests: keys in memory, with failures on demand.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "projectdef/credentials.h"

namespace projectdef::testing {

class MemorySecretStore : public SecretStore {
public:
    platform::Result<std::optional<CredentialKey>> load_credential_key(const ProjectId& project) override {
        ++loads;
        if (fail_load) return platform::Err(std::string(*fail_load));
        auto it = keys.find(project);
        if (it == keys.end()) return std::optional<CredentialKey>();
        return std::optional<CredentialKey>(it->second);
    }
    platform::Result<void> store_credential_key(const ProjectId& project, const CredentialKey& key) override {
        ++stores;
        if (fail_store) return platform::Err(std::string(*fail_store));
        keys[project] = key;
        return {};
    }
    std::map<ProjectId, CredentialKey> keys;
    std::optional<std::string> fail_load, fail_store;
    int loads = 0, stores = 0;
};

}  // namespace projectdef::testing
