#include "platform/jwt/jwt.h"

#include <openssl/bio.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <utility>

namespace platform::jwt {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// OpenSSL's description of the oldest queued error (the queue is emptied),
// or `fallback` when there is none.
std::string openssl_error(std::string_view fallback) {
    unsigned long code = ERR_get_error();
    std::string out;
    if (code == 0) {
        out = fallback;
    } else {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        out = buf;
    }
    ERR_clear_error();
    return out;
}

// Never asks for a pass phrase: an encrypted key simply fails to read.
int no_passphrase(char*, int, int, void*) { return -1; }

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

Bio memory_bio(std::string_view text) { return Bio(BIO_new_mem_buf(text.data(), int(text.size()))); }

// An unencrypted RSA private key (PKCS#8 or PKCS#1) in the PEM text's first
// block, or null. Asking the decoders for RSA key pairs alone takes a third
// of the time of the general reader, which tries every kind of key; that
// reader still handles everything else.
EVP_PKEY* read_rsa_private_key(std::string_view pem) {
    Bio bio = memory_bio(pem);
    if (!bio) return nullptr;
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* decoder = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA",
                                                              OSSL_KEYMGMT_SELECT_KEYPAIR, nullptr, nullptr);
    if (!decoder) return nullptr;
    const bool read = OSSL_DECODER_CTX_set_pem_password_cb(decoder, &no_passphrase, nullptr) == 1 &&
                      OSSL_DECODER_from_bio(decoder, bio.get()) == 1;
    OSSL_DECODER_CTX_free(decoder);
    ERR_clear_error();
    if (read && key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) return key;
    EVP_PKEY_free(key);
    return nullptr;
}

}  // namespace

std::string base64url(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto at = [&](size_t k) { return uint32_t(uint8_t(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (bytes.size() - i == 1) {
        uint32_t v = at(i) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
    } else if (bytes.size() - i == 2) {
        uint32_t v = at(i) << 16 | at(i + 1) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

Result<std::string> base64url_decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.size() % 4 == 1) return Err("base64url: invalid length");
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '-') v = 62;
        else if (c == '_') v = 63;
        else return Err("base64url: invalid character");
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

RsaKey::RsaKey(RsaKey&& other) noexcept
    : pkey_(std::exchange(other.pkey_, nullptr)), private_(other.private_) {}

RsaKey& RsaKey::operator=(RsaKey&& other) noexcept {
    if (this != &other) {
        EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey_));
        pkey_ = std::exchange(other.pkey_, nullptr);
        private_ = other.private_;
    }
    return *this;
}

RsaKey::~RsaKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey_)); }

Result<RsaKey> RsaKey::from_pem(std::string_view pem) {
    ERR_clear_error();
    if (EVP_PKEY* key = read_rsa_private_key(pem)) return RsaKey(key, true);
    bool is_private = true;
    EVP_PKEY* key = nullptr;
    {
        Bio bio = memory_bio(pem);
        if (!bio) return Err(openssl_error("out of memory"));
        key = PEM_read_bio_PrivateKey(bio.get(), nullptr, &no_passphrase, nullptr);
    }
    std::string private_error;
    if (!key) {
        private_error = openssl_error("no private key found in the PEM text");
        Bio bio = memory_bio(pem);
        if (bio) key = PEM_read_bio_PUBKEY(bio.get(), nullptr, &no_passphrase, nullptr);
        ERR_clear_error();
        is_private = false;
    }
    if (!key) return Err(private_error);
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return Err("the PEM key is not an RSA key");
    }
    return RsaKey(key, is_private);
}

Result<std::string> sign_rs256(const RsaKey& key, std::string_view input) {
    if (!key.private_) return Err("a public key cannot make signatures");
    ERR_clear_error();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return Err(openssl_error("out of memory"));
    std::string sig;
    size_t len = 0;
    auto* pkey = static_cast<EVP_PKEY*>(key.pkey_);
    bool ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
              EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()),
                             input.size()) == 1;
    if (ok) {
        sig.resize(len);
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                            reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
        sig.resize(len);
    }
    EVP_MD_CTX_free(ctx);
    if (!ok) return Err(openssl_error("signing failed"));
    return sig;
}

Result<std::string> encode_rs256(std::string_view header_json, std::string_view claims_json, const RsaKey& key) {
    std::string input = base64url(header_json) + "." + base64url(claims_json);
    auto sig = sign_rs256(key, input);
    if (!sig) return sig.error();
    return input + "." + base64url(*sig);
}

}  // namespace platform::jwt
