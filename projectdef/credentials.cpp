// The credential key of a project: its entry in the secret store, the
// sealed blobs of its connections, and the keys a save and an open use.
#include "projectdef/credentials.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/core/log.h"
#include "projectdef/encrypt/container.h"
#include "projectdef/metadata/text_forms.h"

namespace projectdef {
namespace {

constexpr std::string_view kKeychainTarget = "Vantorix::warehouse_modal";
constexpr std::string_view kProjectTarget = "Vantorix::app_project";

// A view into the caller's id, not a copy; it must not outlive that id.
std::string_view id_bytes(const ProjectId& id) { return {reinterpret_cast<const char*>(id.data()), id.size()}; }

// The key from the store, or a fresh one stored there; the store's error
// otherwise.
platform::Result<CredentialKey> stored_or_new_key(SecretStore& store, const ProjectId& project) {
    // A load error ends here instead of counting as "no key": a fresh key stored then could
    // replace one that existing blobs still need.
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
    // The fresh key is returned only once the store has accepted it. Otherwise it is wiped, and
    // resolve_credential_key turns to the passphrase instead.
    auto stored = store.store_credential_key(project, fresh);
    if (!stored) {
        wipe_key(fresh);
        return platform::Err(stored.message());
    }
    return fresh;
}

// Both sealed formats below use these two sizes to find their parts, so changing either makes
// existing blobs unreadable.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// ChaCha20-Poly1305's limit on one message (RFC 8439: 2^38 - 64 bytes).
constexpr std::uint64_t kChaChaLimit = (std::uint64_t{1} << 38) - 64;

// Reports the oldest queued error of this thread and drops the rest, so that a later failure is
// not described by a leftover message.
std::string openssl_text() {
    const unsigned long code = ERR_get_error();
    if (code == 0) return "unknown error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// An authenticated cipher over one message; the ciphertext or plaintext is
// appended to `out`. The context's copy of the key is cleared when it is freed.
// On decryption `tag` is checked before any plaintext is kept.
bool aead(const EVP_CIPHER* cipher, bool encrypt, const CredentialKey& key, std::string_view nonce,
          std::string_view in, std::string& out, unsigned char* tag, std::string& error) {
    // Every step is chained through ok, so a failed allocation or call skips the rest and is
    // reported as "init".
    Ctx ctx(EVP_CIPHER_CTX_new());
    bool ok = ctx != nullptr;
    ok = ok && EVP_CipherInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1;
    // The nonce length has to be set after the cipher is chosen and before the nonce is passed in,
    // hence the two init calls. The -1 in the second keeps the direction set by the first.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1;
    ok = ok && EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes_of(nonce), -1) == 1;
    if (!ok) {
        error = "init";
        return false;
    }
    // Output starts behind whatever the string already holds. With a 12-byte nonce in it and 100
    // bytes of input, the string grows to 112 and writing begins at offset 12.
    std::size_t written = out.size();
    out.resize(written + in.size());
    // OpenSSL takes the length as an int, so long input is fed in pieces of 1 GiB: 2.5 GiB takes
    // three calls, the last with half a GiB. Empty input skips the loop and still gets a tag.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    for (std::size_t at = 0; at < in.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, in.size() - at);
        int len = 0;
        if (EVP_CipherUpdate(ctx.get(), bytes_of(out) + written, &len, bytes_of(in) + at, static_cast<int>(n)) != 1) {
            error = "update";
            return false;
        }
        written += static_cast<std::size_t>(len);
    }
    // The expected tag must be in place before the final call, which does the comparison.
    if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize), tag) != 1) {
        error = "tag";
        return false;
    }
    int last = 0;
    // On decryption this is where a wrong key or altered data shows up. By then the unverified
    // plaintext is already in the output, so callers must discard it when this function returns
    // false.
    if (EVP_CipherFinal_ex(ctx.get(), bytes_of(out) + written, &last) != 1) {
        error = "final";
        return false;
    }
    // The tag exists only after the final call has finished the message.
    if (encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize), tag) != 1) {
        error = "tag";
        return false;
    }
    return true;
}

