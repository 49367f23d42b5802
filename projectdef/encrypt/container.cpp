// Argon2id key derivation and AES-256-GCM sealing of the project container.
// The derived key is wiped as soon as the cipher holds it, the cipher context
// when the operation ends, on every path.
#include "projectdef/encrypt/container.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>

namespace projectdef {
namespace {

// Seals a whole package under a password and opens it again. Both directions derive a 32-byte key
// from the password and a salt, load it with the nonce into an AES-256-GCM context, and run the
// bytes through that context. Writing draws a new salt and nonce and stores them in the clear
// ahead of the ciphertext, so reading can repeat the derivation from the password alone. The tag
// goes last and is checked before any plaintext is returned.
constexpr std::string_view kMagic = "ZRBX";
constexpr unsigned char kVersion = 1;
// Salt and nonce with the four magic bytes and the version byte make up `kContainerHeaderSize`: 4
// + 1 + 16 + 12 = 33. A changed size here has to be matched there.
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kContainerNonceSize = 12;
constexpr std::size_t kContainerTagSize = 16;
constexpr std::size_t kKeySize = 32;
// The three cost settings are not written into the container, so changing one makes every existing
// file fail as if the password were wrong.
constexpr std::uint32_t kTimeCost = 3;
constexpr std::uint32_t kMemoryKiB = 65536;
constexpr std::uint32_t kLanes = 4;
// The AES-GCM limit on one message: 2^36 bytes less two blocks.
constexpr std::uint64_t kMaxPlaintext = (std::uint64_t{1} << 36) - 32;

constexpr std::string_view kContainerWrongPassword = "Decryption failed: wrong password or corrupted file";

// A 32-byte key that wipes itself.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    ~Key() { wipe(); }
    // May run more than once: `cipher_for` wipes early, and the destructor covers the paths that
    // return before it.
    void wipe() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// EVP_CIPHER_CTX_free cleanses the key schedule before freeing it.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using ContainerCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

std::string openssl_error_text() {
    // Reports the earliest queued error and drops the rest, so that a later failure does not pick
    // up a stale one.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

const unsigned char* container_bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

platform::Result<void> derive_key(std::string_view password, std::string_view salt, Key& key) {
    if (auto failure = argon2id_key(password, salt, key.bytes)) return platform::Err("Argon2 hash error: " + *failure);
    return {};
}

// A GCM context keyed for `encrypt`, with the key buffer wiped whatever the
// outcome.
platform::Result<ContainerCtx> cipher_for(Key& key, std::string_view nonce, bool encrypt) {
    ContainerCtx ctx(EVP_CIPHER_CTX_new());
    // Failures only clear `ok` instead of returning, so that control always reaches the wipe
    // below.
    bool ok = ctx != nullptr;
    ok = ok && EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1;
    // The nonce length has to be set before the nonce is loaded; -1 keeps the direction chosen in
    // the first call.
    ok = ok && EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), container_bytes_of(nonce), -1) == 1;
    key.wipe();
    if (!ok) return platform::Err("AES-GCM init error: " + openssl_error_text());
    return ctx;
}

// Runs `in` through the cipher in pieces that fit an int length.
bool cipher_update(EVP_CIPHER_CTX* ctx, std::string_view in, unsigned char* out, std::size_t& written) {
    written = 0;
    // A 2.5 GiB input takes three calls: 1 GiB, 1 GiB and 0.5 GiB. Empty input makes no call and
    // succeeds. GCM puts out as many bytes as it takes in, so `out` needs room for `in.size()`.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    for (std::size_t at = 0; at < in.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, in.size() - at);
        int len = 0;
        if (EVP_CipherUpdate(ctx, out + written, &len, container_bytes_of(in.substr(at, n)), static_cast<int>(n)) != 1)
            return false;
        written += static_cast<std::size_t>(len);
    }
    return true;
}

}  // namespace

bool is_encrypted_container(std::string_view bytes) {
    // The size test comes first because it guards the read of `bytes[4]`.
    return bytes.size() >= 5 && bytes.starts_with(kMagic) && static_cast<unsigned char>(bytes[4]) == kVersion;
}

