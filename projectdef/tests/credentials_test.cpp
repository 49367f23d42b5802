/*
 * Follows the key that protects a project's connection credentials from saving to opening. On
 * saving, a key is chosen from the one already held, the secret store, a new one or one derived
 * from a passphrase; connection texts are sealed with it as blobs. On opening, candidate keys are
 * tried in a fixed order until one fits. In-memory stores replace the system's, count the calls
 * and fail on demand, so the tests can check how often and in which order the store is used.
 */
#include "projectdef/credentials.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <filesystem>
#include <unistd.h>

#include "projectdef/open.h"
#include "projectdef/save.h"
#include "projectdef/tests/log_lines.h"
#include "projectdef/tests/memory_secret_store.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace projectdef {
namespace {

using testing::MemoryKeyring;
using testing::MemorySecretStore;

// A key with all bytes equal is easy to tell from a generated one and makes the expected value
// plain to read.
CredentialKey key_of(std::uint8_t b) {
    CredentialKey k;
    k.fill(b);
    return k;
}

TEST(CredentialKey, WithoutConnectionsTheStoreIsNeverAsked) {
    MemorySecretStore store;
    CredentialContext context;
    // A key is held on purpose: the empty results below then come from the lack of connections and
    // not from the lack of a key.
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

    // A held key wins, and the store is not even read.
    context.held = key_of(9);
    EXPECT_EQ(resolve_credential_key(store, true, context), key_of(9));
    EXPECT_EQ(store.loads, 0);

    // With nothing held and nothing filed, a new key is generated and stored under the project id
    // before it is returned.
    context.held.reset();
    auto fresh = resolve_credential_key(store, true, context);
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, key_of(0));
    EXPECT_EQ(store.keys.at(context.project_id), *fresh);
    // A second save loads the same key.
    EXPECT_EQ(resolve_credential_key(store, true, context), fresh);
    // Two saves, one store call: the second save found the key by loading it, which keeps blobs
    // sealed by the first one readable.
    EXPECT_EQ(store.stores, 1);
}

TEST(CredentialKey, AFailingStoreFallsBackToThePassphrase) {
    MemorySecretStore store;
    // Loading fails outright here, which is different from a load that works and finds no key.
    store.fail_load = "no secret service";
    CredentialContext context;
    context.has_connections = true;
    context.project_id.fill(3);
    testing::LogLines logs;
    auto derived = resolve_credential_key(store, true, context);
    ASSERT_TRUE(derived);
    // The default passphrase is empty; the key is that of the project id.
    EXPECT_EQ(*derived, *fallback_credential_key("", context.project_id));
    // Passphrase and project id both go into the derived key, so changing either one gives another
    // key.
    EXPECT_NE(*derived, *fallback_credential_key("other", context.project_id));
    ProjectId other_id;
    other_id.fill(4);
    EXPECT_NE(*derived, *fallback_credential_key("", other_id));
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Vantorix::warehouse_modal] credential keychain unavailable (no secret service)"),
              std::string::npos);

    store.fail_load.reset();
    // Now the load works and finds nothing, but the newly made key cannot be filed. The derived
    // key is returned again, since it can be computed anew later while an unfiled random key
    // cannot.
    store.fail_store = "locked";
    EXPECT_EQ(resolve_credential_key(store, true, context), derived);
}

TEST(CredentialKey, WithoutAPasswordTheHeldKeyIsStored) {
    MemorySecretStore store;
    CredentialContext context;
    context.has_connections = true;
    context.held = key_of(5);
    // Without a password no key is returned for the file to carry, so the store is where the held
    // key has to go.
    EXPECT_FALSE(resolve_credential_key(store, false, context));
    EXPECT_FALSE(resolve_credential_key(store, false, context));
    EXPECT_EQ(store.stores, 2);  // on every save
    EXPECT_EQ(store.keys.at(context.project_id), key_of(5));

    store.fail_store = "denied";
    testing::LogLines logs;
    // A store that refuses the key does not turn into an error for the caller; the result is the
    // same as before and the log gets one line.
    EXPECT_FALSE(resolve_credential_key(store, false, context));
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not persist credential key to keychain: denied"), std::string::npos);
}

// ---- sealed blobs

