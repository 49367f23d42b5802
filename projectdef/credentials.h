// The credential key that protects a project's stored warehouse
// credentials: 32 bytes kept in the desktop secret store under the project
// id, embedded only in a password-protected file. The store is an
// interface; the desktop one lives with the application, tests use an
// in-memory one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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

// ---- the secret store's entries

// One entry of the desktop secret store: the application's service and one
// account. Opening an entry reads and writes nothing.
class KeyringEntry {
public:
    virtual ~KeyringEntry() = default;
    // The stored password text; none when the store has no such entry.
    virtual platform::Result<std::optional<std::string>> get_password() = 0;
    // Replaces any text stored before.
    virtual platform::Result<void> set_password(std::string_view text) = 0;
};

// Opens entries by account; the store's error when it cannot.
class Keyring {
public:
    virtual ~Keyring() = default;
    virtual platform::Result<std::unique_ptr<KeyringEntry>> credential_keyring_entry(std::string_view account) = 0;
    // The entry of a collaboration server's saved login: the login's
    // access tokens, filed under the server's address and the login's name.
    virtual platform::Result<std::unique_ptr<KeyringEntry>> collab_token_entry(std::string_view server,
                                                                               std::string_view login) = 0;
};

// Files `key` under the project's id (its 36-character text) as padded
// Base64. Errors: "keyring entry: …", "keyring set: …".
platform::Result<void> keyring_store_credential_key(Keyring& keyring, const ProjectId& project,
                                                    const CredentialKey& key);
// The project's key, none when the store has no entry for it. Errors:
// "keyring entry: …", "keyring get: …", "keyring b64 decode: …", "stored
// key has wrong length".
platform::Result<std::optional<CredentialKey>> keyring_load_credential_key(Keyring& keyring,
                                                                           const ProjectId& project);

// A `SecretStore` over a keyring's entries.
class KeyringSecretStore : public SecretStore {
public:
    explicit KeyringSecretStore(Keyring& keyring) : keyring_(keyring) {}
    platform::Result<std::optional<CredentialKey>> load_credential_key(const ProjectId& project) override {
        return keyring_load_credential_key(keyring_, project);
    }
    platform::Result<void> store_credential_key(const ProjectId& project, const CredentialKey& key) override {
        return keyring_store_credential_key(keyring_, project, key);
    }

private:
    Keyring& keyring_;
};

// ---- keys and sealed blobs

// 32 bytes from the system's random generator.
CredentialKey new_credential_key();

// The nonce (12 random bytes), the ChaCha20-Poly1305 ciphertext and its
// 16-byte tag: 28 bytes more than the plaintext. Error: "ChaCha20Poly1305
// encrypt: …".
platform::Result<std::string> seal_credentials_blob(std::string_view plaintext, const CredentialKey& key);
// The plaintext, only when the tag checks. Errors: "ciphertext too short",
// "decrypt failed: wrong passphrase or corrupted blob" (a wrong key and a
// damaged blob are not told apart).
platform::Result<std::string> open_credentials_blob(std::string_view blob, const CredentialKey& key);

// "ZRBK", the version byte 1, a random 12-byte nonce and the AES-256-GCM
// ciphertext with its tag: 33 bytes for an empty plaintext. Errors:
// "AES-GCM init error: …", "AES-GCM encrypt error: …".
platform::Result<std::string> raw_key_envelope_seal(std::string_view plaintext, const CredentialKey& key);
// The plaintext of such an envelope, only when its tag checks. Errors: "not
// a ZRBK envelope", "envelope too short", "decrypt failed: wrong key or
// corrupted envelope".
platform::Result<std::string> raw_key_envelope_open(std::string_view envelope, const CredentialKey& key);
// Whether `bytes` begin as an envelope of that form.
bool is_raw_key_envelope(std::string_view bytes);

// ---- opening a project's sealed credentials

struct OpenedCredentials {
    std::string plaintext;
    CredentialKey key{};  // the key that opened it
};

// Opens the sealed credentials of one project's connections. Keys are tried
// in order: the one that opened an earlier blob of this project, the key
// embedded in the file, the stored one (its errors passed over), the key of
// the fallback passphrase, derived at most once. When none opens the blob,
// the last attempt's error.
class CredentialOpener {
public:
    CredentialOpener(SecretStore& store, const ProjectId& project, std::optional<CredentialKey> embedded,
                     std::string fallback_passphrase);
    ~CredentialOpener();
    CredentialOpener(const CredentialOpener&) = delete;
    CredentialOpener& operator=(const CredentialOpener&) = delete;

    platform::Result<OpenedCredentials> open(std::string_view blob);
    // How many times the fallback key was derived (at most once).
    int fallback_derivations() const { return derivations_; }
    // The secret store's error when it was asked and could not answer: the
    // opening passes it over, its caller may tell why a blob did not open.
    const std::optional<std::string>& store_error() const { return store_error_; }

private:
    SecretStore& store_;
    ProjectId project_;
    std::optional<CredentialKey> embedded_;
    std::string passphrase_;
    std::optional<CredentialKey> remembered_;
    bool store_asked_ = false;
    std::optional<std::string> store_error_;
    std::optional<CredentialKey> stored_;
    std::optional<platform::Result<CredentialKey>> fallback_;
    int derivations_ = 0;
};

// One blob opened on its own: `key` first, then the stored key, then the
// fallback key.
platform::Result<OpenedCredentials> open_project_credentials(std::string_view blob, const ProjectId& project,
                                                             const std::optional<CredentialKey>& key,
                                                             SecretStore& store, std::string_view fallback_passphrase);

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
// is returned. Failures are logged, never returned; `not_kept`, when given,
// gets the store's error when a held key that the file does not carry was
// refused, so that the file's credentials may not open once the window lets
// go of the key.
std::optional<CredentialKey> resolve_credential_key(SecretStore& store, bool with_password,
                                                    const CredentialContext& context,
                                                    std::string* not_kept = nullptr);

// The Argon2id key of the fallback passphrase (v19, 64 MiB, 3 passes, 4
// lanes), salted with the project id. Failure: "Argon2 hash: …".
platform::Result<CredentialKey> fallback_credential_key(std::string_view passphrase, const ProjectId& project);
// Called at the start of every such derivation in the process, on the
// thread that derives (tests count them and see where they run); none by
// default, none again when given an empty function.
void set_fallback_derivation_observer(std::function<void()> observer);

}  // namespace projectdef