// A failed decryption leaves no plaintext behind.
void discard(std::string& text) {
    // Wiping comes first: clear() only resets the length and leaves the bytes in the buffer.
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace

void wipe_key(CredentialKey& key) { OPENSSL_cleanse(key.data(), key.size()); }

// ---- the secret store's entries

platform::Result<void> keyring_store_credential_key(Keyring& keyring, const ProjectId& project,
                                                    const CredentialKey& key) {
    auto entry = keyring.credential_keyring_entry(uuid_text(project));
    if (!entry) return platform::Err("keyring entry: " + entry.message());
    std::string text = base64_encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    auto set = (*entry)->set_password(text);
    // Cleared before the result is checked, so the encoded key is wiped on failure as well.
    OPENSSL_cleanse(text.data(), text.size());
    if (!set) return platform::Err("keyring set: " + set.message());
    return {};
}

platform::Result<std::optional<CredentialKey>> keyring_load_credential_key(Keyring& keyring,
                                                                           const ProjectId& project) {
    auto entry = keyring.credential_keyring_entry(uuid_text(project));
    if (!entry) return platform::Err("keyring entry: " + entry.message());
    auto text = (*entry)->get_password();
    if (!text) return platform::Err("keyring get: " + text.message());
    // No entry is a success with an empty optional, unlike a store error; stored_or_new_key
    // creates a key only in the first case.
    if (!*text) return std::optional<CredentialKey>();
    auto decoded = base64_decode(**text);
    OPENSSL_cleanse((*text)->data(), (*text)->size());
    if (!decoded) return platform::Err("keyring b64 decode: " + decoded.message());
    // A key of another length is refused outright, since the copy below reads exactly one key's
    // worth of bytes.
    if (decoded->size() != CredentialKey{}.size()) {
        discard(*decoded);
        return platform::Err("stored key has wrong length");
    }
    CredentialKey key{};
    std::memcpy(key.data(), decoded->data(), key.size());
    discard(*decoded);
    return std::optional<CredentialKey>(key);
}

// ---- keys and sealed blobs

CredentialKey new_credential_key() {
    CredentialKey key{};
    // OpenSSL's generator is seeded from the system and safe on any thread.
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw std::runtime_error("the system's random generator failed");
    return key;
}

// The result is nonce, ciphertext, tag, so 100 bytes of text give 12 + 100 + 16 = 128. Each call
// draws a new nonce, because using one twice with the same key breaks this cipher's protection;
// equal texts therefore give different blobs.
platform::Result<std::string> seal_credentials_blob(std::string_view plaintext, const CredentialKey& key) {
    if (plaintext.size() >= kChaChaLimit) return platform::Err("ChaCha20Poly1305 encrypt: message too long");
    char nonce[kNonceSize];
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce), static_cast<int>(kNonceSize)) != 1)
        return platform::Err("ChaCha20Poly1305 encrypt: " + openssl_text());
    // The ciphertext is written straight after the nonce, into its place.
    std::string blob;
    blob.reserve(kNonceSize + plaintext.size() + kTagSize);
    blob.append(nonce, kNonceSize);
    unsigned char tag[kTagSize] = {};
    std::string error;
    if (!aead(EVP_chacha20_poly1305(), true, key, std::string_view(nonce, kNonceSize), plaintext, blob, tag, error))
        return platform::Err("ChaCha20Poly1305 encrypt: " + openssl_text());
    blob.append(reinterpret_cast<const char*>(tag), kTagSize);
    return blob;
}

platform::Result<std::string> open_credentials_blob(std::string_view blob, const CredentialKey& key) {
    // A blob of exactly 28 bytes passes and stands for an empty plaintext. Without this check the
    // length computed for the ciphertext would wrap around.
    if (blob.size() < kNonceSize + kTagSize) return platform::Err("ciphertext too short");
    const std::string_view nonce = blob.substr(0, kNonceSize);
    const std::string_view cipher = blob.substr(kNonceSize, blob.size() - kNonceSize - kTagSize);
    unsigned char tag[kTagSize];
    // Copied because aead takes a writable tag pointer, while the blob is read-only.
    std::memcpy(tag, blob.data() + blob.size() - kTagSize, kTagSize);
    std::string plain;
    std::string error;
    if (!aead(EVP_chacha20_poly1305(), false, key, nonce, cipher, plain, tag, error)) {
        discard(plain);
        // Leaves no stale OpenSSL errors queued for a later openssl_text call to pick up.
        ERR_clear_error();
        return platform::Err("decrypt failed: wrong passphrase or corrupted blob");
    }
    return plain;
}