platform::Result<std::string> encrypted_container_read(std::string_view container, std::string_view password) {
    if (!is_encrypted_container(container)) return platform::Err("Not a ZRBX-encrypted file");
    if (container.size() < kContainerMinSize) return platform::Err("ZRBX file too short");
    const std::string_view salt = container.substr(5, kSaltSize);
    const std::string_view nonce = container.substr(5 + kSaltSize, kContainerNonceSize);
    // For a 100-byte container the ciphertext is the 51 bytes from offset 33 and the tag starts at
    // 84. The minimum size checked above keeps the subtraction from wrapping.
    const std::string_view ciphertext =
        container.substr(kContainerHeaderSize, container.size() - kContainerHeaderSize - kContainerTagSize);
    const std::string_view tag = container.substr(container.size() - kContainerTagSize);

    Key key;
    if (auto derived = derive_key(password, salt, key); !derived.ok()) return derived.error();
    auto ctx = cipher_for(key, nonce, false);
    if (!ctx.ok()) return ctx.error();

    std::string plain(ciphertext.size(), '\0');
    std::size_t written = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    bool ok = cipher_update(ctx->get(), ciphertext, out, written);
    // GCM needs the expected tag before the final call, which compares it.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kContainerTagSize),
                                   const_cast<char*>(tag.data())) == 1;
    int final_len = 0;
    // The tag is checked here, in constant time.
    ok = ok && EVP_CipherFinal_ex(ctx->get(), out + written, &final_len) == 1;
    ERR_clear_error();
    if (!ok) {
        // The buffer already holds decrypted bytes that failed the check; they are wiped, not
        // returned.
        OPENSSL_cleanse(plain.data(), plain.size());
        return platform::Err(std::string(kContainerWrongPassword));
    }
    plain.resize(written + static_cast<std::size_t>(final_len));
    return plain;
}

platform::Result<std::string> encrypted_container_write(std::string_view package, std::string_view password) {
    std::array<unsigned char, kSaltSize + kContainerNonceSize> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
        return platform::Err("AES-GCM init error: no random bytes: " + openssl_error_text());
    const std::string_view salt(reinterpret_cast<const char*>(random.data()), kSaltSize);
    const std::string_view nonce(reinterpret_cast<const char*>(random.data()) + kSaltSize, kContainerNonceSize);

    Key key;
    if (auto derived = derive_key(password, salt, key); !derived.ok()) return derived.error();
    auto ctx = cipher_for(key, nonce, true);
    if (!ctx.ok()) return ctx.error();
    if (package.size() > kMaxPlaintext) return platform::Err("AES-GCM encrypt error: plaintext too long");

    // A 1000-byte package gives 1049 bytes: header at 0 to 32, ciphertext at 33 to 1032, tag at
    // 1033 to 1048.
    std::string out(kContainerMinSize + package.size(), '\0');
    out.replace(0, kMagic.size(), kMagic);
    out[4] = static_cast<char>(kVersion);
    // Copies salt and nonce in one go: `salt` points at the start of `random`, where the nonce
    // follows directly.
    out.replace(5, random.size(), salt.data(), random.size());
    auto* body = reinterpret_cast<unsigned char*>(out.data()) + kContainerHeaderSize;
    std::size_t written = 0;
    int final_len = 0;
    bool ok = cipher_update(ctx->get(), package, body, written);
    ok = ok && EVP_CipherFinal_ex(ctx->get(), body + written, &final_len) == 1;
    // The tag is written at `package.size()` past the header, so the ciphertext must have exactly
    // that length.
    ok = ok && written + static_cast<std::size_t>(final_len) == package.size();
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kContainerTagSize),
                                   body + package.size()) == 1;
    if (!ok) return platform::Err("AES-GCM encrypt error: " + openssl_error_text());
    return out;
}

std::optional<std::string> argon2id_key(std::string_view password, std::string_view salt,
                                        std::array<std::uint8_t, 32>& key) {
    const int rc = argon2id_hash_raw(kTimeCost, kMemoryKiB, kLanes, password.data(), password.size(), salt.data(),
                                     salt.size(), key.data(), key.size());
    if (rc != ARGON2_OK) return std::string(argon2_error_message(rc));
    return std::nullopt;
}

}  // namespace projectdef