TEST(CredentialBlob, SealsAndRefusesAsTheFormatSays) {
    const CredentialKey key = new_credential_key(), other = new_credential_key();
    ASSERT_NE(key, other);
    // A blob is at least 28 bytes long, so 27 is one too few and is refused before any decryption
    // is tried.
    EXPECT_EQ(open_credentials_blob(std::string(27, 'x'), key).message(), "ciphertext too short");

    auto empty = seal_credentials_blob("", key);
    ASSERT_TRUE(empty);
    // Sealing adds 28 bytes whatever the text is, so an empty text gives exactly that and is still
    // a valid blob.
    EXPECT_EQ(empty->size(), 28u);
    EXPECT_EQ(open_credentials_blob(*empty, key).value(), "");

    const std::string secret = R"({"kind":"postgres","password":"hunter2"})";
    auto a = seal_credentials_blob(secret, key), b = seal_credentials_blob(secret, key);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), secret.size() + 28);
    EXPECT_NE(*a, *b) << "every seal draws its own nonce";
    EXPECT_EQ(open_credentials_blob(*a, key).value(), secret);
    EXPECT_EQ(open_credentials_blob(*b, key).value(), secret);
    EXPECT_EQ(a->find("hunter2"), std::string::npos);

    // A wrong key and a damaged blob give the same message, because the check that fails cannot
    // tell them apart.
    const std::string wrong = "decrypt failed: wrong passphrase or corrupted blob";
    EXPECT_EQ(open_credentials_blob(*a, other).message(), wrong);
    // Flips the lowest bit of each byte in turn, so every part of the blob is shown to be covered
    // by the check, including the bytes that are not encrypted text.
    for (std::size_t at = 0; at < a->size(); ++at) {
        std::string flipped = *a;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        EXPECT_EQ(open_credentials_blob(flipped, key).message(), wrong) << "byte " << at;
    }
}

TEST(CredentialBlob, RawKeyEnvelopeHasItsHeader) {
    const CredentialKey key = new_credential_key();
    auto envelope = raw_key_envelope_seal("", key);
    ASSERT_TRUE(envelope);
    // The envelope is a 5-byte header followed by a sealed blob: 5 + 28 = 33 for an empty text,
    // and 36 for the three letters of "abc".
    EXPECT_EQ(envelope->size(), 33u);
    EXPECT_EQ(envelope->substr(0, 5), std::string("ZRBK\x01", 5));
    auto longer = raw_key_envelope_seal("abc", key);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->size(), 36u);
    // The 12 bytes after the header differ although the key is the same, since each seal draws new
    // ones.
    EXPECT_NE(envelope->substr(5, 12), longer->substr(5, 12));
}

// ---- the secret store's texts

TEST(CredentialKeyring, StoredTextsAndTheirFaults) {
    MemoryKeyring keyring;
    ProjectId id;
    // Gives the bytes 00, 11, 22 up to ff (15 * 0x11 = 255 still fits a byte), so each position in
    // the account name below can be recognised.
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(i * 0x11);
    const std::string account = "00112233-4455-6677-8899-aabbccddeeff";

    auto never = keyring_load_credential_key(keyring, id);
    // Two levels: the result says whether the store could be asked, the optional inside says
    // whether a key was there.
    ASSERT_TRUE(never);
    EXPECT_FALSE(*never) << "a project never filed has no key, and that is no error";

    const CredentialKey key = new_credential_key();
    ASSERT_TRUE(keyring_store_credential_key(keyring, id, key));
    ASSERT_EQ(keyring.texts.count(account), 1u);
    // Base64 turns each group of three bytes into four characters. The 32 bytes of a key make ten
    // full groups and one of two bytes, so 11 * 4 = 44 characters with a single "=" at the end.
    EXPECT_EQ(keyring.texts[account].size(), 44u);
    EXPECT_EQ(keyring.texts[account].back(), '=');
    EXPECT_EQ(keyring_load_credential_key(keyring, id).value(), key);

    // The first two texts have the right 44 characters but decode to 31 and 33 bytes, so it is the
    // decoded length that must be checked. The third is no base64 at all.
    const struct {
        std::string stored;
        std::string error;
    } faults[] = {
        {std::string(40, 'A') + "AA==", "stored key has wrong length"},  // 31 bytes
        {std::string(44, 'A'), "stored key has wrong length"},           // 33 bytes
        {"%%", "keyring b64 decode: "},
    };
    for (const auto& f : faults) {
        keyring.texts[account] = f.stored;
        auto loaded = keyring_load_credential_key(keyring, id);
        ASSERT_FALSE(loaded) << f.stored;
        // Searching backwards from position 0 tests for a prefix; what follows it in the decode
        // message is left open.
        EXPECT_EQ(loaded.message().rfind(f.error, 0), 0u) << f.stored << ": " << loaded.message();
    }
    keyring.fail_entry = "no session bus";
    EXPECT_EQ(keyring_load_credential_key(keyring, id).message(), "keyring entry: no session bus");
    EXPECT_EQ(keyring_store_credential_key(keyring, id, key).message(), "keyring entry: no session bus");
}

// ---- opening a saved project's credentials