// Same scheme as seal_credentials_blob but with AES-256-GCM and a five-byte header, so 100 bytes
// of text give 5 + 12 + 100 + 16 = 133. The header is not passed to the cipher, so the tag does
// not cover it.
platform::Result<std::string> raw_key_envelope_seal(std::string_view plaintext, const CredentialKey& key) {
    std::string nonce(kNonceSize, '\0');
    if (RAND_bytes(bytes_of(nonce), static_cast<int>(nonce.size())) != 1)
        return platform::Err("AES-GCM init error: " + openssl_text());
    std::string cipher;
    unsigned char tag[kTagSize] = {};
    std::string error;
    if (!aead(EVP_aes_256_gcm(), true, key, nonce, plaintext, cipher, tag, error))
        return platform::Err(std::string(error == "init" ? "AES-GCM init error: " : "AES-GCM encrypt error: ") +
                             openssl_text());
    std::string out = "ZRBK";
    out.push_back('\x01');
    out.append(nonce);
    out.append(cipher);
    out.append(reinterpret_cast<const char*>(tag), kTagSize);
    return out;
}

// Looks at the five header bytes only; a true result says nothing about the length or the tag,
// which raw_key_envelope_open checks.
bool is_raw_key_envelope(std::string_view bytes) { return bytes.size() >= 5 && bytes.substr(0, 5) == std::string_view("ZRBK\x01", 5); }

platform::Result<std::string> raw_key_envelope_open(std::string_view envelope, const CredentialKey& key) {
    if (!is_raw_key_envelope(envelope)) return platform::Err("not a ZRBK envelope");
    // The smallest envelope is 5 + 12 + 16 = 33 bytes, with an empty ciphertext. The subtraction
    // below depends on this check.
    if (envelope.size() < 5 + kNonceSize + kTagSize) return platform::Err("envelope too short");
    const std::string_view nonce = envelope.substr(5, kNonceSize);
    const std::string_view cipher = envelope.substr(5 + kNonceSize, envelope.size() - 5 - kNonceSize - kTagSize);
    unsigned char tag[kTagSize];
    std::memcpy(tag, envelope.data() + envelope.size() - kTagSize, kTagSize);
    std::string plain;
    std::string error;
    if (!aead(EVP_aes_256_gcm(), false, key, nonce, cipher, plain, tag, error)) {
        discard(plain);
        ERR_clear_error();
        return platform::Err("decrypt failed: wrong key or corrupted envelope");
    }
    return plain;
}

// ---- opening a project's sealed credentials

CredentialOpener::CredentialOpener(SecretStore& store, const ProjectId& project,
                                   std::optional<CredentialKey> embedded, std::string fallback_passphrase)
    : store_(store), project_(project), embedded_(embedded), passphrase_(std::move(fallback_passphrase)) {}

CredentialOpener::~CredentialOpener() {
    for (std::optional<CredentialKey>* k : {&embedded_, &remembered_, &stored_})
        if (*k) wipe_key(**k);
    // The outer optional says whether a derivation was tried and the inner result whether it gave
    // a key, so both are tested before the wipe.
    if (fallback_ && *fallback_) wipe_key(**fallback_);
    if (!passphrase_.empty()) OPENSSL_cleanse(passphrase_.data(), passphrase_.size());
}

