// The secret store of the tests: keys in memory, with failures on demand.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "projectdef/credentials.h"

namespace projectdef::testing {

// Stands in for the real key and password storage by keeping values in maps that tests can fill
// and inspect directly. One class answers at the level of credential keys by project, the other
// one level lower, handing out entries that read and write texts by account. Both return an error
// as soon as the matching fail text is set, and go on doing so until it is cleared.
class MemorySecretStore : public SecretStore {
public:
    // The call is counted before the failure check, so failed loads count too. An unknown project
    // is a success with an empty optional, not an error.
    platform::Result<std::optional<CredentialKey>> load_credential_key(const ProjectId& project) override {
        ++loads;
        if (fail_load) return platform::Err(std::string(*fail_load));
        auto it = keys.find(project);
        if (it == keys.end()) return std::optional<CredentialKey>();
        return std::optional<CredentialKey>(it->second);
    }
    // A forced failure leaves the stored key as it was; otherwise an existing key is replaced.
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

// Keyring entries in memory: the password texts by account, as the desktop
// store keeps them, with failures on demand.
class MemoryKeyring : public Keyring {
public:
    std::map<std::string, std::string> texts;
    std::optional<std::string> fail_entry, fail_set;

    // Getting an entry adds nothing to the map; only set_password does.
    platform::Result<std::unique_ptr<KeyringEntry>> credential_keyring_entry(std::string_view account) override {
        if (fail_entry) return platform::Err(std::string(*fail_entry));
        return std::unique_ptr<KeyringEntry>(std::make_unique<Entry>(*this, std::string(account)));
    }
    // Filed in `texts` as "collab-token " + server + "\n" + login.
    platform::Result<std::unique_ptr<KeyringEntry>> collab_token_entry(std::string_view server,
                                                                       std::string_view login) override {
        if (fail_entry) return platform::Err(std::string(*fail_entry));
        return std::unique_ptr<KeyringEntry>(std::make_unique<Entry>(*this, collab_account(server, login)));
    }
    // Static and public, so a test can compute the key under which a token is filed.
    static std::string collab_account(std::string_view server, std::string_view login) {
        return "collab-token " + std::string(server) + "\n" + std::string(login);
    }

private:
    // Keeps only the account and looks the text up on each call, so two entries for one account
    // see each other's writes.
    struct Entry : KeyringEntry {
        Entry(MemoryKeyring& k, std::string a) : keyring(k), account(std::move(a)) {}
        platform::Result<std::optional<std::string>> get_password() override {
            auto it = keyring.texts.find(account);
            if (it == keyring.texts.end()) return std::optional<std::string>();
            return std::optional<std::string>(it->second);
        }
        platform::Result<void> set_password(std::string_view text) override {
            // Read at the time of the call, so a failure can be switched on after the entry was
            // handed out.
            if (keyring.fail_set) return platform::Err(std::string(*keyring.fail_set));
            keyring.texts[account] = std::string(text);
            return {};
        }
        // A reference, so the keyring must outlive its entries.
        MemoryKeyring& keyring;
        std::string account;
    };
};

}  // namespace projectdef::testing