class CredentialOpen : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("vx-cred-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Two PostgreSQL connections sealed under `key`, saved to `name`.
    Project saved(const std::string& name, const CredentialKey& key, const std::optional<std::string>& password) {
        Project p = testing::one_sheet_project();
        // A fixed id lets a test derive the fallback key for this project before the project
        // exists.
        p.project_id.fill(0x42);
        for (int i = 0; i < 2; ++i) {
            WarehouseConnection c;
            c.name = "pg" + std::to_string(i);
            c.id = static_cast<std::uint64_t>(i + 1);
            c.credentials_encrypted = seal_credentials_blob(secret(i), key).value();
            p.connections.push_back(std::move(c));
        }
        // The key goes into the file only together with a password. EXPECT is used because ASSERT
        // returns without a value and cannot stand in a function that returns a project.
        EXPECT_TRUE(project_save(p, dir / name, password, password ? std::optional<CredentialKey>(key) : std::nullopt));
        auto opened = project_open((dir / name).string(), password);
        EXPECT_TRUE(opened) << opened.message();
        // A failed open gives a project without connections, so the comparisons in the test fail
        // instead of reading a missing value.
        return opened ? *opened : Project{};
    }
    // The index is part of host and password, so texts that came back swapped would be noticed.
    static std::string secret(int i) {
        return R"({"kind":"postgres","host":"db)" + std::to_string(i) + R"(","password":"pw)" + std::to_string(i) + "\"}";
    }
    // Opens every connection of `p`; the texts or the first failure.
    std::vector<std::string> open_all(const Project& p, CredentialOpener& opener) {
        // A failure takes the place of its text, which keeps the order of the connections and lets
        // one comparison check them all.
        std::vector<std::string> out;
        for (const WarehouseConnection& c : p.connections) {
            auto opened = opener.open(c.credentials_encrypted);
            out.push_back(opened ? opened->plaintext : "error: " + opened.message());
        }
        return out;
    }
    std::filesystem::path dir;
};

TEST_F(CredentialOpen, KeysAreTriedEmbeddedThenStoredThenFallback) {
    const std::vector<std::string> both = {secret(0), secret(1)};
    // Without a password: the stored key.
    {
        const CredentialKey key = new_credential_key();
        testing::MemorySecretStore store;
        const Project p = saved("plain.vantor", key, std::nullopt);
        ASSERT_EQ(p.connections.size(), 2u);
        EXPECT_FALSE(p.embedded_credential_key);
        // Saving the project did not file the key, so the test does it.
        store.keys[p.project_id] = key;
        CredentialOpener opener(store, p.project_id, p.embedded_credential_key, "");
        EXPECT_EQ(open_all(p, opener), both);
        EXPECT_EQ(opener.fallback_derivations(), 0);
        // One load serves both connections: the opener remembers the stored key.
        EXPECT_EQ(store.loads, 1);
    }
    // With a password: the key inside the file, on a fresh store.
    {
        const CredentialKey key = new_credential_key();
        testing::MemorySecretStore store;
        const Project p = saved("locked.vantor", key, std::string("pw"));
        ASSERT_TRUE(p.embedded_credential_key);
        // The store is empty here, so the key from the file is the one that can open the blobs.
        CredentialOpener opener(store, p.project_id, p.embedded_credential_key, "");
        EXPECT_EQ(open_all(p, opener), both);
        EXPECT_EQ(store.loads, 0) << "the embedded key opened both";
    }
    // An empty store and the same fallback passphrase: derived once.
    {
        ProjectId id;
        // The same id as in saved(), otherwise the opener would derive a different key from the
        // same passphrase.
        id.fill(0x42);
        const CredentialKey key = fallback_credential_key("four-words-of-setting", id).value();
        testing::MemorySecretStore store;
        store.fail_load = "no secret service";
        const Project p = saved("moved.vantor", key, std::nullopt);
        CredentialOpener opener(store, p.project_id, std::nullopt, "four-words-of-setting");
        EXPECT_EQ(open_all(p, opener), both);
        // Derived for the first blob and reused for the second.
        EXPECT_EQ(opener.fallback_derivations(), 1);

        CredentialOpener wrong(store, p.project_id, std::nullopt, "another-passphrase");
        EXPECT_EQ(open_all(p, wrong),
                  (std::vector<std::string>(2, "error: decrypt failed: wrong passphrase or corrupted blob")));
        // A derived key that does not fit is remembered too, so a wrong passphrase costs one
        // derivation and not one per connection.
        EXPECT_EQ(wrong.fallback_derivations(), 1);
    }
}

TEST(CredentialOpenOne, TheGivenKeyFirstThenTheStore) {
    testing::MemorySecretStore store;
    ProjectId id;
    id.fill(9);
    const CredentialKey stored = new_credential_key(), given = new_credential_key();
    store.keys[id] = stored;
    auto blob = seal_credentials_blob("s3cret", stored).value();
    // The blob is sealed with the stored key, so the given key has to fail first and the store is
    // asked next.
    auto opened = open_project_credentials(blob, id, given, store, "");
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->plaintext, "s3cret");
    EXPECT_EQ(opened->key, stored) << "the key that opened it comes back";
}

}  // namespace
}  // namespace projectdef