// Tries keys from the cheapest source to the dearest: the one that last worked, the embedded one,
// the stored one, and last the one derived from the passphrase. Answers are cached in the object,
// so opening many blobs asks the store and derives a key at most once each.
platform::Result<OpenedCredentials> CredentialOpener::open(std::string_view blob) {
    std::string last_error = "no credential key";
    // A key that opens the blob is remembered and goes first next time. A failure replaces
    // last_error, so the final message comes from the last key tried.
    auto attempt = [&](const CredentialKey& key) -> std::optional<OpenedCredentials> {
        auto plain = open_credentials_blob(blob, key);
        if (!plain) {
            last_error = plain.message();
            return std::nullopt;
        }
        remembered_ = key;
        return OpenedCredentials{std::move(*plain), key};
    };
    if (remembered_)
        if (auto opened = attempt(*remembered_)) return std::move(*opened);
    // A key equal to the remembered one has just failed on this blob, so it is not tried again;
    // the same holds for the stored and derived keys.
    if (embedded_ && embedded_ != remembered_)
        if (auto opened = attempt(*embedded_)) return std::move(*opened);
    if (!store_asked_) {
        // Set before the call, so a store that fails is not asked again by this object either.
        store_asked_ = true;
        // The store's errors are passed over: the fallback may still open.
        auto loaded = store_.load_credential_key(project_);
        if (!loaded) store_error_ = loaded.message();
        else if (*loaded) stored_ = **loaded;
    }
    if (stored_ && stored_ != remembered_)
        if (auto opened = attempt(*stored_)) return std::move(*opened);
    // Argon2 is slow by design, so the result is kept even when it is an error.
    if (!fallback_) {
        ++derivations_;
        fallback_ = fallback_credential_key(passphrase_, project_);
    }
    if (!*fallback_) return platform::Err(fallback_->message());
    if (**fallback_ != remembered_)
        if (auto opened = attempt(**fallback_)) return std::move(*opened);
    return platform::Err(last_error);
}

platform::Result<OpenedCredentials> open_project_credentials(std::string_view blob, const ProjectId& project,
                                                             const std::optional<CredentialKey>& key,
                                                             SecretStore& store, std::string_view fallback_passphrase) {
    // The opener lives for this one call, so nothing is cached between calls. Use one
    // CredentialOpener directly for several blobs of a project.
    CredentialOpener opener(store, project, key, std::string(fallback_passphrase));
    return opener.open(blob);
}

namespace {
std::mutex& observer_mutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& derivation_observer() {
    static std::function<void()> f;
    return f;
}
}  // namespace

void set_fallback_derivation_observer(std::function<void()> observer) {
    std::lock_guard lock(observer_mutex());
    derivation_observer() = std::move(observer);
}

platform::Result<CredentialKey> fallback_credential_key(std::string_view passphrase, const ProjectId& project) {
    std::function<void()> observe;
    {
        // The observer is copied under the lock and called after it is released, so it may call
        // set_fallback_derivation_observer itself without deadlocking.
        std::lock_guard lock(observer_mutex());
        observe = derivation_observer();
    }
    if (observe) observe();
    CredentialKey key{};
    // The key depends on the passphrase and the project id, with nothing random added. That lets a
    // later open derive the same key a save used, and gives two projects with one passphrase
    // different keys.
    if (auto failure = argon2id_key(passphrase, id_bytes(project), key)) {
        wipe_key(key);
        return platform::Err("Argon2 hash: " + *failure);
    }
    return key;
}

// Without a password the held key is filed in the store and none is returned. With one, the first
// available key is returned: held, stored or newly made, then derived. Store and derivation
// failures are logged, and none also means that nothing could be resolved.
std::optional<CredentialKey> resolve_credential_key(SecretStore& store, bool with_password,
                                                    const CredentialContext& context, std::string* not_kept) {
    if (!context.has_connections) return std::nullopt;
    if (!with_password) {
        if (context.held) {
            auto stored = store.store_credential_key(context.project_id, *context.held);
            if (!stored) {
                VX_LOG_WARN(kKeychainTarget, "could not persist credential key to keychain: {}", stored.message());
                // Filled only on failure and left untouched otherwise, so the caller should pass
                // an empty string. A null pointer is allowed.
                if (not_kept) *not_kept = stored.message();
            }
        }
        return std::nullopt;
    }
    // A held key wins over the stored one and is not written to the store on this path.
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
